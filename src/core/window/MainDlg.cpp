// Stored layout this module adds to a Wisplet's key (AppStore.h has the rest):
//
//   Software\Veltrix\Wisplets\Wisplets\<key name>
//     "script_consent"  REG_SZ  the MD5 (32 lower-case hexadecimal digits) of the UTF-8 bytes
//                               of the downloaded extension script the user agreed to run;
//                               missing until the user agrees
//
// Files: js.error.log in the application data folder (ScriptErrorLog.h).
#include "window/MainDlg.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "app/CommandLine.h"
#include "app/ServerModule.h"
#include "app/Shortcut.h"
#include "app/Version.h"
#include "model/AppStore.h"
#include "model/IconCache.h"
#include "model/Md5.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "platform/UserInterface.h"
#include "window/AddressPolicy.h"
#include "window/PageScripts.h"
#include "window/ScriptErrorLog.h"
#include "window/ScriptFolder.h"

namespace wisplets {
namespace {

constexpr char16_t kStartPage[] = u"about:blank";
constexpr char16_t kCaption[] = u"Wisplets";
constexpr char16_t kCaptionSuffix[] = u" - Wisplets";
constexpr char16_t kVerifyStatement[] = u"window.external.verify(typeof SSB == 'object')";
constexpr char16_t kShowPrefsStatement[] = u"try{ SSB.prefs.pane.show() } catch(e){}";
constexpr char16_t kClearPrefsStatement[] = u"try{ SSB.prefs.clear() } catch(e){}";
constexpr char16_t kOpenConsoleStatement[] = u"try{ SSB.console.init('debug') } catch(e){}";
constexpr char16_t kConsentValue[] = u"script_consent";

// The menu ids 10000 to 11000 name the page's entries, so no more than these can be reached.
constexpr size_t kMaxMenuItems = kCmdLastPageItem - kCmdFirstPageItem + 1;

int32_t ClampedEdge(int32_t start, int32_t length) {
  const int64_t edge = static_cast<int64_t>(start) + length;
  return static_cast<int32_t>(std::min<int64_t>(edge, std::numeric_limits<int32_t>::max()));
}

bool IsEmptyRect(const Rect& rect) {
  return rect.right <= rect.left || rect.bottom <= rect.top;
}

}  // namespace

CMainDlg::CMainDlg(WindowKind kind, IWindowFrame& frame, IBrowserView& view)
    : kind_(kind), frame_(frame), view_(view), windowTitle_(kCaption) {
  CServerModule::Instance().Lock();
  lockHeld_ = true;
}

CMainDlg::~CMainDlg() {
  // A window the back end drops without reporting its destruction still gives its lock back.
  ReleaseModuleLock();
}

void CMainDlg::ReleaseModuleLock() {
  if (!lockHeld_) return;
  lockHeld_ = false;
  CServerModule::Instance().Unlock();
}

void CMainDlg::Initialize() {
  if (destroyed_) return;
  frame_.SetTitle(windowTitle_);
  if (isPopup()) {
    frame_.CenterInWorkArea();
    return;
  }
  view_.Navigate(kStartPage);
  info_.Resolve(GetCommandLineAddress(), SiteMenuRequest::Background);

  bool maximised = false;
  bool minimised = false;
  Rect rect;
  if (info_.ReadPlacement(maximised, minimised, rect)) {
    // A rectangle on a monitor that is no longer there is not applied at all: the window
    // keeps the size and place it was created with.
    if (!frame_.IntersectsAnyMonitor(rect)) return;
    frame_.SetRect(rect);
    restoreRect_ = frame_.GetRect();
    if (maximised) {
      frame_.Show(ShowCommand::Maximize);
    } else if (minimised) {
      frame_.Show(ShowCommand::Minimize);
    }
    return;
  }
  frame_.CenterInWorkArea();
  restoreRect_ = frame_.GetRect();
}

// --- Events ---

void CMainDlg::OnLoadFinished(const std::u16string& url) {
  if (destroyed_ || isPopup()) return;  // pages in popup windows get no scripts
  // Every finished page, the start page too, ends the claim of earlier pages' statements.
  const uint64_t generation = ++loadGeneration_;
  const std::u16string& location = locationUrl_.empty() ? url : locationUrl_;
  if (EqualsNoCaseAscii(location, kStartPage)) {
    // The start page has loaded (or the page went back to it): show the Wisplet's address.
    if (!info_.url.empty()) view_.Navigate(info_.url);
    return;
  }
  droppedFiles_.clear();
  // The page answers through verify() while the statement runs; the result is read once the
  // statement is done. It is not reset first: when the statement cannot run, the last answer
  // decides.
  RunScriptThen(kVerifyStatement, [this, generation, url] {
    if (generation != loadGeneration_) return;  // another page has loaded meanwhile
    if (verifyResult_.Low16() != 0) return;     // the page has its own SSB
    InjectPageScripts(url, generation);
  });
}

void CMainDlg::InjectPageScripts(const std::u16string& url, uint64_t generation) {
  // Override files run first, all of them, then the built-in texts of the scripts no file
  // replaced; a folder that overrides only some scripts therefore changes the order.
  bool loaded[kPageScriptCount] = {};
  const std::u16string folder =
      OverrideScriptsFolder(programPath_.empty() ? GetModulePath() : programPath_);
  if (!folder.empty()) {
    for (size_t i = 0; i < kPageScriptCount; ++i) {
      const std::u16string text = ReadFileText(platform::JoinPath(folder, kPageScriptFileNames[i]));
      RunScript(text);
      loaded[i] = !text.empty();
    }
  }
  for (size_t i = 0; i < kPageScriptCount; ++i) {
    if (loaded[i]) continue;
    RunScript(WithServiceAddress(platform::FromNarrow(std::string(BuiltInPageScript(i)))));
  }
  if (info_.IsInScope(url) && !info_.script.empty()) RunExtensionScript(generation);
}

void CMainDlg::RunExtensionScript(uint64_t generation) {
  if (info_.scriptAddress.empty()) {
    RunScript(info_.script);  // a local file: the user chose it
    return;
  }
  // A downloaded extension script is code from the web that runs in every page of the
  // Wisplet with the page interface at hand, so it runs only with the user's consent to this
  // very text. The consent is kept as the text's MD5: a changed script asks again.
  const std::string digest = Md5Hex(Utf16ToUtf8(info_.script));
  const std::u16string digestText(digest.begin(), digest.end());
  const auto known = consentAnswers_.find(digest);
  if (known != consentAnswers_.end()) {
    if (known->second) RunScript(info_.script);
    return;
  }
  if (ReadRegString(info_.OpenWispletKey(), kConsentValue) == digestText) {
    consentAnswers_[digest] = true;
    RunScript(info_.script);
    return;
  }
  // A page that finishes loading while the question is open waits for the answer.
  if (consentPending_) {
    deferredGeneration_ = generation;
    return;
  }
  consentPending_ = true;
  deferredGeneration_ = 0;
  const std::weak_ptr<char> alive = alive_;
  const bool agreed =
      frame_.ConfirmDownloadedScript(info_.name, info_.url, SplitUrl(info_.scriptAddress).host);
  if (alive.expired()) return;
  consentPending_ = false;
  consentAnswers_[digest] = agreed;
  // "No" is kept for this window only, so the next start asks again.
  if (agreed) info_.OpenWispletKey().SetString(kConsentValue, digestText);
  // The script goes into the page that is there now, if that page is waiting for it: the one
  // that asked, or one that loaded while the question was open.
  const bool pageWaits = generation == loadGeneration_ || deferredGeneration_ == loadGeneration_;
  if (agreed && pageWaits) RunScript(info_.script);
}

void CMainDlg::OnLocationChanged(const std::u16string& url) {
  if (destroyed_) return;
  locationUrl_ = url;
}

void CMainDlg::OnTitleChanged(const std::u16string& title) {
  if (destroyed_) return;
  if (!isPopup() && info_.nameFromTitle && !info_.nameTaken && title != kStartPage) {
    info_.name = title;
    info_.nameTaken = true;
    info_.SaveName();
  }
  windowTitle_ = title + kCaptionSuffix;
  frame_.SetTitle(windowTitle_);
}

NewWindowAction CMainDlg::OnNewWindow(const std::u16string& url) {
  if (destroyed_) return NewWindowAction::External;
  if (BelongsToSite(url, locationUrl_)) return NewWindowAction::Popup;
  const std::u16string address = ExternalAddressToOpen(url);
  IShell* shell = CurrentServices().shell;
  if (!address.empty() && shell) shell->OpenAddress(address);
  return NewWindowAction::External;
}

void CMainDlg::OnCloseRequested() {
  if (destroyed_) return;
  // The main window stays: only "Exit" ends it.
  if (isPopup()) frame_.Destroy();
}

void CMainDlg::OnResizeRequested(int32_t width, int32_t height) {
  if (destroyed_) return;
  Rect rect = frame_.GetRect();
  if (width > 0) rect.right = ClampedEdge(rect.left, width);
  if (height > 0) rect.bottom = ClampedEdge(rect.top, height);
  frame_.SetRect(rect);
  frame_.CenterInWorkArea();
}

void CMainDlg::OnBeforeMinimiseOrMaximise() {
  if (destroyed_) return;
  // Only a normal window's rectangle is the one to restore: minimising a maximised window, or
  // maximising it again, must keep the rectangle from before the first change.
  if (frame_.IsMinimised() || frame_.IsMaximised()) return;
  restoreRect_ = frame_.GetRect();
}

void CMainDlg::OnMinimised() {
  if (destroyed_) return;
  frame_.Show(ShowCommand::Hide);
}

void CMainDlg::OnCommand(int id) {
  if (destroyed_) return;
  switch (id) {
    case kCmdCancel:
      if (isPopup()) {
        ClosePopup();
      } else {
        Minimize();
      }
      return;
    case kCmdExit: {
      if (isPopup()) {
        ClosePopup();
        return;
      }
      SavePlacement();
      // The back end may free this object while the window is destroyed, so nothing of it is
      // touched after Destroy.
      IUserInterface* ui = CurrentServices().ui;
      frame_.Destroy();
      if (ui) ui->QuitLoop(kExitCode);
      return;
    }
    case kCmdPreferences:
      RunScript(kShowPrefsStatement);
      ensureVisible();
      return;
    case kCmdDesktopShortcut:
      CreateDesktopShortcut();
      return;
    case kCmdClearPreferences:
      RunScript(kClearPrefsStatement);
      return;
    case kCmdOpenConsole:
      RunScript(kOpenConsoleStatement);
      return;
    default:
      break;
  }
  if (id < kCmdFirstPageItem || id > kCmdLastPageItem) return;
  const size_t index = static_cast<size_t>(id - kCmdFirstPageItem);
  if (index >= menuItems_.size()) return;
  // A copy: the statement may change the menu while it runs.
  const std::u16string action = menuItems_[index].action;
  RunScript(action);
  ensureVisible();
}

void CMainDlg::OnScriptError(const ScriptError& error) {
  if (destroyed_) return;
  AppendScriptError(GetAppDataFolder(), error, LocalTimeNow());
}

void CMainDlg::OnDestroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  // The last window of the process: its end need not wait for the shutdown time-out.
  CServerModule& module = CServerModule::Instance();
  if (lockHeld_ && module.LockCount() == 1) {
    module.setShutdownTimeoutMs(0);
    module.setPauseMs(0);
  }
  ReleaseModuleLock();
}

