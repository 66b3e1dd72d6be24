#include "win32/browser/BrowserControl.h"

#include "win32/browser/BrowserValues.h"

namespace wisplets::win32 {

using browser::CBstr;

std::optional<std::u16string> ReadLocationUrl(IWebBrowser2* browser) {
  if (!browser) return std::nullopt;
  CBstr location;
  if (FAILED(browser->get_LocationURL(location.Receive()))) return std::nullopt;
  return location.Text();
}

std::optional<BrowserReadyState> ReadReadyState(IWebBrowser2* browser) {
  if (!browser) return std::nullopt;
  READYSTATE state = READYSTATE_UNINITIALIZED;
  if (FAILED(browser->get_ReadyState(&state))) return std::nullopt;
  if (state < READYSTATE_UNINITIALIZED || state > READYSTATE_COMPLETE) return std::nullopt;
  return static_cast<BrowserReadyState>(state);
}

CComPtr<IHTMLDocument2> HtmlDocumentOf(IWebBrowser2* browser) {
  CComPtr<IHTMLDocument2> document;
  if (!browser) return document;
  CComPtr<IDispatch> dispatch;
  if (FAILED(browser->get_Document(dispatch.Receive())) || !dispatch) return document;
  if (FAILED(dispatch.QueryTo(document, IID_IHTMLDocument2))) document.Release();
  return document;
}

bool IsSameObject(IUnknown* first, IUnknown* second) {
  if (!first || !second) return false;
  CComPtr<IUnknown> firstIdentity;
  CComPtr<IUnknown> secondIdentity;
  if (FAILED(
          first->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(firstIdentity.Receive()))) ||
      FAILED(second->QueryInterface(IID_IUnknown,
                                    reinterpret_cast<void**>(secondIdentity.Receive())))) {
    return false;
  }
  return firstIdentity.get() == secondIdentity.get();
}

}  // namespace wisplets::win32
