// The browser control's DWebBrowserEvents2 calls, turned from their DISPIDs and DISPPARAMS
// into the owner's IBrowserHostEvents calls. What an event needs from the control beyond its
// own arguments (is this the top-level document, the address, the ready state) it asks an
// IBrowserEventSource, so the mapping runs without a control as well.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <optional>
#include <string>

#include "win32/browser/WebBrowserHost.h"

namespace wisplets::win32 {

class IBrowserEventSource {
 public:
  virtual ~IBrowserEventSource() = default;
  // Whether `frame` (an event's pDisp) is the control itself rather than one of its frames.
  virtual bool IsTopLevel(IUnknown* frame) const = 0;
  // The control's top-level address and ready state; nothing when they cannot be read.
  virtual std::optional<std::u16string> LocationUrl() const = 0;
  virtual std::optional<BrowserReadyState> ReadyState() const = 0;
  // Makes the host the UI handler of the control's current document.
  virtual void InstallUIHandler() = 0;
};

// Delivers one event to `events`; the result is the sink's answer to IDispatch::Invoke.
// BeforeNavigate2, DownloadBegin, DownloadComplete, WindowSetLeft and WindowSetTop are taken
// and dropped (S_OK). Every other DISPID answers DISP_E_MEMBERNOTFOUND: the other events, and
// the ambient properties the control reads through the same IDispatch, for which that answer
// makes it keep its defaults. An event whose arguments are not what the control sends (their
// count, or an out argument of another type) reaches nobody.
HRESULT DeliverBrowserEvent(DISPID id, DISPPARAMS* parameters, IBrowserEventSource& source,
                            IBrowserHostEvents& events);

}  // namespace wisplets::win32
