// The ids of the program's resources and of the controls and commands inside them. The .rc
// file and the C++ code both include this header, so it holds only #define lines.
#pragma once

// Controls that nobody addresses.
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

// Icons: the program (48, 32 and 16 pixels), the tray icon, and the two small symbols of the
// manager dialog.
#define IDI_WISPLETS 128
#define IDI_TRAY 204
#define IDI_ADDRESS 214
#define IDI_TUTORIAL 215

// Dialogs.
#define IDD_SITE_WINDOW 129
#define IDD_ALERT 205
#define IDD_MY_WISPLETS 207
#define IDD_UPDATE 209

// Menus.
#define IDR_WINDOW_MENU 204
#define IDR_LIST_MENU 208

// The browser control of the site window and of the popup.
#define IDC_BROWSER 1000

// Controls of "My Wisplets".
#define IDC_SITE_LIST 1004
#define IDC_ADDRESS 1005
#define IDC_CREATE 1006
#define IDC_GET_MORE 1007
#define IDC_ABOUT 1008
#define IDC_CHECK_UPDATES 1009
#define IDC_VERSION 1010
#define IDC_COMMENT 1011
#define IDC_VOTE_YES 1014
#define IDC_VOTE_NO 1016
#define IDC_TUTORIAL_LINK 1019

// The message of "Software Update".
#define IDC_UPDATE_TEXT 1018

// Commands of the window menu.
#define ID_WISPLET_PREFERENCES 32775
#define ID_EXIT 32776
#define ID_CREATE_SHORTCUT 32778
#define ID_OPEN_DEBUG_CONSOLE 32785
#define ID_CLEAR_PREFERENCES 32787
// The page's own entries of the window menu take ids from here on, one per entry.
#define ID_PAGE_ITEM_FIRST 10000
#define ID_PAGE_ITEM_LAST 11000

// Commands of the site list's menu.
#define ID_LIST_OPEN 32788
#define ID_LIST_CREATE_SHORTCUT 32789
#define ID_LIST_DELETE 32791
#define ID_LIST_ABOUT 32793
#define ID_LIST_RUN_AT_STARTUP 32796

// The window class that hosts the browser control in a dialog template (the control's
// CLSID is the template's text for it).
#define WISPLETS_BROWSER_HOST_CLASS L"WispletsBrowserHost"
#define WISPLETS_BROWSER_HOST_CLASS_RC "WispletsBrowserHost"
#define WISPLETS_BROWSER_CLSID_RC "{8856F961-340A-11D0-A96B-00C04FD705A2}"
