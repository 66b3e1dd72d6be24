// The MIME lookup against HKEY_CLASSES_ROOT: content types this test registers for itself,
// and the ones the system has.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "Win32TestSupport.h"
#include "model/TextHelpers.h"
#include "platform/Services.h"
#include "win32/system/Win32Mime.h"

namespace wisplets {
namespace {

using testing::DecimalText;
using testing::Wide;

// Each content type is a subkey of this one, and its Extension value holds the file extension.
const wchar_t kDatabase[] = L"MIME\\Database\\Content Type";

// Registers three content types for each test and deletes them afterwards, so the lookups meet
// known entries in the real registry.
class Win32MimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Types and extensions unique to this process, so parallel runs do not meet.
    ASSERT_TRUE(Register(type_, u".wsptest" + pid_));
    ASSERT_TRUE(Register(accentType_, u".wsp\u00e9" + pid_));
    // The same 300 characters that UnknownAndEmptyExtensionsHaveNoType looks up, so the empty
    // answer there is not for want of an entry.
    std::u16string longExtension(300, u'x');
    ASSERT_TRUE(Register(u"application/x-wisplets-long-" + pid_, longExtension));
  }

  void TearDown() override {
    HKEY database = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, kDatabase, 0, KEY_READ | KEY_WRITE, &database) !=
        ERROR_SUCCESS) {
      return;
    }
    // Runs even when SetUp failed half way, and then deletes just the keys that were created.
    for (const std::u16string& name : registered_) RegDeleteKeyW(database, Wide(name).c_str());
    RegCloseKey(database);
  }

  bool Register(const std::u16string& type, const std::u16string& extension) {
    HKEY key = nullptr;
    const std::wstring path = std::wstring(kDatabase) + L"\\" + Wide(type);
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    // Noted as soon as the key exists, before its value is written, so that TearDown also removes
    // a key whose value could not be set.
    registered_.push_back(type);
    const std::wstring value = Wide(extension);
    const LONG result =
        RegSetValueExW(key, L"Extension", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
  }

  // Must stay declared before type_ and accentType_, whose initializers use it.
  const std::u16string pid_ = DecimalText(GetCurrentProcessId());
  const std::u16string type_ = u"application/x-wisplets-test-" + pid_;
  const std::u16string accentType_ = u"application/x-wisplets-accent-" + pid_;
  std::vector<std::u16string> registered_;
  CWin32MimeDatabase mime_;
};

TEST_F(Win32MimeTest, ExtensionsMatchWithoutRegardToAsciiCase) {
  EXPECT_EQ(mime_.ContentTypeForExtension(u".wsptest" + pid_), type_);
  EXPECT_EQ(mime_.ContentTypeForExtension(u".WspTest" + pid_), type_);
  // Only A to Z are folded: an accented capital is another letter.
  EXPECT_EQ(mime_.ContentTypeForExtension(u".wsp\u00e9" + pid_), accentType_);
  // The letters WSP alone would fold and match, so the accented capital is what makes this lookup
  // fail.
  EXPECT_EQ(mime_.ContentTypeForExtension(u".WSP\u00c9" + pid_), u"");
}

TEST_F(Win32MimeTest, UnknownAndEmptyExtensionsHaveNoType) {
  EXPECT_EQ(mime_.ContentTypeForExtension(u".nosuch-" + pid_), u"");
  EXPECT_EQ(mime_.ContentTypeForExtension(u""), u"");
  EXPECT_EQ(mime_.ContentTypeForExtension(u"."), u"");
  EXPECT_EQ(mime_.ContentTypeForExtension(std::u16string(300, u'x')), u"")
      << "an Extension value longer than the read buffer never matches";
}

TEST_F(Win32MimeTest, FileNamesLookUpTheirLastExtension) {
  Services services;
  services.mime = &mime_;
  // The services point at the fixture's mime_, which outlives this scope: the scope ends with the
  // test body.
  CScopedServices scope(services);
  // Neither the dot in the folder name nor the earlier ".zip" may count; the capitals also show
  // that case is ignored on this path.
  EXPECT_EQ(MimeTypeForFile(u"C:\\x.y\\PHOTO.zip.WSPTEST" + pid_), type_);
  EXPECT_EQ(MimeTypeForFile(u"no-dot-here"), u"");
}

TEST_F(Win32MimeTest, SystemTypesAreFound) {
  // Windows, and Wine once its HTML component is registered, list image/jpeg for ".jpg".
  HKEY jpeg = nullptr;
  // Probes for the key first, so a system without this entry skips the test and does not fail it.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"MIME\\Database\\Content Type\\image/jpeg", 0, KEY_READ,
                    &jpeg) != ERROR_SUCCESS) {
    GTEST_SKIP() << "this system's MIME database has no image/jpeg";
  }
  RegCloseKey(jpeg);
  Services services;
  services.mime = &mime_;
  CScopedServices scope(services);
  EXPECT_EQ(MimeTypeForFile(u"PHOTO.JPG"), u"image/jpeg");
  // Asks the database directly, while the line above goes through MimeTypeForFile.
  EXPECT_EQ(mime_.ContentTypeForExtension(u".png"), u"image/png");
}

}  // namespace
}  // namespace wisplets
