#include "window/MainDlg.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/ServerModule.h"
#include "app/Shortcut.h"
#include "model/AddressCompletion.h"
#include "model/AppStore.h"
#include "model/IconCache.h"
#include "model/TextHelpers.h"
#include "model/WispletMute.h"
#include "platform/Log.h"
#include "platform/Shell.h"
#include "platform/UserInterface.h"
#include "window/AddressPolicy.h"
#include "window/LearnedName.h"

namespace wisplets {
namespace {

constexpr char16_t kStartPage[] = u"about:blank";
constexpr char16_t kCaption[] = u"Wisplets";
constexpr char16_t kCaptionSuffix[] = u" - Wisplets";
constexpr char16_t kShowPrefsStatement[] = u"try{ SSB.prefs.pane.show() } catch(e){}";
constexpr char16_t kClearPrefsStatement[] = u"try{ SSB.prefs.clear() } catch(e){}";
constexpr char16_t kOpenConsoleStatement[] = u"try{ SSB.console.init('debug') } catch(e){}";
constexpr char16_t kDropStatement[] =
    u"try{ if (typeof SSB == 'object') SSB.dragDrop.ondrop(); } catch(e){}";

// `text` as a script string literal: every character but ASCII letters and digits escaped, so
// that no address can end the literal.
std::u16string ScriptStringLiteral(const std::u16string& text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string literal = u"'";
  for (char16_t c : text) {
    const bool plain =
        (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
    if (plain) {
      literal += c;
      continue;
    }
    literal += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4) literal += kHex[(c >> shift) & 0xF];
  }
  return literal + u"'";
}

int32_t ClampedEdge(int32_t start, int32_t length) {
  const int64_t edge = static_cast<int64_t>(start) + length;
  return static_cast<int32_t>(std::min<int64_t>(edge, std::numeric_limits<int32_t>::max()));
}

}  // namespace

CMainDlg::CMainDlg(WindowKind kind, IWindowFrame& frame, IBrowserView& view,
                   WindowEnvironment environment)
    : kind_(kind),
      frame_(frame),
      environment_(std::move(environment)),
      page_(view, environment_.workingFolder),
      pageInterface_(frame, page_, info_),
      injector_(frame, page_, info_, pageInterface_, environment_.programPath),
      placement_(frame),
      tray_(frame, page_, pageInterface_, [this](int id) { OnCommand(id); }),
      windowTitle_(kCaption),
      iconLoader_(
          environment_.icons, [this](const IconImage& icon) { ShowSmallIcon(icon); },
          [this](const IconImage& icon) { frame_.SetIcon(IconSlot::Big, icon); }) {
  if (environment_.moduleLock) {
    environment_.moduleLock->Lock();
    lockHeld_ = true;
  }
  if (!environment_.shared) environment_.shared = std::make_shared<WispletWindowsState>();
  tray_.keepInsideHost = [this] { return environment_.shared->handedOverHost; };
  pageInterface_.SetNavigationRule(environment_.navigation);
  pageInterface_.SetDroppedFiles(&droppedFiles_);
  tray_.onShownChanged = [this](bool shown) { OnTrayShownChanged(shown); };
  pageInterface_.SetAlertHost(environment_.alerts);
  // By the shared key name: a popup window's page is the same Wisplet's.
  pageInterface_.SetMuteCheck(
      [this] { return StoredMuteState(environment_.shared->keyName) == MuteState::Muted; });
  tray_.muteCheck = [this] {
    if (environment_.shared->keyName.empty()) return TrayMenuEntry::Check::None;
    return StoredMuteState(environment_.shared->keyName) == MuteState::Muted
               ? TrayMenuEntry::Check::On
               : TrayMenuEntry::Check::Off;
  };
  pageInterface_.SetIconListener(
      [this](const std::u16string& url) { iconLoader_.StartIconLoader(url, info_.keyName); });
}

CMainDlg::~CMainDlg() {
  // A window the back end drops without reporting its destruction still gives its lock back.
  ReleaseModuleLock();
}

void CMainDlg::ReleaseModuleLock() {
  if (!lockHeld_) return;
  lockHeld_ = false;
  environment_.moduleLock->Unlock();
}

void CMainDlg::Initialize() {
  if (destroyed()) return;
  frame_.SetTitle(windowTitle_);
  if (isPopup()) {
    frame_.CenterInWorkArea();
    return;
  }
  // A null icon is the program's own.
  tray_.InstallIcon(environment_.trays, kCaption, IconImage());
  page_.Navigate(kStartPage);
  info_.Resolve(environment_.address, SiteMenuRequest::Background, environment_.workingFolder);
  if (!info_.keyName.empty()) tray_.SetIdentity(u"wisplets-" + info_.keyName);
  environment_.shared->keyName = info_.keyName;
  environment_.navigation = PageNavigationFor(info_.url, environment_.workingFolder);
  pageInterface_.SetNavigationRule(environment_.navigation);
  placement_.Restore(info_);
}

// --- Events ---

void CMainDlg::OnLoadFinished(const std::u16string& url) {
  if (destroyed()) return;
  if (stoppedPage_ != StoppedPage::None) {
    // The message page of a stopped page is the program's own: it gets no scripts, and it is
    // no start page to leave. The load after it (its link) is an ordinary page again.
    const bool message = stoppedPage_ == StoppedPage::Loading;
    stoppedPage_ = message ? StoppedPage::Shown : StoppedPage::None;
    if (message) return;
  }
  if (isPopup()) return;  // pages in popup windows get no scripts
  // Every finished page, the start page too, ends the claim of earlier pages' statements.
  injector_.OnPageLoaded();
  const std::u16string& location = locationUrl_.empty() ? url : locationUrl_;
  if (EqualsNoCaseAscii(location, kStartPage)) {
    // The start page has loaded (or the page went back to it): show the Wisplet's address.
    // Not when that address is the blank page itself, or ended on it straight away: loading
    // it would only end here again, for ever.
    const bool endedBlank = returningToAddress_;
    returningToAddress_ = false;
    if (info_.url.empty() || IsBlankAddress(info_.url)) return;
    if (endedBlank) {
      Log(LogLevel::Debug, "the Wisplet's address ends on the blank page; not loading it again");
      return;
    }
    returningToAddress_ = true;
    page_.Navigate(info_.url);
    return;
  }
  returningToAddress_ = false;
  droppedFiles_.clear();
  injector_.Inject(url);
}

void CMainDlg::OnFilesDropped(std::vector<std::u16string> paths) {
  if (destroyed()) return;
  droppedFiles_ = std::move(paths);
  if (droppedFiles_.empty()) return;
  RunScript(kDropStatement, ScriptSource::Program);
}

void CMainDlg::OnLocationChanged(const std::u16string& url) {
  if (destroyed()) return;
  locationUrl_ = url;
}

void CMainDlg::OnTitleChanged(const std::u16string& title) {
  if (destroyed()) return;
  if (!isPopup() && info_.nameFromTitle && !info_.nameTaken && title != kStartPage &&
      stoppedPage_ == StoppedPage::None) {
    info_.name = NameFromPageTitle(title);
    info_.nameTaken = true;
    info_.SaveName();
  }
  windowTitle_ = title + kCaptionSuffix;
  frame_.SetTitle(windowTitle_);
  tray_.SetTooltipText(windowTitle_);
  tray_.ShowUnreadCountOf(title);
}

NewWindowAction CMainDlg::OnNewWindow(const std::u16string& url) {
  if (destroyed()) return NewWindowAction::External;
  if (BelongsToSite(url, locationUrl_)) return NewWindowAction::Popup;
  if (InsideHosts().CoversAddress(url)) return NewWindowAction::InsidePopup;
  const std::u16string address = ExternalAddressToOpen(url);
  if (address.empty() || !environment_.shell) return NewWindowAction::External;
  environment_.shell->OpenAddress(address);
  // A mail address has no host to keep inside.
  const std::u16string host = HostOfAddress(address);
  if (!host.empty()) {
    environment_.shared->handedOverHost = host;
    environment_.shared->handedOverAddress = address;
  }
  return NewWindowAction::External;
}

const CInsideHosts& CMainDlg::InsideHosts() {
  std::u16string text = StoredInsideHosts(environment_.shared->keyName);
  if (text != insideHostsText_) {
    insideHosts_ = CInsideHosts::Parse(text);
    insideHostsText_ = std::move(text);
  }
  return insideHosts_;
}

void CMainDlg::KeepHandedOverHostInside() {
  WispletWindowsState& shared = *environment_.shared;
  if (shared.handedOverHost.empty()) return;
  if (!AddInsideHost(shared.keyName, shared.handedOverHost)) {
    Log(LogLevel::Warning, "cannot add the host to the Wisplet's inside_hosts");
    return;
  }
  const std::u16string address = std::move(shared.handedOverAddress);
  shared.handedOverHost.clear();
  shared.handedOverAddress.clear();
  // Opened by the page, so that the new popup has it as its opener, as if the page had asked
  // for it now.
  RunScript(u"window.open(" + ScriptStringLiteral(address) + u")", ScriptSource::Program);
}

void CMainDlg::OnCloseRequested() {
  if (destroyed()) return;
  // The main window stays: only "Exit" ends it.
  if (isPopup()) frame_.Destroy();
}

void CMainDlg::OnResizeRequested(int32_t width, int32_t height) {
  if (destroyed()) return;
  Rect rect = frame_.GetRect();
  if (width > 0) rect.right = ClampedEdge(rect.left, width);
  if (height > 0) rect.bottom = ClampedEdge(rect.top, height);
  frame_.SetRect(rect);
  frame_.CenterInWorkArea();
}

void CMainDlg::OnPageProcessGone(CPageRecovery::Time now) {
  if (destroyed()) return;
  // A popup has no address of its own but the page it showed.
  std::u16string address = isPopup() ? locationUrl_ : info_.url;
  if (address.empty()) address = kStartPage;
  // Neither the address nor anything of the page is logged: both are the user's.
  if (stoppedPage_ == StoppedPage::Loading) {
    // Even the message page's process ended before it could show: every new process ends
    // at once (the web process cannot start), so showing it again would start processes
    // without end. The window stays as it is; its menu still works.
    Log(LogLevel::Warning, "the message page's web process ended too; no page is loaded again");
    return;
  }
  switch (recovery_.OnProcessGone(now)) {
    case CPageRecovery::Action::Reload:
      Log(LogLevel::Warning, "the page's web process ended unexpectedly; loading the page again");
      stoppedPage_ = StoppedPage::None;
      page_.Navigate(address);
      return;
    case CPageRecovery::Action::ShowMessage:
      Log(LogLevel::Warning,
          "the page's web process ended again within a minute; showing a message instead");
      stoppedPage_ = StoppedPage::Loading;
      page_.ShowMessage(StoppedPageHtml(CompleteAddress(address, environment_.workingFolder)),
                        CompleteAddress(address, environment_.workingFolder));
      return;
  }
}

void CMainDlg::OnBeforeMinimiseOrMaximise() {
  if (destroyed()) return;
  placement_.RememberRestoreRect();
}

void CMainDlg::OnMinimised() {
  if (destroyed()) return;
  // Hidden, the window is reachable only through its icon; without one shown (no tray on this
  // desktop, or a popup, which has none) it stays on the taskbar.
  if (tray_.OnWindowMinimised()) frame_.Show(ShowCommand::Hide);
}

void CMainDlg::OnMenuKey() {
  if (destroyed() || isPopup()) return;
  tray_.OpenMenu(MenuPlace::Window);
}

void CMainDlg::OnTrayShownChanged(bool shown) {
  if (destroyed() || !frame_.IsMinimised()) return;
  if (shown && frame_.IsVisible()) {
    // A tray came (a panel started after the Wisplet): minimised windows hide as they do
    // with a tray.
    frame_.Show(ShowCommand::Hide);
  } else if (!shown && !frame_.IsVisible()) {
    // The last tray went: a hidden window would be lost, so it goes back to the taskbar.
    frame_.Show(ShowCommand::Show);
    frame_.Show(ShowCommand::Minimize);
  }
}

void CMainDlg::OnCommand(int id) {
  if (destroyed()) return;
  switch (id) {
    case kCmdCancel:
      if (isPopup()) {
        ClosePopup();
      } else {
        Minimize();
      }
      return;
    case kCmdExit:
      if (isPopup()) {
        ClosePopup();
      } else {
        Exit();
      }
      return;
    case kCmdPreferences:
      RunScript(kShowPrefsStatement, ScriptSource::Program);
      pageInterface_.ensureVisible();
      return;
    case kCmdDesktopShortcut:
      CreateDesktopShortcut();
      return;
    case kCmdClearPreferences:
      RunScript(kClearPrefsStatement, ScriptSource::Program);
      return;
    case kCmdOpenConsole:
      RunScript(kOpenConsoleStatement, ScriptSource::Program);
      return;
    case kCmdKeepInside:
      KeepHandedOverHostInside();
      return;
    case kCmdToggleMute: {
      const std::u16string& keyName = environment_.shared->keyName;
      StoreMuteState(keyName, StoredMuteState(keyName) == MuteState::Muted ? MuteState::Unmuted
                                                                           : MuteState::Muted);
      return;
    }
    default:
      break;
  }
  if (id < kCmdFirstPageItem || id > kCmdLastPageItem) return;
  const size_t index = static_cast<size_t>(id - kCmdFirstPageItem);
  const std::vector<MenuItem>& items = pageInterface_.menuItems();
  if (index >= items.size()) return;
  // A copy: the statement may change the menu while it runs.
  const std::u16string action = items[index].action;
  RunScript(action, ScriptSource::Page);
  pageInterface_.ensureVisible();
}

void CMainDlg::OnScriptError(const ScriptError& error) {
  if (destroyed()) return;
  if (AppendScriptError(GetAppDataFolder(), error, LocalTimeNow()) || errorLogFailed_) return;
  errorLogFailed_ = true;
  Log(LogLevel::Warning,
      "cannot write page script errors to js.error.log in the application "
      "data folder");
}

void CMainDlg::OnDestroyed() {
  if (destroyed()) return;
  tray_.RemoveIcon();
  page_.Stop();
  iconLoader_.Stop();
  // The last window of the process: its end need not wait for the shutdown time-out.
  if (lockHeld_ && environment_.moduleLock->LockCount() == 1) {
    environment_.moduleLock->EndWithoutDelay();
  }
  ReleaseModuleLock();
}

// --- Operations ---

void CMainDlg::ShowSmallIcon(const IconImage& icon) {
  if (destroyed()) return;
  frame_.SetIcon(IconSlot::Small, icon);
  tray_.SetIcon(icon);
}

void CMainDlg::RunScript(const std::u16string& statement, ScriptSource source) {
  page_.Run(statement, source);
}

void CMainDlg::BringToFront() {
  if (destroyed()) return;
  frame_.BringToFront();
}

void CMainDlg::Minimize() {
  if (destroyed()) return;
  frame_.Show(ShowCommand::Minimize);
}

void CMainDlg::ClosePopup() {
  page_.TryClose();
}

void CMainDlg::Exit() {
  placement_.Save(info_);
  // The back end may free this object while the window is destroyed, so nothing of it is
  // touched after Destroy.
  IUserInterface* ui = environment_.ui;
  frame_.Destroy();
  if (ui) ui->QuitLoop(kExitCode);
}

void CMainDlg::CreateDesktopShortcut() {
  const std::u16string path = DesktopShortcutPath(info_.name);
  if (path.empty()) return;
  const long result = CreateShortcut(environment_.programPath, environment_.address, info_.name,
                                     path, GetIconCachePath(info_.keyName));
  if (result != 0) {
    Log(LogLevel::Warning, "cannot create a desktop shortcut (error 0x%08x)",
        static_cast<unsigned>(static_cast<uint32_t>(result)));
  }
}

}  // namespace wisplets
