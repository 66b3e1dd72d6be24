// One Wisplet's site window: its life (initialisation, the start-up navigation, the title, new
// windows, closing and destruction) and its commands. Its parts do the rest: CWindowPlacement
// the placement, CPageScriptInjector the page scripts, CPageInterface what the pages reach as
// `window.external`. The platform back end owns the real window and web view, reports their
// events here and is driven through IWindowFrame and IBrowserView.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/InsideHosts.h"
#include "model/WispletInfo.h"
#include "platform/IconImage.h"
#include "platform/SiteWindow.h"
#include "window/AddressPolicy.h"
#include "window/Commands.h"
#include "window/PageInterface.h"
#include "window/PageRecovery.h"
#include "window/PageRunner.h"
#include "window/PageScriptInjector.h"
#include "window/ScriptErrorLog.h"
#include "window/SiteIconLoader.h"
#include "window/TrayIcon.h"
#include "window/WindowPlacement.h"

namespace wisplets {

class IModuleLock;
class IShell;
class IUserInterface;

enum class WindowKind { Main, Popup };

// Where a new window a page asked for goes.
enum class NewWindowAction {
  Popup,        // a visible popup site window of this process
  InsidePopup,  // a popup of another site the Wisplet keeps inside: its pages get no
                // `window.external`
  External,     // nowhere here: the address was handed to the default browser (or refused)
};

// Whether a window's pages reach the program as `window.external`.
enum class PageInterfaceOffer { Offered, Withheld };

// What the windows of one Wisplet (its main window and its popups) know together.
struct WispletWindowsState {
  std::u16string keyName;  // the Wisplet's; set once the main window has resolved it
  // The last new window handed to the default browser from any of them, whose host the
  // window menu offers to keep inside; empty when none (or it was kept inside since).
  std::u16string handedOverHost;
  std::u16string handedOverAddress;
};

// What a site window's logic reaches outside itself. The creator hands it in, so that several
// Wisplets can share one process: nothing of one Wisplet is kept process-wide. A popup gets its
// opener's.
struct WindowEnvironment {
  // The Wisplet's address, as the command line carried it.
  std::u16string address;
  // The folder a relative path in the address (and in the addresses the Wisplet loads) is read
  // against: the folder of the start that asked for the Wisplet. Empty: this process's current
  // folder.
  std::u16string workingFolder;
  // The program's file: desktop shortcuts start it, and page scripts in a "javascripts" folder
  // beside it replace the built-in texts.
  std::u16string programPath;
  // Held once for the window's lifetime; none: the window holds no lock.
  IModuleLock* moduleLock = nullptr;
  // Opens other sites' addresses in the default browser; none: they go nowhere.
  IShell* shell = nullptr;
  // The message loop that "Exit" ends; none: "Exit" only closes the window.
  IUserInterface* ui = nullptr;
  // Where the pages may send the window with window.external.navigate. The main window sets
  // it from its Wisplet's address when it resolves it; its popups inherit it.
  PageNavigation navigation = PageNavigation::WebOnly;
  // Makes the notification popups the pages ask for; none: `notify` shows nothing.
  IAlertHost* alerts = nullptr;
  // Makes the main window's notification-area icon; none: the window has no icon and no menu.
  ITrayIconFactory* trays = nullptr;
  // Reads the site icons the pages name. It comes with the window back end, which holds the
  // platform's image library, and is shared with the loads under way, which may outlive the
  // window. None: the window keeps the program's icon.
  std::shared_ptr<IIconDecoder> icons;
  // Withheld for popups of a site kept inside the Wisplet (and the popups those open).
  PageInterfaceOffer pageInterface = PageInterfaceOffer::Offered;
  // Shared by a main window with its popups; the main window makes it when there is none.
  std::shared_ptr<WispletWindowsState> shared;
};

class CMainDlg {
 public:
  // Takes a lock on the module for the window's lifetime.
  CMainDlg(WindowKind kind, IWindowFrame& frame, IBrowserView& view, WindowEnvironment environment);
  ~CMainDlg();
  CMainDlg(const CMainDlg&) = delete;
  CMainDlg& operator=(const CMainDlg&) = delete;

