#include "win32/update/InstallerTrust.h"

// wintrust.h needs the crypto declarations first.
#include <wincrypt.h>
// clang-format off
#include <wintrust.h>
#include <softpub.h>
// clang-format on

#include <vector>

#include "platform/Log.h"
#include "platform/win32/WideText.h"

namespace wisplets::win32 {
namespace {

// The name of the certificate that signed the file WinVerifyTrust has just verified with
// `state`; empty when it cannot be read.
std::u16string SignerName(HANDLE state) {
  CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(state);
  if (!provider) return {};
  CRYPT_PROVIDER_SGNR* signer = WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0);
  if (!signer || signer->csCertChain == 0 || !signer->pasCertChain ||
      !signer->pasCertChain[0].pCert) {
    return {};
  }
  const PCCERT_CONTEXT certificate = signer->pasCertChain[0].pCert;
  const DWORD length =
      CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0);
  if (length <= 1) return {};
  std::vector<wchar_t> name(length);
  CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name.data(), length);
  return FromWide(name.data(), length - 1);
}

InstallerTrust TrustOfStatus(LONG status) {
  switch (static_cast<HRESULT>(status)) {
    case TRUST_E_NOSIGNATURE:
    case TRUST_E_SUBJECT_FORM_UNKNOWN:
      return InstallerTrust::NotSigned;
    default:
      return InstallerTrust::BadSignature;
  }
}

}  // namespace

CHeldInstaller::CHeldInstaller(const std::u16string& path) : path_(path) {
  std::wstring wide;
  if (!ToWideName(path, wide)) return;
  // Shared for reading only: the system can still open the file to start it, nobody can
  // change it, and a writer that still has it open makes this fail.
  handle_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL, nullptr);
}

CHeldInstaller::~CHeldInstaller() {
  if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

InstallerVerdict VerifyInstaller(const CHeldInstaller& file, const std::u16string& publisher) {
  InstallerVerdict verdict;
  if (publisher.empty()) {
    verdict.trust = InstallerTrust::NoPublisher;
    return verdict;
  }
  if (!file.IsOpen()) {
    verdict.trust = InstallerTrust::Unreadable;
    return verdict;
  }
  const std::wstring path = ToWide(file.path());

  WINTRUST_FILE_INFO fileInfo = {};
  fileInfo.cbStruct = sizeof(fileInfo);
  fileInfo.pcwszFilePath = path.c_str();
  // The held handle, so the bytes verified are those of the file that is held.
  fileInfo.hFile = file.handle();

  WINTRUST_DATA data = {};
  data.cbStruct = sizeof(data);
  data.dwUIChoice = WTD_UI_NONE;
  data.fdwRevocationChecks = WTD_REVOKE_NONE;
  data.dwUnionChoice = WTD_CHOICE_FILE;
  data.pFile = &fileInfo;
  data.dwStateAction = WTD_STATEACTION_VERIFY;
  data.dwProvFlags = WTD_REVOCATION_CHECK_NONE;
  data.dwUIContext = WTD_UICONTEXT_EXECUTE;

  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  // INVALID_HANDLE_VALUE: there is nobody to ask, never show a window.
  verdict.status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
  if (verdict.status == ERROR_SUCCESS) {
    verdict.signer = SignerName(data.hWVTStateData);
    verdict.trust =
        verdict.signer == publisher ? InstallerTrust::Trusted : InstallerTrust::WrongPublisher;
  } else {
    verdict.trust = TrustOfStatus(verdict.status);
  }
  data.dwStateAction = WTD_STATEACTION_CLOSE;
  WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);

  if (verdict.trust != InstallerTrust::Trusted) {
    Log(LogLevel::Warning, "a downloaded installer is refused (WinVerifyTrust 0x%08lx)",
        static_cast<unsigned long>(verdict.status));
  }
  return verdict;
}

std::u16string RefusalReason(const InstallerVerdict& verdict, const std::u16string& publisher) {
  switch (verdict.trust) {
    case InstallerTrust::Trusted:
      return {};
    case InstallerTrust::Unreadable:
      return u"The downloaded installer could not be opened.";
    case InstallerTrust::NotSigned:
      return u"The downloaded installer is not signed.";
    case InstallerTrust::BadSignature:
      return u"The downloaded installer's signature is not valid.";
    case InstallerTrust::WrongPublisher:
      return u"The downloaded installer is signed by \"" + verdict.signer + u"\", not by \"" +
             publisher + u"\".";
    case InstallerTrust::NoPublisher:
      return u"No publisher of updates is set, so no installer is trusted.";
  }
  return {};
}

}  // namespace wisplets::win32
