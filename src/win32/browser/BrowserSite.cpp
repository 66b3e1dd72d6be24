#include "win32/browser/BrowserSite.h"

#include "win32/browser/BrowserControl.h"
#include "win32/browser/ScriptErrorEvent.h"

namespace wisplets::win32 {

namespace {

// The site window's page: the browser's own look with the system theme, fonts that follow the
// page's code page, form auto-completion, no sunken outer border, and the local machine zone
// checks applied to it.
constexpr DWORD kSiteWindowHostFlags =
    DOCHOSTUIFLAG_CODEPAGELINKEDFONTS | DOCHOSTUIFLAG_ENABLE_FORMS_AUTOCOMPLETE |
    DOCHOSTUIFLAG_THEME | DOCHOSTUIFLAG_NO3DOUTERBORDER | DOCHOSTUIFLAG_LOCAL_MACHINE_ACCESS_CHECK;
static_assert(kSiteWindowHostFlags == 0x00A44800);
// A popup's page is a dialog (its text cannot be selected) without scroll bars.
constexpr DWORD kPopupHostFlags =
    kSiteWindowHostFlags | DOCHOSTUIFLAG_DIALOG | DOCHOSTUIFLAG_SCROLL_NO;
static_assert(kPopupHostFlags == 0x00A44809);

// Holds the site for the length of a call from the control: an owner that closes the control
// from inside an event lets go of the site's other references before the call returns.
class CKeepAlive {
 public:
  explicit CKeepAlive(IUnknown* object) : object_(object) { object_->AddRef(); }
  ~CKeepAlive() { object_->Release(); }
  CKeepAlive(const CKeepAlive&) = delete;
  CKeepAlive& operator=(const CKeepAlive&) = delete;

 private:
  IUnknown* object_;
};

}  // namespace

DWORD HostFlagsOf(BrowserHostStyle style) {
  return style == BrowserHostStyle::Popup ? kPopupHostFlags : kSiteWindowHostFlags;
}

CBrowserSite::CBrowserSite(HWND container, IBrowserHostEvents& events, IDispatch* external,
                           BrowserHostStyle style)
    : container_(container), style_(style), events_(&events), external_(external) {}

void* CBrowserSite::InterfaceFor(REFIID iid) {
  if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IOleClientSite)) {
    return static_cast<IOleClientSite*>(this);
  }
  if (IsEqualIID(iid, IID_IOleWindow) || IsEqualIID(iid, IID_IOleInPlaceSite)) {
    return static_cast<IOleInPlaceSite*>(this);
  }
  if (IsEqualIID(iid, IID_IOleInPlaceUIWindow) || IsEqualIID(iid, IID_IOleInPlaceFrame)) {
    return static_cast<IOleInPlaceFrame*>(this);
  }
  if (IsEqualIID(iid, IID_IDocHostUIHandler)) return static_cast<IDocHostUIHandler*>(this);
  if (IsEqualIID(iid, IID_IOleCommandTarget)) return static_cast<IOleCommandTarget*>(this);
  if (IsEqualIID(iid, IID_IDispatch) || IsEqualIID(iid, DIID_DWebBrowserEvents2)) {
    return static_cast<IDispatch*>(this);
  }
  return nullptr;
}

void CBrowserSite::AttachBrowser(IWebBrowser2* browser) {
  browser_ = CComPtr<IWebBrowser2>(browser);
}

void CBrowserSite::Detach() {
  events_ = nullptr;
  external_.Release();
  browser_.Release();
}

// IOleClientSite.

HRESULT CBrowserSite::SaveObject() {
  return E_NOTIMPL;
}

HRESULT CBrowserSite::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}

HRESULT CBrowserSite::GetContainer(IOleContainer** container) {
  if (container) *container = nullptr;
  return E_NOTIMPL;
}