  // The window's initialisation, in order: start page "about:blank", the definition resolved
  // from the Wisplet's address, the stored placement restored (or the window centred).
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
  // browser itself, unless their host is one of the Wisplet's "inside_hosts"; the back end
  // opens a popup window (WindowKind::Popup) for Popup and InsidePopup, the latter with
  // PageInterfaceOffer::Withheld.
  NewWindowAction OnNewWindow(const std::u16string& url);
  // The page closed its window (window.close()) or agreed to be unloaded after TryClose.
  void OnCloseRequested();
  // The page asked for a new outer size (window.resizeTo); a move is never asked here.
  void OnResizeRequested(int32_t width, int32_t height);
  // The web view's page process ended unexpectedly at `now` (a monotonic time): the page and
  // its page interface are gone.
  void OnPageProcessGone(CPageRecovery::Time now);
  // Before the window is minimised or maximised by the user or the window manager (caption
  // double click, boxes, system menu): remembers the rectangle to restore.
  void OnBeforeMinimiseOrMaximise();
  // The window became minimised: it is hidden while its tray icon is shown somewhere, and
  // stays minimised on the taskbar otherwise (a desktop without a tray would lose it).
  void OnMinimised();
  // The key for the window menu (F10, Shift+F10) was pressed in the window.
  void OnMenuKey();
  // Files were dropped on the window: their full paths, in the order of the drop (only local
  // files; a drop without any is no drop of files). They replace those of the last drop, and
  // the page's drop handler runs.
  void OnFilesDropped(std::vector<std::u16string> paths);
  // The files getPostBody reads: those of the last drop on the current page.
  const std::vector<std::u16string>& droppedFiles() const { return droppedFiles_; }
  void OnCommand(int id);
  void OnScriptError(const ScriptError& error);
  // The window is gone; no frame or view call may follow.
  void OnDestroyed();

  // --- Operations ---
  // Runs one statement in the top-level page; failures are silent.
  void RunScript(const std::u16string& statement, ScriptSource source);
  void BringToFront();
  void Minimize();
  // Asks the page whether it may close; the window closes only when it agrees.
  void ClosePopup();

  // --- Parts and state, for the back end and the tray ---
  // What the window's pages reach as `window.external`.
  CPageInterface& pageInterface() { return pageInterface_; }
  const CPageInterface& pageInterface() const { return pageInterface_; }
  const CWindowPlacement& placement() const { return placement_; }
  // The notification-area icon and the window menu (no icon for popups).
  CTrayIcon& tray() { return tray_; }
  const WindowEnvironment& environment() const { return environment_; }
  WindowKind kind() const { return kind_; }
  bool isPopup() const { return kind_ == WindowKind::Popup; }
  const CWispletInfo& info() const { return info_; }
  const std::u16string& locationUrl() const { return locationUrl_; }
  const std::u16string& windowTitle() const { return windowTitle_; }
  const CSiteIconLoader& iconLoader() const { return iconLoader_; }
  bool destroyed() const { return page_.stopped(); }

 private:
  // What the window shows in place of a page whose process ended twice in a short time.
  enum class StoppedPage { None, Loading, Shown };

  void Exit();
  void CreateDesktopShortcut();
  // Stores the host last handed to the default browser among the Wisplet's inside hosts and
  // opens that address again, now inside.
  void KeepHandedOverHostInside();
  // The Wisplet's inside hosts as stored now (read anew, parsed again only when changed).
  const CInsideHosts& InsideHosts();
  void ReleaseModuleLock();
  // The page's own icon, in the title bar and the tray.
  void ShowSmallIcon(const IconImage& icon);
  // The tray icon was shown in a tray or panel, or lost its last one.
  void OnTrayShownChanged(bool shown);

  WindowKind kind_;
  IWindowFrame& frame_;
  WindowEnvironment environment_;
  CWispletInfo info_;
  CPageRunner page_;
  CPageInterface pageInterface_;
  CPageScriptInjector injector_;
  CWindowPlacement placement_;
  CTrayIcon tray_;
  std::u16string locationUrl_;
  std::u16string windowTitle_;
  std::vector<std::u16string> droppedFiles_;
  std::u16string insideHostsText_;
  CInsideHosts insideHosts_;
  CPageRecovery recovery_;
  CSiteIconLoader iconLoader_;
  StoppedPage stoppedPage_ = StoppedPage::None;
  // The start page sent the window to the Wisplet's address, and no other page has finished
  // loading since: an address that ends on the blank page again is not loaded once more.
  bool returningToAddress_ = false;
  bool lockHeld_ = false;
  bool errorLogFailed_ = false;  // warned once; a page may report errors without end
};

}  // namespace wisplets
