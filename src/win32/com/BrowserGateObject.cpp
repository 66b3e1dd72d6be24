/*
 * Carries a page's calls through COM to the core gate and brings the answers back as variants.
 * Methods with pointer arguments check them first, so a null pointer fails even when gate_ is
 * null; otherwise a null gate_ makes a call succeed without doing anything. Calls on the gate run
 * inside GuardedCall. getPostBody is the involved one: it runs page script while reading its
 * arguments and hands a byte array to the caller.
 */
#include "win32/com/BrowserGateObject.h"

#include <string>

#include "win32/com/PageValues.h"
#include "win32/com/PostBodyArray.h"

namespace wisplets::win32 {
namespace {

// What a body the core did not build means for the page.
HRESULT FailureOf(PostBodyStatus status) {
  switch (status) {
    case PostBodyStatus::Built:
      return S_OK;
    case PostBodyStatus::ReadFailed:
      return E_FAIL;
    case PostBodyStatus::TooLarge:
    case PostBodyStatus::StoreFailed:
      return E_OUTOFMEMORY;
  }
  // Reached only by a status outside the named ones, which then counts as a general failure.
  return E_FAIL;
}

// The page object a getPostBody argument holds, with its text properties.
HRESULT ReadPageObject(IDispatch* object, CVariant& value) {
  CVariant::TextProperties properties;
  const HRESULT result = ReadTextProperties(object, properties);
  if (FAILED(result)) return result;
  // Assigned only after the whole read succeeded, so on failure the caller's value stays as it
  // was.
  value = CVariant::Object(std::move(properties));
  return S_OK;
}

}  // namespace

void* CBrowserGateObject::InterfaceFor(REFIID iid) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
      IsEqualIID(iid, IID_IBrowserGate2)) {
    return static_cast<::IBrowserGate2*>(this);
  }
  return nullptr;
}

HRESULT CBrowserGateObject::get_version(VARIANT* result) {
  if (!result) return E_INVALIDARG;
  // VariantClear frees whatever the variant holds, so the caller must pass an initialised one. It
  // also leaves VT_EMPTY, which script sees as undefined, as the answer when gate_ is null.
  VariantClear(result);
  if (!gate_) return S_OK;
  return GuardedCall([&] { return SetTextResult(gate_->version(), *result); });
}

HRESULT CBrowserGateObject::get_visible(VARIANT* result) {
  if (!result) return E_INVALIDARG;
  VariantClear(result);
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    // Asked before the result is touched, so the variant never claims to be a boolean without a
    // value from the gate.
    const bool visible = gate_->visible();
    result->vt = VT_BOOL;
    result->boolVal = visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  });
}

HRESULT CBrowserGateObject::setValue(LONG isSession, BSTR* value) {
  if (!value) return E_INVALIDARG;
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->setValue(isSession, TextOfBstr(*value));
    return S_OK;
  });
}

HRESULT CBrowserGateObject::getValue(LONG isSession, VARIANT* result) {
  if (!result) return E_INVALIDARG;
  VariantClear(result);
  if (!gate_) return S_OK;
  return GuardedCall([&] { return SetTextResult(gate_->getValue(isSession), *result); });
}

HRESULT CBrowserGateObject::setIcon(BSTR* url) {
  if (!url) return E_INVALIDARG;
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->setIcon(TextOfBstr(*url));
    return S_OK;
  });
}

HRESULT CBrowserGateObject::addMenuItem(BSTR* title, BSTR* action, LONG disabled) {
  // Both pointers are needed: one null pointer refuses the item before the gate hears of it.
  if (!title || !action) return E_INVALIDARG;
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->addMenuItem(TextOfBstr(*title), TextOfBstr(*action), disabled);
    return S_OK;
  });
}

HRESULT CBrowserGateObject::clearMenuItems() {
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->clearMenuItems();
    return S_OK;
  });
}

HRESULT CBrowserGateObject::notify(BSTR* content, LONG width, LONG height, double delay,
                                   VARIANT transparent) {
  if (!content) return E_INVALIDARG;
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    // The last argument arrives as a variant of whatever type the page passed, so it goes through
    // ToPageValue instead of a fixed conversion.
    gate_->notify(TextOfBstr(*content), width, height, delay, ToPageValue(transparent));
    return S_OK;
  });
}

HRESULT CBrowserGateObject::navigate(BSTR* url) {
  if (!url) return E_INVALIDARG;
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->navigate(TextOfBstr(*url));
    return S_OK;
  });
}

// Both arguments must hold objects; a plain string or number for either gives E_INVALIDARG. The
// result is already empty by then and is filled only at the very end, so a failure leaves no
// partial body in it.
HRESULT CBrowserGateObject::getPostBody(VARIANT formVars, VARIANT fileVarNames, VARIANT* result) {
  if (!result) return E_INVALIDARG;
  VariantClear(result);
  IDispatch* const form = PageObjectOf(formVars);
  IDispatch* const names = PageObjectOf(fileVarNames);
  if (!form || !names) return E_INVALIDARG;
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    CVariant formValue;
    CVariant namesValue;
    HRESULT read = ReadPageObject(form, formValue);
    // The file names are read only if the form was, so the first failure is the one returned.
    if (SUCCEEDED(read)) read = ReadPageObject(names, namesValue);
    if (FAILED(read)) return read;
    // Reading the objects ran the page's script, which may have closed the window.
    if (!gate_) return S_OK;
    CPostBodyArray body;
    const PostBodyStatus status = gate_->getPostBody(formValue, namesValue, body);
    // For example, TooLarge becomes E_OUTOFMEMORY and ReadFailed becomes E_FAIL.
    if (status != PostBodyStatus::Built) return FailureOf(status);
    SAFEARRAY* const bytes = body.Take();
    if (!bytes) return E_OUTOFMEMORY;
    // The array now belongs to the result variant, and the caller frees it by clearing that
    // variant. The type is set only once the array is known to exist.
    result->vt = VT_ARRAY | VT_UI1;
    result->parray = bytes;
    return S_OK;
  });
}

HRESULT CBrowserGateObject::ensureVisible() {
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->ensureVisible();
    return S_OK;
  });
}

// Nothing comes back from the gate's check, so S_OK says only that the value was passed on, or
// that gate_ was null.
HRESULT CBrowserGateObject::verify(VARIANT var) {
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->verify(ToPageValue(var));
    return S_OK;
  });
}

}  // namespace wisplets::win32
