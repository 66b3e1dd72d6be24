#include "win32/ui/DialogResize.h"

namespace wisplets::win32 {

bool FillClientWithControl(HWND dialog, int id) {
  const HWND control = GetDlgItem(dialog, id);
  if (!control) return false;
  RECT client = {};
  GetClientRect(dialog, &client);
  // A minimised dialog reports an empty client area; the control keeps its size for the
  // restore instead of shrinking to nothing.
  if (IsIconic(dialog) || client.right <= 0 || client.bottom <= 0) return true;
  SetWindowPos(control, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

}  // namespace wisplets::win32
