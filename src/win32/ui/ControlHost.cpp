#include "win32/ui/ControlHost.h"

#include "win32/res/ResourceIds.h"

namespace wisplets::win32 {

bool RegisterControlHostClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  // Global to the process, so that templates loaded from any module of it find the class.
  windowClass.style = CS_DBLCLKS | CS_GLOBALCLASS;
  windowClass.lpfnWndProc = DefWindowProcW;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = WISPLETS_BROWSER_HOST_CLASS;
  if (RegisterClassExW(&windowClass)) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

}  // namespace wisplets::win32
