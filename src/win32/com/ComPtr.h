// A counted reference to a COM interface: released when it goes, added when it is copied.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <utility>

namespace wisplets::win32 {

template <class T>
class CComPtr {
 public:
  CComPtr() = default;
  // Adds a reference to `pointer`.
  explicit CComPtr(T* pointer) : pointer_(pointer) {
    if (pointer_) pointer_->AddRef();
  }
  CComPtr(const CComPtr& other) : CComPtr(other.pointer_) {}
  CComPtr(CComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ~CComPtr() { Release(); }
  CComPtr& operator=(CComPtr other) noexcept {
    std::swap(pointer_, other.pointer_);
    return *this;
  }

  // Takes over a reference the caller already holds.
  static CComPtr Adopt(T* pointer) {
    CComPtr result;
    result.pointer_ = pointer;
    return result;
  }

  void Release() {
    if (pointer_) std::exchange(pointer_, nullptr)->Release();
  }
  // Where a function that hands out a reference writes it; drops the one held first.
  T** Receive() {
    Release();
    return &pointer_;
  }
  // Gives the reference to the caller.
  T* Detach() { return std::exchange(pointer_, nullptr); }

  T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }

  // Asks the object for another of its interfaces.
  template <class U>
  HRESULT QueryTo(CComPtr<U>& other, REFIID iid) const {
    if (!pointer_) return E_POINTER;
    return pointer_->QueryInterface(iid, reinterpret_cast<void**>(other.Receive()));
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace wisplets::win32
