/*
 * Turns the variants of a browser event into plain values, or into places to write an answer. The
 * readers work on a private copy made by CopyWithoutReferences, so the caller's argument stays
 * unchanged. The out-argument functions make no copy: they return the pointer held in the caller's
 * variant, since the answer has to land there.
 */
#include "win32/browser/BrowserValues.h"

namespace wisplets::win32::browser {

namespace {

// Events nest a variant in a variant at most once; a deeper chain is malformed.
constexpr int kMaxReferenceLevels = 4;

}  // namespace

bool CopyWithoutReferences(const VARIANT* source, CVariantValue& value) {
  VariantClear(value.get());
  if (!source) return false;
  if (FAILED(VariantCopyInd(value.get(), const_cast<VARIANT*>(source)))) return false;
  // With the copy above, at most four are made: a value that is still a reference after the fourth
  // is refused.
  for (int level = 1; (value.get()->vt & VT_BYREF) != 0; ++level) {
    if (level >= kMaxReferenceLevels) return false;
    CVariantValue inner;
    if (FAILED(VariantCopyInd(inner.get(), value.get()))) return false;
    // Ownership moves bit by bit: the old value is cleared first, and `inner` is reset without
    // freeing what `value` now holds.
    VariantClear(value.get());
    *value.get() = *inner.get();
    VariantInit(inner.get());  // the value moved over
  }
  return true;
}

std::optional<std::u16string> TextOfVariant(const VARIANT* value) {
  CVariantValue plain;
  if (!CopyWithoutReferences(value, plain)) return std::nullopt;
  switch (plain.get()->vt) {
    case VT_EMPTY:
    case VT_NULL:
      return std::u16string();
    case VT_BSTR:
      return TextOfBstr(plain.get()->bstrVal);
    default:
      break;
  }
  if (FAILED(VariantChangeType(plain.get(), plain.get(), 0, VT_BSTR))) return std::nullopt;
  return TextOfBstr(plain.get()->bstrVal);
}

std::optional<int32_t> Int32OfVariant(const VARIANT* value) {
  CVariantValue plain;
  if (!CopyWithoutReferences(value, plain)) return std::nullopt;
  // Conversion would turn an empty variant into 0, which would pass for a real number.
  if (plain.get()->vt == VT_EMPTY || plain.get()->vt == VT_NULL) return std::nullopt;
  CVariantValue converted;
  if (SUCCEEDED(VariantChangeType(converted.get(), plain.get(), 0, VT_I4))) {
    return static_cast<int32_t>(converted.get()->lVal);
  }
  // 0x80004005 as VT_UI4 overflows VT_I4, so it is read here and returned as -2147467259.
  if (SUCCEEDED(VariantChangeType(converted.get(), plain.get(), 0, VT_UI4))) {
    return static_cast<int32_t>(converted.get()->ulVal);
  }
  return std::nullopt;
}

CComPtr<IUnknown> ObjectOfVariant(const VARIANT* value) {
  CVariantValue plain;
  if (!CopyWithoutReferences(value, plain)) return CComPtr<IUnknown>();
  switch (plain.get()->vt) {
    case VT_DISPATCH:
      return CComPtr<IUnknown>(plain.get()->pdispVal);
    case VT_UNKNOWN:
      return CComPtr<IUnknown>(plain.get()->punkVal);
    default:
      return CComPtr<IUnknown>();
  }
}

namespace {

// The argument, or the variant it refers to when it is a reference to a variant.
VARIANT* Referred(VARIANT* argument) {
  if (argument && argument->vt == (VT_BYREF | VT_VARIANT)) return argument->pvarVal;
  return argument;
}

}  // namespace

IDispatch** DispatchOutArgument(VARIANT* argument) {
  VARIANT* place = Referred(argument);
  // The type must match exactly: an object passed by value offers no place to write.
  if (!place || place->vt != (VT_BYREF | VT_DISPATCH)) return nullptr;
  return place->ppdispVal;
}

VARIANT_BOOL* BoolOutArgument(VARIANT* argument) {
  VARIANT* place = Referred(argument);
  if (!place || place->vt != (VT_BYREF | VT_BOOL)) return nullptr;
  return place->pboolVal;
}

}  // namespace wisplets::win32::browser
