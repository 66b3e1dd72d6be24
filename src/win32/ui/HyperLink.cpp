/*
 * Turns an existing static control into a clickable link by subclassing it and answering its
 * mouse, keyboard and paint messages. Attach must come first: it hooks the control and builds the
 * underlined font that painting uses. A press and release, tied together by pressed_ and the mouse
 * capture, or a key press end in Open, which hands target_ to the shell service. Handlers that
 * clear `handled` pass the message on to the control's own procedure.
 */
#include "win32/ui/HyperLink.h"

#include <windowsx.h>

#include <vector>

#include "platform/Services.h"
#include "platform/Shell.h"

namespace wisplets::win32 {
namespace {

// The classic link blue. The system's "hot-track" colour is no substitute: some themes make it
// pale enough to read as disabled text.
constexpr COLORREF kLinkColour = RGB(0, 0, 255);

}  // namespace

CMessageMap<CHyperLink> CHyperLink::MessageMap() {
  static const CMessageEntry<CHyperLink> kEntries[] = {
      OnMessage(WM_NCHITTEST, &CHyperLink::OnHitTest),
      OnMessage(WM_SETCURSOR, &CHyperLink::OnSetCursor),
      OnMessage(WM_LBUTTONDOWN, &CHyperLink::OnButtonDown),
      OnMessage(WM_LBUTTONUP, &CHyperLink::OnButtonUp),
      OnMessage(WM_GETDLGCODE, &CHyperLink::OnDialogCode),
      OnMessage(WM_KEYDOWN, &CHyperLink::OnKeyDown),
      OnMessage(WM_SETFOCUS, &CHyperLink::OnFocus),
      OnMessage(WM_KILLFOCUS, &CHyperLink::OnFocus),
      OnMessage(WM_PAINT, &CHyperLink::OnPaint),
  };
  return MessageMapOf(kEntries);
}

// The control gets its own procedure back before the font is deleted, so no later paint can use a
// dead font. GiveBack also clears hwnd(), which leaves the base destructor nothing to do.
CHyperLink::~CHyperLink() {
  if (hwnd()) GiveBack();
  if (underlined_) DeleteObject(underlined_);
}

bool CHyperLink::Attach(HWND control) {
  if (!TakeOver(control)) return false;
  SetWindowLongPtrW(control, GWL_STYLE,
                    GetWindowLongPtrW(control, GWL_STYLE) | WS_TABSTOP | SS_NOTIFY);
  // A control that uses the system font answers null here, and the copy is then made from
  // DEFAULT_GUI_FONT. If no font can be made, underlined_ stays null and OnPaint leaves the device
  // context's font alone.
  const HFONT font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
  LOGFONTW description = {};
  if (GetObjectW(font ? font : GetStockObject(DEFAULT_GUI_FONT), sizeof(description),
                 &description)) {
    description.lfUnderline = TRUE;
    underlined_ = CreateFontIndirectW(&description);
  }
  InvalidateRect(control, nullptr, TRUE);
  return true;
}

void CHyperLink::Open() const {
  IShell* shell = CurrentServices().shell;
  if (shell && !target_.empty()) shell->OpenAddress(target_);
}

// A static control can answer HTTRANSPARENT, which passes the mouse to the window beneath;
// HTCLIENT keeps clicks and cursor here.
LRESULT CHyperLink::OnHitTest(CMessage&) {
  return HTCLIENT;
}

LRESULT CHyperLink::OnSetCursor(CMessage&) {
  SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
  return TRUE;
}

LRESULT CHyperLink::OnButtonDown(CMessage&) {
  pressed_ = true;
  SetFocus(hwnd());
  SetCapture(hwnd());
  return 0;
}

LRESULT CHyperLink::OnButtonUp(CMessage& message) {
  if (!pressed_) return 0;
  pressed_ = false;
  if (GetCapture() == hwnd()) ReleaseCapture();
  // A press that is let go outside the link is no click.
  RECT client = {};
  GetClientRect(hwnd(), &client);
  // Under capture the release can lie outside the control, so the coordinates are read as signed:
  // 5 pixels left of the link gives x = -5, which PtInRect rejects.
  const POINT at = {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
  if (PtInRect(&client, at)) Open();
  return 0;
}

// Claims Enter and Space before the dialog's keyboard handling uses them, for instance to press
// the default button. The lParam may be null when no particular key is being asked about.
LRESULT CHyperLink::OnDialogCode(CMessage& message) {
  const MSG* key = reinterpret_cast<const MSG*>(message.lParam);
  if (key && key->message == WM_KEYDOWN && (key->wParam == VK_RETURN || key->wParam == VK_SPACE)) {
    return DLGC_WANTMESSAGE;
  }
  message.handled = false;
  return 0;
}

LRESULT CHyperLink::OnKeyDown(CMessage& message) {
  if (message.wParam == VK_RETURN || message.wParam == VK_SPACE) {
    Open();
    return 0;
  }
  message.handled = false;
  return 0;
}

LRESULT CHyperLink::OnFocus(CMessage& message) {
  InvalidateRect(hwnd(), nullptr, TRUE);
  message.handled = false;
  return 0;
}

LRESULT CHyperLink::OnPaint(CMessage&) {
  PAINTSTRUCT paint = {};
  const HDC dc = BeginPaint(hwnd(), &paint);
  // The dialog's background for statics, so the link sits on it like the other texts.
  const HWND parent = GetParent(hwnd());
  HBRUSH background = reinterpret_cast<HBRUSH>(SendMessageW(
      parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd())));
  RECT client = {};
  GetClientRect(hwnd(), &client);
  FillRect(dc, &client, background ? background : GetSysColorBrush(COLOR_BTNFACE));
  const int length = GetWindowTextLengthW(hwnd());
  std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
  GetWindowTextW(hwnd(), text.data(), length + 1);
  const HGDIOBJ oldFont = underlined_ ? SelectObject(dc, underlined_) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kLinkColour);
  RECT box = client;
  DrawTextW(dc, text.data(), length, &box, DT_SINGLELINE | DT_NOPREFIX | DT_CALCRECT);
  DrawTextW(dc, text.data(), length, &client, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT);
  if (GetFocus() == hwnd()) {
    // DT_CALCRECT has set box to the text's extent; a text 140 pixels wide in a control of 100
    // gets a focus frame of 100.
    box.right = box.right < client.right ? box.right : client.right;
    DrawFocusRect(dc, &box);
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd(), &paint);
  return 0;
}

}  // namespace wisplets::win32
