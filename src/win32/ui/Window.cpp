/*
 * Binds a C++ object to a window, either one it creates or an existing control it subclasses. The
 * link is a window property naming the object, through which both window procedures find it and
 * pass messages to Handle. Handle tries the derived class's ProcessMessage first and falls back to
 * Default. A non-null original_ marks a subclassed window, and it decides how the window is
 * released. WM_NCDESTROY clears the link from the window's side, the destructor or GiveBack from
 * the object's.
 */
#include "win32/ui/Window.h"

namespace wisplets::win32 {
namespace {

// Where a window's object is kept: a property, so that a subclassed control's own user data
// stays the control's.
constexpr wchar_t kObjectProperty[] = L"WispletsWindowObject";

CWindowBase* ObjectOf(HWND window) {
  return static_cast<CWindowBase*>(GetPropW(window, kObjectProperty));
}

}  // namespace

// A subclassed control is handed back alive, while a window of our own is destroyed. The property
// goes first because the derived part no longer exists: the messages sent by DestroyWindow must
// reach DefWindowProcW, not the virtual ProcessMessage. OnFinalMessage is therefore not called on
// this path.
CWindowBase::~CWindowBase() {
  if (!hwnd_ || !IsWindow(hwnd_)) return;
  if (original_) {
    GiveBack();
  } else {
    RemovePropW(hwnd_, kObjectProperty);
    DestroyWindow(hwnd_);
  }
}

bool CWindowBase::RegisterClass(const wchar_t* className, UINT style, HICON icon, HCURSOR cursor,
                                HBRUSH background) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.style = style;
  windowClass.lpfnWndProc = &WindowProc;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = icon;
  windowClass.hCursor =
      cursor ? cursor : LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = className;
  if (RegisterClassExW(&windowClass)) return true;
  // An existing class counts as success, so registering again is harmless, but that class keeps
  // its first style, icon and cursor.
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// Creates the window with this object attached; hwnd_ is set during WM_NCCREATE, so it is valid in
// WM_CREATE handlers. A `place` of {10, 20, 210, 120} gives a window at 10, 20 of size 200 by 100.
// An object that already has a window is refused with nullptr.
HWND CWindowBase::CreateOfClass(const wchar_t* className, HWND parent, const wchar_t* title,
                                DWORD style, DWORD exStyle, const RECT* place, UINT id) {
  if (hwnd_) return nullptr;
  const RECT zero = {CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT};
  const RECT& box = place ? *place : zero;
  const int width = place ? box.right - box.left : CW_USEDEFAULT;
  const int height = place ? box.bottom - box.top : CW_USEDEFAULT;
  // CreateWindowExW reads this argument as the control id for a child window and as a menu
  // otherwise, so `id` counts only with WS_CHILD.
  HMENU menuOrId =
      (style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)) : nullptr;
  return CreateWindowExW(exStyle, className, title ? title : L"", style, box.left, box.top, width,
                         height, parent, menuOrId, GetModuleHandleW(nullptr), this);
}

bool CWindowBase::TakeOver(HWND window) {
  if (hwnd_ || !IsWindow(window) || ObjectOf(window)) return false;
  // The property is set before the procedure is swapped, so SubclassProc finds the object from its
  // first message on.
  SetPropW(window, kObjectProperty, this);
  hwnd_ = window;
  original_ = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SubclassProc)));
  return true;
}

// Undoes TakeOver and returns the control, still alive. For a window the object created itself,
// original_ is null and the answer is nullptr.
HWND CWindowBase::GiveBack() {
  const HWND window = hwnd_;
  if (!window || !original_) return nullptr;
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
  RemovePropW(window, kObjectProperty);
  original_ = nullptr;
  hwnd_ = nullptr;
  return window;
}

LRESULT CWindowBase::Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const {
  // A procedure obtained from SetWindowLongPtrW may be a special handle rather than a real
  // address, so it has to go through CallWindowProcW.
  return original_ ? CallWindowProcW(original_, window, message, wParam, lParam)
                   : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CWindowBase::Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  const bool handled = ProcessMessage(message, wParam, lParam, result);
  if (message == WM_NCDESTROY) {
    // The answer is worked out while original_ is still set, since Default needs it.
    // OnFinalMessage comes after the cleanup, and no member is touched after it, so an override
    // may delete the object.
    const LRESULT last = handled ? result : Default(window, message, wParam, lParam);
    if (original_) SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    RemovePropW(window, kObjectProperty);
    original_ = nullptr;
    hwnd_ = nullptr;
    OnFinalMessage();
    return last;
  }
  return handled ? result : Default(window, message, wParam, lParam);
}

LRESULT CALLBACK CWindowBase::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* object =
        static_cast<CWindowBase*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
    if (object) {
      object->hwnd_ = window;
      SetPropW(window, kObjectProperty, object);
    }
  }
  // No object is found before WM_NCCREATE or once the property has been removed; the default
  // procedure then answers alone.
  CWindowBase* object = ObjectOf(window);
  if (!object) return DefWindowProcW(window, message, wParam, lParam);
  return object->Handle(window, message, wParam, lParam);
}

LRESULT CALLBACK CWindowBase::SubclassProc(HWND window, UINT message, WPARAM wParam,
                                           LPARAM lParam) {
  CWindowBase* object = ObjectOf(window);
  if (!object) return DefWindowProcW(window, message, wParam, lParam);
  return object->Handle(window, message, wParam, lParam);
}

}  // namespace wisplets::win32
