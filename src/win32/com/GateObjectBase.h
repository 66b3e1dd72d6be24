// What the owner's handle (GateObjects.h) knows of a page interface object, whichever of the
// two interfaces it serves, and the guard every member of those objects runs inside.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <new>

namespace wisplets::win32 {

class CGateObjectBase {
 public:
  // The object as IDispatch, without a reference added.
  virtual IDispatch* AsDispatch() = 0;
  // The object stops calling its core object.
  virtual void DetachGate() = 0;
  // Gives back the reference the handle holds; the object may go with it.
  virtual void ReleaseHold() = 0;

 protected:
  ~CGateObjectBase() = default;
};

// Runs one member's work. A C++ exception must not unwind into the page's script engine: the
// only ones the work can raise come from allocations, so they become E_OUTOFMEMORY, and
// anything else E_UNEXPECTED.
template <class Work>
HRESULT GuardedCall(Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_UNEXPECTED;
  }
}

}  // namespace wisplets::win32
