#include "win32/manager/SiteListWin32.h"

#include <windowsx.h>

#include <string>
#include <utility>

#include "app/Shortcut.h"
#include "manager/ListStyle.h"
#include "platform/Log.h"
#include "platform/win32/WideText.h"
#include "win32/icons/IconDecoderWin32.h"
#include "win32/res/ResourceIds.h"
#include "win32/ui/Dialog.h"

namespace wisplets::win32 {
namespace {

// Posted by the poll's worker when it holds a change for the list.
constexpr UINT kPolledRowsMessage = WM_APP + 0x40;

COLORREF ColourOf(const Rgb& colour) {
  return RGB(colour.red, colour.green, colour.blue);
}

// Decodes what the system's icon loader does not read; it keeps no state, so one serves every
// list for the whole process.
IIconDecoder* FallbackDecoder() {
  static CIconDecoderWin32 decoder;
  return &decoder;
}

UINT TrackMenu(HMENU menu, POINT at, HWND owner) {
  // A point on no monitor (a screen that has gone, say) is moved across into the nearest
  // monitor's work area, so that the menu shows where the user can see it.
  if (!MonitorFromPoint(at, MONITOR_DEFAULTTONULL)) {
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof(monitor);
    if (GetMonitorInfoW(MonitorFromPoint(at, MONITOR_DEFAULTTONEAREST), &monitor)) {
      if (at.x < monitor.rcWork.left) at.x = monitor.rcWork.left;
      if (at.x >= monitor.rcWork.right) at.x = monitor.rcWork.right - 1;
    }
  }
  return static_cast<UINT>(
      TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, at.x, at.y, owner, nullptr));
}

bool IsListCommand(UINT id) {
  switch (id) {
    case ID_LIST_OPEN:
    case ID_LIST_CREATE_SHORTCUT:
    case ID_LIST_RUN_AT_STARTUP:
    case ID_LIST_DELETE:
    case ID_LIST_ABOUT:
      return true;
    default:
      return false;
  }
}

// Keeps a device context's drawing state for the scope of one row.
class CSavedDrawState {
 public:
  explicit CSavedDrawState(HDC dc)
      : dc_(dc), mode_(GetBkMode(dc)), text_(GetTextColor(dc)), back_(GetBkColor(dc)) {}
  ~CSavedDrawState() {
    SetBkColor(dc_, back_);
    SetTextColor(dc_, text_);
    SetBkMode(dc_, mode_);
  }
  CSavedDrawState(const CSavedDrawState&) = delete;
  CSavedDrawState& operator=(const CSavedDrawState&) = delete;

 private:
  HDC dc_;
  int mode_;
  COLORREF text_;
  COLORREF back_;
};

void FillWith(HDC dc, const RECT& box, const Rgb& colour) {
  const HBRUSH brush = CreateSolidBrush(ColourOf(colour));
  FillRect(dc, &box, brush);
  DeleteObject(brush);
}

}  // namespace

CRowMenu::CRowMenu(HINSTANCE resources, const WispletListItem& row) {
  menu_ = LoadMenuW(resources, MAKEINTRESOURCEW(IDR_LIST_MENU));
  if (!menu_) return;
  popup_ = GetSubMenu(menu_, 0);
  if (!popup_) return;
  CheckMenuItem(popup_, ID_LIST_RUN_AT_STARTUP,
                MF_BYCOMMAND | (row.startup ? MF_CHECKED : MF_UNCHECKED));
  const bool addressless = row.address.empty();
  if (addressless) EnableMenuItem(popup_, ID_LIST_OPEN, MF_BYCOMMAND | MF_GRAYED);
  if (addressless || DesktopShortcutPath(row.displayName).empty()) {
    EnableMenuItem(popup_, ID_LIST_CREATE_SHORTCUT, MF_BYCOMMAND | MF_GRAYED);
  }
}

CRowMenu::~CRowMenu() {
  if (menu_) DestroyMenu(menu_);
}

CMessageMap<CWispletListBox> CWispletListBox::MessageMap() {
  static const CMessageEntry<CWispletListBox> kEntries[] = {
      OnMessage(WM_LBUTTONDBLCLK, &CWispletListBox::OnDoubleClick),
      OnMessage(WM_CONTEXTMENU, &CWispletListBox::OnContextMenu),
      OnMessage(kPolledRowsMessage, &CWispletListBox::OnPolledRows),
      OnMessage(WM_LBUTTONDOWN, &CWispletListBox::OnButtonDown),
      OnMessage(WM_SETCURSOR, &CWispletListBox::OnSetCursor),
      OnMessage(kReflectedMessageBase + WM_MEASUREITEM, &CWispletListBox::OnMeasureItem),
      OnMessage(kReflectedMessageBase + WM_DRAWITEM, &CWispletListBox::OnDrawItem),
      OnMessage(WM_DESTROY, &CWispletListBox::OnDestroy),
  };
  return MessageMapOf(kEntries);
}

