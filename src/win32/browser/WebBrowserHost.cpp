/*
 * Builds, drives and takes down an embedded browser control. Create works in stages: OLE, the
 * site, the control, the event connection, then in-place activation. A stage that fails after OLE
 * has started hands over to Clear, which undoes whatever exists so far; Destroy uses the same
 * path. The other methods work through browser_ or object_, so between them these two pointers
 * decide whether a request can reach the control.
 */
#include "win32/browser/WebBrowserHost.h"

#include <docobj.h>
#include <exdisp.h>
#include <mshtml.h>
#include <ole2.h>

#include "win32/browser/BrowserControl.h"
#include "win32/browser/BrowserSite.h"
#include "win32/browser/BrowserValues.h"
#include "win32/com/ComObject.h"

namespace wisplets::win32 {

using browser::CBstr;
using browser::CVariantValue;

namespace {

// The client area starts at 0,0, so right and bottom are its width and height. If GetClientRect
// fails, the rectangle stays all zero.
RECT ClientAreaOf(HWND window) {
  RECT area = {};
  GetClientRect(window, &area);
  return area;
}

}  // namespace

CWebBrowserHost::CWebBrowserHost() = default;

CWebBrowserHost::~CWebBrowserHost() {
  Destroy();
}

bool CWebBrowserHost::Create(HWND container, IBrowserHostEvents& events, IDispatch* external,
                             BrowserHostStyle style) {
  Destroy();
  if (!container || !IsWindow(container)) return false;
  // The control needs OLE (drag and drop, the clipboard), not only COM, on its thread. It fails
  // on a thread of the multithreaded apartment, where the control cannot live anyway.
  const HRESULT ole = OleInitialize(nullptr);
  if (FAILED(ole)) return false;
  // Set only after OleInitialize succeeded, S_FALSE included, because each successful call needs
  // one OleUninitialize. Clear relies on this flag to keep the two balanced.
  oleInitialised_ = true;
  container_ = container;

  site_ = CComObject<CBrowserSite>::Create(container, events, external, style);
  site_->AddRef();
  if (FAILED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                              reinterpret_cast<void**>(object_.Receive()))) ||
      !object_) {
    Clear();
    return false;
  }
  // The site comes first: the control asks it for its host flags as soon as it has it.
  if (FAILED(object_->SetClientSite(site_->clientSite())) ||
      FAILED(object_.QueryTo(browser_, IID_IWebBrowser2)) || !browser_) {
    Clear();
    return false;
  }
  // The site gets the browser before the event sink is connected, so it already has it when the
  // first event arrives.
  site_->AttachBrowser(browser_.get());

  CComPtr<IConnectionPointContainer> points;
  if (FAILED(browser_.QueryTo(points, IID_IConnectionPointContainer)) || !points ||
      FAILED(points->FindConnectionPoint(DIID_DWebBrowserEvents2, eventPoint_.Receive())) ||
      !eventPoint_ || FAILED(eventPoint_->Advise(site_->eventSink(), &eventCookie_))) {
    // With the cookie at 0, Clear skips Unadvise for a connection that was never made.
    eventCookie_ = 0;
    Clear();
    return false;
  }

  // Activation comes last, so events the control raises while it activates already find a
  // connected sink.
  RECT area = ClientAreaOf(container);
  if (FAILED(object_->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site_->clientSite(), 0, container,
                             &area))) {
    Clear();
    return false;
  }
  return true;
}

void CWebBrowserHost::Destroy() {
  Clear();
}

// Also runs on a half-built host, so each part is tested before use and reset afterwards. A second
// call therefore finds nothing left to do.
void CWebBrowserHost::Clear() {
  // First of all, so that the events the control sends while it closes go nowhere.
  if (site_) site_->Detach();
  if (eventPoint_ && eventCookie_ != 0) eventPoint_->Unadvise(eventCookie_);
  eventCookie_ = 0;
  eventPoint_.Release();
  if (object_) {
    CComPtr<IOleInPlaceObject> inPlace;
    if (SUCCEEDED(object_.QueryTo(inPlace, IID_IOleInPlaceObject)) && inPlace) {
      inPlace->InPlaceDeactivate();
    }
    object_->Close(OLECLOSE_NOSAVE);
    // Makes the control drop its reference to the site. Without this the site and the control
    // could keep each other alive after the host lets go.
    object_->SetClientSite(nullptr);
  }
  browser_.Release();
  object_.Release();
  if (site_) {
    site_->Release();
    site_ = nullptr;
  }
  container_ = nullptr;
  // OLE goes last, after the COM pointers above are released, since releasing them later would
  // call into objects whose libraries may be unloaded. The flag is cleared first so that the
  // uninitialise cannot run twice.
  if (oleInitialised_) {
    oleInitialised_ = false;
    OleUninitialize();
  }
}

// Already true during the later stages of Create, before the sink is connected and the control is
// activated.
bool CWebBrowserHost::created() const {
  return static_cast<bool>(browser_);
}

