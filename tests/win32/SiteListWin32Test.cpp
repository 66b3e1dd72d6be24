// The manager's site list on Windows. Without a display: the row's context menu built from the
// program's menu resource, and the icon cache files decoded once per version of the file. On
// a display (CMakeLists.txt runs SiteListDialogTest there): the real list box of dialog 207
// with the real registry, drawing its rows, opening the row under the pointer, the context
// menu's commands and the poll that finds what another process stored.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "Win32TestSupport.h"
#include "WindowTestSupport.h"
#include "fakes/FakeServices.h"
#include "fakes/PrivateHome.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "manager/ListCommands.h"
#include "manager/ListStyle.h"
#include "model/IconCache.h"
#include "platform/Services.h"
#include "win32/manager/ListIconsWin32.h"
#include "win32/manager/SiteListWin32.h"
#include "win32/res/ResourceIds.h"
#include "win32/store/Win32Registry.h"
#include "win32/ui/Dialog.h"

namespace wisplets {
namespace {

using testing::ProgramResources;

using testing::Wide;
using win32::CMessageEntry;
using win32::CMessageMap;

// Tests the manager's list at three depths: CRowMenu's popup for made-up rows, CListIconsWin32 on
// icon files built byte by byte, and CWispletListBox inside a hosting dialog. SiteListDialogTest
// stores Wisplets under this key, Open attaches the list to the dialog's control, and window
// messages then drive it; the outcome is read from the registry, the fake shell and what the
// fixture records. Rows wanted at first must be stored before Open; later changes need PollNow and
// a message pump. The key is deleted around each of those tests, with whatever the account had
// stored there.
constexpr wchar_t kWispletsKey[] = L"Software\\Veltrix\\Wisplets\\Wisplets";

// Appends value lowest byte first, as .ico fields are stored: 40 in four bytes gives 28 00 00 00
// in hex.
void PutLe(std::string& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// An .ico file with one opaque square image of `side` pixels in one colour.
std::string IcoFile(int side, COLORREF colour) {
  const uint32_t pixels = static_cast<uint32_t>(side * side * 4);
  // The mask has one bit per pixel, its rows padded to 4 bytes: 16 and 32 pixels both need 4, and
  // 33 would need 8.
  const uint32_t maskRow = static_cast<uint32_t>(((side + 31) / 32) * 4);
  // The 40-byte header, the pixels and the mask: 40 + 1024 + 4 * 16 = 1128 for a side of 16.
  const uint32_t image = 40 + pixels + maskRow * static_cast<uint32_t>(side);
  std::string bytes;
  PutLe(bytes, 0, 2);  // reserved
  PutLe(bytes, 1, 2);  // an icon
  PutLe(bytes, 1, 2);  // one image
  bytes.push_back(static_cast<char>(side));
  bytes.push_back(static_cast<char>(side));
  PutLe(bytes, 0, 2);  // no palette, reserved
  PutLe(bytes, 1, 2);  // planes
  PutLe(bytes, 32, 2);
  PutLe(bytes, image, 4);
  // Where the image starts: after the 6-byte file header and its one 16-byte entry.
  PutLe(bytes, 22, 4);
  PutLe(bytes, 40, 4);  // BITMAPINFOHEADER: the height counts the mask too
  PutLe(bytes, static_cast<uint32_t>(side), 4);
  PutLe(bytes, static_cast<uint32_t>(side * 2), 4);
  PutLe(bytes, 1, 2);
  PutLe(bytes, 32, 2);
  PutLe(bytes, 0, 4);
  PutLe(bytes, pixels + maskRow * static_cast<uint32_t>(side), 4);
  PutLe(bytes, 0, 16);
  for (int i = 0; i < side * side; ++i) {
    // Blue comes first in a 32-bit bitmap, and the fourth byte is the alpha, 0xFF for opaque.
    bytes.push_back(static_cast<char>(GetBValue(colour)));
    bytes.push_back(static_cast<char>(GetGValue(colour)));
    bytes.push_back(static_cast<char>(GetRValue(colour)));
    bytes.push_back(static_cast<char>(0xFF));
  }
  // Zero mask bits mean that no pixel is transparent.
  bytes.append(maskRow * static_cast<uint32_t>(side), '\0');
  return bytes;
}

void WriteBytes(const std::u16string& path, const std::string& bytes) {
  // CREATE_ALWAYS empties an existing file, which lets a test replace an icon with a shorter
  // version without leftover bytes.
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  CloseHandle(file);
}

SIZE IconSizeOf(HICON icon) {
  ICONINFO info = {};
  if (!icon || !GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap = {};
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof(bitmap), &bitmap);
  // An icon without a colour bitmap keeps two masks stacked in hbmMask, so its height is half the
  // bitmap's.
  const SIZE size = {bitmap.bmWidth, info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2};
  // GetIconInfo makes new bitmaps that belong to the caller.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return size;
}

// --- The row's menu -------------------------------------------------------------------------

WispletListItem Row(std::u16string name, std::u16string address, bool startup) {
  WispletListItem row;
  row.keyName = u"0123456789abcdef0123456789abcdef";
  row.displayName = std::move(name);
  row.address = std::move(address);
  row.startup = startup;
  return row;
}

TEST(SiteListMenuTest, TheMenuHasTheListsCommandsInTheResourcesOrder) {
  ASSERT_NE(ProgramResources(), nullptr);
  win32::CRowMenu menu(ProgramResources(), Row(u"Mail", u"http://mail.test/", false));
  ASSERT_NE(menu.popup(), nullptr);
  const std::vector<std::pair<UINT, std::wstring>> expected = {
      {ID_LIST_OPEN, L"Open"},
      {ID_LIST_CREATE_SHORTCUT, L"Create Desktop shortcut"},
      {ID_LIST_RUN_AT_STARTUP, L"Run when Windows Starts Up"},
      {ID_LIST_DELETE, L"Delete"},
      {ID_LIST_ABOUT, L"About this Wisplet"},
  };
  ASSERT_EQ(GetMenuItemCount(menu.popup()), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    // Both lookups go by position, so a swapped pair of entries fails even though its ids and
    // texts are right.
    EXPECT_EQ(GetMenuItemID(menu.popup(), static_cast<int>(i)), expected[i].first);
    wchar_t text[64] = {};
    GetMenuStringW(menu.popup(), static_cast<UINT>(i), text, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(text), expected[i].second);
    // The ids are the core's commands.
    EXPECT_EQ(static_cast<int>(expected[i].first),
              static_cast<int>(static_cast<ListCommand>(expected[i].first)));
  }
  // Pins the core's numbers to the resource ids, which lets a chosen menu id be cast straight to a
  // ListCommand.
  EXPECT_EQ(static_cast<UINT>(ListCommand::Open), ID_LIST_OPEN);
  EXPECT_EQ(static_cast<UINT>(ListCommand::CreateDesktopShortcut), ID_LIST_CREATE_SHORTCUT);
  EXPECT_EQ(static_cast<UINT>(ListCommand::RunAtStartup), ID_LIST_RUN_AT_STARTUP);
  EXPECT_EQ(static_cast<UINT>(ListCommand::Delete), ID_LIST_DELETE);
  EXPECT_EQ(static_cast<UINT>(ListCommand::AboutWisplet), ID_LIST_ABOUT);
}

// Open needs an address. The shortcut needs an address and also a name that can serve as a file
// name, which an empty one, a\b and .. cannot.
TEST(SiteListMenuTest, TheMarkAndTheGreyedEntriesFollowTheRow) {
  struct Case {
    const char* what;
    WispletListItem row;
    bool checked;
    bool openGreyed;
    bool shortcutGreyed;
  };
  const Case cases[] = {
      {"plain", Row(u"Mail", u"http://mail.test/", false), false, false, false},
      {"starts at log-on", Row(u"Mail", u"http://mail.test/", true), true, false, false},
      {"no address", Row(u"Mail", u"", false), false, true, true},
      {"no name", Row(u"", u"http://mail.test/", true), true, false, true},
      {"name with a separator", Row(u"a\\b", u"http://mail.test/", false), false, false, true},
      {"name of the folder above", Row(u"..", u"http://mail.test/", false), false, false, true},
  };
  for (const Case& c : cases) {
    win32::CRowMenu menu(ProgramResources(), c.row);
    ASSERT_NE(menu.popup(), nullptr) << c.what;
    // For an id that is not in the menu GetMenuState returns -1, with all bits set, so the checks
    // below for a clear bit catch a missing entry too.
    const auto state = [&](UINT id) { return GetMenuState(menu.popup(), id, MF_BYCOMMAND); };
    EXPECT_EQ((state(ID_LIST_RUN_AT_STARTUP) & MF_CHECKED) != 0, c.checked) << c.what;
    EXPECT_EQ((state(ID_LIST_OPEN) & MF_GRAYED) != 0, c.openGreyed) << c.what;
    EXPECT_EQ((state(ID_LIST_CREATE_SHORTCUT) & MF_GRAYED) != 0, c.shortcutGreyed) << c.what;
    // The mark, Delete and About act on any row.
    for (const UINT id : {ID_LIST_RUN_AT_STARTUP, ID_LIST_DELETE, ID_LIST_ABOUT}) {
      EXPECT_EQ(state(id) & MF_GRAYED, 0u) << c.what << " " << id;
    }
    for (const UINT id : {ID_LIST_OPEN, ID_LIST_CREATE_SHORTCUT, ID_LIST_DELETE, ID_LIST_ABOUT}) {
      EXPECT_EQ(state(id) & MF_CHECKED, 0u) << c.what << " " << id;
    }
  }
}

TEST(SiteListMenuTest, WithoutTheMenuResourceThereIsNoMenu) {
  // The null name is the test executable, which has no such menu. The popup then has to be null
  // rather than an empty menu.
  win32::CRowMenu menu(GetModuleHandleW(nullptr), Row(u"Mail", u"http://mail.test/", false));
  EXPECT_EQ(menu.popup(), nullptr);
}

// --- The icons of the rows ------------------------------------------------------------------

class ListIconsTest : public ::testing::Test {
 protected:
  std::u16string Path(const std::string& name) { return folder_.u16(name); }
  testing::CTempFolder folder_;
  win32::CListIconsWin32 icons_;
};

TEST_F(ListIconsTest, AnIconFileIsDecodedAtTheRowsSizeOncePerVersionOfTheFile) {
  const std::u16string path = Path("site.ico");
  WriteBytes(path, IcoFile(32, RGB(200, 0, 0)));
  const IconImage first = icons_.LoadIconFile(path, IconSize::Big);
  ASSERT_TRUE(first);
  const SIZE size = IconSizeOf(win32::ListIconHandle(first));
  EXPECT_EQ(size.cx, kRowIconSize);
  EXPECT_EQ(size.cy, kRowIconSize);
  // The same file again: the same icon, nothing decoded anew.
  EXPECT_EQ(icons_.LoadIconFile(path, IconSize::Big), first);
  // A new version of the file (another size) is decoded anew.
  WriteBytes(path, IcoFile(16, RGB(0, 200, 0)));
  // The file went from 4286 to 1150 bytes, so the two versions differ in size even if their write
  // times are equal.
  const IconImage second = icons_.LoadIconFile(path, IconSize::Big);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  // The first icon stays usable while a row holds it.
  EXPECT_EQ(IconSizeOf(win32::ListIconHandle(first)).cx, kRowIconSize);
  // Gone: no icon; back: decoded again.
  ASSERT_TRUE(DeleteFileW(Wide(path).c_str()));
  // A cached image must not answer for a file that is gone.
  EXPECT_FALSE(icons_.LoadIconFile(path, IconSize::Big));
  WriteBytes(path, IcoFile(16, RGB(0, 0, 200)));
  EXPECT_TRUE(icons_.LoadIconFile(path, IconSize::Big));
}

TEST_F(ListIconsTest, FilesThatAreNoIconGiveNone) {
  const std::u16string empty = Path("empty.ico");
  WriteBytes(empty, "");
  const std::u16string text = Path("text.ico");
  WriteBytes(text, "<html>no icon here</html>");
  const std::u16string cut = Path("cut.ico");
  // 30 bytes keep the 22 of the directory and 8 of the bitmap header, while the entry still
  // announces 1128 bytes of image.
  WriteBytes(cut, IcoFile(16, RGB(1, 2, 3)).substr(0, 30));
  const std::u16string huge = Path("huge.ico");
  // A sound icon with kMaxIconFileBytes added, so the length alone is what rules it out.
  WriteBytes(huge, IcoFile(16, RGB(1, 2, 3)) + std::string(kMaxIconFileBytes, '\0'));
  ASSERT_TRUE(CreateDirectoryW(Wide(Path("folder.ico")).c_str(), nullptr));
  for (const std::u16string& path :
       {empty, text, cut, huge, Path("folder.ico"), Path("missing.ico"), std::u16string()}) {
    EXPECT_FALSE(icons_.LoadIconFile(path, IconSize::Big)) << std::string(path.begin(), path.end());
  }
  // The length, 7, keeps the NUL and what follows it in the path; a load that stopped at the NUL
  // would look for a file named a.
  EXPECT_FALSE(icons_.LoadIconFile(std::u16string(u"a\0b.ico", 7), IconSize::Big));
  EXPECT_EQ(win32::ListIconHandle(nullptr), nullptr);
}

// --- The list on a display ------------------------------------------------------------------

// The manager's dialog template with nothing of its own but the reflection of its controls'
// messages, which the framework does for every dialog.
class CListHostDialog : public win32::CDialogImpl<CListHostDialog> {
 public:
  static CMessageMap<CListHostDialog> MessageMap() {
    static const CMessageEntry<CListHostDialog> kEntries[] = {
        win32::OnMessage(WM_INITDIALOG, &CListHostDialog::OnInit),
    };
    return win32::MessageMapOf(kEntries);
  }

 private:
  LRESULT OnInit(win32::CMessage&) { return TRUE; }
};

struct MenuSeen {
  bool checked = false;
  // -1 is also LB_ERR, what the list box reports when no row is selected.
  LRESULT selected = -1;
};

class SiteListDialogTest : public ::testing::Test {
 protected:
  // Replaces two services and keeps the current ones for the rest. It stores addresses, so both
  // arguments have to outlive the result.
  static Services Make(IRegistry& registry, IShell& shell) {
    Services services = CurrentServices();
    services.registry = &registry;
    services.shell = &shell;
    return services;
  }

  void SetUp() override {
    // The result is ignored, as a missing key is fine here. The empty key is then made anew, since
    // a list without it is a case of its own, tested last.
    RegDeleteTreeW(HKEY_CURRENT_USER, kWispletsKey);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kWispletsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  void TearDown() override {
    // The list goes first, while the control it is attached to still exists.
    list_.reset();
    dialog_.reset();
    RegDeleteTreeW(HKEY_CURRENT_USER, kWispletsKey);
  }

  static void SetValue(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
    const std::wstring path = std::wstring(kWispletsKey) + L"\\" + key;
    // Creates the subkey if it is missing, so the first value stored makes the Wisplet.
    RegSetKeyValueW(HKEY_CURRENT_USER, path.c_str(), name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  static std::optional<std::wstring> Value(const std::wstring& key, const wchar_t* name) {
    const std::wstring path = std::wstring(kWispletsKey) + L"\\" + key;
    wchar_t buffer[512] = {};
    DWORD bytes = sizeof(buffer);
    // A value that is missing or not REG_SZ gives nullopt, while a stored empty text gives an
    // empty string. The start-up test relies on that difference.
    if (RegGetValueW(HKEY_CURRENT_USER, path.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer,
                     &bytes) != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return std::wstring(buffer);
  }
  static bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    const std::wstring path = std::wstring(kWispletsKey) + L"\\" + key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
      return false;
    }
    RegCloseKey(handle);
    return true;
  }
  static void AddWisplet(const std::wstring& key, const std::wstring& name,
                         const std::wstring& url) {
    SetValue(key, L"name", name);
    SetValue(key, L"url", url);
  }

  // Makes the dialog with the list taken over. It stays hidden (hiding a shown window again
  // keeps Wine waiting for a window manager that is not there) unless `shown`.
  HWND Open(bool shown = false) {
    // The list box is part of the dialog template, so the dialog has to be there before the list
    // can attach. A null result means that one of the two steps failed.
    dialog_ = std::make_unique<CListHostDialog>();
    const HWND window = dialog_->Create(ProgramResources(), IDD_MY_WISPLETS, nullptr);
    if (!window) return nullptr;
    if (shown) ShowWindow(window, SW_SHOW);
    list_ = std::make_unique<win32::CWispletListBox>(
        [this](const ManagerMessage& message) { messages_.push_back(message); });
    // Stands in for the popup's own loop, which would wait for a person to choose. It records what
    // the menu shows and returns choice_, where 0 is a dismissed menu.
    list_->SetMenuChooser([this](HMENU menu, POINT, HWND) {
      MenuSeen seen;
      seen.checked = (GetMenuState(menu, ID_LIST_RUN_AT_STARTUP, MF_BYCOMMAND) & MF_CHECKED) != 0;
      // Read while the menu is being asked for, which shows that the right click selected its row
      // first.
      seen.selected = SendMessageW(listWindow_, LB_GETCURSEL, 0, 0);
      menus_.push_back(seen);
      return choice_;
    });
    listWindow_ = GetDlgItem(window, IDC_SITE_LIST);
    if (!list_->Attach(listWindow_, ProgramResources())) return nullptr;
    return window;
  }

  // A point in the middle of row `index`, in the list's client and in screen coordinates.
  POINT RowPoint(int index) const { return {60, index * kRowHeight + kRowHeight / 2}; }
  POINT OnScreen(POINT client) const {
    ClientToScreen(listWindow_, &client);
    return client;
  }
  void DoubleClick(POINT client) {
    SendMessageW(listWindow_, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(client.x, client.y));
  }
  void RightClick(int index) {
    // WM_CONTEXTMENU carries screen coordinates, unlike the mouse button messages, which take
    // client ones.
    const POINT screen = OnScreen(RowPoint(index));
    SendMessageW(listWindow_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(listWindow_),
                 MAKELPARAM(screen.x, screen.y));
  }
  void Choose(UINT command, int index) {
    // Stays set after the click, so a later plain RightClick would carry out the same command.
    choice_ = command;
    RightClick(index);
  }
  int Count() const { return static_cast<int>(SendMessageW(listWindow_, LB_GETCOUNT, 0, 0)); }
  // Rows are looked up by key, so a test need not assume the order in which the registry lists
  // them. A row's place in rows() is its list box index too.
  int IndexOf(const std::u16string& key) const {
    for (size_t i = 0; i < list_->rows().size(); ++i) {
      if (list_->rows()[i].keyName == key) return static_cast<int>(i);
    }
    return -1;
  }
  // Runs the dialog's messages until `done` holds; false if it never does.
  template <class Done>
  bool PumpUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The condition is checked before messages are taken, so one that already holds returns at
    // once and leaves the queue as it is.
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
      // Sleeps until a message comes, but 50 ms at most, so a change that brings none is still
      // noticed and the 30-second limit holds.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    return true;
  }

  // Draws row `index` into a bitmap of its own: the colour near its right end, the colour in
  // the middle of its icon, and how many of the icon's pixels differ from the background.
  struct Drawn {
    COLORREF background;
    COLORREF icon;
    int iconPixels;
  };
  Drawn DrawRow(int index, bool selected) {
    RECT listClient = {};
    GetClientRect(listWindow_, &listClient);
    const HDC screen = GetDC(listWindow_);
    const HDC dc = CreateCompatibleDC(screen);
    // Made from the screen's context: a new memory context holds a monochrome bitmap, and one
    // compatible with it would lose the colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, listClient.right, kRowHeight);
    ReleaseDC(listWindow_, screen);
    const HGDIOBJ previous = SelectObject(dc, bitmap);
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_LISTBOX;
    draw.CtlID = IDC_SITE_LIST;
    draw.itemID = static_cast<UINT>(index);
    draw.itemAction = ODA_DRAWENTIRE;
    draw.itemState = selected ? ODS_SELECTED : 0;
    draw.hwndItem = listWindow_;
    draw.hDC = dc;
    // The row lies at the bitmap's top left whatever its index, so the positions read below and
    // the link's rectangle count from the row's own corner.
    draw.rcItem = {0, 0, listClient.right, kRowHeight};
    // Through the dialog, which reflects it back to the list.
    EXPECT_TRUE(
        SendMessageW(dialog_->hwnd(), WM_DRAWITEM, IDC_SITE_LIST, reinterpret_cast<LPARAM>(&draw)));
    Drawn drawn = {GetPixel(dc, listClient.right - 3, 2),
                   GetPixel(dc, kRowIconLeft + kRowIconSize / 2, kRowIconTop + kRowIconSize / 2),
                   0};
    // Compares the icon's square with the background pixel by pixel, so a square left blank counts
    // 0.
    for (int y = kRowIconTop; y < kRowIconTop + kRowIconSize; ++y) {
      for (int x = kRowIconLeft; x < kRowIconLeft + kRowIconSize; ++x) {
        if (GetPixel(dc, x, y) != drawn.background) ++drawn.iconPixels;
      }
    }
    // A bitmap cannot be deleted while it is selected into a context.
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return drawn;
  }

  testing::CPrivateHome home_;
  // The gallery's host in these tests: the Wisplet that About can show has its address there, and
  // the gallery pages opened start with it.
  testing::CScopedEnv host_{"WISPLETS_SERVICE_HOST", std::string("svc.test:8080")};
  CWin32Registry registry_;
  testing::CFakeShell shell_;
  // Declared after registry_ and shell_, whose addresses it holds, so it is destroyed before them.
  // dialog_ and list_ come later still and go while the services are in place.
  CScopedServices services_{Make(registry_, shell_)};
  std::unique_ptr<CListHostDialog> dialog_;
  std::unique_ptr<win32::CWispletListBox> list_;
  HWND listWindow_ = nullptr;
  std::vector<ManagerMessage> messages_;
  std::vector<MenuSeen> menus_;
  UINT choice_ = 0;
};

TEST_F(SiteListDialogTest, TheRowsOfTheStoreShowWithTheirIconsAndTheLinkRowLast) {
  AddWisplet(L"aaaa", L"With Icon & Co", L"http://icon.test/");
  AddWisplet(L"bbbb", L"Without Icon", L"http://plain.test/");
  // The cached file is found by the Wisplet's key, not by its address, and has to be there before
  // the list loads its rows.
  WriteBytes(GetIconCachePath(u"aaaa"), IcoFile(16, RGB(255, 0, 0)));
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(SendMessageW(listWindow_, LB_GETITEMHEIGHT, 0, 0), kRowHeight);
  const WispletRows& rows = list_->rows();
  EXPECT_EQ(rows.back().kind, RowKind::GetMore);
  const int withIcon = IndexOf(u"aaaa");
  const int without = IndexOf(u"bbbb");
  ASSERT_GE(withIcon, 0);
  ASSERT_GE(without, 0);
  EXPECT_TRUE(rows[static_cast<size_t>(withIcon)].icon);
  EXPECT_FALSE(rows[static_cast<size_t>(without)].icon);

  const auto colour = [](const Rgb& rgb) { return RGB(rgb.red, rgb.green, rgb.blue); };
  struct Case {
    int index;
    bool selected;
    COLORREF background;
  };
  // Rows alternate by index and a selection overrides the shade, except on the link row, which
  // keeps its colour when selected.
  const Case cases[] = {
      {0, false, colour(kEvenRowColour)},    {1, false, colour(kOddRowColour)},
      {0, true, colour(kSelectedRowColour)}, {1, true, colour(kSelectedRowColour)},
      {2, false, colour(kEvenRowColour)},  // the link row is always white
      {2, true, colour(kEvenRowColour)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DrawRow(c.index, c.selected).background, c.background)
        << c.index << (c.selected ? " selected" : "");
  }
  // The row's own icon; the program's icon where the file is missing.
  EXPECT_EQ(DrawRow(withIcon, false).icon, RGB(255, 0, 0));
  // No file means a null icon in the row, yet pixels are drawn: the fallback is chosen while
  // painting.
  EXPECT_GT(DrawRow(without, false).iconPixels, 0);
  EXPECT_GT(DrawRow(2, false).iconPixels, 0);
  // Drawing the link row places the link right of the icon, one text line high.
  const RECT link = list_->linkRect();
  EXPECT_EQ(link.left, kRowTextLeft);
  EXPECT_EQ(link.top, kRowTextTop);
  EXPECT_GT(link.right, link.left);
  EXPECT_GT(link.bottom, link.top);
  // bottom is exclusive, so a value equal to kRowHeight still lies inside the row.
  EXPECT_LT(link.bottom, kRowHeight + 1);
  // A row past the end draws nothing and still answers.
  DrawRow(7, false);
}

TEST_F(SiteListDialogTest, ADoubleClickOpensTheRowUnderThePointer) {
  AddWisplet(L"aaaa", L"First", L"http://first.test/ with blanks");
  AddWisplet(L"bbbb", L"Second", L"http://second.test/");
  AddWisplet(L"cccc", L"No Address", L"");
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Count(), 4);
  for (const auto& key : {u"aaaa", u"bbbb", u"cccc"}) {
    ASSERT_GE(IndexOf(key), 0);
    DoubleClick(RowPoint(IndexOf(key)));
  }
  // Below the last row the nearest is the link row, which opens nothing.
  DoubleClick(POINT{60, 10 * kRowHeight});
  // Four double clicks, two launches: the Wisplet without an address starts nothing either, and
  // the blanks reach the shell as part of one address.
  EXPECT_EQ(shell_.launches, (std::vector<std::u16string>{u"http://first.test/ with blanks",
                                                          u"http://second.test/"}));
}

TEST_F(SiteListDialogTest, TheMenuIsForTheRowUnderThePointerAndNotForTheLinkRow) {
  AddWisplet(L"aaaa", L"First", L"http://first.test/");
  AddWisplet(L"bbbb", L"Second", L"http://second.test/");
  SetValue(L"bbbb", L"startup", L"YES");
  ASSERT_NE(Open(), nullptr);
  const int first = IndexOf(u"aaaa");
  const int second = IndexOf(u"bbbb");
  // The second row goes first, so the next click has to move the selection back; a menu shown for
  // the old one would fail below.
  RightClick(second);
  RightClick(first);
  RightClick(2);  // the link row: no menu
  ASSERT_EQ(menus_.size(), 2u);
  EXPECT_EQ(menus_[0].selected, second);
  EXPECT_TRUE(menus_[0].checked);  // "YES" counts as set
  EXPECT_EQ(menus_[1].selected, first);
  EXPECT_FALSE(menus_[1].checked);
  // From the keyboard the message has no point: the row under the pointer has the menu.
  const POINT over = OnScreen(RowPoint(second));
  // The pointer is really moved, because the row comes from its position on the screen.
  ASSERT_TRUE(SetCursorPos(over.x, over.y));
  SendMessageW(listWindow_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(listWindow_), -1);
  ASSERT_EQ(menus_.size(), 3u);
  EXPECT_EQ(menus_[2].selected, second);
  // Dismissed menus did nothing.
  EXPECT_TRUE(shell_.launches.empty());
  EXPECT_EQ(Value(L"bbbb", L"startup"), std::wstring(L"YES"));
}

TEST_F(SiteListDialogTest, RunAtStartUpSetsAndClearsTheStoredMark) {
  AddWisplet(L"aaaa", L"First", L"http://first.test/");
  ASSERT_NE(Open(), nullptr);
  Choose(ID_LIST_RUN_AT_STARTUP, 0);
  EXPECT_EQ(Value(L"aaaa", L"startup"), std::wstring(L"yes"));
  EXPECT_TRUE(list_->rows()[0].startup);
  Choose(ID_LIST_RUN_AT_STARTUP, 0);
  // Cleared, not removed.
  EXPECT_EQ(Value(L"aaaa", L"startup"), std::wstring());
  EXPECT_FALSE(list_->rows()[0].startup);
  // Each menu shows the mark as it was before its own choice: clear the first time, set the
  // second.
  ASSERT_EQ(menus_.size(), 2u);
  EXPECT_FALSE(menus_[0].checked);
  EXPECT_TRUE(menus_[1].checked);
}

TEST_F(SiteListDialogTest, DeleteRemovesTheRowAtOnceAndKeepsTheIconFile) {
  AddWisplet(L"aaaa", L"First", L"http://first.test/");
  AddWisplet(L"bbbb", L"Second", L"http://second.test/");
  const std::u16string iconFile = GetIconCachePath(u"aaaa");
  WriteBytes(iconFile, IcoFile(16, RGB(255, 0, 0)));
  // A subkey makes this a deletion of a whole tree: the registry refuses plain deletion of a key
  // that has subkeys.
  SetValue(L"aaaa\\below", L"deep", L"x");
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Count(), 3);
  Choose(ID_LIST_DELETE, IndexOf(u"aaaa"));
  // Checked without a poll or pumped messages, so the row has to be gone when the command returns.
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(IndexOf(u"aaaa"), -1);
  EXPECT_FALSE(KeyExists(L"aaaa"));
  EXPECT_TRUE(KeyExists(L"bbbb"));
  EXPECT_NE(GetFileAttributesW(Wide(iconFile).c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(messages_.empty());
}

TEST_F(SiteListDialogTest, OpenShortcutAndAboutActOnTheChosenRow) {
  // About takes the 12 from this path and joins it with the Wisplet's name, which gives
  // /scripts/12/Gallery One on the same host.
  AddWisplet(L"aaaa", L"Gallery One", L"wisplets://svc.test:8080/install-scripts/12/x.wspbox");
  AddWisplet(L"bbbb", L"Elsewhere", L"http://elsewhere.test/");
  ASSERT_NE(Open(), nullptr);
  const int gallery = IndexOf(u"aaaa");
  const int elsewhere = IndexOf(u"bbbb");
  Choose(ID_LIST_OPEN, elsewhere);
  EXPECT_EQ(shell_.launches, std::vector<std::u16string>{u"http://elsewhere.test/"});
  Choose(ID_LIST_ABOUT, gallery);
  EXPECT_EQ(shell_.opened,
            std::vector<std::u16string>{u"http://svc.test:8080/scripts/12/Gallery One"});
  EXPECT_TRUE(messages_.empty());
  Choose(ID_LIST_ABOUT, elsewhere);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text, kNotFromGalleryText);
  EXPECT_EQ(messages_[0].icon, MessageIcon::Information);
  Choose(ID_LIST_CREATE_SHORTCUT, elsewhere);
  ASSERT_EQ(shell_.shortcuts.size(), 1u);
  EXPECT_EQ(shell_.shortcuts[0].arguments, u"http://elsewhere.test/");
  EXPECT_EQ(shell_.shortcuts[0].description, u"Elsewhere");
  // Compares the end of the path only, since the folder before it depends on the machine.
  const std::u16string& link = shell_.shortcuts[0].linkPath;
  EXPECT_EQ(link.substr(link.size() - std::u16string(u"\\Elsewhere.lnk").size()),
            u"\\Elsewhere.lnk");
  EXPECT_EQ(shell_.shortcuts[0].iconPath, GetIconCachePath(u"bbbb"));
  // A command id the menu does not have does nothing.
  Choose(ID_EXIT, elsewhere);
  EXPECT_EQ(shell_.launches.size(), 1u);
}

TEST_F(SiteListDialogTest, TheLinkRowOpensTheGalleryFromItsTextOnly) {
  AddWisplet(L"aaaa", L"First", L"http://first.test/");
  ASSERT_NE(Open(/*shown=*/true), nullptr);
  // The list has painted itself on showing: the link is where its text was drawn.
  ASSERT_TRUE(PumpUntil([&] { return list_->linkRect().right > list_->linkRect().left; }));
  const RECT link = list_->linkRect();
  const POINT inside = {(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  SendMessageW(listWindow_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
  SendMessageW(listWindow_, WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
  // 40 pixels past the link, in the same row: this click must not add a second opening.
  SendMessageW(listWindow_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(link.right + 40, inside.y));
  SendMessageW(listWindow_, WM_LBUTTONUP, 0, MAKELPARAM(link.right + 40, inside.y));
  EXPECT_EQ(shell_.opened,
            std::vector<std::u16string>{u"http://svc.test:8080/scripts?src=client-list"});
  // The click selected the row, as any click does.
  EXPECT_EQ(SendMessageW(listWindow_, LB_GETCURSEL, 0, 0), 1);
  // The hand over the link, the arrow elsewhere.
  const POINT over = OnScreen(inside);
  // WM_SETCURSOR has no coordinates, so the list has to ask where the pointer is and the test has
  // to put it there.
  ASSERT_TRUE(SetCursorPos(over.x, over.y));
  EXPECT_TRUE(SendMessageW(listWindow_, WM_SETCURSOR, reinterpret_cast<WPARAM>(listWindow_),
                           MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
  const POINT away = OnScreen(RowPoint(0));
  ASSERT_TRUE(SetCursorPos(away.x, away.y));
  SendMessageW(listWindow_, WM_SETCURSOR, reinterpret_cast<WPARAM>(listWindow_),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

TEST_F(SiteListDialogTest, WhereTheLinkWasBeforeAScrollIsAWispletRowAgain) {
  // More rows than the list shows: the link is at the bottom, out of sight at first.
  for (wchar_t c = L'a'; c <= L'l'; ++c) {
    AddWisplet(std::wstring(4, c), L"Wisplet " + std::wstring(1, c),
               L"http://" + std::wstring(1, c) + L".test/");
  }
  ASSERT_NE(Open(/*shown=*/true), nullptr);
  const int last = static_cast<int>(SendMessageW(listWindow_, LB_GETCOUNT, 0, 0)) - 1;
  SendMessageW(listWindow_, LB_SETTOPINDEX, last, 0);
  ASSERT_TRUE(PumpUntil([&] { return list_->linkRect().right > list_->linkRect().left; }));
  const RECT link = list_->linkRect();
  const POINT inside = {(link.left + link.right) / 2, (link.top + link.bottom) / 2};
  // Back to the top: a Wisplet row lies where the link was drawn.
  SendMessageW(listWindow_, LB_SETTOPINDEX, 0, 0);
  // Gives the list time to repaint at the top; the link's old rectangle must no longer count
  // afterwards.
  testing::PumpFor(100);
  SendMessageW(listWindow_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(inside.x, inside.y));
  SendMessageW(listWindow_, WM_LBUTTONUP, 0, MAKELPARAM(inside.x, inside.y));
  EXPECT_TRUE(shell_.opened.empty());
  const POINT over = OnScreen(inside);
  ASSERT_TRUE(SetCursorPos(over.x, over.y));
  SendMessageW(listWindow_, WM_SETCURSOR, reinterpret_cast<WPARAM>(listWindow_),
               MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)));
}

TEST_F(SiteListDialogTest, ThePollShowsWhatAnotherProcessStoredAndKeepsTheSelection) {
  AddWisplet(L"bbbb", L"Second", L"http://second.test/");
  ASSERT_NE(Open(), nullptr);
  ASSERT_EQ(Count(), 2);
  SendMessageW(listWindow_, LB_SETCURSEL, 0, 0);
  // A Wisplet stored meanwhile, whose key enumerates before the selected one.
  AddWisplet(L"aaaa", L"First", L"http://first.test/");
  list_->PollNow();
  // The poll has a worker of its own, so its rows arrive while messages are pumped, not when
  // PollNow returns.
  ASSERT_TRUE(PumpUntil([&] { return Count() == 3; }));
  // The selection follows the key, not the index: with aaaa now in row 0, the selected row becomes
  // 1.
  EXPECT_EQ(SendMessageW(listWindow_, LB_GETCURSEL, 0, 0), IndexOf(u"bbbb"));
  // An icon saved by a Wisplet window shows up too.
  WriteBytes(GetIconCachePath(u"bbbb"), IcoFile(16, RGB(0, 0, 255)));
  list_->PollNow();
  ASSERT_TRUE(PumpUntil([&] {
    // The index is checked first because -1 cast to size_t would reach far outside the rows.
    return IndexOf(u"bbbb") >= 0 && list_->rows()[static_cast<size_t>(IndexOf(u"bbbb"))].icon;
  }));
  // The dialog goes with the poll's worker waiting: nothing hangs.
  dialog_->EndDialog(0);
  // The list window is a child of the dialog, so it is destroyed with it.
  EXPECT_FALSE(IsWindow(listWindow_));
}

TEST_F(SiteListDialogTest, WithoutTheWispletsKeyTheListIsEmpty) {
  // Takes away the empty key that SetUp made. Without it not even the link row is shown.
  RegDeleteTreeW(HKEY_CURRENT_USER, kWispletsKey);
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Count(), 0);
  // No row to act on.
  DoubleClick(RowPoint(0));
  RightClick(0);
  EXPECT_TRUE(menus_.empty());
  EXPECT_TRUE(shell_.launches.empty());
}

}  // namespace
}  // namespace wisplets
