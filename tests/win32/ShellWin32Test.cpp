// Shell links of the Windows shell, and the shell contract (starting this program again, the
// address filter) that it shares with the Linux shell.
#include <gtest/gtest.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Win32TestSupport.h"
#include "app/Shortcut.h"
#include "contract/ShellContract.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/Utf.h"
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

// Exercises CWin32Shell through its real effects: links are written to a temporary folder and read
// back with ReadLink, and an address is sent through the registered mail handler. For the latter
// the test executable plays the mail program: CScopedMailHandler registers it with a filter for
// the disabled recorder test, which writes its arguments to the file named in
// WISPLETS_HANDLER_RECORD, and the waiting test compares that file. The variable and the handler
// must both be in place before OpenAddress. The rest covers argument quoting and runs the shared
// contract suite on CWin32TestShell.
struct LinkContent {
  std::u16string path;
  std::u16string arguments;
  std::u16string description;
  std::u16string iconPath;
  int iconIndex = -1;
};

// Reads a shell link back through the shell's own interface.
bool ReadLink(const std::u16string& linkPath, LinkContent& content) {
  // S_FALSE, for a thread already in this apartment kind, counts as success and is balanced below
  // as well. A thread in the multithreaded apartment fails here and needs no balancing.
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
        // From here ok carries the first failure: && skips the remaining getters, so content means
        // something only when the result is true.
        ok = SUCCEEDED(link->GetArguments(text, 1024));
        content.arguments = U16(text);
        ok = ok && SUCCEEDED(link->GetDescription(text, 1024));
        content.description = U16(text);
        ok = ok && SUCCEEDED(link->GetIconLocation(text, 1024, &content.iconIndex));
        content.iconPath = U16(text);
      }
      file->Release();
    }
    // Both interfaces are released before CoUninitialize, which may unload the code behind them.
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
  EXPECT_EQ(content.arguments, u"\"" + arguments + u"\"") << "the blank stays inside one argument";
  EXPECT_EQ(content.description, u"Example Mail \u00e9");
  EXPECT_EQ(content.iconPath, icon);
  EXPECT_EQ(content.iconIndex, 0);
}

TEST_F(Win32ShellTest, CreateShortcutMakesTheTargetAbsolute) {
  CScopedCurrentFolder current(folder_.u16());
  folder_.Write("prog.exe", "MZ");
  Services services;
  services.shell = &shell_;
  // CreateShortcut finds the shell through the current services, so shell_ is installed for the
  // test's scope. The bare name prog.exe must come back joined to the current folder.
  CScopedServices scope(services);
  const std::u16string link = folder_.u16("relative.lnk");
  ASSERT_EQ(CreateShortcut(u"prog.exe", u"site", u"Site", link, folder_.u16("i.ico")), 0);
  LinkContent content;
  ASSERT_TRUE(ReadLink(link, content));
  EXPECT_TRUE(
      platform::EqualsNoCaseSystem(content.path, testing::CurrentFolderPath() + u"\\prog.exe"));
}

