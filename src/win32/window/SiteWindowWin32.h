// One site window on Windows: a modeless dialog from template 129 whose control 1000 holds the
// system's web browser control, filling the whole client area. It reports the window's and the
// control's events to its CMainDlg and carries out the CMainDlg's requests (IWindowFrame,
// IBrowserView); as the thread's message filter it routes the keyboard to the control.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/IconImage.h"
#include "platform/SiteWindow.h"
#include "platform/TrayIcon.h"
#include "win32/browser/WebBrowserHost.h"
#include "win32/com/GateObjects.h"
#include "win32/ui/Dialog.h"
#include "win32/ui/MessageLoop.h"
#include "window/MainDlg.h"

namespace wisplets::win32 {

class CSiteWindowSetWin32;

// What every site window of a process works with.
struct SiteWindowContext {
  // The module whose resources hold template 129 and the program's icons.
  HINSTANCE resources = nullptr;
  // The thread's message loop, which offers the window the keyboard first.
  CMessageLoop* loop = nullptr;
  // The set that owns the window and frees it after its last message.
  CSiteWindowSetWin32* windows = nullptr;
};

class CSiteWindowWin32 : public CDialogImpl<CSiteWindowWin32>,
                         public IWindowFrame,
                         public IBrowserView,
                         public IBrowserHostEvents,
                         public IMessageFilter {
 public:
  static CMessageMap<CSiteWindowWin32> MessageMap();

  // The logic is made here; the window only by Open. A popup gets its opener's environment.
  CSiteWindowWin32(WindowKind kind, const SiteWindowContext& context,
                   const WindowEnvironment& environment);
  // Destroys a window that is still there.
  ~CSiteWindowWin32() override;

  // Makes the hidden dialog and runs the logic's initialisation inside WM_INITDIALOG; false
  // when the window could not be made.
  bool Open();

  CMainDlg& dlg() { return *dlg_; }
  const CMainDlg& dlg() const { return *dlg_; }
  CWebBrowserHost& browserHost() { return host_; }
  // The window has been made and is not yet destroyed.
  bool open() const { return hwnd() != nullptr; }

  // IWindowFrame
  void Show(ShowCommand command) override;
  bool IsMinimised() const override;
  bool IsMaximised() const override;
  bool IsVisible() const override;
  Rect GetRect() const override;
  void SetRect(const Rect& rect) override;
  void CenterInWorkArea() override;
  bool IntersectsAnyMonitor(const Rect& rect) const override;
  void SetTitle(const std::u16string& title) override;
  void SetIcon(IconSlot slot, const IconImage& icon) override;
  void BringToFront() override;
  void Destroy() override;
  bool ConfirmDownloadedScript(const std::u16string& wispletName,
                               const std::u16string& wispletAddress,
                               const std::u16string& scriptHost) override;

  // IBrowserView
  void RunScript(const std::u16string& statement, ScriptSource source,
                 std::function<void()> done) override;
  void TryClose() override;
  void ShowMessagePage(const std::u16string& html, const std::u16string& address) override;

  // IBrowserHostEvents
  void OnNavigateComplete(const std::u16string& locationUrl) override;
  void OnDocumentComplete(const std::u16string& url, BrowserReadyState state) override;
  void OnTitleChange(const std::u16string& title) override;
  IDispatch* OnNewWindow(const NewWindowRequest& request, bool& cancel) override;
  void OnWindowClosing() override;
  void OnWindowSetWidth(int32_t width) override;
  void OnWindowSetHeight(int32_t height) override;
  void OnScriptError(const ScriptError& error) override;

  // IMessageFilter
  bool PreTranslateMessage(MSG& message) override;

 protected:
  void OnFinalMessage() override;

 private:
  void LoadAddress(const std::u16string& address) override;

  LRESULT OnInitDialog(CMessage& message);
  LRESULT OnCommandMessage(CMessage& message);
  LRESULT OnSysCommand(CMessage& message);
  LRESULT OnSize(CMessage& message);
  LRESULT OnDropFiles(CMessage& message);
  LRESULT OnCloseLater(CMessage& message);
  LRESULT OnDestroy(CMessage& message);

  // Sets the window's icon of `slot` to `icon`, or to the program's own for a null one.
  void ApplyIcon(IconSlot slot, const IconImage& icon);
  // Whether `window` is this dialog or one of its descendants.
  bool IsOwnWindow(HWND window) const;

  // A page of the program's own waiting for the blank page it is written into.
  struct MessagePage {
    std::u16string html;
    std::u16string address;
  };

  WindowKind kind_;
  SiteWindowContext context_;
  // Makes the main window's notification-area icon; before dlg_, which owns the icon.
  std::unique_ptr<ITrayIconFactory> trays_;
  std::unique_ptr<CMainDlg> dlg_;
  // The pages' `window.external`; none for a window whose pages get none.
  CGateObjectHandle gate_;
  CWebBrowserHost host_;
  // The images behind the icons the window shows, which own their handles.
  IconImage smallIcon_;
  IconImage bigIcon_;
  std::optional<MessagePage> messagePage_;
  // The address a message page stands for, reported in place of the blank page it is written
  // into; empty otherwise.
  std::u16string messageAddress_;
  bool writingMessage_ = false;
  bool filterAdded_ = false;
  // A close asked by the page, waiting for the control to return from its event.
  bool closePosted_ = false;
};

}  // namespace wisplets::win32