// --- Operations ---

void CMainDlg::RunScript(const std::u16string& statement) {
  if (destroyed_) return;
  view_.RunScript(statement);
}

void CMainDlg::RunScriptThen(const std::u16string& statement, std::function<void()> next) {
  if (destroyed_) return;
  const std::weak_ptr<char> alive = alive_;
  view_.RunScript(statement, [this, alive, next = std::move(next)] {
    if (alive.expired() || destroyed_) return;
    next();
  });
}

void CMainDlg::BringToFront() {
  if (destroyed_) return;
  frame_.BringToFront();
}

void CMainDlg::Minimize() {
  if (destroyed_) return;
  frame_.Show(ShowCommand::Minimize);
}

void CMainDlg::ClosePopup() {
  if (destroyed_) return;
  view_.TryClose();
}

void CMainDlg::SavePlacement() {
  const bool maximised = frame_.IsMaximised();
  const bool minimised = !maximised && frame_.IsMinimised();
  Rect rect = frame_.GetRect();
  // restoreRect is unset when a stored placement was ignored and the window manager changed
  // the state itself; an empty rectangle would be ignored at the next start anyway.
  if ((maximised || minimised) && !IsEmptyRect(restoreRect_)) rect = restoreRect_;
  info_.SavePlacement(maximised, minimised, rect);
}

