/*
 * Finds the type information that CDispatchImpl hands to the automation layer. The running
 * executable's path leads to its type library, the library to the interface by IID, and a dual
 * interface on to its vtable side. The caller's typeInfo is assigned only on success.
 */
#include "win32/com/TypeLibrary.h"

#include <vector>

#include "win32/com/ProgramIds.h"

namespace wisplets::win32 {

std::wstring GuidText(const GUID& guid) {
  wchar_t text[64] = {};
  const int length = StringFromGUID2(guid, text, 64);
  // The returned length counts the terminating null: a GUID gives 39, so 38 characters are kept.
  return length > 0 ? std::wstring(text, static_cast<size_t>(length - 1)) : std::wstring();
}

std::wstring TypeLibraryModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    // A length equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and so on, and the call is repeated.
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

HRESULT LoadProgramTypeLibrary(const std::wstring& modulePath, CComPtr<ITypeLib>& library) {
  if (modulePath.empty()) return E_INVALIDARG;
  return LoadTypeLibEx(modulePath.c_str(), REGKIND_NONE, library.Receive());
}

HRESULT LoadInterfaceTypeInfo(const std::wstring& modulePath, REFIID iid,
                              CComPtr<ITypeInfo>& typeInfo) {
  CComPtr<ITypeLib> library;
  const HRESULT loaded = LoadProgramTypeLibrary(modulePath, library);
  if (FAILED(loaded)) return loaded;
  CComPtr<ITypeInfo> found;
  const HRESULT result = library->GetTypeInfoOfGuid(iid, found.Receive());
  if (FAILED(result)) return result;
  // A dual interface is found as its dispatch side, which lists IDispatch's own members too;
  // its interface side lists the members in vtable order with their real types, and is what
  // DispInvoke calls through.
  TYPEATTR* attributes = nullptr;
  bool dual = false;
  if (SUCCEEDED(found->GetTypeAttr(&attributes)) && attributes) {
    dual = attributes->typekind == TKIND_DISPATCH && (attributes->wTypeFlags & TYPEFLAG_FDUAL);
    found->ReleaseTypeAttr(attributes);
  }
  if (dual) {
    HREFTYPE interfaceSide = 0;
    CComPtr<ITypeInfo> vtable;
    // Index -1 asks a dual interface for its other side. If either call fails, the dispatch side
    // found above is kept.
    if (SUCCEEDED(found->GetRefTypeOfImplType(static_cast<UINT>(-1), &interfaceSide)) &&
        SUCCEEDED(found->GetRefTypeInfo(interfaceSide, vtable.Receive()))) {
      found = vtable;
    }
  }
  typeInfo = found;
  return S_OK;
}

}  // namespace wisplets::win32
