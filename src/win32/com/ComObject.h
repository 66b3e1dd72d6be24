// A COM object of the program with its reference count. Each one holds a lock on the
// process's server module for its lifetime, so an automation-server process stays alive while
// any object is in use. T implements its interfaces' own members and
//   void* InterfaceFor(REFIID iid);  // the object as that interface, or nullptr
// (IUnknown included); CComObject<T> adds IUnknown.
#pragma once

#include <unknwn.h>
#include <windows.h>

#include <utility>

#include "app/ServerModule.h"

namespace wisplets::win32 {

template <class T>
class CComObject final : public T {
 public:
  // A new object with a count of 0; the first AddRef (or QueryInterface) takes it to 1.
  template <class... Arguments>
  static CComObject* Create(Arguments&&... arguments) {
    return new CComObject(std::forward<Arguments>(arguments)...);
  }

  ULONG STDMETHODCALLTYPE AddRef() override {
    return static_cast<ULONG>(InterlockedIncrement(&count_));
  }

  ULONG STDMETHODCALLTYPE Release() override {
    const LONG count = InterlockedDecrement(&count_);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = T::InterfaceFor(iid);
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }

 private:
  template <class... Arguments>
  explicit CComObject(Arguments&&... arguments) : T(std::forward<Arguments>(arguments)...) {
    CServerModule::Instance().Lock();
  }
  ~CComObject() { CServerModule::Instance().Unlock(); }

  LONG count_ = 0;
};

}  // namespace wisplets::win32
