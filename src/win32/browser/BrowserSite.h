// The browser control's site: the one COM object the control talks to about its host. It is
// the control's client site, in-place site and frame, its document host (host flags and
// `window.external`) and command target (script errors), and the sink of its
// DWebBrowserEvents2. The control holds references to it for as long as it is embedded; the
// host detaches it when it closes the control, and a detached site reports nothing more.
#pragma once

#include <docobj.h>
#include <exdisp.h>
#include <mshtmhst.h>
#include <oaidl.h>
#include <oleidl.h>
#include <windows.h>

#include "win32/browser/BrowserEvents.h"
#include "win32/browser/WebBrowserHost.h"
#include "win32/com/ComPtr.h"

namespace wisplets::win32 {

// CGID_DocHostCommandHandler, the command group of the control's questions to its host.
// mshtmhst.h declares it, but mingw-w64's libuuid has no definition to link against; only the
// browser host uses it, so it is defined here.
inline constexpr GUID kDocHostCommandGroup = {
    0xf38bc242, 0xb950, 0x11d1, {0x89, 0x18, 0x00, 0xc0, 0x4f, 0xc2, 0xc8, 0x36}};

// The document host flags of each style (DOCHOSTUIINFO::dwFlags).
DWORD HostFlagsOf(BrowserHostStyle style);

class CBrowserSite : public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleInPlaceFrame,
                     public IDocHostUIHandler,
                     public IOleCommandTarget,
                     public IDispatch,
                     private IBrowserEventSource {
 public:
  // IUnknown comes from CComObject<CBrowserSite>; declared again here so that its one
  // implementation answers for every interface of the site.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override = 0;
  ULONG STDMETHODCALLTYPE AddRef() override = 0;
  ULONG STDMETHODCALLTYPE Release() override = 0;
  void* InterfaceFor(REFIID iid);

  // The control the site serves, once it is made; its events are checked against it.
  void AttachBrowser(IWebBrowser2* browser);
  // Lets go of the control, the owner's events and the external object: from now on no call
  // of the control reaches the owner, and pages get no `window.external`.
  void Detach();

  IOleClientSite* clientSite() { return this; }
  IDispatch* eventSink() { return this; }

  // IOleClientSite: nothing of it is offered.
  HRESULT STDMETHODCALLTYPE SaveObject() override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD assign, DWORD which, IMoniker** moniker) override;
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override;
  HRESULT STDMETHODCALLTYPE ShowObject() override;
  HRESULT STDMETHODCALLTYPE OnShowWindow(WINBOOL show) override;
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override;

  // IOleWindow (of both the in-place site and the frame): the container window.
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL enterMode) override;

  // IOleInPlaceSite: the control runs in place, filling the container.
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override;
  HRESULT STDMETHODCALLTYPE OnUIActivate() override;
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                             LPRECT position, LPRECT clip,
                                             LPOLEINPLACEFRAMEINFO frameInfo) override;
  HRESULT STDMETHODCALLTYPE Scroll(SIZE extent) override;
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(WINBOOL undoable) override;
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override;
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override;
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT position) override;

  // IOleInPlaceUIWindow and IOleInPlaceFrame: no tool space, menus or accelerators of ours.
  HRESULT STDMETHODCALLTYPE GetBorder(LPRECT border) override;
  HRESULT STDMETHODCALLTYPE RequestBorderSpace(LPCBORDERWIDTHS widths) override;
  HRESULT STDMETHODCALLTYPE SetBorderSpace(LPCBORDERWIDTHS widths) override;
  HRESULT STDMETHODCALLTYPE SetActiveObject(IOleInPlaceActiveObject* object,
                                            LPCOLESTR name) override;
  HRESULT STDMETHODCALLTYPE InsertMenus(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
  HRESULT STDMETHODCALLTYPE SetMenu(HMENU shared, HOLEMENU descriptor, HWND activeObject) override;
  HRESULT STDMETHODCALLTYPE RemoveMenus(HMENU shared) override;
  HRESULT STDMETHODCALLTYPE SetStatusText(LPCOLESTR text) override;
  // Also IDocHostUIHandler::EnableModeless (the same slot signature): E_NOTIMPL for both.
  HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL enable) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG message, WORD id) override;

  // IDocHostUIHandler.
  HRESULT STDMETHODCALLTYPE ShowContextMenu(DWORD id, POINT* point, IUnknown* commandTarget,
                                            IDispatch* object) override;
  HRESULT STDMETHODCALLTYPE GetHostInfo(DOCHOSTUIINFO* info) override;
  HRESULT STDMETHODCALLTYPE ShowUI(DWORD id, IOleInPlaceActiveObject* activeObject,
                                   IOleCommandTarget* commandTarget, IOleInPlaceFrame* frame,
                                   IOleInPlaceUIWindow* doc) override;
  HRESULT STDMETHODCALLTYPE HideUI() override;
  HRESULT STDMETHODCALLTYPE UpdateUI() override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(WINBOOL activate) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(WINBOOL activate) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT border, IOleInPlaceUIWindow* window,
                                         WINBOOL frameWindow) override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG message, const GUID* group,
                                                 DWORD command) override;
  HRESULT STDMETHODCALLTYPE GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  HRESULT STDMETHODCALLTYPE GetDropTarget(IDropTarget* dropTarget,
                                          IDropTarget** replacement) override;
  HRESULT STDMETHODCALLTYPE GetExternal(IDispatch** external) override;
  HRESULT STDMETHODCALLTYPE TranslateUrl(DWORD translate, LPWSTR address,
                                         LPWSTR* translated) override;
  HRESULT STDMETHODCALLTYPE FilterDataObject(IDataObject* data, IDataObject** replacement) override;

  // IOleCommandTarget: the control's script error question, answered without a dialog.
  HRESULT STDMETHODCALLTYPE QueryStatus(const GUID* group, ULONG count, OLECMD* commands,
                                        OLECMDTEXT* text) override;
  HRESULT STDMETHODCALLTYPE Exec(const GUID* group, DWORD command, DWORD options, VARIANT* input,
                                 VARIANT* output) override;

  // IDispatch: the DWebBrowserEvents2 sink (and the control's ambient property reads, which
  // find nothing here).
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID iid, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT* argumentError) override;

 protected:
  CBrowserSite(HWND container, IBrowserHostEvents& events, IDispatch* external,
               BrowserHostStyle style);
  virtual ~CBrowserSite() = default;

 private:
  // IBrowserEventSource, over the attached control.
  bool IsTopLevel(IUnknown* frame) const override;
  std::optional<std::u16string> LocationUrl() const override;
  std::optional<BrowserReadyState> ReadyState() const override;
  void InstallUIHandler() override;

  HWND container_;
  BrowserHostStyle style_;
  IBrowserHostEvents* events_;  // null once detached
  CComPtr<IDispatch> external_;
  CComPtr<IWebBrowser2> browser_;
};

}  // namespace wisplets::win32
