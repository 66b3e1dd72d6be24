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

constexpr wchar_t kAppIdKey[] = L"Software\\Classes\\AppID";

// The exit code of a COM result: the result's bits, as a process exit code carries them.
int ExitCodeOf(HRESULT result) { return static_cast<int>(result); }

LSTATUS WriteText(HKEY parent, const std::wstring& subKey, const wchar_t* valueName,
                  const std::wstring& text) {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS) return status;
  status = RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return status;
}

void AddLine(std::u16string& report, const std::wstring& line) {
  if (!report.empty()) report += u"\n";
  report += FromWide(line);
}

// The AppID entries: the AppID's key with its description, and the executable's entry naming
// the AppID.
LSTATUS WriteAppId(std::u16string& report) {
  HKEY appIds = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kAppIdKey, 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                                   &appIds, nullptr);
  if (status != ERROR_SUCCESS) return status;
  const std::wstring appId = GuidText(kAppId);
  status = WriteText(appIds, appId, nullptr, kAppIdDescription);
  if (status == ERROR_SUCCESS) status = WriteText(appIds, kAppIdExecutable, L"AppID", appId);
  RegCloseKey(appIds);
  if (status == ERROR_SUCCESS) {
    AddLine(report, L"AppID " + appId + L" (" + kAppIdExecutable + L")");
  }
  return status;
}

// Removes both AppID entries; ones that are not there are no failure.
void RemoveAppId(std::u16string& report) {
  HKEY appIds = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kAppIdKey, 0, KEY_READ | KEY_WRITE, &appIds) !=
      ERROR_SUCCESS) {
    return;
  }
  const std::wstring appId = GuidText(kAppId);
  bool removed = false;
  for (const std::wstring& name : {appId, std::wstring(kAppIdExecutable)}) {
    const LSTATUS status = RegDeleteTreeW(appIds, name.c_str());
    if (status == ERROR_SUCCESS) {
      removed = true;
    } else if (status != ERROR_FILE_NOT_FOUND) {
      Log(LogLevel::Warning, "could not remove an AppID entry (error %ld)",
          static_cast<long>(status));
    }
  }
  RegCloseKey(appIds);
  if (removed) AddLine(report, L"removed AppID " + appId + L" (" + kAppIdExecutable + L")");
}

}  // namespace

CAutomationRegistration::CAutomationRegistration(std::wstring modulePath)
    : modulePath_(std::move(modulePath)) {}

int CAutomationRegistration::Register(std::u16string& report) {
  const LSTATUS appId = WriteAppId(report);
  if (appId != ERROR_SUCCESS) {
    Log(LogLevel::Warning, "could not write the AppID entries (error %ld)",
        static_cast<long>(appId));
    return ExitCodeOf(HRESULT_FROM_WIN32(static_cast<DWORD>(appId)));
  }
  CComPtr<ITypeLib> library;
  HRESULT result = LoadProgramTypeLibrary(modulePath_, library);
  if (SUCCEEDED(result)) {
    std::wstring path = modulePath_;
    result = RegisterTypeLibForUser(library.get(), path.data(), nullptr);
  }
  if (SUCCEEDED(result)) {
    AddLine(report, L"type library WispletsLib 1.0 " + GuidText(kTypeLibraryId));
  } else {
    Log(LogLevel::Warning, "could not register the type library (0x%08lx)",
        static_cast<unsigned long>(result));
  }
  return ExitCodeOf(result);
}

int CAutomationRegistration::Unregister(std::u16string& report) {
  RemoveAppId(report);
  // The locale and platform the library was registered with are its own attributes.
  LCID locale = LOCALE_NEUTRAL;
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
  const HRESULT result = UnRegisterTypeLibForUser(kTypeLibraryId, kTypeLibraryMajor,
                                                  kTypeLibraryMinor, locale, kind);
  if (SUCCEEDED(result)) {
    AddLine(report, L"removed type library WispletsLib 1.0 " + GuidText(kTypeLibraryId));
  } else {
    Log(LogLevel::Warning, "could not unregister the type library (0x%08lx)",
        static_cast<unsigned long>(result));
  }
  return ExitCodeOf(result);
}

}  // namespace wisplets::win32