CWispletListBox::CWispletListBox(ShowMessage showMessage)
    : showMessage_(std::move(showMessage)),
      chooseFromMenu_(&TrackMenu),
      arrowCursor_(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW))),
      handCursor_(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND))),
      icons_(std::make_shared<CListIconsWin32>(FallbackDecoder())) {
  poller_ = std::make_unique<CListPoller>([icons = icons_] { return ReadWispletList(icons.get()); },
                                          kPollPeriod);
}

CWispletListBox::~CWispletListBox() {
  // The worker reads through icons_; it ends before anything it uses goes.
  poller_.reset();
  if (programIcon_) DestroyIcon(programIcon_);
}

bool CWispletListBox::Attach(HWND listBox, HINSTANCE resources) {
  if (!TakeOver(listBox)) return false;
  resources_ = resources;
  if (!programIcon_) {
    programIcon_ = static_cast<HICON>(LoadImageW(resources, MAKEINTRESOURCEW(IDI_WISPLETS),
                                                 IMAGE_ICON, kRowIconSize, kRowIconSize, 0));
  }
  SendMessageW(hwnd(), LB_SETITEMHEIGHT, 0, kRowHeight);
  Refresh();
  if (!poller_->Start(hwnd(), kPolledRowsMessage, rows_)) {
    Log(LogLevel::Warning, "the site list shows the store as it was when the dialog opened");
  }
  return true;
}

void CWispletListBox::Refresh() {
  WispletRows rows = ReadWispletList(icons_.get());
  // The poll's reads from before this one no longer count.
  poller_->SetShown(rows);
  ShowRows(std::move(rows));
}

void CWispletListBox::StopPolling() {
  poller_->Stop();
}

void CWispletListBox::PollNow() {
  poller_->PollNow();
}

void CWispletListBox::ShowRows(WispletRows rows) {
  // The selection stays on its Wisplet when rows come or go around it.
  const LRESULT selected = SendMessageW(hwnd(), LB_GETCURSEL, 0, 0);
  std::u16string selectedKey;
  bool hadSelection = false;
  if (selected >= 0 && static_cast<size_t>(selected) < rows_.size() &&
      rows_[static_cast<size_t>(selected)].kind == RowKind::Wisplet) {
    selectedKey = rows_[static_cast<size_t>(selected)].keyName;
    hadSelection = true;
  }
  rows_ = std::move(rows);
  SendMessageW(hwnd(), LB_SETCOUNT, rows_.size(), 0);
  if (hadSelection) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].kind == RowKind::Wisplet && rows_[i].keyName == selectedKey) {
        SendMessageW(hwnd(), LB_SETCURSEL, i, 0);
        break;
      }
    }
  }
  RedrawWindow(hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

int CWispletListBox::RowAt(POINT client) const {
  if (rows_.empty()) return -1;
  // The nearest row, also for a point below the last row or outside the list (the high word
  // says so, and does not matter here).
  const LRESULT found = SendMessageW(hwnd(), LB_ITEMFROMPOINT, 0, MAKELPARAM(client.x, client.y));
  const size_t index = LOWORD(found);
  return index < rows_.size() ? static_cast<int>(index) : -1;
}

LRESULT CWispletListBox::OnDoubleClick(CMessage& message) {
  message.handled = false;  // the list box selects the row as usual
  const int index = RowAt(POINT{GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)});
  if (index < 0) return 0;
  const WispletListItem& row = rows_[static_cast<size_t>(index)];
  // Started without an address, the program would show this dialog again.
  if (!row.address.empty()) OpenWispletRow(row);
  return 0;
}

