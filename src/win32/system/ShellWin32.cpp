#include "win32/system/ShellWin32.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include "model/TextHelpers.h"
#include "platform/System.h"
#include "platform/win32/WideText.h"
#include "win32/com/ComValues.h"

namespace wisplets {
namespace {

// ShellExecuteW reports success with a value above 32.
bool Started(HINSTANCE result) {
  return reinterpret_cast<INT_PTR>(result) > 32;
}

// Releases a COM interface when it goes out of scope.
template <typename T>
class CReleaser {
 public:
  CReleaser() = default;
  ~CReleaser() {
    if (pointer_) pointer_->Release();
  }
  CReleaser(const CReleaser&) = delete;
  CReleaser& operator=(const CReleaser&) = delete;

  T* operator->() const { return pointer_; }
  void** Out() { return reinterpret_cast<void**>(&pointer_); }

 private:
  T* pointer_ = nullptr;
};

bool StartsWithAscii(const std::u16string& text, const std::u16string& prefix) {
  return text.size() > prefix.size() && EqualsNoCaseAscii(text.substr(0, prefix.size()), prefix);
}

// The shell hands an address to whatever handler its scheme names, local programs and files
// included. Do not widen this list: only web and mail addresses may reach it, and no control
// characters, which could split the address for the handler.
bool IsOpenableAddress(const std::u16string& address) {
  for (char16_t c : address) {
    if (c < 0x20 || c == 0x7F) return false;
  }
  return StartsWithAscii(address, u"http://") || StartsWithAscii(address, u"https://") ||
         StartsWithAscii(address, u"mailto:");
}

// The handler gets the address pasted into its own command ("%1" in its quotes): a quote in the
// address would end that argument and start new ones, a blank would split it for a handler
// registered without quotes. Both are written as the address's own escapes, which mean the same.
std::u16string AddressForHandler(const std::u16string& address) {
  std::u16string text;
  text.reserve(address.size());
  for (char16_t c : address) {
    if (c == u'"') {
      text += u"%22";
    } else if (c == u' ') {
      text += u"%20";
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace

std::u16string OneProgramArgument(const std::u16string& text) {
  bool plain = !text.empty() && text[0] != u'-' && text[0] != u'/';
  for (char16_t c : text) {
    if (c == u' ' || c == u'\t' || c == u'"') plain = false;
  }
  if (plain) return text;
  std::u16string quoted = u"\"";
  for (char16_t c : text) {
    if (c != u'"') quoted += c;
  }
  return quoted + u'"';
}

bool CWin32Shell::LaunchSelf(const std::u16string& parameters) {
  const std::u16string self = platform::GetExecutablePath();
  std::wstring wideSelf;
  std::wstring wideParameters;
  if (self.empty() || !win32::ToWideName(self, wideSelf) ||
      !win32::ToWideName(parameters.empty() ? parameters : OneProgramArgument(parameters),
                         wideParameters)) {
    return false;
  }
  return Started(ShellExecuteW(nullptr, nullptr, wideSelf.c_str(),
                               wideParameters.empty() ? nullptr : wideParameters.c_str(), nullptr,
                               SW_SHOW));
}

bool CWin32Shell::OpenAddress(const std::u16string& address) {
  if (!IsOpenableAddress(address)) return false;
  const std::wstring wide = win32::ToWide(AddressForHandler(address));
  return Started(ShellExecuteW(nullptr, nullptr, wide.c_str(), nullptr, nullptr, SW_SHOW));
}

long CWin32Shell::WriteShortcut(const std::u16string& target, const std::u16string& arguments,
                                const std::u16string& description, const std::u16string& linkPath,
                                const std::u16string& iconPath) {
  std::wstring wideTarget;
  std::wstring wideArguments;
  std::wstring wideDescription;
  std::wstring wideLink;
  std::wstring wideIcon;
  if (!win32::ToWideName(target, wideTarget) ||
      !win32::ToWideName(arguments.empty() ? arguments : OneProgramArgument(arguments),
                         wideArguments) ||
      !win32::ToWideName(description, wideDescription) || !win32::ToWideName(linkPath, wideLink) ||
      !win32::ToWideName(iconPath, wideIcon)) {
    return E_INVALIDARG;
  }
  // Shell links hold paths of at most MAX_PATH - 1 units; a longer one would be cut.
  if (wideTarget.size() >= MAX_PATH || wideLink.size() >= MAX_PATH || wideIcon.size() >= MAX_PATH) {
    return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
  }

  win32::CComScope com(COINIT_APARTMENTTHREADED);
  CReleaser<IShellLinkW> link;
  HRESULT result =
      CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.Out());
  if (FAILED(result)) return result;
  CReleaser<IPersistFile> file;
  result = link->QueryInterface(IID_IPersistFile, file.Out());
  if (FAILED(result)) return result;
  result = link->SetPath(wideTarget.c_str());
  if (FAILED(result)) return result;
  result = link->SetArguments(wideArguments.c_str());
  if (FAILED(result)) return result;
  result = link->SetDescription(wideDescription.c_str());
  if (FAILED(result)) return result;
  result = link->SetIconLocation(wideIcon.c_str(), 0);
  if (FAILED(result)) return result;
  return file->Save(wideLink.c_str(), TRUE);
}

}  // namespace wisplets
