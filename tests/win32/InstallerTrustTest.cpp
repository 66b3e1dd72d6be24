// The check a downloaded installer must pass before it is started: unsigned programs, files
// that are no program, missing files and an unset publisher are refused with a reason; a held
// installer cannot be changed or removed, yet can be started; signed fixtures (made by
// sign_fixtures.sh, when it runs the tests) are refused when tampered with or signed by someone
// else.
#include <gtest/gtest.h>
#include <windows.h>

// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "Win32TestSupport.h"
#include "win32/update/InstallerTrust.h"

namespace wisplets {
namespace {

using testing::U16;
using win32::CHeldInstaller;
using win32::InstallerTrust;
using win32::InstallerVerdict;
using win32::VerifyInstaller;

constexpr char16_t kPublisher[] = u"Veltrix";
// The subject of the certificate sign_fixtures.sh makes.
constexpr char16_t kFixtureSigner[] = u"Wisplets Test Signer";

class InstallerTrustTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    prefix_ = std::wstring(temp) + L"wisplets-trust-" + std::to_wstring(GetCurrentProcessId());
  }
  void TearDown() override {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
  }

  std::u16string WriteText(const std::wstring& suffix, const std::string& text) {
    const std::wstring path = prefix_ + suffix;
    files_.push_back(path);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return U16(path);
  }

  // A copy of the program, which is not signed.
  std::u16string UnsignedProgram() {
    const std::wstring path = prefix_ + L"-unsigned.exe";
    files_.push_back(path);
    EXPECT_TRUE(CopyFileW(testing::ProgramPath().c_str(), path.c_str(), FALSE));
    return U16(path);
  }

  InstallerVerdict Verify(const std::u16string& path, const std::u16string& publisher) {
    const CHeldInstaller held(path);
    return VerifyInstaller(held, publisher);
  }

  std::wstring prefix_;
  std::vector<std::wstring> files_;
};

TEST_F(InstallerTrustTest, RefusesWhatIsNotASignedProgram) {
  struct Case {
    const char* name;
    std::u16string path;
    InstallerTrust trust;
    LONG status;
  };
  const Case cases[] = {
      {"unsigned program", UnsignedProgram(), InstallerTrust::NotSigned,
       static_cast<LONG>(TRUST_E_NOSIGNATURE)},
      {"text file", WriteText(L"-page.exe", "<html>Not found</html>"), InstallerTrust::NotSigned,
       static_cast<LONG>(TRUST_E_SUBJECT_FORM_UNKNOWN)},
      {"missing file", U16(prefix_ + L"-missing.exe"), InstallerTrust::Unreadable, 0},
  };
  for (const Case& c : cases) {
    const InstallerVerdict verdict = Verify(c.path, kPublisher);
    EXPECT_EQ(verdict.trust, c.trust) << c.name;
    EXPECT_EQ(static_cast<unsigned long>(verdict.status), static_cast<unsigned long>(c.status))
        << c.name;
    EXPECT_TRUE(verdict.signer.empty()) << c.name;
  }
}

// Without a configured publisher nothing is trusted, and the file is not even examined.
TEST_F(InstallerTrustTest, EmptyPublisherTrustsNothing) {
  const InstallerVerdict verdict = Verify(UnsignedProgram(), u"");
  EXPECT_EQ(verdict.trust, InstallerTrust::NoPublisher);
  EXPECT_EQ(verdict.status, 0);
}

// While the installer is held, nobody can write, replace or delete it; afterwards they can.
// A file someone still has open for writing cannot be held.
TEST_F(InstallerTrustTest, HeldInstallerCannotChange) {
  const std::u16string path = WriteText(L"-held.exe", "MZ");
  const std::wstring wide = testing::Wide(path);
  {
    const CHeldInstaller held(path);
    ASSERT_TRUE(held.IsOpen());
    const HANDLE writer = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
    EXPECT_FALSE(DeleteFileW(wide.c_str()));
    const std::wstring other = testing::Wide(WriteText(L"-other.exe", "MZ other"));
    EXPECT_FALSE(MoveFileExW(other.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING));
    // A second reader, as the system is when it starts the program, is let in.
    const HANDLE reader = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  }
  const HANDLE writer = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  {
    const CHeldInstaller held(path);
    EXPECT_FALSE(held.IsOpen());
    EXPECT_EQ(VerifyInstaller(held, kPublisher).trust, InstallerTrust::Unreadable);
  }
  CloseHandle(writer);
}

