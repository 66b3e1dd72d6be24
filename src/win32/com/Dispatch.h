// IDispatch served from the program's type library, for the dual interfaces it describes:
// names, ids and argument conversion all come from the library, so a page calls a member by
// name with whatever script values it has, and the automation layer converts them to the
// declared parameter types before the member runs.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include "win32/com/ComPtr.h"
#include "win32/com/TypeLibrary.h"

namespace wisplets::win32 {

// `Interface`: a dual interface of the library (IBrowserGate2, IAlertGate). The class that
// derives from this implements the interface's own members.
template <class Interface>
class CDispatchImpl : public Interface {
 public:
  // Loads the interface's type information from the program's resources; false when the
  // library or the interface is not there (the object then answers every call with an error).
  bool LoadTypeInfo(REFIID iid) {
    return SUCCEEDED(LoadInterfaceTypeInfo(TypeLibraryModulePath(), iid, typeInfo_));
  }
  bool LoadTypeInfo(const std::wstring& modulePath, REFIID iid) {
    return SUCCEEDED(LoadInterfaceTypeInfo(modulePath, iid, typeInfo_));
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = typeInfo_ ? 1 : 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (!info) return E_POINTER;
    *info = nullptr;
    if (index != 0 || !typeInfo_) return DISP_E_BADINDEX;
    typeInfo_->AddRef();
    *info = typeInfo_.get();
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (!typeInfo_) return E_UNEXPECTED;
    return DispGetIDsOfNames(typeInfo_.get(), names, count, ids);
  }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override {
    if (!typeInfo_) return E_UNEXPECTED;
    return DispInvoke(static_cast<Interface*>(this), typeInfo_.get(), id, flags, parameters, result,
                      exception, argumentError);
  }

 private:
  CComPtr<ITypeInfo> typeInfo_;
};

}  // namespace wisplets::win32
