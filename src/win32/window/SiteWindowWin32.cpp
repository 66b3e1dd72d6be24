#include "win32/window/SiteWindowWin32.h"

// After windows.h, which it builds on.
#include <shellapi.h>

#include <utility>
#include <vector>

#include "model/TextHelpers.h"
#include "platform/Log.h"
#include "platform/win32/WideText.h"
#include "win32/icons/IconDecoderWin32.h"
#include "win32/res/ResourceIds.h"
#include "win32/tray/TrayIconWin32.h"
#include "win32/ui/ControlHost.h"
#include "win32/ui/DialogResize.h"
#include "win32/window/SiteWindowSetWin32.h"
#include "window/WindowGeometry.h"

namespace wisplets::win32 {
namespace {

constexpr char16_t kBlankPage[] = u"about:blank";
// A page's window.close(), carried out once the control has returned from telling it.
constexpr UINT kCloseLaterMessage = WM_APP + 0x42;
// The last mouse message the keyboard routing looks at (WM_MOUSEHWHEEL; older headers stop
// WM_MOUSELAST earlier).
constexpr UINT kLastMouseMessage = 0x020D;

Rect RectOf(const RECT& rect) {
  return Rect{rect.left, rect.top, rect.right, rect.bottom};
}

bool IsBlankPage(const std::u16string& url) {
  return EqualsNoCaseAscii(url, kBlankPage);
}

}  // namespace

CMessageMap<CSiteWindowWin32> CSiteWindowWin32::MessageMap() {
  static const CMessageEntry<CSiteWindowWin32> kEntries[] = {
      OnMessage(WM_INITDIALOG, &CSiteWindowWin32::OnInitDialog),
      OnMessage(WM_COMMAND, &CSiteWindowWin32::OnCommandMessage),
      OnMessage(WM_SYSCOMMAND, &CSiteWindowWin32::OnSysCommand),
      OnMessage(WM_SIZE, &CSiteWindowWin32::OnSize),
      OnMessage(WM_DROPFILES, &CSiteWindowWin32::OnDropFiles),
      OnMessage(kCloseLaterMessage, &CSiteWindowWin32::OnCloseLater),
      OnMessage(WM_DESTROY, &CSiteWindowWin32::OnDestroy),
  };
  return MessageMapOf(kEntries);
}

CSiteWindowWin32::CSiteWindowWin32(WindowKind kind, const SiteWindowContext& context,
                                   const WindowEnvironment& environment)
    : kind_(kind), context_(context) {
  WindowEnvironment own = environment;
  // Every main window gets an icon factory of its own, and a popup none: a popup inherits its
  // opener's environment, and must never reach its opener's window through it.
  own.trays = nullptr;
  if (kind == WindowKind::Main) {
    trays_ = std::make_unique<CTrayIconFactoryWin32>([this] { return hwnd(); });
    own.trays = trays_.get();
  }
  dlg_ = std::make_unique<CMainDlg>(kind, *this, *this, std::move(own));
  if (dlg_->environment().pageInterface == PageInterfaceOffer::Offered) {
    gate_ = NewBrowserGateObject(dlg_->pageInterface());
  }
}

CSiteWindowWin32::~CSiteWindowWin32() {
  // While every member is still there, so that the logic hears of the end.
  Destroy();
}

bool CSiteWindowWin32::Open() {
  // The template's control 1000 is a window of this class.
  RegisterControlHostClass(context_.resources);
  return Create(context_.resources, IDD_SITE_WINDOW, nullptr) != nullptr && open();
}

// --- Window messages ---

LRESULT CSiteWindowWin32::OnInitDialog(CMessage&) {
  ApplyIcon(IconSlot::Big, IconImage());
  ApplyIcon(IconSlot::Small, IconImage());
  FillClientWithControl(hwnd(), IDC_BROWSER);
  if (context_.loop) {
    context_.loop->AddMessageFilter(this);
    filterAdded_ = true;
  }
  const HWND container = Item(IDC_BROWSER);
  if (!container || !host_.Create(container, *this, gate_.dispatch())) {
    Log(LogLevel::Warning, "the site window has no browser control: its pages cannot load");
  }
  DragAcceptFiles(hwnd(), TRUE);
  dlg_->Initialize();
  return TRUE;
}

LRESULT CSiteWindowWin32::OnCommandMessage(CMessage& message) {
  // Commands come from the keyboard (Escape is IDCANCEL), the close box and the menus; the
  // template has no control that notifies.
  if (message.lParam != 0) {
    message.handled = false;
    return 0;
  }
  dlg_->OnCommand(static_cast<int>(LOWORD(message.wParam)));
  return 0;
}

LRESULT CSiteWindowWin32::OnSysCommand(CMessage& message) {
  // A caption double click, the boxes and the system menu all come here before the state
  // changes: the rectangle to restore is the one the window has now.
  const WPARAM command = message.wParam & 0xFFF0;
  if (command == SC_MINIMIZE || command == SC_MAXIMIZE) dlg_->OnBeforeMinimiseOrMaximise();
  message.handled = false;
  return 0;
}

LRESULT CSiteWindowWin32::OnSize(CMessage& message) {
  if (message.wParam == SIZE_MINIMIZED) {
    dlg_->OnMinimised();
  } else {
    FillClientWithControl(hwnd(), IDC_BROWSER);
    host_.Resize();
  }
  message.handled = false;
  return 0;
}

LRESULT CSiteWindowWin32::OnDropFiles(CMessage& message) {
  const HDROP drop = reinterpret_cast<HDROP>(message.wParam);
  std::vector<std::u16string> paths;
  POINT point = {};
  RECT client = {};
  DragQueryPoint(drop, &point);
  GetClientRect(hwnd(), &client);
  if (PtInRect(&client, point)) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // Asked for its length first: a path cut to a fixed buffer would name another file.
      const UINT length = DragQueryFileW(drop, i, nullptr, 0);
      if (length == 0) continue;
      std::wstring path(static_cast<size_t>(length) + 1, L'\0');
      const UINT copied = DragQueryFileW(drop, i, path.data(), length + 1);
      if (copied == 0) continue;
      paths.push_back(FromWide(path.data(), copied));
    }
    Log(LogLevel::Debug, "a drop on the window: %u of %u items taken",
        static_cast<unsigned>(paths.size()), count);
  } else {
    Log(LogLevel::Debug, "a drop outside the window's client area: no items taken");
  }
  DragFinish(drop);
  // Also an empty list: every drop replaces the files of the last one.
  dlg_->OnFilesDropped(std::move(paths));
  return 0;
}

