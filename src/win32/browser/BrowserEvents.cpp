#include "win32/browser/BrowserEvents.h"

#include <exdispid.h>

#include "win32/browser/BrowserValues.h"

namespace wisplets::win32 {

using browser::BoolOutArgument;
using browser::DispatchOutArgument;
using browser::Int32OfVariant;
using browser::ObjectOfVariant;
using browser::TextOfVariant;

namespace {

// The arguments of one event in the order the event declares them. DISPPARAMS carries them
// the other way round: the last declared argument is rgvarg[0].
class CEventArguments {
 public:
  explicit CEventArguments(DISPPARAMS* parameters) : parameters_(parameters) {}

  bool HasCount(UINT count) const {
    return parameters_ && parameters_->cArgs == count && (count == 0 || parameters_->rgvarg);
  }
  // Declared argument `index` (0 = first); only after HasCount.
  VARIANT* operator[](UINT index) const {
    return &parameters_->rgvarg[parameters_->cArgs - 1 - index];
  }

 private:
  DISPPARAMS* parameters_;
};

// DocumentComplete(pDisp, URL): only the top-level document is reported, with the ready state
// read now; at Complete the host first becomes the document's UI handler, so the owner's
// scripts find `window.external` in place.
HRESULT OnDocumentComplete(const CEventArguments& arguments, IBrowserEventSource& source,
                           IBrowserHostEvents& events) {
  if (!arguments.HasCount(2)) return DISP_E_BADPARAMCOUNT;
  const CComPtr<IUnknown> frame = ObjectOfVariant(arguments[0]);
  if (!frame || !source.IsTopLevel(frame.get())) return S_OK;
  const std::optional<BrowserReadyState> state = source.ReadyState();
  if (!state) return S_OK;
  if (*state == BrowserReadyState::Complete) source.InstallUIHandler();
  events.OnDocumentComplete(TextOfVariant(arguments[1]).value_or(std::u16string()), *state);
  return S_OK;
}

// NavigateComplete2(pDisp, URL), of any frame: the owner gets the top-level address.
HRESULT OnNavigateComplete(const CEventArguments& arguments, IBrowserEventSource& source,
                           IBrowserHostEvents& events) {
  if (!arguments.HasCount(2)) return DISP_E_BADPARAMCOUNT;
  const std::optional<std::u16string> location = source.LocationUrl();
  if (!location) return E_FAIL;
  events.OnNavigateComplete(*location);
  return S_OK;
}

HRESULT OnTitleChange(const CEventArguments& arguments, IBrowserHostEvents& events) {
  if (!arguments.HasCount(1)) return DISP_E_BADPARAMCOUNT;
  const std::optional<std::u16string> title = TextOfVariant(arguments[0]);
  if (!title) return DISP_E_TYPEMISMATCH;
  events.OnTitleChange(*title);
  return S_OK;
}

// NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl). The owner's window, if it
// made one, goes to ppDisp with a reference for the control; a refusal sets Cancel. With
// neither, both stay as the control passed them and it opens the window its own way.
HRESULT OnNewWindow(const CEventArguments& arguments, IBrowserHostEvents& events) {
  if (!arguments.HasCount(5)) return DISP_E_BADPARAMCOUNT;
  IDispatch** window = DispatchOutArgument(arguments[0]);
  VARIANT_BOOL* cancel = BoolOutArgument(arguments[1]);
  // Checked before the owner is asked: a window made for an event that cannot take it would
  // be left over.
  if (!window || !cancel) return DISP_E_TYPEMISMATCH;
  NewWindowRequest request;
  request.urlContext = TextOfVariant(arguments[3]).value_or(std::u16string());
  request.url = TextOfVariant(arguments[4]).value_or(std::u16string());
  bool refused = false;
  IDispatch* made = events.OnNewWindow(request, refused);
  if (refused) {
    *cancel = VARIANT_TRUE;
    return S_OK;
  }
  if (made) {
    // ppDisp is [in, out]: whatever the control put there is the callee's to release.
    made->AddRef();
    if (*window) (*window)->Release();
    *window = made;
    *cancel = VARIANT_FALSE;
  }
  return S_OK;
}

// WindowClosing(IsChildWindow, Cancel): reported; Cancel is never set.
HRESULT OnWindowClosing(const CEventArguments& arguments, IBrowserHostEvents& events) {
  if (!arguments.HasCount(2)) return DISP_E_BADPARAMCOUNT;
  events.OnWindowClosing();
  return S_OK;
}

template <class Report>
HRESULT OnSize(const CEventArguments& arguments, Report report) {
  if (!arguments.HasCount(1)) return DISP_E_BADPARAMCOUNT;
  const std::optional<int32_t> size = Int32OfVariant(arguments[0]);
  if (!size) return DISP_E_TYPEMISMATCH;
  report(*size);
  return S_OK;
}

}  // namespace

HRESULT DeliverBrowserEvent(DISPID id, DISPPARAMS* parameters, IBrowserEventSource& source,
                            IBrowserHostEvents& events) {
  const CEventArguments arguments(parameters);
  switch (id) {
    case DISPID_DOCUMENTCOMPLETE:
      return OnDocumentComplete(arguments, source, events);
    case DISPID_NAVIGATECOMPLETE2:
      return OnNavigateComplete(arguments, source, events);
    case DISPID_TITLECHANGE:
      return OnTitleChange(arguments, events);
    case DISPID_NEWWINDOW3:
      return OnNewWindow(arguments, events);
    case DISPID_WINDOWCLOSING:
      return OnWindowClosing(arguments, events);
    case DISPID_WINDOWSETWIDTH:
      return OnSize(arguments, [&events](int32_t width) { events.OnWindowSetWidth(width); });
    case DISPID_WINDOWSETHEIGHT:
      return OnSize(arguments, [&events](int32_t height) { events.OnWindowSetHeight(height); });
    // Every navigation is allowed (Cancel stays as it is), and pages may size their window
    // but not place it.
    case DISPID_BEFORENAVIGATE2:
    case DISPID_DOWNLOADBEGIN:
    case DISPID_DOWNLOADCOMPLETE:
    case DISPID_WINDOWSETLEFT:
    case DISPID_WINDOWSETTOP:
      return S_OK;
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

}  // namespace wisplets::win32
