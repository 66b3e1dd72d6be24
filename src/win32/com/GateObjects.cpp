/*
 * Builds the page interface objects and ties each one to its owner through a move-only handle. The
 * factory takes one reference and loads the type information, and the handle then keeps that
 * reference. If either step fails the handle is empty, and dispatch() returns null.
 */
#include "win32/com/GateObjects.h"

#include <new>
#include <utility>

#include "WispletsLib.h"
#include "platform/Log.h"
#include "win32/com/AlertGateObject.h"
#include "win32/com/BrowserGateObject.h"
#include "win32/com/ComObject.h"

namespace wisplets::win32 {
namespace {

// A new object holding one reference for its handle, once its type information is loaded;
// without it a page could call no member, so there is no object at all.
template <class Object, class Gate>
CComObject<Object>* NewGateObject(Gate& gate, REFIID iid, const char* what) {
  CComObject<Object>* object = nullptr;
  try {
    object = CComObject<Object>::Create(gate);
  } catch (const std::bad_alloc&) {
    Log(LogLevel::Warning, "%s: no memory for the page interface object", what);
    return nullptr;
  }
  // Create leaves the count at 0, so this makes it 1. The Release on the failure path below then
  // brings it back to 0 and deletes the object.
  object->AddRef();
  if (!object->LoadTypeInfo(iid)) {
    Log(LogLevel::Warning, "%s: the program's type library could not be loaded", what);
    object->Release();
    return nullptr;
  }
  return object;
}

}  // namespace

CGateObjectHandle::CGateObjectHandle(CGateObjectBase* object) : object_(object) {}

CGateObjectHandle::~CGateObjectHandle() {
  if (!object_) return;
  // Must come before the release: a page may still hold references, and the surviving object must
  // no longer reach the core.
  object_->DetachGate();
  std::exchange(object_, nullptr)->ReleaseHold();
}

CGateObjectHandle::CGateObjectHandle(CGateObjectHandle&& other) noexcept
    : object_(std::exchange(other.object_, nullptr)) {}

CGateObjectHandle& CGateObjectHandle::operator=(CGateObjectHandle&& other) noexcept {
  if (this != &other) {
    // Takes the current object out, so it is detached and released when this block ends, after the
    // new one is in place.
    CGateObjectHandle old(std::move(*this));
    object_ = std::exchange(other.object_, nullptr);
  }
  return *this;
}

IDispatch* CGateObjectHandle::dispatch() const {
  return object_ ? object_->AsDispatch() : nullptr;
}

void CGateObjectHandle::Detach() {
  if (object_) object_->DetachGate();
}

CGateObjectHandle NewBrowserGateObject(wisplets::IBrowserGate2& gate) {
  return CGateObjectHandle(
      NewGateObject<CBrowserGateObject>(gate, IID_IBrowserGate2, "site window"));
}

CGateObjectHandle NewAlertGateObject(wisplets::IAlertGate& gate) {
  return CGateObjectHandle(
      NewGateObject<CAlertGateObject>(gate, IID_IAlertGate, "notification popup"));
}

}  // namespace wisplets::win32
