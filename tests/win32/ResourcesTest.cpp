// The resources inside wisplets.exe, read as data: the dialog templates' styles, sizes and
// fonts, the menus' entries and ids, the icons' sizes and the version.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "win32/res/ResourceIds.h"

namespace wisplets {
namespace {

// Maps the built program as plain data and compares its resources with literal expectations.
// ProgramModule loads it on first use and keeps it for the life of the process, so pointers from
// ResourceData stay valid across tests. ReadDialogHeader and IconSizes decode those raw bytes by
// hand, while menus are loaded by the system and turned by EntriesOf into a tree that compares in
// one step. The version test works from the file's path instead of the shared module.
HMODULE ProgramModule() {
  static HMODULE module = LoadLibraryExW(testing::ProgramPath().c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  return module;
}

// The result points into the mapped module, so nobody frees it. An id without a resource of that
// type gives null and leaves size untouched.
const BYTE* ResourceData(LPCWSTR type, UINT id, DWORD* size = nullptr) {
  const HRSRC found = FindResourceW(ProgramModule(), MAKEINTRESOURCEW(id), type);
  if (!found) return nullptr;
  if (size) *size = SizeofResource(ProgramModule(), found);
  return static_cast<const BYTE*>(LockResource(LoadResource(ProgramModule(), found)));
}

// The header of a DLGTEMPLATEEX.
struct DialogHeader {
  DWORD style = 0;
  DWORD exStyle = 0;
  short cx = 0;
  short cy = 0;
  std::wstring title;
  WORD pointSize = 0;
  std::wstring font;
};

// Skips a "sz_Or_Ord" field; returns the text when it is one.
std::wstring ReadTextOrOrdinal(const WORD*& at) {
  // 0xFFFF announces an ordinal in the next word, so two words are skipped. An absent field is a
  // lone 0 word: the loop below adds nothing and the text is empty.
  if (*at == 0xFFFF) {
    at += 2;
    return {};
  }
  std::wstring text;
  while (*at) text += static_cast<wchar_t>(*at++);
  ++at;
  return text;
}

bool ReadDialogHeader(UINT id, DialogHeader& header) {
  const BYTE* data = ResourceData(RT_DIALOG, id);
  if (!data) return false;
  const WORD* words = reinterpret_cast<const WORD*>(data);
  if (words[0] != 1 || words[1] != 0xFFFF) return false;  // not an extended template
  // Version and signature take the first 4 bytes. dwords[0] is then the help id, and the extended
  // style comes before the style.
  const DWORD* dwords = reinterpret_cast<const DWORD*>(data + 4);
  header.exStyle = dwords[1];
  header.style = dwords[2];
  const WORD* at = reinterpret_cast<const WORD*>(data + 16);
  ++at;     // number of items
  at += 2;  // x, y
  header.cx = static_cast<short>(*at++);
  header.cy = static_cast<short>(*at++);
  // Menu, class and title vary in length, so each has to be read in turn to find the start of the
  // next.
  ReadTextOrOrdinal(at);  // menu
  ReadTextOrOrdinal(at);  // class
  header.title = ReadTextOrOrdinal(at);
  // The font fields exist in the data only when the style asks for them. Reading them regardless
  // would take the first control's bytes for a font.
  if (header.style & (DS_SETFONT | DS_SHELLFONT)) {
    header.pointSize = *at++;
    at += 2;  // weight; italic and charset
    header.font = ReadTextOrOrdinal(at);
  }
  return true;
}

TEST(ResourcesTest, DialogTemplates) {
  struct Case {
    UINT id;
    DWORD style;     // every one of these bits is set
    DWORD notStyle;  // none of these
    DWORD exStyle;
    short cx, cy;
    const wchar_t* title;
    const wchar_t* font;
  };
  const Case cases[] = {
      {IDD_SITE_WINDOW, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX,
       WS_VISIBLE, WS_EX_CONTROLPARENT, 397, 250, L"Wisplets", L"MS Sans Serif"},
      {IDD_ALERT, WS_POPUP, WS_VISIBLE | WS_CAPTION | WS_BORDER,
       WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_CONTROLPARENT, 176, 129, L"", L"MS Sans Serif"},
      {IDD_MY_WISPLETS,
       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME | DS_CENTER,
       WS_THICKFRAME | WS_MAXIMIZEBOX, WS_EX_APPWINDOW, 307, 342, L"My Wisplets", L"MS Shell Dlg"},
      {IDD_UPDATE, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER,
       WS_MINIMIZEBOX | WS_THICKFRAME, 0, 259, 110, L"Software Update", L"MS Shell Dlg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    DialogHeader header;
    ASSERT_TRUE(ReadDialogHeader(c.id, header));
    // The whole mask is compared, since WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and one
    // of them alone must not pass. A mask of 0, as IDD_UPDATE has for exStyle, checks nothing.
    EXPECT_EQ(header.style & c.style, c.style);
    EXPECT_EQ(header.style & c.notStyle, 0u);
    EXPECT_EQ(header.exStyle & c.exStyle, c.exStyle);
    EXPECT_EQ(header.cx, c.cx);
    EXPECT_EQ(header.cy, c.cy);
    EXPECT_EQ(header.title, c.title);
    EXPECT_EQ(header.pointSize, 8);
    EXPECT_EQ(header.font, c.font);
  }
}

struct MenuEntry {
  std::wstring text;
  UINT id;  // 0 for a submenu
  std::vector<MenuEntry> children;
  bool operator==(const MenuEntry& other) const {
    return text == other.text && id == other.id && children == other.children;
  }
};

std::vector<MenuEntry> EntriesOf(HMENU menu) {
  std::vector<MenuEntry> entries;
  const int count = GetMenuItemCount(menu);
  for (int i = 0; i < count; ++i) {
    wchar_t text[128] = {};
    MENUITEMINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_STRING | MIIM_ID | MIIM_SUBMENU;
    info.dwTypeData = text;
    info.cch = 128;
    // TRUE makes i a position, not a command id. The call overwrites cch with the text's length,
    // which is why info is set up anew for each entry.
    GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
    MenuEntry entry{text, info.hSubMenu ? 0 : info.wID, {}};
    if (info.hSubMenu) entry.children = EntriesOf(info.hSubMenu);
    entries.push_back(entry);
  }
  return entries;
}

// GoogleTest prints a failed comparison with this, for example "Exit 32776", with a submenu's
// entries in braces.
std::ostream& operator<<(std::ostream& out, const MenuEntry& entry) {
  out << std::string(entry.text.begin(), entry.text.end()) << " " << entry.id;
  if (!entry.children.empty()) {
    out << " {";
    for (const MenuEntry& child : entry.children) out << child << "; ";
    out << "}";
  }
  return out;
}

TEST(ResourcesTest, MenusHoldTheirEntriesInOrder) {
  struct Case {
    UINT id;
    std::vector<MenuEntry> firstPopup;
  };
  const Case cases[] = {
      {IDR_WINDOW_MENU,
       {{L"Developer",
         0,
         {{L"Clear this Wisplet's Preferences", 32787, {}}, {L"Open Debug console", 32785, {}}}},
        {L"Wisplet Preferences", 32775, {}},
        {L"Create Desktop Shortcut", 32778, {}},
        {L"Exit", 32776, {}}}},
      {IDR_LIST_MENU,
       {{L"Open", 32788, {}},
        {L"Create Desktop shortcut", 32789, {}},
        {L"Run when Windows Starts Up", 32796, {}},
        {L"Delete", 32791, {}},
        {L"About this Wisplet", 32793, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const HMENU menu = LoadMenuW(ProgramModule(), MAKEINTRESOURCEW(c.id));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(GetMenuItemCount(menu), 1);
    const HMENU popup = GetSubMenu(menu, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(EntriesOf(popup), c.firstPopup);
    DestroyMenu(menu);
  }
}

// The sizes of the images of an icon group.
std::vector<int> IconSizes(UINT id) {
  std::vector<int> sizes;
  const BYTE* data = ResourceData(RT_GROUP_ICON, id);
  if (!data) return sizes;
  const WORD count = reinterpret_cast<const WORD*>(data)[2];
  for (WORD i = 0; i < count; ++i) {
    // The header is three words, 6 bytes, and a resource entry takes 14 bytes where an .ico file
    // has 16: the second entry starts at 20.
    const BYTE* entry = data + 6 + i * 14;  // GRPICONDIRENTRY
    // The width is one byte, so 256 is stored as 0.
    sizes.push_back(entry[0] == 0 ? 256 : entry[0]);
  }
  return sizes;
}

TEST(ResourcesTest, IconsHaveTheirSizes) {
  EXPECT_EQ(IconSizes(IDI_WISPLETS), (std::vector<int>{48, 32, 16}));
  for (const UINT id : {IDI_TRAY, IDI_ADDRESS, IDI_TUTORIAL}) {
    EXPECT_EQ(IconSizes(id), std::vector<int>{16}) << id;
  }
}

TEST(ResourcesTest, TheFileVersionIsTheProgramsVersion) {
  const std::wstring path = testing::ProgramPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  wchar_t* text = nullptr;
  UINT length = 0;
  // 040904b0 is US English with the Unicode code page. text points into info, which must outlive
  // it.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\ProductVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_EQ(std::wstring(text), L"1.92b");
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  // Major in the high word, minor in the low: 1.92 is 0x0001005C. The letter b exists in the
  // string only.
  EXPECT_EQ(fixed->dwFileVersionMS, (1u << 16) | 92u);
}

}  // namespace
}  // namespace wisplets
