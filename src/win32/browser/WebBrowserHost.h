// The system's web browser control (CLSID_WebBrowser) embedded in a child window: the site
// window and the notification popup each host one in their control 1000. The host is the
// control's client site, in-place site and frame, document host (flags, `window.external`)
// and command target (script errors), and the sink of its DWebBrowserEvents2; it reports what
// its owner needs through IBrowserHostEvents and carries out the owner's requests.
// Everything runs on the thread that created the host.
#pragma once

#include <exdisp.h>
#include <oaidl.h>
#include <ocidl.h>
#include <oleidl.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "win32/com/ComPtr.h"
#include "window/ScriptErrorLog.h"

namespace wisplets::win32 {

class CBrowserSite;

// The ready states the host reads from the control.
enum class BrowserReadyState : int32_t {
  Uninitialized = 0,
  Loading = 1,
  Loaded = 2,
  Interactive = 3,
  Complete = 4,
};

// What the host tells the control about the page's surroundings. A site window's page gets
// the browser's own context menu and scroll bars; a notification popup's page is a dialog
// without either.
enum class BrowserHostStyle {
  SiteWindow,
  Popup,
};

// What a page asked for with a new window (NewWindow3).
struct NewWindowRequest {
  std::u16string url;         // the address the new window is to load
  std::u16string urlContext;  // the address of the page that asked
};

// The control's events, as the owner sees them; every call comes on the host's thread, never
// from inside one of the host's own calls other than Navigate, RunScript and WriteDocument
// (a control may report synchronously).
class IBrowserHostEvents {
 public:
  virtual ~IBrowserHostEvents() = default;
  // NavigateComplete2 of any frame: the top-level address as the control reports it now.
  virtual void OnNavigateComplete(const std::u16string& locationUrl) { (void)locationUrl; }
  // DocumentComplete of the top-level document only, with the control's ready state read at
  // that moment. When the state is Complete the host has already put itself in as the
  // document's UI handler (so the page's `window.external` is the host's external object).
  virtual void OnDocumentComplete(const std::u16string& url, BrowserReadyState state) {
    (void)url;
    (void)state;
  }
  virtual void OnTitleChange(const std::u16string& title) { (void)title; }
  // NewWindow3. The owner either returns the dispatch of another host's control
  // (CWebBrowserHost::Application of the window it made for the page), which the control then
  // loads the address into, or null, and sets `cancel` to refuse the window altogether. Null
  // with `cancel` false lets the control open the window its own way. The returned pointer
  // need only be valid until the call returns (the host adds the control's reference).
  virtual IDispatch* OnNewWindow(const NewWindowRequest& request, bool& cancel) {
    (void)request;
    cancel = false;
    return nullptr;
  }
  // WindowClosing: the page called window.close().
  virtual void OnWindowClosing() {}
  // WindowSetWidth / WindowSetHeight: the page asked for a new outer width or height.
  // (WindowSetLeft and WindowSetTop are not reported: pages may size but not place.)
  virtual void OnWindowSetWidth(int32_t width) { (void)width; }
  virtual void OnWindowSetHeight(int32_t height) { (void)height; }
  // The control would show its script error dialog: the error's values read from the event.
  // Nothing is shown; the page's scripts go on running.
  virtual void OnScriptError(const ScriptError& error) { (void)error; }
};

class CWebBrowserHost {
 public:
  CWebBrowserHost();
  ~CWebBrowserHost();  // Destroy()
  CWebBrowserHost(const CWebBrowserHost&) = delete;
  CWebBrowserHost& operator=(const CWebBrowserHost&) = delete;

  // Creates the control in `container` (it fills the container's client area and follows its
  // size: WM_SIZE of the container is not needed, call Resize), connects the event sink and
  // gives pages `external` as `window.external` (null: pages get none). False when the
  // control cannot be made; the host is then empty and every call below does nothing.
  // Creating a host that has a control already replaces that control.
  bool Create(HWND container, IBrowserHostEvents& events, IDispatch* external,
              BrowserHostStyle style = BrowserHostStyle::SiteWindow);
  // Disconnects the sink, closes the control and lets go of everything; no event follows.
  // Safe to call twice, and from inside one of the events.
  void Destroy();
  bool created() const;

  // Fits the control to the container's client area (call on the container's WM_SIZE).
  void Resize();

  // IWebBrowser2::Navigate2 with no flags, target, post data or headers.
  bool Navigate(const std::u16string& address);
  // Runs one statement in the top-level page (document, parentWindow, execScript with no
  // language). False when any step fails; the statement's result is not kept.
  bool RunScript(const std::u16string& statement);
  // Writes `html` into the top-level document (IHTMLDocument2::write of one text). The
  // document is left open: closing it may make the control report the document complete once
  // more, and an owner that writes on completion would then write again without end. False
  // when there is no document to write to.
  bool WriteDocument(const std::u16string& html);
  // Asks the page whether it may be unloaded (ExecWB(OLECMDID_ONUNLOAD)): true only when the
  // call succeeded and the answer is the boolean true.
  bool QueryUnload();
  // Offers a key message to the control (IOleInPlaceActiveObject::TranslateAccelerator);
  // true when the control used it.
  bool TranslateAccelerator(MSG& message);

  std::optional<std::u16string> LocationUrl() const;
  std::optional<BrowserReadyState> ReadyState() const;
  // The control's Application object, handed to another host's NewWindow3 request.
  CComPtr<IDispatch> Application() const;
  // put_RegisterAsBrowser.
  bool SetRegisterAsBrowser(bool value);
  // Gives the control the keyboard focus (in-place UI activation).
  void Focus();

  // The control itself; null when not created.
  IWebBrowser2* browser() const;
  HWND container() const { return container_; }

 private:
  // Closes the control and lets go of every part that `Create` made so far.
  void Clear();

  HWND container_ = nullptr;
  // The control's site (a COM object the control holds references to); one reference of the
  // host's own, detached in Destroy.
  CBrowserSite* site_ = nullptr;
  CComPtr<IOleObject> object_;
  CComPtr<IWebBrowser2> browser_;
  // The event sink's connection: its point and the cookie Advise gave (0: not connected).
  CComPtr<IConnectionPoint> eventPoint_;
  DWORD eventCookie_ = 0;
  // Whether Create initialised OLE on this thread (balanced in Destroy).
  bool oleInitialised_ = false;
};

}  // namespace wisplets::win32