HRESULT CBrowserSite::ShowObject() {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::OnShowWindow(WINBOOL) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::RequestNewObjectLayout() {
  return E_NOTIMPL;
}

// IOleWindow.

HRESULT CBrowserSite::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = container_;
  return container_ ? S_OK : E_FAIL;
}

HRESULT CBrowserSite::ContextSensitiveHelp(WINBOOL) {
  return E_NOTIMPL;
}

// IOleInPlaceSite.

HRESULT CBrowserSite::CanInPlaceActivate() {
  return S_OK;
}
HRESULT CBrowserSite::OnInPlaceActivate() {
  return S_OK;
}
HRESULT CBrowserSite::OnUIActivate() {
  return S_OK;
}

HRESULT CBrowserSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** doc,
                                       LPRECT position, LPRECT clip,
                                       LPOLEINPLACEFRAMEINFO frameInfo) {
  if (!frame || !doc || !position || !clip || !frameInfo) return E_POINTER;
  *frame = static_cast<IOleInPlaceFrame*>(this);
  AddRef();
  // No document window of its own: the frame is the only UI window.
  *doc = nullptr;
  RECT client = {};
  GetClientRect(container_, &client);
  *position = client;
  *clip = client;
  frameInfo->cb = sizeof(OLEINPLACEFRAMEINFO);
  frameInfo->fMDIApp = FALSE;
  frameInfo->hwndFrame = GetAncestor(container_, GA_ROOT);
  frameInfo->haccel = nullptr;
  frameInfo->cAccelEntries = 0;
  return S_OK;
}

HRESULT CBrowserSite::Scroll(SIZE) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::OnUIDeactivate(WINBOOL) {
  return S_OK;
}
HRESULT CBrowserSite::OnInPlaceDeactivate() {
  return S_OK;
}
HRESULT CBrowserSite::DiscardUndoState() {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::DeactivateAndUndo() {
  return E_NOTIMPL;
}
// The control keeps the place the host gives it (the container's client area, see Resize).
HRESULT CBrowserSite::OnPosRectChange(LPCRECT) {
  return S_OK;
}

// IOleInPlaceUIWindow and IOleInPlaceFrame.

HRESULT CBrowserSite::GetBorder(LPRECT) {
  return INPLACE_E_NOTOOLSPACE;
}
HRESULT CBrowserSite::RequestBorderSpace(LPCBORDERWIDTHS) {
  return INPLACE_E_NOTOOLSPACE;
}
HRESULT CBrowserSite::SetBorderSpace(LPCBORDERWIDTHS) {
  return INPLACE_E_NOTOOLSPACE;
}
HRESULT CBrowserSite::SetActiveObject(IOleInPlaceActiveObject*, LPCOLESTR) {
  return S_OK;
}
HRESULT CBrowserSite::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::SetMenu(HMENU, HOLEMENU, HWND) {
  return S_OK;
}
HRESULT CBrowserSite::RemoveMenus(HMENU) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::SetStatusText(LPCOLESTR) {
  return S_OK;
}
HRESULT CBrowserSite::EnableModeless(WINBOOL) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::TranslateAccelerator(LPMSG, WORD) {
  return S_FALSE;
}

// IDocHostUIHandler.

HRESULT CBrowserSite::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) {
  // S_OK tells the control the host has shown the menu: a popup has none. E_NOTIMPL lets the
  // control show its own.
  return style_ == BrowserHostStyle::Popup ? S_OK : E_NOTIMPL;
}

HRESULT CBrowserSite::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  // The style sheet and namespace fields stay as the control passed them.
  info->cbSize = sizeof(DOCHOSTUIINFO);
  info->dwFlags = HostFlagsOf(style_);
  info->dwDoubleClick = DOCHOSTUIDBLCLK_DEFAULT;
  return S_OK;
}

