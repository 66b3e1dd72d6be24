/*
 * Forwards a popup page's calls to the core gate, turning BSTR arguments into text on the way.
 */
#include "win32/com/AlertGateObject.h"

#include "win32/com/PageValues.h"

namespace wisplets::win32 {

void* CAlertGateObject::InterfaceFor(REFIID iid) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
      IsEqualIID(iid, IID_IAlertGate)) {
    // IUnknown, IDispatch and IAlertGate share one pointer, which keeps the object's COM identity
    // the same whichever of them is asked for.
    return static_cast<::IAlertGate*>(this);
  }
  return nullptr;
}

HRESULT CAlertGateObject::close() {
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->close();
    return S_OK;
  });
}

HRESULT CAlertGateObject::navigateWisplet(BSTR url) {
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->navigateWisplet(TextOfBstr(url));
    return S_OK;
  });
}

HRESULT CAlertGateObject::ensureVisible() {
  if (!gate_) return S_OK;
  return GuardedCall([&] {
    gate_->ensureVisible();
    return S_OK;
  });
}

}  // namespace wisplets::win32