LRESULT CSiteWindowWin32::OnDestroy(CMessage& message) {
  if (filterAdded_) {
    context_.loop->RemoveMessageFilter(this);
    filterAdded_ = false;
  }
  DragAcceptFiles(hwnd(), FALSE);
  dlg_->OnDestroyed();
  host_.Destroy();
  // Pages that kept their `window.external` reach nothing of this window any more.
  gate_.Detach();
  message.handled = false;
  return 0;
}

void CSiteWindowWin32::OnFinalMessage() {
  if (context_.windows) context_.windows->Release(this);
}

bool CSiteWindowWin32::PreTranslateMessage(MSG& message) {
  const bool keyboard = message.message >= WM_KEYFIRST && message.message <= WM_KEYLAST;
  const bool mouse = message.message >= WM_MOUSEFIRST && message.message <= kLastMouseMessage;
  if ((!keyboard && !mouse) || !open() || !IsOwnWindow(message.hwnd)) return false;
  // The control sees the keys first while it has the focus (its own accelerators, Tab between
  // the page's fields), then the dialog's keyboard handling (Escape).
  const HWND focus = GetFocus();
  const HWND container = host_.container();
  if (focus && container && (focus == container || IsChild(container, focus)) &&
      host_.TranslateAccelerator(message)) {
    return true;
  }
  if (!IsDialogMessageW(hwnd(), &message)) return false;
  // The dialog takes Enter for its default button, which this window has none of: the page
  // is given the key.
  const bool keyUpOrDown = message.message == WM_KEYDOWN || message.message == WM_KEYUP;
  if (keyUpOrDown && (message.wParam == VK_RETURN || message.wParam == VK_EXECUTE)) {
    return host_.TranslateAccelerator(message);
  }
  return true;
}

bool CSiteWindowWin32::IsOwnWindow(HWND window) const {
  return window && (window == hwnd() || IsChild(hwnd(), window));
}

// --- IWindowFrame ---