// Holding the installer must not keep the system from starting it: the dialog starts the
// file while it still holds it.
TEST_F(InstallerTrustTest, HeldProgramCanBeStarted) {
  wchar_t self[MAX_PATH] = {};
  ASSERT_NE(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring copy = prefix_ + L"-start.exe";
  files_.push_back(copy);
  ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
  const CHeldInstaller held(U16(copy));
  ASSERT_TRUE(held.IsOpen());
  SHELLEXECUTEINFOW run = {};
  run.cbSize = sizeof(run);
  run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC;
  run.lpFile = copy.c_str();
  run.lpParameters = L"--gtest_filter=NoSuchTest";
  run.nShow = SW_HIDE;
  ASSERT_TRUE(ShellExecuteExW(&run));
  ASSERT_NE(run.hProcess, nullptr);
  EXPECT_EQ(WaitForSingleObject(run.hProcess, 60000), WAIT_OBJECT_0);
  DWORD exitCode = 1;
  GetExitCodeProcess(run.hProcess, &exitCode);
  CloseHandle(run.hProcess);
  EXPECT_EQ(exitCode, 0u);
}

TEST(InstallerRefusalTest, EveryRefusalSaysWhy) {
  struct Case {
    InstallerTrust trust;
    std::u16string signer;
    std::u16string mustMention;
  };
  const Case cases[] = {
      {InstallerTrust::Unreadable, u"", u"opened"},
      {InstallerTrust::NotSigned, u"", u"not signed"},
      {InstallerTrust::BadSignature, u"", u"not valid"},
      {InstallerTrust::WrongPublisher, u"Someone Else", u"\"Someone Else\", not by \"Veltrix\""},
      {InstallerTrust::NoPublisher, u"", u"No publisher"},
  };
  for (const Case& c : cases) {
    InstallerVerdict verdict;
    verdict.trust = c.trust;
    verdict.signer = c.signer;
    const std::u16string reason = win32::RefusalReason(verdict, kPublisher);
    EXPECT_NE(reason.find(c.mustMention), std::u16string::npos) << static_cast<int>(c.trust);
  }
  InstallerVerdict trusted;
  trusted.trust = InstallerTrust::Trusted;
  EXPECT_TRUE(win32::RefusalReason(trusted, kPublisher).empty());
}

// A fixture path from sign_fixtures.sh (a Unix path: Wine's drive Z: is the root), or empty.
std::u16string FixturePath(const char* variable) {
  const char* value = std::getenv(variable);
  if (!value || !*value) return {};
  std::u16string path = u"Z:";
  for (const char* at = value; *at; ++at) path += *at == '/' ? u'\\' : static_cast<char16_t>(*at);
  return path;
}

// Where the platform does not trust the test certificate (Windows: no such root), the
// signature itself is refused; where it accepts it (Wine does not check roots), the name of
// the signer must still be the configured publisher's.
TEST(InstallerSignedFixtureTest, SignedBySomeoneElseIsRefused) {
  const std::u16string path = FixturePath("WISPLETS_TEST_SIGNED_INSTALLER");
  if (path.empty()) GTEST_SKIP() << "no signed fixture (sign_fixtures.sh makes it)";
  const CHeldInstaller held(path);
  ASSERT_TRUE(held.IsOpen());
  const InstallerVerdict verdict = VerifyInstaller(held, kPublisher);
  EXPECT_NE(verdict.trust, InstallerTrust::Trusted);
  if (verdict.status == 0) {
    EXPECT_EQ(verdict.trust, InstallerTrust::WrongPublisher);
    EXPECT_EQ(verdict.signer, kFixtureSigner);
  } else {
    EXPECT_EQ(verdict.trust, InstallerTrust::BadSignature);
  }
}

TEST(InstallerSignedFixtureTest, TamperedInstallerIsRefused) {
  const std::u16string path = FixturePath("WISPLETS_TEST_TAMPERED_INSTALLER");
  if (path.empty()) GTEST_SKIP() << "no tampered fixture (sign_fixtures.sh makes it)";
  const CHeldInstaller held(path);
  ASSERT_TRUE(held.IsOpen());
  // Even for the publisher who signed it.
  const InstallerVerdict verdict = VerifyInstaller(held, kFixtureSigner);
  EXPECT_EQ(verdict.trust, InstallerTrust::BadSignature);
  EXPECT_EQ(static_cast<unsigned long>(verdict.status),
            static_cast<unsigned long>(TRUST_E_BAD_DIGEST));
}

}  // namespace
}  // namespace wisplets