void CWebBrowserHost::Resize() {
  if (!object_) return;
  CComPtr<IOleInPlaceObject> inPlace;
  if (FAILED(object_.QueryTo(inPlace, IID_IOleInPlaceObject)) || !inPlace) return;
  const RECT area = ClientAreaOf(container_);
  // The same rectangle serves as position and as clip, so no part of the control is cut off.
  inPlace->SetObjectRects(&area, &area);
}

bool CWebBrowserHost::Navigate(const std::u16string& address) {
  if (!browser_) return false;
  CVariantValue target;
  target.get()->vt = VT_BSTR;
  target.get()->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(address.data()),
                                            static_cast<UINT>(address.size()));
  // An empty address still yields a valid empty BSTR; null here means that memory ran out.
  if (!target.get()->bstrVal) return false;
  CVariantValue none;  // flags, frame, post data and headers: all left out
  return SUCCEEDED(
      browser_->Navigate2(target.get(), none.get(), none.get(), none.get(), none.get()));
}

bool CWebBrowserHost::RunScript(const std::u16string& statement) {
  const CComPtr<IHTMLDocument2> document = HtmlDocumentOf(browser_.get());
  if (!document) return false;
  CComPtr<IHTMLWindow2> window;
  if (FAILED(document->get_parentWindow(window.Receive())) || !window) return false;
  const CBstr code(statement);
  // No language: the page's default script language.
  const CBstr language{std::u16string()};
  if (!code.get() || !language.get()) return false;
  CVariantValue result;
  return SUCCEEDED(window->execScript(code.get(), language.get(), result.get()));
}

bool CWebBrowserHost::WriteDocument(const std::u16string& html) {
  const CComPtr<IHTMLDocument2> document = HtmlDocumentOf(browser_.get());
  if (!document) return false;
  // IHTMLDocument2::write takes an array of variants, so the one text travels in a vector of
  // length 1. Its element starts as VT_EMPTY, so the array can be destroyed even if it was never
  // filled.
  SAFEARRAY* texts = SafeArrayCreateVector(VT_VARIANT, 0, 1);
  if (!texts) return false;
  VARIANT* text = nullptr;
  bool written = false;
  if (SUCCEEDED(SafeArrayAccessData(texts, reinterpret_cast<void**>(&text)))) {
    text->vt = VT_BSTR;
    text->bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(html.data()),
                                      static_cast<UINT>(html.size()));
    // The access lock has to be given back before SafeArrayDestroy, which refuses a locked array.
    SafeArrayUnaccessData(texts);
    written = text->bstrVal && SUCCEEDED(document->write(texts));
  }
  // Destroying the array clears its variant, and with it the text.
  SafeArrayDestroy(texts);
  return written;
}

// For a VT_BOOL answer, VARIANT_TRUE (0xFFFF) masks to 0xFF and means yes, as does 0x00FF. A value
// of 1 masks to 0x01 and means no, and so does an answer of another type.
bool CWebBrowserHost::QueryUnload() {
  if (!browser_) return false;
  CVariantValue answer;
  if (FAILED(browser_->ExecWB(OLECMDID_ONUNLOAD, OLECMDEXECOPT_DODEFAULT, nullptr, answer.get()))) {
    return false;
  }
  // The boolean true, judged by its low byte as the answer has always been read.
  return answer.get()->vt == VT_BOOL && (answer.get()->boolVal & 0xFF) == 0xFF;
}

bool CWebBrowserHost::TranslateAccelerator(MSG& message) {
  if (!browser_) return false;
  CComPtr<IOleInPlaceActiveObject> active;
  if (FAILED(browser_.QueryTo(active, IID_IOleInPlaceActiveObject)) || !active) return false;
  // Compared with S_OK rather than tested by SUCCEEDED, because S_FALSE is a success code that
  // means the key was not used.
  return active->TranslateAccelerator(&message) == S_OK;
}

std::optional<std::u16string> CWebBrowserHost::LocationUrl() const {
  return ReadLocationUrl(browser_.get());
}

std::optional<BrowserReadyState> CWebBrowserHost::ReadyState() const {
  return ReadReadyState(browser_.get());
}

CComPtr<IDispatch> CWebBrowserHost::Application() const {
  CComPtr<IDispatch> application;
  if (browser_ && FAILED(browser_->get_Application(application.Receive()))) {
    application.Release();
  }
  return application;
}

bool CWebBrowserHost::SetRegisterAsBrowser(bool value) {
  if (!browser_) return false;
  return SUCCEEDED(browser_->put_RegisterAsBrowser(value ? VARIANT_TRUE : VARIANT_FALSE));
}

void CWebBrowserHost::Focus() {
  if (!object_) return;
  RECT area = ClientAreaOf(container_);
  // site_ needs no check of its own: Create makes it before object_, and Clear releases object_
  // before it.
  object_->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site_->clientSite(), 0, container_, &area);
}

IWebBrowser2* CWebBrowserHost::browser() const {
  return browser_.get();
}

}  // namespace wisplets::win32
