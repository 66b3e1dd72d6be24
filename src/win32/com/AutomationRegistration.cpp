/*
 * Writes and removes the registry entries that let COM find the program's AppID and type library.
 * Register tries the machine's place first and turns to the user's only when access is denied,
 * separately for the AppID and for the library. Unregister tries both places without regard to
 * where Register wrote. Both append a line to the report for what succeeded, log failures and
 * return a COM result as the exit code.
 */
#include "win32/com/AutomationRegistration.h"

#include <windows.h>

#include <utility>

#include "MingwQuirks.h"
#include "platform/Log.h"
#include "platform/win32/WideText.h"
#include "win32/com/ProgramIds.h"
#include "win32/com/TypeLibrary.h"

namespace wisplets::win32 {
namespace {

// Where the AppID key is: the machine's classes, and the user's.
struct CAppIdPlace {
  HKEY root;
  const wchar_t* path;
};
const CAppIdPlace kMachineAppIds = {HKEY_CLASSES_ROOT, L"AppID"};
const CAppIdPlace kUserAppIds = {HKEY_CURRENT_USER, L"Software\\Classes\\AppID"};

// The exit code of a COM result: the result's bits, as a process exit code carries them.
int ExitCodeOf(HRESULT result) {
  // S_OK gives 0, while E_ACCESSDENIED (0x80070005) gives -2147024891.
  return static_cast<int>(result);
}

bool IsAccessDeniedStatus(LSTATUS status) {
  return status == ERROR_ACCESS_DENIED;
}
// Type-library calls may report a refused registry write as TYPE_E_REGISTRYACCESS instead of an
// access-denied code, so both kinds lead to the per-user attempt.
bool IsAccessDeniedResult(HRESULT result) {
  return result == TYPE_E_REGISTRYACCESS || result == E_ACCESSDENIED ||
         result == HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
}

// Creates the subkey if it is missing and opens it otherwise, so registering again overwrites the
// old text. A null valueName writes the key's default value.
LSTATUS WriteText(HKEY parent, const std::wstring& subKey, const wchar_t* valueName,
                  const std::wstring& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  // REG_SZ data is counted in bytes with its terminator: a text of 5 characters takes (5 + 1) * 2
  // = 12 bytes.
  status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status;
}

void AddLine(std::u16string& report, const std::wstring& line) {
  // The break goes before a line, not after it, so the report never ends in an empty line.
  if (!report.empty()) report += u"\n";
  report += FromWide(line);
}

// The AppID entries: the AppID's key with its description, and the executable's entry naming
// the AppID.
LSTATUS WriteAppId(const CAppIdPlace& place) {
  HKEY appIds = nullptr;
  LSTATUS status = RegCreateKeyExW(place.root, place.path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &appIds, nullptr);
  if (status != ERROR_SUCCESS) return status;
  const std::wstring appId = GuidText(kAppId);
  status = WriteText(appIds, appId, nullptr, kAppIdDescription);
  // The executable's entry is written only once the AppID it refers to is in place.
  if (status == ERROR_SUCCESS) status = WriteText(appIds, kAppIdExecutable, L"AppID", appId);
  RegCloseKey(appIds);
  return status;
}

// Removes both AppID entries of one place; true when one was there. The AppID key stays.
bool RemoveAppId(const CAppIdPlace& place) {
  HKEY appIds = nullptr;
  // Opens without creating, so removing from a place that was never registered leaves no new key
  // behind.
  if (RegOpenKeyExW(place.root, place.path, 0, KEY_READ | KEY_WRITE, &appIds) != ERROR_SUCCESS) {
    return false;
  }
  bool removed = false;
  // The explicit std::wstring gives both elements one type, which a braced list in a range-based
  // for needs.
  for (const std::wstring& name : {GuidText(kAppId), std::wstring(kAppIdExecutable)}) {
    // Deletes the entry with everything below it. A missing entry is normal here, and another
    // error is logged without stopping the loop, so the second entry is still tried.
    const LSTATUS status = RegDeleteTreeW(appIds, name.c_str());
    if (status == ERROR_SUCCESS) {
      removed = true;
    } else if (status != ERROR_FILE_NOT_FOUND) {
      Log(LogLevel::Warning, "could not remove an AppID entry (error %ld)",
          static_cast<long>(status));
    }
  }
  RegCloseKey(appIds);
  return removed;
}

}  // namespace

CAutomationRegistration::CAutomationRegistration(std::wstring modulePath)
    : modulePath_(std::move(modulePath)) {}

int CAutomationRegistration::Register(std::u16string& report) {
  const std::wstring entry = L"AppID " + GuidText(kAppId) + L" (" + kAppIdExecutable + L")";
  LSTATUS appId = WriteAppId(kMachineAppIds);
  if (IsAccessDeniedStatus(appId)) {
    appId = WriteAppId(kUserAppIds);
    if (appId == ERROR_SUCCESS) AddLine(report, entry + L" for this user");
  } else if (appId == ERROR_SUCCESS) {
    AddLine(report, entry);
  }
  // appId now holds the status of the last attempt: refused for the machine but written for the
  // user counts as success.
  if (appId != ERROR_SUCCESS) {
    Log(LogLevel::Warning, "could not write the AppID entries (error %ld)",
        static_cast<long>(appId));
    return ExitCodeOf(HRESULT_FROM_WIN32(static_cast<DWORD>(appId)));
  }

  CComPtr<ITypeLib> library;
  HRESULT result = LoadProgramTypeLibrary(modulePath_, library);
  // A copy, because RegisterTypeLibForUser takes a writable string pointer and the member should
  // stay unchanged.
  std::wstring path = modulePath_;
  const std::wstring libraryEntry = L"type library WispletsLib 1.0 " + GuidText(kTypeLibraryId);
  if (SUCCEEDED(result)) {
    result = RegisterTypeLib(library.get(), path.data(), nullptr);
    if (SUCCEEDED(result)) {
      AddLine(report, libraryEntry);
    } else if (IsAccessDeniedResult(result)) {
      // Replaces the refused result, so the exit code is that of the per-user attempt.
      result = RegisterTypeLibForUser(library.get(), path.data(), nullptr);
      if (SUCCEEDED(result)) AddLine(report, libraryEntry + L" for this user");
    }
  }
  if (FAILED(result)) {
    Log(LogLevel::Warning, "could not register the type library (0x%08lx)",
        static_cast<unsigned long>(result));
  }
  return ExitCodeOf(result);
}

int CAutomationRegistration::Unregister(std::u16string& report) {
  // Both removals run before their results are combined; putting the calls straight into the ||
  // would skip the user's place once the machine's had succeeded.
  const bool machineAppId = RemoveAppId(kMachineAppIds);
  const bool userAppId = RemoveAppId(kUserAppIds);
  if (machineAppId || userAppId) {
    AddLine(report, L"removed AppID " + GuidText(kAppId) + L" (" + kAppIdExecutable + L")");
  }

  // The locale and platform the library was registered with are its own attributes.
  LCID locale = LOCALE_NEUTRAL;
  // These defaults stand when the library cannot be loaded, so unregistering is still attempted.
  SYSKIND kind = SYS_WIN32;
  CComPtr<ITypeLib> library;
  if (SUCCEEDED(LoadProgramTypeLibrary(modulePath_, library))) {
    TLIBATTR* attributes = nullptr;
    if (SUCCEEDED(library->GetLibAttr(&attributes)) && attributes) {
      locale = attributes->lcid;
      kind = attributes->syskind;
      library->ReleaseTLibAttr(attributes);
    }
  }
  // One success is enough for exit code 0. When both fail, the machine's result is the one logged
  // and returned.
  const HRESULT machine =
      UnRegisterTypeLib(kTypeLibraryId, kTypeLibraryMajor, kTypeLibraryMinor, locale, kind);
  const HRESULT user =
      UnRegisterTypeLibForUser(kTypeLibraryId, kTypeLibraryMajor, kTypeLibraryMinor, locale, kind);
  if (SUCCEEDED(machine) || SUCCEEDED(user)) {
    AddLine(report, L"removed type library WispletsLib 1.0 " + GuidText(kTypeLibraryId));
    return 0;
  }
  Log(LogLevel::Warning, "could not unregister the type library (0x%08lx)",
      static_cast<unsigned long>(machine));
  return ExitCodeOf(machine);
}

}  // namespace wisplets::win32