LRESULT CWispletListBox::OnContextMenu(CMessage& message) {
  POINT screen = {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
  // From the keyboard (Shift+F10, the menu key) the message carries no point: the menu is
  // for the row under the pointer then too.
  if (message.lParam == -1 && !GetCursorPos(&screen)) return 0;
  POINT client = screen;
  ScreenToClient(hwnd(), &client);
  const int index = RowAt(client);
  if (index < 0 || rows_[static_cast<size_t>(index)].kind != RowKind::Wisplet) return 0;
  ShowMenuFor(index, screen);
  return 0;
}

void CWispletListBox::ShowMenuFor(int index, POINT screen) {
  // A copy: the poll may replace the rows while the menu is open.
  const WispletListItem row = rows_[static_cast<size_t>(index)];
  CRowMenu menu(resources_, row);
  if (!menu.popup()) {
    Log(LogLevel::Warning, "the site list's menu cannot be loaded");
    return;
  }
  SendMessageW(hwnd(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  const UINT chosen = chooseFromMenu_ ? chooseFromMenu_(menu.popup(), screen, hwnd()) : 0;
  if (!IsListCommand(chosen)) return;
  RunCommand(static_cast<ListCommand>(chosen), row);
}

void CWispletListBox::RunCommand(ListCommand command, const WispletListItem& chosen) {
  // The command acts on the row of the same Wisplet as the list holds it now (the start-up
  // mark changes in place), or on the row as it was when the menu opened if it has gone.
  WispletListItem copy = chosen;
  WispletListItem* row = &copy;
  for (WispletListItem& current : rows_) {
    if (current.kind == chosen.kind && current.keyName == chosen.keyName) {
      row = &current;
      break;
    }
  }
  if ((command == ListCommand::Open || command == ListCommand::CreateDesktopShortcut) &&
      row->address.empty()) {
    return;
  }
  const ListCommandOutcome outcome = RunListCommand(command, *row);
  if (outcome.refresh) Refresh();
  if (outcome.message && showMessage_) showMessage_(*outcome.message);
}

LRESULT CWispletListBox::OnButtonDown(CMessage& message) {
  message.handled = false;  // the click selects the row as usual
  const POINT at = {GET_X_LPARAM(message.lParam), GET_Y_LPARAM(message.lParam)};
  if (IsOnLink(at)) OpenGalleryFromList();
  return 0;
}

bool CWispletListBox::IsOnLink(POINT at) const {
  if (!PtInRect(&linkRect_, at)) return false;
  // The rectangle is where the link was last drawn; since then the list may have scrolled it
  // away and put another row there.
  const LRESULT hit = SendMessageW(hwnd(), LB_ITEMFROMPOINT, 0, MAKELPARAM(at.x, at.y));
  const size_t index = LOWORD(hit);
  return HIWORD(hit) == 0 && index < rows_.size() && rows_[index].kind == RowKind::GetMore;
}

LRESULT CWispletListBox::OnSetCursor(CMessage& message) {
  // Set here rather than on each mouse move, so that the list box's own arrow never flickers
  // over the link.
  POINT at = {};
  if (LOWORD(message.lParam) != HTCLIENT || !GetCursorPos(&at) || !ScreenToClient(hwnd(), &at)) {
    message.handled = false;
    return 0;
  }
  SetCursor(IsOnLink(at) ? handCursor_ : arrowCursor_);
  return TRUE;
}

LRESULT CWispletListBox::OnMeasureItem(CMessage& message) {
  if (auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(message.lParam)) {
    measure->itemHeight = kRowHeight;
  }
  return TRUE;
}

LRESULT CWispletListBox::OnDrawItem(CMessage& message) {
  if (const auto* draw = reinterpret_cast<const DRAWITEMSTRUCT*>(message.lParam)) DrawRow(*draw);
  return TRUE;
}

void CWispletListBox::DrawRow(const DRAWITEMSTRUCT& draw) {
  // The focus of an empty list comes with index -1, past every row.
  if (draw.itemID >= rows_.size()) return;
  const WispletListItem& row = rows_[draw.itemID];
  const RowSelection selection =
      (draw.itemState & ODS_SELECTED) ? RowSelection::Selected : RowSelection::NotSelected;
  const HDC dc = draw.hDC;
  CSavedDrawState saved(dc);
  FillWith(dc, draw.rcItem, RowBackground(draw.itemID, selection, row.kind));

  HICON icon = row.kind == RowKind::GetMore ? programIcon_ : ListIconHandle(row.icon);
  if (!icon) icon = programIcon_;
  if (icon) {
    DrawIconEx(dc, draw.rcItem.left + kRowIconLeft, draw.rcItem.top + kRowIconTop, icon,
               kRowIconSize, kRowIconSize, 0, nullptr, DI_NORMAL);
  }
  RECT textBox = draw.rcItem;
  textBox.left += kRowTextLeft;
  textBox.top += kRowTextTop;
  SetBkMode(dc, TRANSPARENT);
  if (row.kind == RowKind::GetMore) {
    DrawLinkRow(dc, textBox);
    return;
  }
  SetTextColor(dc, ColourOf(kRowTextColour));
  // One line, ampersands as they are, an ellipsis when the name is too long for the row.
  const std::wstring name = ToWide(row.displayName);
  DrawTextW(dc, name.c_str(), static_cast<int>(name.size()), &textBox,
            DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (draw.itemState & ODS_FOCUS) DrawFocusRect(dc, &draw.rcItem);
}

void CWispletListBox::DrawLinkRow(HDC dc, const RECT& textBox) {
  SetTextColor(dc, ColourOf(kLinkTextColour));
  // The link's font: the list's own, bold and underlined, for this row only.
  LOGFONTW look = {};
  HFONT linkFont = nullptr;
  if (GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(look), &look)) {
    look.lfUnderline = TRUE;
    look.lfWeight = FW_BOLD;
    linkFont = CreateFontIndirectW(&look);
  }
  const HGDIOBJ previous = linkFont ? SelectObject(dc, linkFont) : nullptr;
  const std::wstring text = ToWide(kGetMoreText);
  RECT measured = textBox;
  const int height =
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured, DT_CALCRECT);
  measured.bottom = measured.top + height;
  linkRect_ = measured;
  RECT box = textBox;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, 0);
  if (linkFont) {
    SelectObject(dc, previous);
    DeleteObject(linkFont);
  }
}

LRESULT CWispletListBox::OnPolledRows(CMessage&) {
  if (std::optional<WispletRows> fresh = poller_->TakeChange()) ShowRows(std::move(*fresh));
  return 0;
}

LRESULT CWispletListBox::OnDestroy(CMessage& message) {
  message.handled = false;
  StopPolling();
  return 0;
}

}  // namespace wisplets::win32
