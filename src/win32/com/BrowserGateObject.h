// A site window's `window.external`: the type library's dual interface IBrowserGate2 over the
// core's page interface of the same name. Arguments arrive converted to the declared types by
// the automation layer; this object takes them on to the core's types and back.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include "WispletsLib.h"
#include "win32/com/Dispatch.h"
#include "win32/com/GateObjectBase.h"
#include "window/BrowserGate.h"

namespace wisplets::win32 {

// The type library's interface is in the global namespace; the core's is wisplets::.
class CBrowserGateObject : public CDispatchImpl<::IBrowserGate2>, public CGateObjectBase {
 public:
  explicit CBrowserGateObject(wisplets::IBrowserGate2& gate) : gate_(&gate) {}

  void* InterfaceFor(REFIID iid);

  IDispatch* AsDispatch() override { return static_cast<::IBrowserGate2*>(this); }
  void DetachGate() override { gate_ = nullptr; }
  void ReleaseHold() override { static_cast<::IBrowserGate2*>(this)->Release(); }

  // Results go into `result` after whatever it held is cleared; a missing `result` (or text
  // argument) is E_INVALIDARG. A detached object leaves every result empty.
  HRESULT STDMETHODCALLTYPE get_version(VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE get_visible(VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE setValue(LONG isSession, BSTR* value) override;
  HRESULT STDMETHODCALLTYPE getValue(LONG isSession, VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE setIcon(BSTR* url) override;
  HRESULT STDMETHODCALLTYPE addMenuItem(BSTR* title, BSTR* action, LONG disabled) override;
  HRESULT STDMETHODCALLTYPE clearMenuItems() override;
  HRESULT STDMETHODCALLTYPE notify(BSTR* content, LONG width, LONG height, double delay,
                                   VARIANT transparent) override;
  HRESULT STDMETHODCALLTYPE navigate(BSTR* url) override;
  // Both arguments must be page objects (E_INVALIDARG). A failure to read their properties is
  // returned as it came; a body the core could not build gives E_OUTOFMEMORY when it was too
  // large for memory or the maximum, E_FAIL when a dropped file failed while it was read.
  HRESULT STDMETHODCALLTYPE getPostBody(VARIANT formVars, VARIANT fileVarNames,
                                        VARIANT* result) override;
  HRESULT STDMETHODCALLTYPE ensureVisible() override;
  HRESULT STDMETHODCALLTYPE verify(VARIANT var) override;

 protected:
  ~CBrowserGateObject() = default;

 private:
  wisplets::IBrowserGate2* gate_;  // nullptr once detached
};

}  // namespace wisplets::win32
