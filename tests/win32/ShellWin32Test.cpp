// Shell links of the Windows shell, and the shell contract (starting this program again, the
// address filter) that it shares with the Linux shell.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <thread>

#include "Win32TestSupport.h"
#include "app/Shortcut.h"
#include "contract/ShellContract.h"
#include "fakes/TempFolder.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "platform/Text.h"
#include "win32/system/ShellWin32.h"

namespace wisplets {
namespace {

using testing::CScopedCurrentFolder;
using testing::CTempFolder;
using testing::U16;
using testing::Wide;

struct LinkContent {
  std::u16string path;
  std::u16string arguments;
  std::u16string description;
  std::u16string iconPath;
  int iconIndex = -1;
};

// Reads a shell link back through the shell's own interface.
bool ReadLink(const std::u16string& linkPath, LinkContent& content) {
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return false;
  bool ok = false;
  IShellLinkW* link = nullptr;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link)))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t text[1024] = {};
      if (SUCCEEDED(file->Load(Wide(linkPath).c_str(), STGM_READ)) &&
          SUCCEEDED(link->GetPath(text, 1024, nullptr, 0))) {
        content.path = U16(text);
        ok = SUCCEEDED(link->GetArguments(text, 1024));
        content.arguments = U16(text);
        ok = ok && SUCCEEDED(link->GetDescription(text, 1024));
        content.description = U16(text);
        ok = ok && SUCCEEDED(link->GetIconLocation(text, 1024, &content.iconIndex));
        content.iconPath = U16(text);
      }
      file->Release();
    }
    link->Release();
  }
  CoUninitialize();
  return ok;
}

class Win32ShellTest : public ::testing::Test {
 protected:
  CTempFolder folder_;
  CWin32Shell shell_;
};

TEST_F(Win32ShellTest, WrittenLinkReadsBack) {
  const std::u16string target = platform::GetExecutablePath();
  const std::u16string link = folder_.u16("Example Mail.lnk");
  const std::u16string icon = folder_.u16("icon-cache") + u"\\0123.ico";  // not there yet
  const std::u16string arguments = u"http://mail.example.test/a b?x=\u00e9";
  ASSERT_EQ(shell_.WriteShortcut(target, arguments, u"Example Mail \u00e9", link, icon), 0);

  LinkContent content;
  ASSERT_TRUE(ReadLink(link, content));
  EXPECT_TRUE(platform::EqualsNoCaseSystem(content.path, target)) << Wide(content.path).size();
  EXPECT_EQ(content.arguments, arguments) << "no quotes are added";
  EXPECT_EQ(content.description, u"Example Mail \u00e9");
  EXPECT_EQ(content.iconPath, icon);
  EXPECT_EQ(content.iconIndex, 0);
}

TEST_F(Win32ShellTest, CreateShortcutMakesTheTargetAbsolute) {
  CScopedCurrentFolder current(folder_.u16());
  folder_.Write("prog.exe", "MZ");
  Services services;
  services.shell = &shell_;
  CScopedServices scope(services);
  const std::u16string link = folder_.u16("relative.lnk");
  ASSERT_EQ(CreateShortcut(u"prog.exe", u"site", u"Site", link, folder_.u16("i.ico")), 0);
  LinkContent content;
  ASSERT_TRUE(ReadLink(link, content));
  EXPECT_TRUE(
      platform::EqualsNoCaseSystem(content.path, testing::CurrentFolderPath() + u"\\prog.exe"));
}

TEST_F(Win32ShellTest, WorksOnAThreadAlreadyInTheMultithreadedApartment) {
  long result = -1;
  const std::u16string link = folder_.u16("mta.lnk");
  std::thread([&] {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    result = shell_.WriteShortcut(platform::GetExecutablePath(), u"x", u"X", link, u"");
    CoUninitialize();
  }).join();
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(platform::PathExists(link));
}

TEST_F(Win32ShellTest, BadLinkNamesAndOverlongPathsFailWithACode) {
  const std::u16string target = platform::GetExecutablePath();
  struct Case {
    const char* what;
    std::u16string link;
    std::u16string arguments;
  };
  const Case cases[] = {
      {"question mark", folder_.u16("what?.lnk"), u"a"},
      {"double quote", folder_.u16("say \"hi\".lnk"), u"a"},
      {"missing folder", folder_.u16("no-such-folder") + u"\\x.lnk", u"a"},
      {"overlong", folder_.u16(std::string(300, 'n') + ".lnk"), u"a"},
      {"NUL in arguments", folder_.u16("nul.lnk"), std::u16string(u"a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_LT(shell_.WriteShortcut(target, c.arguments, u"d", c.link, u""), 0) << c.what;
  }
  EXPECT_EQ(
      shell_.WriteShortcut(target, u"a", u"d", folder_.u16(std::string(300, 'n') + ".lnk"), u""),
      HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE));
}

// The shell as the shell contract (tests/contract/ShellContract.h) uses it.
class CWin32TestShell {
 public:
  IShell& shell() { return shell_; }
  // LaunchSelf's parameters are a command line: quotes keep an argument with blanks whole.
  static std::u16string OneArgument(const std::u16string& argument) {
    return u"\"" + argument + u"\"";
  }

 private:
  CWin32Shell shell_;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32ShellContract, ShellContract, CWin32TestShell);
}  // namespace contract
}  // namespace wisplets
