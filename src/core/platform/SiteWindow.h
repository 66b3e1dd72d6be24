// The seam between the site window's logic (CMainDlg) and the platform's window and browser
// view. The back end creates one frame and one view per site window and reports their events
// to the window's logic (window/MainDlg.h); the logic drives them only through these calls.
#pragma once

#include <functional>
#include <string>

#include "model/Placement.h"
#include "platform/IconImage.h"

namespace wisplets {

enum class ShowCommand { Show, Hide, Minimize, Maximize, Restore };

// The two icons of a window: the small one of its title bar, the big one of task switching.
enum class IconSlot { Small, Big };

// Who wrote a statement the window runs in its page. A failing statement of the program's own
// (a page script, the verify statement, a command) is the program's fault and worth a warning;
// a failing statement of the page or the Wisplet (a menu entry's action, a "javascript:"
// address, the extension script) is the page's business.
enum class ScriptSource { Program, Page };

// The top-level window around the browser view.
class IWindowFrame {
 public:
  virtual ~IWindowFrame() = default;

  virtual void Show(ShowCommand command) = 0;
  virtual bool IsMinimised() const = 0;
  virtual bool IsMaximised() const = 0;
  virtual bool IsVisible() const = 0;

  // The outer window rectangle in screen pixels (frame included).
  virtual Rect GetRect() const = 0;
  virtual void SetRect(const Rect& rect) = 0;
  // Centres the window in the work area of the monitor it is on.
  virtual void CenterInWorkArea() = 0;
  // Whether any part of `rect` lies on any monitor that is there now.
  virtual bool IntersectsAnyMonitor(const Rect& rect) const = 0;

  virtual void SetTitle(const std::u16string& title) = 0;
  // Sets the window's small or big icon; a null icon puts the program's own back.
  virtual void SetIcon(IconSlot slot, const IconImage& icon) = 0;
  // Shows, restores and raises the window and gives it the focus.
  virtual void BringToFront() = 0;
  // Destroys the window; the back end then calls CMainDlg::OnDestroyed.
  virtual void Destroy() = 0;

  // Asks the user whether the Wisplet's extension script, downloaded from `scriptHost`, may
  // run in its pages. Modal; true when the user agrees.
  virtual bool ConfirmDownloadedScript(const std::u16string& wispletName,
                                       const std::u16string& wispletAddress,
                                       const std::u16string& scriptHost) = 0;
};

// The embedded web view. Navigate holds the system's rule for "javascript:" addresses, so that
// every back end treats them alike; a back end implements only the platform's calls.
class IBrowserView {
 public:
  virtual ~IBrowserView() = default;

  // Loads `address` as the top-level page, completed as a browser's address bar does when it
  // has no scheme (CompleteAddress). A "javascript:" address (JavascriptAddressCode) instead
  // runs its code in the current page, as a browser does with one typed into its address bar;
  // it never reaches LoadAddress.
  // A relative path is read against `workingFolder` (the current folder when it is empty).
  void Navigate(const std::u16string& address,
                const std::u16string& workingFolder = std::u16string());

  // Runs one statement in the top-level page. `done` runs once the statement has run (or
  // could not run); every page interface call the statement made has been delivered by then.
  virtual void RunScript(const std::u16string& statement, ScriptSource source,
                         std::function<void()> done = {}) = 0;
  // Asks the page whether it may be unloaded (its unload handlers decide); the back end calls
  // CMainDlg::OnCloseRequested when it agrees.
  virtual void TryClose() = 0;
  // Shows `html`, a page of the program's own, as the top-level page in place of `address`
  // (which it names as its address), without loading anything from there.
  virtual void ShowMessagePage(const std::u16string& html, const std::u16string& address) = 0;

 protected:
  // The platform's load of a page address; never a "javascript:" one.
  virtual void LoadAddress(const std::u16string& address) = 0;
};

}  // namespace wisplets
