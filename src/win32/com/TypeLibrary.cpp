#include "win32/com/TypeLibrary.h"

#include <vector>

#include "win32/com/ProgramIds.h"

namespace wisplets::win32 {

std::wstring GuidText(const GUID& guid) {
  wchar_t text[64] = {};
  const int length = StringFromGUID2(guid, text, 64);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length - 1)) : std::wstring();
}

std::wstring TypeLibraryModulePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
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
  return library->GetTypeInfoOfGuid(iid, typeInfo.Receive());
}

}  // namespace wisplets::win32
