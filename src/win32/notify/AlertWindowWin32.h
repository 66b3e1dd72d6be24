// One notification popup window on Windows: the modeless dialog of template IDD_ALERT (a
// frameless, topmost tool window, so it has no taskbar button) whose control IDC_BROWSER hosts
// the browser. It carries out a popup logic's requests (IAlertWindow, and IAlertClock through
// the dialog's own timers) and reports the window's and the browser's events back through
// IAlertWindowEvents. Everything runs on the thread that opened it.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/AlertWindow.h"
#include "win32/browser/WebBrowserHost.h"
#include "win32/ui/Dialog.h"
#include "window/ScriptErrorLog.h"

namespace wisplets::win32 {

// What a popup window tells its logic; every call comes on the window's thread, from the
// window's own messages (never from inside a call of the logic other than LoadBlank and
// WriteDocument, where a browser may report at once).
class IAlertWindowEvents {
 public:
  virtual ~IAlertWindowEvents() = default;
  // The top-level document finished loading; `url` is its address.
  virtual void OnDocumentComplete(const std::u16string& url) = 0;
  virtual void OnTimer(AlertTimer timer) = 0;
  // The dialog's cancel command (its close box, Escape, WM_CLOSE) or the page's window.close().
  virtual void OnCloseRequested() = 0;
  virtual void OnScriptError(const ScriptError& error) = 0;
  // After the window's last message: it is gone, whoever destroyed it. Nothing follows.
  virtual void OnDestroyed() = 0;
};

class CAlertWindowWin32 : public CDialogImpl<CAlertWindowWin32>,
                          public IAlertWindow,
                          public IAlertClock,
                          private IBrowserHostEvents {
 public:
  explicit CAlertWindowWin32(IAlertWindowEvents& events);
  // Destroy(), without reporting it: the window goes with its object.
  ~CAlertWindowWin32() override;

  // Makes the hidden dialog from template IDD_ALERT of `resources`, without a parent, and the
  // browser in its control IDC_BROWSER with `external` as the pages' `window.external` (null:
  // none). False when the dialog cannot be made; a dialog whose browser cannot be made opens,
  // and goes again as soon as it is asked to load its blank page.
  bool Open(HINSTANCE resources, IDispatch* external);
  bool open() const { return hwnd() != nullptr; }
  bool hasBrowser() const { return browser_.created(); }

  // IAlertWindow
  Rect WorkArea() const override;
  std::optional<Point> PointerPosition() const override;
  Rect WindowRect() const override;
  void SetFullSize(int32_t width, int32_t height) override;
  void SetColorKey(uint32_t colorKey) override;
  void LoadBlank() override;
  bool WriteDocument(const std::u16string& html, const std::u16string& statement) override;
  void ShowPart(const Rect& visible) override;
  void ShowAboveWithoutFocus() override;
  void Destroy() override;

  // IAlertClock
  uint32_t TickCount() const override;
  void StartTimer(AlertTimer timer, uint32_t intervalMs) override;
  void StopTimer(AlertTimer timer) override;

  static CMessageMap<CAlertWindowWin32> MessageMap();

 protected:
  void OnFinalMessage() override;

 private:
  LRESULT OnInitDialog(CMessage& message);
  LRESULT OnSize(CMessage& message);
  LRESULT OnTimerMessage(CMessage& message);
  LRESULT OnCancel(CMessage& message);
  LRESULT OnCloseLater(CMessage& message);
  LRESULT OnDestroy(CMessage& message);

  // IBrowserHostEvents
  void OnDocumentComplete(const std::u16string& url, BrowserReadyState state) override;
  IDispatch* OnNewWindow(const NewWindowRequest& request, bool& cancel) override;
  void OnWindowClosing() override;
  void OnScriptError(const ScriptError& error) override;

  void StopTimers();

  IAlertWindowEvents& events_;
  CWebBrowserHost browser_;
  bool closePosted_ = false;
  bool quiet_ = false;  // set while the object goes: no event is reported any more
};

}  // namespace wisplets::win32
