// The program's own fixed GUIDs: its AppID and its type library (WispletsLib.idl names the
// same library id).
#pragma once

#include <windows.h>

#include <string>

namespace wisplets::win32 {

// {796C3ECD-F908-483D-BFEB-FBDE876D0ED5}
inline constexpr GUID kAppId = {
    0x796c3ecd, 0xf908, 0x483d, {0xbf, 0xeb, 0xfb, 0xde, 0x87, 0x6d, 0x0e, 0xd5}};
// {F6DBB6F3-C91F-4179-A848-6507F2AE9A89}
inline constexpr GUID kTypeLibraryId = {
    0xf6dbb6f3, 0xc91f, 0x4179, {0xa8, 0x48, 0x65, 0x07, 0xf2, 0xae, 0x9a, 0x89}};
inline constexpr WORD kTypeLibraryMajor = 1;
inline constexpr WORD kTypeLibraryMinor = 0;

// The name of the AppID's executable entry and the AppID's description.
inline constexpr wchar_t kAppIdExecutable[] = L"Wisplets.EXE";
inline constexpr wchar_t kAppIdDescription[] = L"Wisplets";

// "{XXXXXXXX-...}" in capitals, the registry's form of a GUID.
std::wstring GuidText(const GUID& guid);

}  // namespace wisplets::win32
