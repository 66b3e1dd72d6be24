// Keeps a control filling its dialog's client area (the hosted browser of the site window and
// of the popup): call it from the dialog's WM_SIZE and once from its WM_INITDIALOG.
#pragma once

#include <windows.h>

namespace wisplets::win32 {

// Moves and sizes control `id` of `dialog` to the whole client area; false when the dialog
// has no such control.
bool FillClientWithControl(HWND dialog, int id);

}  // namespace wisplets::win32