void CSiteWindowWin32::Show(ShowCommand command) {
  const HWND window = hwnd();
  if (!window) return;
  switch (command) {
    case ShowCommand::Show:
      // A minimised window stays out of sight while its tray icon is there, as minimising
      // hides it (a start that keeps a stored minimised state, say).
      if (IsIconic(window) && dlg_->tray().shown()) return;
      ShowWindow(window, SW_SHOW);
      return;
    case ShowCommand::Hide:
      ShowWindow(window, SW_HIDE);
      return;
    // Not only the system menu's commands: the close box, Escape and the tray minimise too,
    // and a placement saved later must find the rectangle from before.
    case ShowCommand::Minimize:
      dlg_->OnBeforeMinimiseOrMaximise();
      ShowWindow(window, SW_MINIMIZE);
      return;
    case ShowCommand::Maximize:
      dlg_->OnBeforeMinimiseOrMaximise();
      ShowWindow(window, SW_MAXIMIZE);
      return;
    case ShowCommand::Restore:
      ShowWindow(window, SW_RESTORE);
      return;
  }
}

bool CSiteWindowWin32::IsMinimised() const {
  return hwnd() && IsIconic(hwnd());
}

bool CSiteWindowWin32::IsMaximised() const {
  return hwnd() && IsZoomed(hwnd());
}

bool CSiteWindowWin32::IsVisible() const {
  return hwnd() && IsWindowVisible(hwnd());
}

Rect CSiteWindowWin32::GetRect() const {
  RECT rect = {};
  if (hwnd()) GetWindowRect(hwnd(), &rect);
  return RectOf(rect);
}

void CSiteWindowWin32::SetRect(const Rect& rect) {
  if (!hwnd()) return;
  SetWindowPos(hwnd(), nullptr, rect.left, rect.top, RectWidth(rect), RectHeight(rect),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void CSiteWindowWin32::CenterInWorkArea() {
  if (!hwnd()) return;
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(hwnd(), MONITOR_DEFAULTTONEAREST), &monitor)) return;
  SetRect(CenteredIn(GetRect(), RectOf(monitor.rcWork)));
}

bool CSiteWindowWin32::IntersectsAnyMonitor(const Rect& rect) const {
  // An empty rectangle has no part on any monitor. Every monitor counts, not only the primary
  // one the desktop window covers: a window on a second screen stays there.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
  const RECT area = {rect.left, rect.top, rect.right, rect.bottom};
  return MonitorFromRect(&area, MONITOR_DEFAULTTONULL) != nullptr;
}

void CSiteWindowWin32::SetTitle(const std::u16string& title) {
  if (hwnd()) SetWindowTextW(hwnd(), ToWide(title).c_str());
}

void CSiteWindowWin32::SetIcon(IconSlot slot, const IconImage& icon) {
  IconImage& kept = slot == IconSlot::Small ? smallIcon_ : bigIcon_;
  // The image shown so far owns the handle the window still has: it goes only after the
  // window has the new one.
  const IconImage previous = std::exchange(kept, icon);
  ApplyIcon(slot, icon);
}

void CSiteWindowWin32::ApplyIcon(IconSlot slot, const IconImage& icon) {
  if (!hwnd()) return;
  HICON handle = IconHandleOf(icon);
  if (!handle) {
    handle = ProgramIcon(slot == IconSlot::Small ? IconSize::Natural : IconSize::Big,
                         context_.resources);
  }
  SendMessageW(hwnd(), WM_SETICON, slot == IconSlot::Small ? ICON_SMALL : ICON_BIG,
               reinterpret_cast<LPARAM>(handle));
}

void CSiteWindowWin32::BringToFront() {
  if (!hwnd()) return;
  ShowWindow(hwnd(), SW_SHOW);
  // Only a minimised window is restored: a maximised one stays maximised.
  if (IsIconic(hwnd())) ShowWindow(hwnd(), SW_RESTORE);
  SetForegroundWindow(hwnd());
}

void CSiteWindowWin32::Destroy() {
  // WM_DESTROY tells the logic; the object is freed by the set, later.
  if (hwnd()) DestroyWindow(hwnd());
}

