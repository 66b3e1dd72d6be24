// Reads of the browser control that both the host and its site make: the top-level address,
// the ready state, the HTML document, and whether two interface pointers are one object.
#pragma once

#include <exdisp.h>
#include <mshtml.h>
#include <windows.h>

#include <optional>
#include <string>

#include "win32/browser/WebBrowserHost.h"
#include "win32/com/ComPtr.h"

namespace wisplets::win32 {

// IWebBrowser2::get_LocationURL; nothing when it fails.
std::optional<std::u16string> ReadLocationUrl(IWebBrowser2* browser);
// IWebBrowser2::get_ReadyState; nothing when it fails or the state is none of the five.
std::optional<BrowserReadyState> ReadReadyState(IWebBrowser2* browser);
// The control's current document as IHTMLDocument2; null when there is none (nothing loaded
// yet, or a document that is no HTML document).
CComPtr<IHTMLDocument2> HtmlDocumentOf(IWebBrowser2* browser);
// COM identity: both pointers lead to the same object's IUnknown.
bool IsSameObject(IUnknown* first, IUnknown* second);

}  // namespace wisplets::win32
