/*
 * Turns the portable menu entries into a tree of Win32 menus. BuildTrayMenu makes the root,
 * AppendEntries walks one level and AppendEntry inserts one entry, going back into AppendEntries
 * for a submenu. A failure at any depth travels up as false and each level destroys the menu it
 * made, so the caller gets the whole tree or nullptr.
 */
#include "win32/tray/TrayMenuWin32.h"

namespace wisplets::win32 {
namespace {

bool AppendEntry(HMENU menu, const TrayMenuEntry& entry);

bool AppendEntries(HMENU menu, const TrayMenu& entries) {
  for (const TrayMenuEntry& entry : entries) {
    if (!AppendEntry(menu, entry)) return false;
  }
  return true;
}

bool AppendEntry(HMENU menu, const TrayMenuEntry& entry) {
  MENUITEMINFOW item = {};
  item.cbSize = sizeof(item);
  // The count before the insert is the index just past the last entry: with three items present,
  // the new one goes in at 3.
  const UINT position = static_cast<UINT>(GetMenuItemCount(menu));
  if (entry.kind == TrayMenuEntry::Kind::Separator) {
    item.fMask = MIIM_FTYPE;
    item.fType = MFT_SEPARATOR;
    return InsertMenuItemW(menu, position, TRUE, &item) != FALSE;
  }

  std::wstring text = MenuItemText(entry.text);
  item.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_STATE;
  item.fType = MFT_STRING;
  item.dwTypeData = text.data();
  item.cch = static_cast<UINT>(text.size());
  item.fState = entry.enabled ? MFS_ENABLED : MFS_GRAYED;

  HMENU submenu = nullptr;
  if (entry.kind == TrayMenuEntry::Kind::Submenu) {
    submenu = CreatePopupMenu();
    if (!submenu) return false;
    if (!AppendEntries(submenu, entry.children)) {
      DestroyMenu(submenu);
      return false;
    }
    item.fMask |= MIIM_SUBMENU;
    item.hSubMenu = submenu;
  } else {
    item.fMask |= MIIM_ID;
    // The id comes back in the low word of WM_COMMAND, and 0 means no choice, so only 1 to 65535
    // can reach the icon's owner.
    item.wID = static_cast<UINT>(entry.command);
    if (entry.check == TrayMenuEntry::Check::On) item.fState |= MFS_CHECKED;
  }

  if (InsertMenuItemW(menu, position, TRUE, &item)) return true;
  // Not yet part of `menu`, so nobody else frees it.
  if (submenu) DestroyMenu(submenu);
  return false;
}

}  // namespace

std::wstring MenuItemText(const std::u16string& text) {
  std::wstring shown;
  shown.reserve(text.size());
  for (const char16_t unit : text) {
    // A NUL would end the text the menu keeps.
    if (unit == u'\0') break;
    // For example, "R&D", a tab and "x" come out as "R&&D x".
    if (unit == u'&') {
      shown += L"&&";
    } else if (unit == u'\t') {
      shown += L' ';
    } else {
      shown += static_cast<wchar_t>(unit);
    }
  }
  return shown;
}

HMENU BuildTrayMenu(const TrayMenu& menu) {
  HMENU popup = CreatePopupMenu();
  if (!popup) return nullptr;
  if (!AppendEntries(popup, menu)) {
    DestroyMenu(popup);
    return nullptr;
  }
  return popup;
}

}  // namespace wisplets::win32