TEST_F(Win32ShellTest, WorksOnAThreadAlreadyInTheMultithreadedApartment) {
  // A failure value, so a call that stores nothing cannot look like success.
  long result = -1;
  const std::u16string link = folder_.u16("mta.lnk");
  // COM's apartment belongs to the thread, so a thread of its own leaves the test's thread
  // unaffected. The join also makes result ready to read afterwards.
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
  // The overlong name has 304 characters against a MAX_PATH of 260. The last arguments text is
  // built with its length, 3, because a plain literal would end at the NUL.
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

// A blank, a tab, or a leading - or / causes quoting; ?, & and = do not, and a quote in the text
// is dropped.
TEST(OneProgramArgumentTest, ATextThatCouldSplitOrNameACommandIsQuoted) {
  const struct {
    std::u16string text;
    std::u16string argument;
  } cases[] = {
      {u"http://example.test/a?b=1&c=2", u"http://example.test/a?b=1&c=2"},
      {u"mail.example.test", u"mail.example.test"},
      {u"http://example.test/a b", u"\"http://example.test/a b\""},
      {u"http://example.test/\t-uninstall", u"\"http://example.test/\t-uninstall\""},
      // The program drops quotes from its address, so none is kept to end the argument early.
      {u"http://example.test/\" -UnregServer \"", u"\"http://example.test/ -UnregServer \""},
      {u"-install", u"\"-install\""},
      {u"/RegServer", u"\"/RegServer\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OneProgramArgument(c.text), c.argument) << Wide(c.text).size();
  }
}

// Stands in for the user's mail program in the test below: writes each argument of its command
// line after the program's own and GoogleTest's, one per line, to the file the test names.
TEST(ShellHandlerRecorder, DISABLED_WritesItsArguments) {
  const char* record = std::getenv("WISPLETS_HANDLER_RECORD");
  if (!record) GTEST_SKIP() << "started by the handler test only";
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  ASSERT_NE(arguments, nullptr);
  std::u16string lines;
  for (int i = 1; i < count; ++i) {
    const std::wstring argument = arguments[i];
    // rfind at position 0 is a prefix test. It drops the two GoogleTest switches of the handler
    // command, so an address that stayed whole leaves one line.
    if (argument.rfind(L"--gtest_", 0) != 0) lines += U16(argument) + u"\n";
  }
  LocalFree(arguments);
  // Written whole at once: the test reads it as soon as it is there.
  ASSERT_TRUE(platform::WriteWholeFile(Utf8ToUtf16(record), Utf16ToUtf8(lines),
                                       platform::FileAccess::Readable));
}

// Points the classes' "mailto" handler at the recorder above for a test's scope, and puts the
// handler that was there back.
class CScopedMailHandler {
 public:
  explicit CScopedMailHandler(const std::wstring& command) {
    // Opens the key or creates it with its parents. On failure key_ is null, set() is false and
    // the destructor does nothing.
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, kKey, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                        nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    wchar_t saved[2048] = {};
    // One character of the zeroed buffer is held back, so the text ends properly even if the
    // registry stored it without a terminator.
    DWORD size = sizeof(saved) - sizeof(wchar_t);
    DWORD type = 0;
    hadValue_ = RegQueryValueExW(key_, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(saved),
                                 &size) == ERROR_SUCCESS;
    saved_.assign(saved);
    // The type is kept with the text: a REG_EXPAND_SZ handler put back as REG_SZ would no longer
    // have its variables expanded.
    savedType_ = type;
    set_ = Set(command, REG_SZ);
  }
  ~CScopedMailHandler() {
    if (!key_) return;
    if (hadValue_) {
      Set(saved_, savedType_);
    } else {
      RegDeleteValueW(key_, nullptr);
    }
    RegCloseKey(key_);
  }
  // A copy would restore the value and close the key a second time.
  CScopedMailHandler(const CScopedMailHandler&) = delete;
  CScopedMailHandler& operator=(const CScopedMailHandler&) = delete;
  bool set() const { return set_; }

 private:
  static constexpr const wchar_t* kKey = L"mailto\\shell\\open\\command";
  bool Set(const std::wstring& value, DWORD type) {
    // The registry counts bytes, terminator included: 3 characters are (3 + 1) * 2 = 8.
    return RegSetValueExW(key_, nullptr, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
  }
  HKEY key_ = nullptr;
  bool hadValue_ = false;
  std::wstring saved_;
  DWORD savedType_ = REG_SZ;
  bool set_ = false;
};

TEST_F(Win32ShellTest, TheHandlerGetsTheAddressAsOneArgumentWithQuotesAndBlanksEscaped) {
  const std::u16string record = folder_.u16("handler.txt");
  testing::CScopedEnv recordEnv("WISPLETS_HANDLER_RECORD", Utf16ToUtf8(record));
  // %1 stands in quotes, so the recorder gets the address as one argument only if the quotes
  // inside the address are escaped.
  CScopedMailHandler handler(L"\"" + Wide(platform::GetExecutablePath()) +
                             L"\" --gtest_also_run_disabled_tests"
                             L" --gtest_filter=ShellHandlerRecorder.* \"%1\"");
  ASSERT_TRUE(handler.set());
  // A title with quotes in an address: unescaped, the handler would get "--switch" and "x" as
  // arguments of their own.
  ASSERT_TRUE(shell_.OpenAddress(u"mailto:someone@example.test?subject=Say \" --switch \"x"));
  std::vector<uint8_t> bytes;
  // The handler is another process, so its file appears some time after OpenAddress returns. 300
  // tries 100 ms apart give it about 30 seconds.
  for (int i = 0; i < 300 && !platform::ReadFileBytes(record, bytes); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // Blanks became %20 and quotes %22, and the single newline shows a single argument.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "mailto:someone@example.test?subject=Say%20%22%20--switch%20%22x\n");
}

// The shell as the shell contract (tests/contract/ShellContract.h) uses it.
class CWin32TestShell {
 public:
  IShell& shell() { return shell_; }

 private:
  CWin32Shell shell_;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(Win32ShellContract, ShellContract, CWin32TestShell);
}  // namespace contract
}  // namespace wisplets
