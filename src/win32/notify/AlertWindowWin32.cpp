#include "win32/notify/AlertWindowWin32.h"

#include <algorithm>

#include "platform/Log.h"
#include "win32/res/ResourceIds.h"
#include "win32/ui/DialogResize.h"

namespace wisplets::win32 {
namespace {

constexpr char16_t kBlankPage[] = u"about:blank";
// Where the hidden popup waits, at its full size, until its first slide step.
constexpr int kOffScreen = 10000;
// The page's window.close() is carried out from the dialog's own message, after the browser's
// event has returned: the browser is not torn down from inside its own call.
constexpr UINT kCloseLaterMessage = WM_APP + 0x41;

// Extended styles a dialog may get from its template or the dialog manager that a popup must
// not have: the modal frame, the raised edge and the left-hand scroll bar.
constexpr LONG_PTR kUnwantedExStyles = WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_LEFTSCROLLBAR;

// Gives the keyboard focus back to `focus` when something took it; the popup never keeps it.
void RestoreFocus(HWND focus) {
  if (focus && IsWindow(focus) && GetFocus() != focus) SetFocus(focus);
}

}  // namespace

CAlertWindowWin32::CAlertWindowWin32(IAlertWindowEvents& events) : events_(events) {}

CAlertWindowWin32::~CAlertWindowWin32() {
  // Whoever owns the events may be going too: nothing is reported from here.
  quiet_ = true;
  Destroy();
}

CMessageMap<CAlertWindowWin32> CAlertWindowWin32::MessageMap() {
  static const CMessageEntry<CAlertWindowWin32> kEntries[] = {
      OnMessage(WM_INITDIALOG, &CAlertWindowWin32::OnInitDialog),
      OnMessage(WM_SIZE, &CAlertWindowWin32::OnSize),
      OnMessage(WM_TIMER, &CAlertWindowWin32::OnTimerMessage),
      OnMessage(kCloseLaterMessage, &CAlertWindowWin32::OnCloseLater),
      OnMessage(WM_DESTROY, &CAlertWindowWin32::OnDestroy),
      OnCommand(IDCANCEL, &CAlertWindowWin32::OnCancel),
  };
  return MessageMapOf(kEntries);
}

bool CAlertWindowWin32::Open(HINSTANCE resources, IDispatch* external) {
  if (hwnd()) return false;
  // Making the dialog and its browser must not move the keyboard focus: a popup appears
  // while the user types elsewhere.
  const HWND focus = GetFocus();
  if (!Create(resources, IDD_ALERT, nullptr)) {
    Log(LogLevel::Warning, "a notification popup's window could not be made (error %lu)",
        static_cast<unsigned long>(GetLastError()));
    return false;
  }
  const HWND container = Item(IDC_BROWSER);
  if (!container || !browser_.Create(container, *this, external, BrowserHostStyle::Popup)) {
    Log(LogLevel::Warning, "a notification popup got no browser");
  }
  RestoreFocus(focus);
  return true;
}

// --- Messages ---

LRESULT CAlertWindowWin32::OnInitDialog(CMessage&) {
  const HWND window = hwnd();
  SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_CLIPCHILDREN);
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  SetWindowLongPtrW(window, GWL_EXSTYLE,
                    (exStyle & ~kUnwantedExStyles) | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  SetWindowPos(window, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  FillClientWithControl(window, IDC_BROWSER);
  // FALSE: the dialog manager does not give the focus to the first control, which would take
  // it from the window the user is working in.
  return FALSE;
}

LRESULT CAlertWindowWin32::OnSize(CMessage&) {
  FillClientWithControl(hwnd(), IDC_BROWSER);
  browser_.Resize();
  return 0;
}

LRESULT CAlertWindowWin32::OnTimerMessage(CMessage& message) {
  switch (message.wParam) {
    case static_cast<WPARAM>(AlertTimer::Slide):
      events_.OnTimer(AlertTimer::Slide);
      return 0;
    case static_cast<WPARAM>(AlertTimer::Hold):
      events_.OnTimer(AlertTimer::Hold);
      return 0;
    default:
      message.handled = false;
      return 0;
  }
}

LRESULT CAlertWindowWin32::OnCancel(CMessage&) {
  events_.OnCloseRequested();
  return 0;
}

LRESULT CAlertWindowWin32::OnCloseLater(CMessage&) {
  closePosted_ = false;
  events_.OnCloseRequested();
  return 0;
}

LRESULT CAlertWindowWin32::OnDestroy(CMessage& message) {
  // The browser goes while its container still exists; the timers die with the window.
  StopTimers();
  browser_.Destroy();
  message.handled = false;
  return 0;
}

void CAlertWindowWin32::OnFinalMessage() {
  if (!quiet_) events_.OnDestroyed();
}

// --- Browser events ---

void CAlertWindowWin32::OnDocumentComplete(const std::u16string& url, BrowserReadyState state) {
  // Only then has the host made itself the document's UI handler, so that the page's
  // window.external is the popup's.
  if (state != BrowserReadyState::Complete) return;
  events_.OnDocumentComplete(url);
}

// Nothing in a popup opens another window: links with a target and window.open do nothing.
IDispatch* CAlertWindowWin32::OnNewWindow(const NewWindowRequest&, bool& cancel) {
  cancel = true;
  return nullptr;
}

void CAlertWindowWin32::OnWindowClosing() {
  if (closePosted_ || !hwnd()) return;
  closePosted_ = PostMessageW(hwnd(), kCloseLaterMessage, 0, 0) != FALSE;
}

void CAlertWindowWin32::OnScriptError(const ScriptError& error) {
  events_.OnScriptError(error);
}

// --- IAlertWindow ---

Rect CAlertWindowWin32::WorkArea() const {
  RECT area = {};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0)) {
    // The whole primary screen, which is what the work area is without a taskbar.
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  return Rect{area.left, area.top, area.right, area.bottom};
}

std::optional<Point> CAlertWindowWin32::PointerPosition() const {
  POINT point = {};
  if (!GetCursorPos(&point)) return std::nullopt;
  return Point{point.x, point.y};
}

Rect CAlertWindowWin32::WindowRect() const {
  RECT rect = {};
  if (!hwnd() || !GetWindowRect(hwnd(), &rect)) return Rect{};
  return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

void CAlertWindowWin32::SetFullSize(int32_t width, int32_t height) {
  if (!hwnd()) return;
  // Hidden, out of sight and already at its final size, so that the page is laid out for it.
  SetWindowPos(hwnd(), nullptr, kOffScreen, kOffScreen, std::max(width, 0), std::max(height, 0),
               SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_HIDEWINDOW);
}

void CAlertWindowWin32::SetColorKey(uint32_t colorKey) {
  if (!hwnd()) return;
  // The key is red + green * 256 + blue * 65536, which is a COLORREF.
  SetWindowLongPtrW(hwnd(), GWL_EXSTYLE, GetWindowLongPtrW(hwnd(), GWL_EXSTYLE) | WS_EX_LAYERED);
  if (!SetLayeredWindowAttributes(hwnd(), static_cast<COLORREF>(colorKey), 0, LWA_COLORKEY)) {
    Log(LogLevel::Debug, "a notification popup's colour key was refused (error %lu)",
        static_cast<unsigned long>(GetLastError()));
  }
}

void CAlertWindowWin32::LoadBlank() {
  if (browser_.Navigate(kBlankPage)) return;
  // Without the blank page nothing is ever written or slides: the popup would stay hidden and
  // keep its place among the open ones for good. It goes as if closed, once this call is over.
  Log(LogLevel::Warning, "a notification popup's browser did not start on the blank page");
  if (!closePosted_ && hwnd()) {
    closePosted_ = PostMessageW(hwnd(), kCloseLaterMessage, 0, 0) != FALSE;
  }
}

bool CAlertWindowWin32::WriteDocument(const std::u16string& html, const std::u16string& statement) {
  if (!browser_.WriteDocument(html)) return false;
  if (!browser_.RunScript(statement)) {
    Log(LogLevel::Warning, "the notification popup's SSB statement did not run");
  }
  return true;
}

void CAlertWindowWin32::ShowPart(const Rect& visible) {
  if (!hwnd()) return;
  // Never activated and left where it is in the z-order: the first step raises it once (below),
  // so that of two popups at the same corner the later one lies on top.
  SetWindowPos(hwnd(), nullptr, visible.left, visible.top,
               std::max(visible.right - visible.left, 0), std::max(visible.bottom - visible.top, 0),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CAlertWindowWin32::ShowAboveWithoutFocus() {
  if (!hwnd()) return;
  const HWND focus = GetFocus();
  SetWindowPos(hwnd(), HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  RestoreFocus(focus);
}

void CAlertWindowWin32::Destroy() {
  StopTimers();
  browser_.Destroy();
  if (hwnd()) DestroyWindow(hwnd());
}

// --- IAlertClock ---

uint32_t CAlertWindowWin32::TickCount() const {
  return GetTickCount();
}

void CAlertWindowWin32::StartTimer(AlertTimer timer, uint32_t intervalMs) {
  if (!hwnd()) return;
  // Setting a running timer's id again restarts it with the new interval.
  if (!SetTimer(hwnd(), static_cast<UINT_PTR>(timer), intervalMs, nullptr)) {
    Log(LogLevel::Warning, "a notification popup got no timer (error %lu)",
        static_cast<unsigned long>(GetLastError()));
  }
}

void CAlertWindowWin32::StopTimer(AlertTimer timer) {
  if (hwnd()) KillTimer(hwnd(), static_cast<UINT_PTR>(timer));
}

void CAlertWindowWin32::StopTimers() {
  StopTimer(AlertTimer::Slide);
  StopTimer(AlertTimer::Hold);
}

}  // namespace wisplets::win32