HRESULT CBrowserSite::ShowUI(DWORD, IOleInPlaceActiveObject*, IOleCommandTarget*, IOleInPlaceFrame*,
                             IOleInPlaceUIWindow*) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::HideUI() {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::UpdateUI() {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::OnDocWindowActivate(WINBOOL) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::OnFrameWindowActivate(WINBOOL) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, WINBOOL) {
  return E_NOTIMPL;
}
HRESULT CBrowserSite::TranslateAccelerator(LPMSG, const GUID*, DWORD) {
  return E_NOTIMPL;
}

HRESULT CBrowserSite::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  if (key) *key = nullptr;
  return E_NOTIMPL;
}

// The control keeps its own drop handling.
HRESULT CBrowserSite::GetDropTarget(IDropTarget*, IDropTarget** replacement) {
  if (replacement) *replacement = nullptr;
  return E_NOTIMPL;
}

HRESULT CBrowserSite::GetExternal(IDispatch** external) {
  if (!external) return E_POINTER;
  *external = external_.get();
  if (!*external) return E_NOTIMPL;
  (*external)->AddRef();
  return S_OK;
}

HRESULT CBrowserSite::TranslateUrl(DWORD, LPWSTR, LPWSTR* translated) {
  if (translated) *translated = nullptr;
  return E_NOTIMPL;
}

HRESULT CBrowserSite::FilterDataObject(IDataObject*, IDataObject** replacement) {
  if (replacement) *replacement = nullptr;
  return E_NOTIMPL;
}

// IOleCommandTarget.

HRESULT CBrowserSite::QueryStatus(const GUID*, ULONG, OLECMD*, OLECMDTEXT*) {
  return E_NOTIMPL;
}

HRESULT CBrowserSite::Exec(const GUID* group, DWORD command, DWORD, VARIANT* input,
                           VARIANT* output) {
  if (!group || !IsEqualGUID(*group, kDocHostCommandGroup)) return OLECMDERR_E_UNKNOWNGROUP;
  if (command != OLECMDID_SHOWSCRIPTERROR) return OLECMDERR_E_NOTSUPPORTED;
  const CKeepAlive keepAlive(static_cast<IOleClientSite*>(this));
  const ScriptError error = ReadScriptErrorOfDocument(input);
  if (events_) events_->OnScriptError(error);
  // True: the page's scripts go on running. S_OK, also when a value could not be read: the
  // error has been dealt with, and any failure would bring up the control's error dialog.
  if (output) {
    VariantClear(output);
    output->vt = VT_BOOL;
    output->boolVal = VARIANT_TRUE;
  }
  return S_OK;
}

// IDispatch.

HRESULT CBrowserSite::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CBrowserSite::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT CBrowserSite::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) {
  if (ids) {
    for (UINT index = 0; index < count; ++index) ids[index] = DISPID_UNKNOWN;
  }
  return DISP_E_UNKNOWNNAME;
}

HRESULT CBrowserSite::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*,
                             EXCEPINFO*, UINT*) {
  if (!events_) return id > 0 ? S_OK : DISP_E_MEMBERNOTFOUND;
  const CKeepAlive keepAlive(static_cast<IOleClientSite*>(this));
  return DeliverBrowserEvent(id, parameters, *this, *events_);
}

// IBrowserEventSource.

bool CBrowserSite::IsTopLevel(IUnknown* frame) const {
  return IsSameObject(frame, browser_.get());
}

std::optional<std::u16string> CBrowserSite::LocationUrl() const {
  return ReadLocationUrl(browser_.get());
}

std::optional<BrowserReadyState> CBrowserSite::ReadyState() const {
  return ReadReadyState(browser_.get());
}

void CBrowserSite::InstallUIHandler() {
  if (!browser_) return;
  CComPtr<IDispatch> document;
  if (FAILED(browser_->get_Document(document.Receive())) || !document) return;
  CComPtr<ICustomDoc> custom;
  if (FAILED(document.QueryTo(custom, __uuidof(ICustomDoc))) || !custom) return;
  custom->SetUIHandler(static_cast<IDocHostUIHandler*>(this));
}

}  // namespace wisplets::win32
