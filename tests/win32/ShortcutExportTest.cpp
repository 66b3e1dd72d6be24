// Writes one shortcut through the Windows shell into the folder that
// WISPLETS_SHORTCUT_EXPORT_DIR names, for lnk_reader.sh to read with a parser written
// elsewhere (lnkinfo). Without that variable there is nothing to do.
#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>

#include <string>

#include "ProgramRunnerWin32.h"
#include "platform/System.h"
#include "win32/system/ShellWin32.h"

namespace wisplets {
namespace {

std::wstring WindowsPathOf(std::wstring path) {
  if (!path.empty() && path[0] == L'/') {
    for (wchar_t& c : path) {
      if (c == L'/') c = L'\\';
    }
    path = L"Z:" + path;
  }
  return path;
}

TEST(ShortcutExportTest, WritesTheShortcutForOtherReaders) {
  wchar_t folder[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"WISPLETS_SHORTCUT_EXPORT_DIR", folder, MAX_PATH) == 0) {
    GTEST_SKIP() << "run by lnk_reader.sh";
  }
  ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
  const std::wstring link = WindowsPathOf(folder) + L"\\Export Test.lnk";
  const std::wstring target = testing::ProgramPath();
  const std::wstring icon = WindowsPathOf(folder) + L"\\icon-cache\\0123abcd.ico";
  CWin32Shell shell;
  const auto u16 = [](const std::wstring& text) {
    return std::u16string(text.begin(), text.end());
  };
  EXPECT_EQ(shell.WriteShortcut(u16(target), u"http://example.invalid/inbox?x=1&y=2",
                                u"Export Test Wisplet", u16(link), u16(icon)),
            0);
  CoUninitialize();
}

}  // namespace
}  // namespace wisplets
