// The site window's logic: one Wisplet's window, its commands, its placement, its browser
// host (start-up navigation, page scripts, new windows, script errors) and its page
// interface. The platform back end owns the real window and web view, reports their events
// here and is driven through IWindowFrame and IBrowserView.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Variant.h"
#include "model/WispletInfo.h"
#include "platform/SiteWindow.h"
#include "window/BrowserGate.h"

namespace wisplets {

// One page-supplied entry of the window menu.
struct MenuItem {
  std::u16string title;  // "-" is a separator
  std::u16string action;
  bool disabled = false;
};

// Window menu and keyboard command ids.
enum CommandId : int {
  kCmdCancel = 2,  // the close box and Escape
  kCmdPreferences = 32775,
  kCmdExit = 32776,
  kCmdDesktopShortcut = 32778,
  kCmdOpenConsole = 32785,
  kCmdClearPreferences = 32787,
  kCmdFirstPageItem = 10000,
  kCmdLastPageItem = 11000,
};

// The message loop's exit code when "Exit" ends it.
inline constexpr int kExitCode = 32776;

enum class WindowKind { Main, Popup };

// Where a new window a page asked for goes.
enum class NewWindowAction {
  Popup,     // a visible popup site window of this process
  External,  // nowhere here: the address was handed to the default browser (or refused)
};

struct ScriptError {
  int32_t line = 0;
  int32_t character = 0;
  int32_t code = 0;
  std::u16string message;
  std::u16string url;
};

class CMainDlg : public IBrowserGate2 {
 public:
  // Takes a lock on the server module for the window's lifetime.
  CMainDlg(WindowKind kind, IWindowFrame& frame, IBrowserView& view);
  ~CMainDlg() override;
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // The window's initialisation, in order: start page "about:blank", the definition resolved
  // from the command-line address, the stored placement restored (or the window centred).
  // A popup window is only centred; its first page is the one the browser hands to it.
  void Initialize();

  // --- Events from the back end ---
  // A top-level document finished loading; `url` is its address. Runs the start-up
  // navigation and the page script injection.
  void OnLoadFinished(const std::u16string& url);
  // The top-level address changed (every navigation).
  void OnLocationChanged(const std::u16string& url);
  void OnTitleChanged(const std::u16string& title);
  // A page asks for a new window for `url`. Hands other sites' addresses to the default
  // browser itself; the back end opens a popup window (WindowKind::Popup) for Popup.
  NewWindowAction OnNewWindow(const std::u16string& url);
  // The page closed its window (window.close()) or agreed to be unloaded after TryClose.
  void OnCloseRequested();
  // The page asked for a new outer size (window.resizeTo); a move is never asked here.
  void OnResizeRequested(int32_t width, int32_t height);
  // Before the window is minimised or maximised by the user or the window manager (caption
  // double click, boxes, system menu): remembers the rectangle to restore.
  void OnBeforeMinimiseOrMaximise();
  // The window became minimised: it is hidden, reachable through its tray icon.
  void OnMinimised();
  void OnCommand(int id);
  void OnScriptError(const ScriptError& error);
  // The window is gone; no frame or view call may follow.
  void OnDestroyed();

  // --- Operations ---
  // Runs one statement in the top-level page; failures are silent.
  void RunScript(const std::u16string& statement);
  void BringToFront();
  void Minimize();
  // Asks the page whether it may close; the window closes only when it agrees.
  void ClosePopup();

  // --- The page interface (window.external) ---
  std::u16string version() override;
  bool visible() override;
  void setValue(int32_t isSession, const std::u16string& value) override;
  std::u16string getValue(int32_t isSession) override;
  void setIcon(const std::u16string& url) override;
  void addMenuItem(const std::u16string& title, const std::u16string& action,
                   int32_t disabled) override;
  void clearMenuItems() override;
  void notify(const std::u16string& content, int32_t width, int32_t height, double delay,
              const CVariant& transparent) override;
  void navigate(const std::u16string& url) override;
  std::vector<uint8_t> getPostBody(const CVariant& formVars, const CVariant& fileVarNames) override;
  void ensureVisible() override;
  void verify(const CVariant& value) override;

  // --- State, for the back end and the tray ---
  WindowKind kind() const { return kind_; }
  bool isPopup() const { return kind_ == WindowKind::Popup; }
  const CWispletInfo& info() const { return info_; }
  const std::u16string& locationUrl() const { return locationUrl_; }
  const std::u16string& windowTitle() const { return windowTitle_; }
  const CVariant& verifyResult() const { return verifyResult_; }
  const std::vector<MenuItem>& menuItems() const { return menuItems_; }
  const std::u16string& iconUrl() const { return iconUrl_; }
  const Rect& restoreRect() const { return restoreRect_; }
  bool destroyed() const { return destroyed_; }

  // The program file whose folder holds the "javascripts" override folder; GetModulePath()
  // unless set (tests place it in a folder of their own).
  void setProgramPath(const std::u16string& path) { programPath_ = path; }

 private:
  void SavePlacement();
  void InjectPageScripts(const std::u16string& url, uint64_t generation);
  void RunExtensionScript(uint64_t generation);
  void CreateDesktopShortcut();
  void ReleaseModuleLock();
  // Runs `statement` and then `next`, unless the window is gone by then.
  void RunScriptThen(const std::u16string& statement, std::function<void()> next);

  WindowKind kind_;
  IWindowFrame& frame_;
  IBrowserView& view_;
  CWispletInfo info_;
  std::u16string locationUrl_;
  std::u16string windowTitle_;
  CVariant verifyResult_;
  Rect restoreRect_;
  std::vector<MenuItem> menuItems_;
  std::vector<std::u16string> droppedFiles_;
  std::u16string iconUrl_;
  std::u16string programPath_;
  bool destroyed_ = false;
  bool lockHeld_ = false;
  // Counts completed page loads, so a script continuation that outlived its page does not
  // put scripts into the next one.
  uint64_t loadGeneration_ = 0;
  // The user's answers about downloaded extension scripts, by the MD5 of the script's text.
  std::map<std::string, bool> consentAnswers_;
  bool consentPending_ = false;
  // The page load that skipped the extension script while the question was open.
  uint64_t deferredGeneration_ = 0;
  // Expires with the object, so continuations the view runs later can tell it is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace wisplets
