// The COM objects pages reach as `window.external`: IBrowserGate2 of a site window and
// IAlertGate of a notification popup, both dual interfaces of the program's type library,
// served over the core's page interfaces (window/BrowserGate.h, notify/AlertGate.h). The
// automation layer converts the script values to the declared parameter types; the objects
// convert them on to the core's types and back.
//
// A page may keep its `window.external` after its window has gone, so an object outlives the
// core object it calls: the window detaches it when it goes, and a detached object answers
// every call with S_OK and does nothing (properties read as empty).
#pragma once

#include <oaidl.h>
#include <windows.h>

#include "win32/com/ComPtr.h"

namespace wisplets {
class IAlertGate;
class IBrowserGate2;
}  // namespace wisplets

namespace wisplets::win32 {

class CGateObjectBase;

// The owner's hold on one gate object: the object as IDispatch for the browser host, and the
// detach for the owner's end. Moving keeps the hold; the last hold going detaches.
class CGateObjectHandle {
 public:
  CGateObjectHandle() = default;
  ~CGateObjectHandle();  // Detach()
  CGateObjectHandle(CGateObjectHandle&& other) noexcept;
  CGateObjectHandle& operator=(CGateObjectHandle&& other) noexcept;
  CGateObjectHandle(const CGateObjectHandle&) = delete;
  CGateObjectHandle& operator=(const CGateObjectHandle&) = delete;

  // The object as `window.external`; null when there is none (the type library could not be
  // loaded).
  IDispatch* dispatch() const;
  // From now on the object no longer calls its core object.
  void Detach();

 private:
  friend CGateObjectHandle NewBrowserGateObject(wisplets::IBrowserGate2& gate);
  friend CGateObjectHandle NewAlertGateObject(wisplets::IAlertGate& gate);
  explicit CGateObjectHandle(CGateObjectBase* object);

  CGateObjectBase* object_ = nullptr;  // one reference held
};

// A site window's `window.external`, calling `gate` until detached.
CGateObjectHandle NewBrowserGateObject(wisplets::IBrowserGate2& gate);
// A popup's `window.external`, calling `gate` until detached.
CGateObjectHandle NewAlertGateObject(wisplets::IAlertGate& gate);

}  // namespace wisplets::win32