void CMainDlg::CreateDesktopShortcut() {
  const std::u16string path = DesktopShortcutPath(info_.name);
  if (path.empty()) return;
  CreateShortcut(GetModulePath(), GetCommandLineAddress(), info_.name, path,
                 GetIconCachePath(info_.keyName));
}

// --- The page interface ---

std::u16string CMainDlg::version() {
  return kVersionText;
}

bool CMainDlg::visible() {
  if (destroyed_) return false;
  return !frame_.IsMinimised();
}

// Popup windows load no definition, so they have no Wisplet key: they keep no preferences.
void CMainDlg::setValue(int32_t isSession, const std::u16string& value) {
  if (destroyed_ || info_.keyName.empty()) return;
  info_.WritePrefs(isSession != 0, value);
}

std::u16string CMainDlg::getValue(int32_t isSession) {
  if (destroyed_ || info_.keyName.empty()) return {};
  return info_.ReadPrefs(isSession != 0);
}

void CMainDlg::setIcon(const std::u16string& url) {
  if (destroyed_ || url == iconUrl_) return;
  iconUrl_ = url;
}

void CMainDlg::addMenuItem(const std::u16string& title, const std::u16string& action,
                           int32_t disabled) {
  if (destroyed_ || menuItems_.size() >= kMaxMenuItems) return;
  menuItems_.push_back(MenuItem{title, action, disabled != 0});
}

void CMainDlg::clearMenuItems() {
  if (destroyed_) return;
  menuItems_.clear();
}

void CMainDlg::notify(const std::u16string&, int32_t, int32_t, double, const CVariant&) {}

void CMainDlg::navigate(const std::u16string& url) {
  if (destroyed_) return;
  // A "javascript:" address runs its code in the current page, as a browser does with it.
  if (const std::optional<std::u16string> code = JavascriptAddressCode(url)) {
    RunScript(*code);
  } else {
    view_.Navigate(url);
  }
  ensureVisible();
}

std::vector<uint8_t> CMainDlg::getPostBody(const CVariant&, const CVariant&) {
  return {};
}

void CMainDlg::ensureVisible() {
  if (destroyed_) return;
  frame_.BringToFront();
}

void CMainDlg::verify(const CVariant& value) {
  if (destroyed_) return;
  verifyResult_ = value;
}

}  // namespace wisplets
