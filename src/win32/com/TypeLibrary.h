// The program's type library, read from its own resources (TYPELIB 1 of the executable).
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <string>

#include "win32/com/ComPtr.h"

namespace wisplets::win32 {

// The full path of the module whose resources hold the library: the program itself.
std::wstring TypeLibraryModulePath();

// Loads the library from `modulePath` without registering it. The result is the COM result;
// `library` is set on success.
HRESULT LoadProgramTypeLibrary(const std::wstring& modulePath, CComPtr<ITypeLib>& library);

// The type information of one interface of the library, by its IID: for a dual interface
// its interface (vtable) side.
HRESULT LoadInterfaceTypeInfo(const std::wstring& modulePath, REFIID iid,
                              CComPtr<ITypeInfo>& typeInfo);

}  // namespace wisplets::win32
