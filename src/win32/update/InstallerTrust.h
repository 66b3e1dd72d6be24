// Whether a downloaded installer may be started: it must carry a valid Authenticode signature
// whose signer is the publisher the "update_publisher" setting names. The file is held open
// against changes from the check until it has been started, so that the file that was checked
// is the file that runs.
#pragma once

#include <windows.h>

#include <string>

namespace wisplets::win32 {

enum class InstallerTrust {
  Trusted,         // validly signed by the expected publisher
  Unreadable,      // the file could not be opened (or is held by someone who may change it)
  NotSigned,       // no signature at all, or no file a signature can be embedded in
  BadSignature,    // a signature that does not verify: the file was changed, or its
                   // certificate is not trusted, expired or revoked
  WrongPublisher,  // a valid signature by someone other than the expected publisher
  NoPublisher,     // no publisher is configured: nothing can be trusted
};

struct InstallerVerdict {
  InstallerTrust trust = InstallerTrust::Unreadable;
  // What WinVerifyTrust answered (0 when it was not asked).
  LONG status = 0;
  // The signer's name, when the signature verified.
  std::u16string signer;
};

// A file opened so that nobody else can write, replace or delete it while this object lives.
class CHeldInstaller {
 public:
  explicit CHeldInstaller(const std::u16string& path);
  ~CHeldInstaller();
  CHeldInstaller(const CHeldInstaller&) = delete;
  CHeldInstaller& operator=(const CHeldInstaller&) = delete;

  bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }
  const std::u16string& path() const { return path_; }

 private:
  std::u16string path_;
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// Checks the held file against `publisher`, which must equal the signer's name exactly. No
// window is shown and no revocation list is fetched.
InstallerVerdict VerifyInstaller(const CHeldInstaller& file, const std::u16string& publisher);

// Why a refused installer is not started, in a sentence for the user; empty for Trusted.
std::u16string RefusalReason(const InstallerVerdict& verdict, const std::u16string& publisher);

}  // namespace wisplets::win32