bool CSiteWindowWin32::ConfirmDownloadedScript(const std::u16string& wispletName,
                                               const std::u16string& wispletAddress,
                                               const std::u16string& scriptHost) {
  const std::wstring text = L"Run the script of \"" + ToWide(wispletName) + L"\"?\n\nThe Wisplet " +
                            ToWide(wispletAddress) + L" comes with a script downloaded from " +
                            ToWide(scriptHost) +
                            L". It will run in the Wisplet's pages with the rights of this "
                            L"program.";
  // "No" is the default button, so that a stray Enter or Space refuses.
  return MessageBoxW(hwnd(), text.c_str(), L"Wisplets",
                     MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// --- IBrowserView ---

void CSiteWindowWin32::LoadAddress(const std::u16string& address) {
  if (!host_.Navigate(address))
    Log(LogLevel::Warning, "the browser control did not take an address");
}

void CSiteWindowWin32::RunScript(const std::u16string& statement, ScriptSource source,
                                 std::function<void()> done) {
  // execScript is synchronous: every page interface call of the statement has been delivered
  // when it returns.
  if (!host_.RunScript(statement)) {
    // Only the program's statements are worth a warning; the page's and the Wisplet's are
    // their business.
    if (source == ScriptSource::Program) {
      Log(LogLevel::Warning, "a statement of the program could not run in the page");
    } else {
      Log(LogLevel::Debug, "a statement of the page could not run");
    }
  }
  if (done) done();
}

void CSiteWindowWin32::TryClose() {
  // The page's unload handlers decide (they may ask the user).
  if (host_.QueryUnload()) dlg_->OnCloseRequested();
}

void CSiteWindowWin32::ShowMessagePage(const std::u16string& html, const std::u16string& address) {
  // The control has no way to show a text under another address: the text is written into the
  // blank page once it has loaded, and the window reports `address` in the blank page's place,
  // so that the logic sees the page it asked for.
  messagePage_ = MessagePage{html, address};
  messageAddress_ = address;
  if (!host_.Navigate(kBlankPage)) {
    messagePage_.reset();
    messageAddress_.clear();
  }
}

// --- IBrowserHostEvents ---

void CSiteWindowWin32::OnNavigateComplete(const std::u16string& locationUrl) {
  if (!messageAddress_.empty()) {
    if (IsBlankPage(locationUrl)) {
      dlg_->OnLocationChanged(messageAddress_);
      return;
    }
    // A page of its own has come in the message page's place.
    messageAddress_.clear();
    messagePage_.reset();
  }
  dlg_->OnLocationChanged(locationUrl);
}

void CSiteWindowWin32::OnDocumentComplete(const std::u16string& url, BrowserReadyState state) {
  if (state != BrowserReadyState::Complete || writingMessage_) return;
  if (messagePage_ && IsBlankPage(url)) {
    const MessagePage page = std::move(*messagePage_);
    messagePage_.reset();
    // What the control reports while the text is written is that text's own loading.
    writingMessage_ = true;
    const bool written = host_.WriteDocument(page.html);
    writingMessage_ = false;
    if (!written) Log(LogLevel::Warning, "the message page could not be written");
    dlg_->OnLoadFinished(page.address);
    return;
  }
  dlg_->OnLoadFinished(url);
}

void CSiteWindowWin32::OnTitleChange(const std::u16string& title) {
  dlg_->OnTitleChanged(title);
}

IDispatch* CSiteWindowWin32::OnNewWindow(const NewWindowRequest& request, bool& cancel) {
  cancel = false;
  const NewWindowAction where = dlg_->OnNewWindow(request.url);
  if (where == NewWindowAction::External) {
    // The logic has handed the address to the default browser already (or refused it).
    cancel = true;
    return nullptr;
  }
  WindowEnvironment environment = dlg_->environment();
  if (where == NewWindowAction::InsidePopup) {
    environment.pageInterface = PageInterfaceOffer::Withheld;
  }
  CSiteWindowWin32* popup =
      context_.windows ? context_.windows->Create(WindowKind::Popup, environment) : nullptr;
  // Without a window of the program's own the control opens the window its own way.
  if (!popup) return nullptr;
  const CComPtr<IDispatch> application = popup->browserHost().Application();
  if (!application) {
    popup->Destroy();
    return nullptr;
  }
  popup->browserHost().SetRegisterAsBrowser(true);
  popup->Show(ShowCommand::Show);
  // The popup's control holds its own Application object as long as it lives; the host adds
  // the reference the event hands to the control.
  return application.get();
}

void CSiteWindowWin32::OnWindowClosing() {
  // The control tells this from inside the page's call; destroying the window here would tear
  // the control down under its own feet.
  if (closePosted_ || !hwnd()) return;
  closePosted_ = PostMessageW(hwnd(), kCloseLaterMessage, 0, 0) != FALSE;
}

LRESULT CSiteWindowWin32::OnCloseLater(CMessage&) {
  closePosted_ = false;
  // The logic closes popups only; the main window stays.
  dlg_->OnCloseRequested();
  return 0;
}

void CSiteWindowWin32::OnWindowSetWidth(int32_t width) {
  dlg_->OnResizeRequested(width, 0);
}

void CSiteWindowWin32::OnWindowSetHeight(int32_t height) {
  dlg_->OnResizeRequested(0, height);
}

void CSiteWindowWin32::OnScriptError(const ScriptError& error) {
  dlg_->OnScriptError(error);
}

}  // namespace wisplets::win32
