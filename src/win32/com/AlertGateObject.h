// A notification popup's `window.external`: the type library's dual interface IAlertGate over
// the core's page interface of the same name.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include "WispletsLib.h"
#include "notify/AlertGate.h"
#include "win32/com/Dispatch.h"
#include "win32/com/GateObjectBase.h"

namespace wisplets::win32 {

// The type library's interface is in the global namespace; the core's is wisplets::.
class CAlertGateObject : public CDispatchImpl<::IAlertGate>, public CGateObjectBase {
 public:
  explicit CAlertGateObject(wisplets::IAlertGate& gate) : gate_(&gate) {}

  void* InterfaceFor(REFIID iid);

  IDispatch* AsDispatch() override { return static_cast<::IAlertGate*>(this); }
  void DetachGate() override { gate_ = nullptr; }
  void ReleaseHold() override { static_cast<::IAlertGate*>(this)->Release(); }

  // Every member answers S_OK; a detached object does nothing.
  HRESULT STDMETHODCALLTYPE close() override;
  HRESULT STDMETHODCALLTYPE navigateWisplet(BSTR url) override;
  HRESULT STDMETHODCALLTYPE ensureVisible() override;

 protected:
  ~CAlertGateObject() = default;

 private:
  wisplets::IAlertGate* gate_;  // nullptr once detached
};

}  // namespace wisplets::win32
