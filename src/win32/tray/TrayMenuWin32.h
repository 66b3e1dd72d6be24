// The window menu as a Windows menu: a popup menu made from the portable menu model, with the
// entries' texts, command ids, greyed and ticked states, separators and submenus. Nothing here
// shows the menu (PopupMenuThread.h does).
#pragma once

#include <windows.h>

#include <string>

#include "platform/TrayIcon.h"

namespace wisplets::win32 {

// A new popup menu holding `menu` (the caller owns it: DestroyMenu frees its submenus with
// it); nullptr when the system refuses a menu or an entry.
HMENU BuildTrayMenu(const TrayMenu& menu);

// `text` as a menu shows it literally: an ampersand would underline the next letter and a tab
// would start the shortcut column, and a page's entry title means neither.
std::wstring MenuItemText(const std::u16string& text);

}  // namespace wisplets::win32
