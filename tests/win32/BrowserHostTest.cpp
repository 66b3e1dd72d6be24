// The browser control host: the control made in a window of the test, the site's answers to
// the control (queried from the control itself), the event mapping from made-up DISPPARAMS,
// and the script error read from a made-up event object. Wine has no browser engine here, so
// no page ever loads: what needs a document is only checked to fail cleanly.
#include <docobj.h>
#include <exdisp.h>
#include <exdispid.h>
#include <gtest/gtest.h>
#include <mshtmhst.h>
#include <ole2.h>
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ServerModule.h"
#include "win32/browser/BrowserEvents.h"
#include "win32/browser/BrowserSite.h"
#include "win32/browser/BrowserValues.h"
#include "win32/browser/ScriptErrorEvent.h"
#include "win32/browser/WebBrowserHost.h"

namespace wisplets {
namespace {

using win32::BrowserHostStyle;
using win32::BrowserReadyState;
using win32::CComPtr;
using win32::CWebBrowserHost;
using win32::NewWindowRequest;
using win32::browser::CVariantValue;

// An IDispatch of the test with a count that the test can read. With `properties` it answers
// property gets by name, as the browser's script error event object does, and records the
// locale and flags it was asked with.
class CFakeDispatch : public IDispatch {
 public:
  CFakeDispatch() = default;
  // The stored VARIANTs are raw, so the strings that SetText allocated are freed here. Release
  // never deletes the object, so this runs when the test's own variable goes out of scope.
  virtual ~CFakeDispatch() {
    for (auto& property : properties_) VariantClear(&property.second);
  }

  // VT_R8 is stored as a double, and other types go through lVal. A VT_I2 value works this way
  // too, because iVal shares the low two bytes of lVal on little-endian Windows: 5 written as a
  // LONG reads back as the short 5.
  void SetNumber(const std::wstring& name, VARTYPE type, LONG value) {
    VARIANT& slot = Slot(name);
    slot.vt = type;
    if (type == VT_R8) {
      slot.dblVal = value;
    } else {
      slot.lVal = value;
    }
  }
  // Takes the value unsigned, so a number above the LONG range, such as 0x800A1391, is stored with
  // its bits unchanged and typed VT_UI4.
  void SetUnsigned(const std::wstring& name, ULONG value) {
    VARIANT& slot = Slot(name);
    slot.vt = VT_UI4;
    slot.ulVal = value;
  }
  // The slot owns the BSTR allocated here. It is freed when the property is set again or when the
  // fake is destroyed.
  void SetText(const std::wstring& name, const std::wstring& text) {
    VARIANT& slot = Slot(name);
    slot.vt = VT_BSTR;
    slot.bstrVal = SysAllocString(text.c_str());
  }

  // Starts at 1 for the test itself, so a test expects 1 once the code it exercised has given back
  // its references, and 2 while exactly one other holder remains.
  ULONG count() const { return count_; }
  // GetIDsOfNames and Invoke both append here, while only Invoke appends to `flags`. One property
  // read by name therefore adds two locales and one set of flags.
  std::vector<LCID> locales;
  std::vector<WORD> flags;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
      // COM rules give the caller of QueryInterface a counted reference, so the tests on count()
      // depend on this step.
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    // The out pointer is nulled before the failure, so a caller that looks only at the pointer
    // sees no interface.
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++count_; }
  // Reaching zero destroys nothing. The fakes are locals or fixture members, and deleting them
  // here would free memory that was never allocated with new.
  ULONG STDMETHODCALLTYPE Release() override { return --count_; }  // owned by the test
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // A property's id is its position, from 1, in the sorted order of the map, and Invoke counts the
  // same way. With errorLine and errorUrl set, errorLine is 1 and errorUrl is 2. Setting a new
  // property between the lookup and the get can shift the ids.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID locale,
                                          DISPID* ids) override {
    locales.push_back(locale);
    // Only lookups of a single name are answered, so `ids` has room for exactly the one id written
    // below.
    if (count != 1) return E_INVALIDARG;
    DISPID id = 1;
    for (const auto& property : properties_) {
      if (property.first == names[0]) {
        *ids = id;
        return S_OK;
      }
      ++id;
    }
    *ids = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID locale, WORD invokeFlags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    locales.push_back(locale);
    flags.push_back(invokeFlags);
    // A property get carries no arguments and needs a place for its value, and anything else is
    // refused before the properties are searched.
    if (!parameters || parameters->cArgs != 0 || !result) return DISP_E_BADPARAMCOUNT;
    DISPID current = 1;
    for (auto& property : properties_) {
      // The id is compared before `current` moves on, so the first property answers to 1.
      // VariantCopy gives the caller a string of its own, and it clears the old content of
      // `result` first, so `result` must be an initialised VARIANT.
      if (current++ == id) return VariantCopy(result, &property.second);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

 private:
  // A new map entry is zeroed, which makes it VT_EMPTY, so clearing it does nothing. For a name
  // that was set before, the clear frees the old string before the setter overwrites the pointer.
  VARIANT& Slot(const std::wstring& name) {
    VARIANT& slot = properties_[name];
    VariantClear(&slot);
    return slot;
  }

  // The first reference stands for the test that owns the object.
  ULONG count_ = 1;
  std::map<std::wstring, VARIANT> properties_;
};

// The owner of a host: every event as one line of text.
class CRecordingEvents : public win32::IBrowserHostEvents {
 public:
  // Lines stay in order of arrival, and nothing here clears them. A test that checks several cases
  // with one recorder empties the list itself between cases.
  std::vector<std::string> seen;
  std::vector<NewWindowRequest> requests;
  std::vector<ScriptError> errors;
  // What OnNewWindow answers.
  IDispatch* newWindow = nullptr;
  // Passed out through `cancel` on each new-window event. It is independent of `newWindow`, so a
  // test can refuse and still return a window.
  bool refuseNewWindow = false;

  void OnNavigateComplete(const std::u16string& locationUrl) override {
    seen.push_back("navigate " + Narrow(locationUrl));
  }
  void OnDocumentComplete(const std::u16string& url, BrowserReadyState state) override {
    seen.push_back("document " + Narrow(url) + " " + std::to_string(static_cast<int>(state)));
  }
  void OnTitleChange(const std::u16string& title) override {
    seen.push_back("title " + Narrow(title));
  }
  // The returned pointer is not counted here. The reference the control ends up with has to be
  // added by the code that delivers the event, and the new-window tests check that through
  // count().
  IDispatch* OnNewWindow(const NewWindowRequest& request, bool& cancel) override {
    seen.push_back("new window");
    requests.push_back(request);
    cancel = refuseNewWindow;
    return newWindow;
  }
  void OnWindowClosing() override { seen.push_back("closing"); }
  void OnWindowSetWidth(int32_t width) override {
    seen.push_back("width " + std::to_string(width));
  }
  void OnWindowSetHeight(int32_t height) override {
    seen.push_back("height " + std::to_string(height));
  }
  void OnScriptError(const ScriptError& error) override {
    seen.push_back("script error");
    errors.push_back(error);
  }

  // Cuts each 16-bit unit down to a char, which keeps the text readable only for ASCII, the kind
  // of text these tests use.
  static std::string Narrow(const std::u16string& text) {
    return std::string(text.begin(), text.end());
  }
};

// The control as the event mapping sees it, with the answers each case sets.
class CFakeSource : public win32::IBrowserEventSource {
 public:
  // The control is kept as a plain pointer without AddRef, so the source does not disturb the
  // counts that the tests compare.
  explicit CFakeSource(IUnknown* control) : control_(control) {}
  // Setting this or `state` to nullopt plays a control that cannot answer the question.
  std::optional<std::u16string> location = u"http://site.test/top";
  std::optional<BrowserReadyState> state = BrowserReadyState::Complete;
  int handlersInstalled = 0;

  // Compares raw pointers. This works because the fake hands out the same IDispatch address for
  // both IUnknown and IDispatch, so a query on the way here does not change the result.
  bool IsTopLevel(IUnknown* frame) const override { return frame == control_; }
  std::optional<std::u16string> LocationUrl() const override { return location; }
  std::optional<BrowserReadyState> ReadyState() const override { return state; }
  void InstallUIHandler() override { ++handlersInstalled; }

 private:
  IUnknown* control_;
};

// Event arguments as the control passes them, in declared order; stored the other way round
// as DISPPARAMS wants them.
class CEventCall {
 public:
  CEventCall& Text(const wchar_t* text) {
    VARIANT& value = Add();
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(text);
    return *this;
  }
  // A text passed by reference to a variant, as DocumentComplete passes its URL.
  CEventCall& TextByReference(const wchar_t* text) {
    // The outer variant only points at this one, so the inner value needs an owner of its own. It
    // is on the heap, and its address stays valid when `inner_` grows or the whole call is moved.
    inner_.push_back(std::make_unique<CVariantValue>());
    VARIANT* target = inner_.back()->get();
    target->vt = VT_BSTR;
    target->bstrVal = SysAllocString(text);
    VARIANT& value = Add();
    value.vt = VT_BYREF | VT_VARIANT;
    value.pvarVal = target;
    return *this;
  }
  CEventCall& Object(IDispatch* object) {
    VARIANT& value = Add();
    value.vt = VT_DISPATCH;
    value.pdispVal = object;
    // The variant counts as an owner of the object and gives this reference back when it is
    // cleared. A null object is allowed and needs no reference.
    if (object) object->AddRef();
    return *this;
  }
  // A short goes into iVal with a cast, and other types go into lVal, so `type` should be VT_I2 or
  // a type that is read as a 32-bit value.
  CEventCall& Number(VARTYPE type, LONG number) {
    VARIANT& value = Add();
    value.vt = type;
    if (type == VT_I2) {
      value.iVal = static_cast<SHORT>(number);
    } else {
      value.lVal = number;
    }
    return *this;
  }
  // Only the address is stored, so the caller's variable must live until the event has been
  // delivered.
  CEventCall& NumberByReference(LONG* number) {
    VARIANT& value = Add();
    value.vt = VT_BYREF | VT_I4;
    value.plVal = number;
    return *this;
  }
  // With `throughVariant` the argument gains one more level: a VT_BYREF | VT_VARIANT that points
  // to a variant holding the address. Both forms must lead the event code to the same `place`.
  CEventCall& DispatchOut(IDispatch** place, bool throughVariant = false) {
    return Out(VT_BYREF | VT_DISPATCH, place, throughVariant);
  }
  CEventCall& BoolOut(VARIANT_BOOL* place, bool throughVariant = false) {
    return Out(VT_BYREF | VT_BOOL, place, throughVariant);
  }
  CEventCall& Bool(bool flag) {
    VARIANT& value = Add();
    value.vt = VT_BOOL;
    // Automation's true is -1, with all 16 bits set, and not the 1 that a plain conversion of a
    // bool would give.
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
    return *this;
  }

  // Rebuilds the array on each call, so one CEventCall can be delivered repeatedly. For NewWindow3
  // with its five arguments, the first one added ends up at rgvarg[4] and the URL, added last, at
  // rgvarg[0]. The result points into this object and holds only until the next call or until the
  // object is moved or destroyed.
  DISPPARAMS* parameters() {
    reversed_.clear();
    for (auto it = values_.rbegin(); it != values_.rend(); ++it) reversed_.push_back(*(*it)->get());
    // Without arguments there is no array at all, just a null pointer and a count of 0, as for an
    // event that carries none.
    parameters_.rgvarg = reversed_.empty() ? nullptr : reversed_.data();
    parameters_.cArgs = static_cast<UINT>(reversed_.size());
    return &parameters_;
  }

 private:
  // The reference is to a heap object and not to an element of the vector, so adding more
  // arguments does not invalidate it.
  VARIANT& Add() {
    values_.push_back(std::make_unique<CVariantValue>());
    return *values_.back()->get();
  }
  // `byref` is the untyped pointer member of the VARIANT union, which lets one template serve both
  // the IDispatch** and the VARIANT_BOOL* case. `type` must match the real type of `place`, since
  // the compiler cannot check it.
  template <class T>
  CEventCall& Out(VARTYPE type, T* place, bool throughVariant) {
    if (!throughVariant) {
      VARIANT& value = Add();
      value.vt = type;
      value.byref = place;
      return *this;
    }
    inner_.push_back(std::make_unique<CVariantValue>());
    VARIANT* target = inner_.back()->get();
    target->vt = type;
    target->byref = place;
    VARIANT& value = Add();
    value.vt = VT_BYREF | VT_VARIANT;
    value.pvarVal = target;
    return *this;
  }

  // The owners of the values; DISPPARAMS gets shallow copies.
  std::vector<std::unique_ptr<CVariantValue>> values_;
  // Holds the targets of by-reference variants. Like `values_` it is a vector of unique_ptr, so a
  // CEventCall can be moved but not copied.
  std::vector<std::unique_ptr<CVariantValue>> inner_;
  std::vector<VARIANT> reversed_;
  DISPPARAMS parameters_ = {};
};

// Drives DeliverBrowserEvent directly with fakes on both sides, so neither a window nor a real
// control is needed. What the event code asks comes from `source`, and what it reports lands in
// `events`.
class BrowserEventsTest : public testing::Test {
 protected:
  HRESULT Deliver(DISPID id, CEventCall& call) {
    return win32::DeliverBrowserEvent(id, call.parameters(), source, events);
  }

  CFakeDispatch control;
  CFakeDispatch frame;
  // The cast picks the same IDispatch pointer that the tests put into event arguments, which is
  // what IsTopLevel compares with.
  CFakeSource source{static_cast<IDispatch*>(&control)};
  CRecordingEvents events;
};

// Each case checks two separate effects: whether the owner hears of the document, and whether the
// UI handler is installed. The digit at the end of an expected line is the numeric ready state, 4
// for complete and 3 for interactive.
TEST_F(BrowserEventsTest, DocumentCompleteCountsForTheTopLevelDocumentOnly) {
  struct Case {
    const char* name;
    bool topLevel;
    std::optional<BrowserReadyState> state;
    bool urlByReference;
    std::vector<std::string> seen;
    int handlersInstalled;
  };
  const Case cases[] = {
      {"complete", true, BrowserReadyState::Complete, true, {"document http://site.test/a 4"}, 1},
      {"url by value",
       true,
       BrowserReadyState::Complete,
       false,
       {"document http://site.test/a 4"},
       1},
      // Reported, so the owner can act on an interactive page, but the handler waits.
      {"interactive",
       true,
       BrowserReadyState::Interactive,
       true,
       {"document http://site.test/a 3"},
       0},
      {"a frame", false, BrowserReadyState::Complete, true, {}, 0},
      {"no ready state", true, std::nullopt, true, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one fixture, so the state, the install count and the recorded lines are
    // reset before each delivery.
    source.state = c.state;
    source.handlersInstalled = 0;
    events.seen.clear();
    CEventCall call;
    // The two branches have different pointer types, and the cast gives the conditional a common
    // one.
    call.Object(c.topLevel ? static_cast<IDispatch*>(&control) : &frame);
    if (c.urlByReference) {
      call.TextByReference(L"http://site.test/a");
    } else {
      call.Text(L"http://site.test/a");
    }
    EXPECT_EQ(Deliver(DISPID_DOCUMENTCOMPLETE, call), S_OK);
    EXPECT_EQ(events.seen, c.seen);
    EXPECT_EQ(source.handlersInstalled, c.handlersInstalled);
  }
  // The made-up arguments kept no reference of their own.
  EXPECT_EQ(control.count(), 1u);
  // A count above 1 would mean that delivery or an argument left a reference behind after five
  // events.
  EXPECT_EQ(frame.count(), 1u);
}

TEST_F(BrowserEventsTest, NavigateCompleteOfAnyFrameReportsTheTopLevelAddress) {
  CEventCall call;
  // The event's own URL is the frame's and is there only to be ignored: the expected line carries
  // the address from `source.location` instead.
  call.Object(&frame).TextByReference(L"http://site.test/frame");
  EXPECT_EQ(Deliver(DISPID_NAVIGATECOMPLETE2, call), S_OK);
  EXPECT_EQ(events.seen, std::vector<std::string>{"navigate http://site.test/top"});

  // An address that cannot be read keeps the owner's old one and fails the event.
  source.location = std::nullopt;
  events.seen.clear();
  // The same call is delivered a second time, so the different result comes from the missing
  // location alone.
  EXPECT_EQ(Deliver(DISPID_NAVIGATECOMPLETE2, call), E_FAIL);
  EXPECT_TRUE(events.seen.empty());
}

TEST_F(BrowserEventsTest, TitlesAndSizesArriveByValueAndByReference) {
  // The by-reference case stores the address of this variable, so it is declared outside the cases
  // and outlives the delivery loop.
  LONG height = 480;
  struct Case {
    const char* name;
    DISPID id;
    CEventCall call;
    std::string seen;
  };
  std::vector<Case> cases;
  // A call cannot be copied, and its builder methods return a reference. It therefore goes into
  // the vector empty and is filled in place through back().
  cases.push_back({"title", DISPID_TITLECHANGE, {}, "title My page"});
  cases.back().call.Text(L"My page");
  cases.push_back({"title by reference", DISPID_TITLECHANGE, {}, "title Other"});
  cases.back().call.TextByReference(L"Other");
  cases.push_back({"width", DISPID_WINDOWSETWIDTH, {}, "width 600"});
  cases.back().call.Number(VT_I4, 600);
  cases.push_back({"width as a short", DISPID_WINDOWSETWIDTH, {}, "width 320"});
  // The value is held in the 16-bit iVal, so the event code has to convert by the variant's type
  // and not just read lVal.
  cases.back().call.Number(VT_I2, 320);
  cases.push_back({"height by reference", DISPID_WINDOWSETHEIGHT, {}, "height 480"});
  cases.back().call.NumberByReference(&height);
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.seen.clear();
    EXPECT_EQ(Deliver(c.id, c.call), S_OK);
    EXPECT_EQ(events.seen, std::vector<std::string>{c.seen});
  }
}

TEST_F(BrowserEventsTest, WindowClosingIsReportedAndNeverCancelled) {
  // Starts as false, so the check at the end fails if the event code ever writes true to stop the
  // window from closing.
  VARIANT_BOOL cancel = VARIANT_FALSE;
  CEventCall call;
  call.Bool(true).BoolOut(&cancel);
  EXPECT_EQ(Deliver(DISPID_WINDOWCLOSING, call), S_OK);
  EXPECT_EQ(events.seen, std::vector<std::string>{"closing"});
  EXPECT_EQ(cancel, VARIANT_FALSE);
}

// NewWindow3(ppDisp, Cancel, dwFlags, bstrUrlContext, bstrUrl).
CEventCall NewWindowCall(IDispatch** window, VARIANT_BOOL* cancel, bool throughVariants = false) {
  CEventCall call;
  call.DispatchOut(window, throughVariants)
      .BoolOut(cancel, throughVariants)
      .Number(VT_I4, 0x6)
      .Text(L"http://site.test/opener")
      .Text(L"http://site.test/opened");
  return call;
}

TEST_F(BrowserEventsTest, NewWindowHandsTheOwnersWindowToTheControl) {
  for (const bool throughVariants : {false, true}) {
    SCOPED_TRACE(throughVariants ? "out arguments in variants" : "out arguments");
    // A new object for each round starts again at a count of 1, so the expected 2 is not mixed up
    // with the round before.
    CFakeDispatch made;
    events.newWindow = &made;
    events.requests.clear();
    IDispatch* window = nullptr;
    // Starts as true, so finding false afterwards proves that the event code wrote the answer and
    // did not merely leave the argument alone.
    VARIANT_BOOL cancel = VARIANT_TRUE;
    CEventCall call = NewWindowCall(&window, &cancel, throughVariants);
    EXPECT_EQ(Deliver(DISPID_NEWWINDOW3, call), S_OK);
    // Stops the test here if no request came, because the next lines read element 0.
    ASSERT_EQ(events.requests.size(), 1u);
    EXPECT_EQ(events.requests[0].url, u"http://site.test/opened");
    EXPECT_EQ(events.requests[0].urlContext, u"http://site.test/opener");
    EXPECT_EQ(window, &made);
    EXPECT_EQ(made.count(), 2u);  // the control's reference
    EXPECT_EQ(cancel, VARIANT_FALSE);
    // Gives back the reference that the control would own, as a real caller of the event would do
    // when finished with the window.
    window->Release();
  }
}

TEST_F(BrowserEventsTest, NewWindowRefusedOrLeftToTheControl) {
  CFakeDispatch made;
  struct Case {
    const char* name;
    IDispatch* answer;
    bool refuse;
    VARIANT_BOOL cancel;  // after the event; it starts as a value nobody writes
  };
  // Neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a write of either value can be told apart
  // from no write.
  const VARIANT_BOOL kUntouched = 0x1234;
  const Case cases[] = {
      {"refused", nullptr, true, VARIANT_TRUE},
      // A refusal wins over a window: the window is not handed over.
      {"refused with a window", &made, true, VARIANT_TRUE},
      {"left to the control", nullptr, false, kUntouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.newWindow = c.answer;
    events.refuseNewWindow = c.refuse;
    // Starts as null and has to stay null in all three cases, even when the owner returned a
    // window along with its refusal.
    IDispatch* window = nullptr;
    VARIANT_BOOL cancel = kUntouched;
    CEventCall call = NewWindowCall(&window, &cancel);
    EXPECT_EQ(Deliver(DISPID_NEWWINDOW3, call), S_OK);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(cancel, c.cancel);
  }
  // A refused window must not keep a reference, or its owner could never see it released in full.
  EXPECT_EQ(made.count(), 1u);
}

// A wrong number of arguments gives DISP_E_BADPARAMCOUNT, and a right number with a wrong type
// gives DISP_E_TYPEMISMATCH. The arguments have to be checked before the owner is called, since
// the owner must hear of none of these events.
TEST_F(BrowserEventsTest, MalformedEventsReachNobody) {
  IDispatch* window = nullptr;
  VARIANT_BOOL cancel = VARIANT_FALSE;
  struct Case {
    const char* name;
    DISPID id;
    CEventCall call;
    HRESULT result;
  };
  std::vector<Case> cases;
  cases.push_back({"document without its URL", DISPID_DOCUMENTCOMPLETE, {}, DISP_E_BADPARAMCOUNT});
  cases.back().call.Object(&control);
  cases.push_back({"title without text", DISPID_TITLECHANGE, {}, DISP_E_BADPARAMCOUNT});
  cases.push_back({"title that is an object", DISPID_TITLECHANGE, {}, DISP_E_TYPEMISMATCH});
  cases.back().call.Object(&frame);
  cases.push_back({"width that is no number", DISPID_WINDOWSETWIDTH, {}, DISP_E_TYPEMISMATCH});
  cases.back().call.Text(L"wide");
  cases.push_back({"new window with four arguments", DISPID_NEWWINDOW3, {}, DISP_E_BADPARAMCOUNT});
  // Four arguments where NewWindow3 has five: the opened URL at the end is missing, while those
  // present have the right types.
  cases.back().call.DispatchOut(&window).BoolOut(&cancel).Number(VT_I4, 0).Text(L"x");
  // The owner would make a window that the control could not be given.
  cases.push_back(
      {"new window with its out arguments by value", DISPID_NEWWINDOW3, {}, DISP_E_TYPEMISMATCH});
  cases.back().call.Object(&frame).Bool(false).Number(VT_I4, 0).Text(L"x").Text(L"y");
  cases.push_back(
      {"new window with its out arguments swapped", DISPID_NEWWINDOW3, {}, DISP_E_TYPEMISMATCH});
  // Both out arguments are by reference here, so testing for VT_BYREF alone would accept them. The
  // type behind the reference has to be compared too, or an object pointer would be written into a
  // two-byte VARIANT_BOOL.
  cases.back().call.BoolOut(&cancel).DispatchOut(&window).Number(VT_I4, 0).Text(L"x").Text(L"y");
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Deliver(c.id, c.call), c.result);
  }
  // A null DISPPARAMS counts as having no arguments, so it fails with the same code as a title
  // without text.
  EXPECT_EQ(win32::DeliverBrowserEvent(DISPID_TITLECHANGE, nullptr, source, events),
            DISP_E_BADPARAMCOUNT);
  // The list is not cleared between the cases, so this one check covers all of them.
  EXPECT_TRUE(events.seen.empty());
  EXPECT_EQ(source.handlersInstalled, 0);
}

TEST_F(BrowserEventsTest, OtherDispidsAreTakenOrNotFound) {
  // Taken without a word: navigation is never stopped, pages may not place their window.
  for (const DISPID id : {DISPID_BEFORENAVIGATE2, DISPID_DOWNLOADBEGIN, DISPID_DOWNLOADCOMPLETE,
                          DISPID_WINDOWSETLEFT, DISPID_WINDOWSETTOP}) {
    SCOPED_TRACE(id);
    CEventCall call;
    // One number does not fit the signature of each event in the list, and S_OK is still expected.
    // The arguments of these events are therefore not examined.
    call.Number(VT_I4, 10);
    EXPECT_EQ(Deliver(id, call), S_OK);
  }
  // The control's other events, and its ambient property reads (download control, user
  // agent), find nothing: it keeps its defaults.
  for (const DISPID id : {DISPID_NEWWINDOW2, DISPID_STATUSTEXTCHANGE, -5512, -5513}) {
    SCOPED_TRACE(id);
    CEventCall call;
    // This code tells a caller that the member does not exist, unlike the S_OK above, which claims
    // the event as handled.
    EXPECT_EQ(Deliver(id, call), DISP_E_MEMBERNOTFOUND);
  }
  EXPECT_TRUE(events.seen.empty());
}

TEST(ScriptErrorEventTest, ReadsTheFiveValuesByNameInTheSystemLocale) {
  CFakeDispatch event;
  event.SetNumber(L"errorLine", VT_I4, 12);
  // A short beside the 32-bit line number, to show that the reader converts by type.
  event.SetNumber(L"errorCharacter", VT_I2, 5);
  // Error codes come as HRESULTs; the bits are kept.
  event.SetUnsigned(L"errorCode", 0x800A1391u);
  event.SetText(L"errorMessage", L"'x' is undefined");
  event.SetText(L"errorUrl", L"http://site.test/page");
  ScriptError error;
  EXPECT_EQ(win32::ReadScriptErrorEvent(&event, error), S_OK);
  EXPECT_EQ(error.line, 12);
  EXPECT_EQ(error.character, 5);
  // The top bit of the code is set, so the signed result is negative. The cast compares the same
  // 32 bits and not the same numeric value.
  EXPECT_EQ(error.code, static_cast<int32_t>(0x800A1391u));
  EXPECT_EQ(error.message, u"'x' is undefined");
  EXPECT_EQ(error.url, u"http://site.test/page");
  ASSERT_EQ(event.locales.size(), 10u);  // a name and a get for each
  // 0x800 is the system default locale. It must be used for the name lookup as well as the get,
  // and the fake records both.
  for (const LCID locale : event.locales) EXPECT_EQ(locale, 0x800u);
  for (const WORD flags : event.flags) EXPECT_EQ(flags, DISPATCH_PROPERTYGET);
}

// A property that is missing or cannot be converted does not end the reading. In the first case
// errorLine holds unusable text and three other names are unknown, yet the result is S_OK because
// errorUrl, read last, succeeds.
TEST(ScriptErrorEventTest, MissingValuesReadAsZeroAndEmpty) {
  struct Case {
    const char* name;
    bool hasUrl;
    HRESULT result;  // that of the last read, errorUrl's
  };
  for (const Case c :
       {Case{"only the address", true, S_OK}, Case{"nothing at all", false, DISP_E_UNKNOWNNAME}}) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so the address of the first case cannot be found in the second.
    CFakeDispatch event;
    if (c.hasUrl) event.SetText(L"errorUrl", L"http://site.test/");
    // A number in a form that is no 32-bit number.
    event.SetText(L"errorLine", L"not a number");
    ScriptError error;
    EXPECT_EQ(win32::ReadScriptErrorEvent(&event, error), c.result);
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.character, 0);
    EXPECT_EQ(error.code, 0);
    EXPECT_EQ(error.message, u"");
    EXPECT_EQ(error.url, c.hasUrl ? u"http://site.test/" : u"");
  }
  ScriptError error;
  EXPECT_EQ(win32::ReadScriptErrorEvent(nullptr, error), E_POINTER);
}

TEST(ScriptErrorEventTest, AnInputThatIsNoDocumentGivesAnEmptyError) {
  // Declared before the variant that refers to it, so it is destroyed after that variant has
  // released its reference.
  CFakeDispatch notADocument;
  CVariantValue empty;
  CVariantValue object;
  object.get()->vt = VT_DISPATCH;
  object.get()->pdispVal = &notADocument;
  // The variant is filled by hand, and this reference pays for the release when `object` is
  // cleared.
  notADocument.AddRef();
  // The inputs are no variant at all, an empty one, and one with an object that answers only
  // IUnknown and IDispatch and so cannot pass for a document. The function returns a plain error
  // value, so failure shows only as zero and empty fields.
  for (const VARIANT* input :
       {static_cast<const VARIANT*>(nullptr), static_cast<const VARIANT*>(empty.get()),
        static_cast<const VARIANT*>(object.get())}) {
    const ScriptError error = win32::ReadScriptErrorOfDocument(input);
    EXPECT_EQ(error.line, 0);
    EXPECT_EQ(error.message, u"");
  }
}

// A window for a host, with OLE on the test's thread. Without a display Wine makes no
// top-level windows, and the control makes no window of its own inside a message-only one, but
// the control itself is there: these tests use a message-only container, the ones that look at
// the control's window a hidden top-level one (BrowserHostOnDisplayTest, run on a display).
class BrowserHostTest : public testing::Test {
 protected:
  static constexpr wchar_t kClassName[] = L"WispletsBrowserHostTest";

  // Called from SetUp and not from a constructor, so the override of a derived fixture takes
  // effect before the window is made.
  virtual HWND ContainerParent() const { return HWND_MESSAGE; }

  void SetUp() override {
    // Each test initialises OLE for its thread, and TearDown undoes it. The control needs this
    // before it can be created.
    ASSERT_TRUE(SUCCEEDED(OleInitialize(nullptr)));
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClassName;
    // The result is ignored because a later test in the same process finds the class already
    // registered. CreateWindowExW below works in either case, and its result is checked.
    RegisterClassExW(&windowClass);
    container =
        CreateWindowExW(0, kClassName, L"host", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400,
                        300, ContainerParent(), nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(container, nullptr);
    // Read before any host exists in the test. A test that finds the same number after closing
    // knows that its sites no longer hold the module.
    locksBefore = CServerModule::Instance().LockCount();
  }

  void TearDown() override {
    // Null when SetUp failed or when the test destroyed the window itself. Hosts are locals of the
    // test body, so they are gone before the window and OLE are.
    if (container) DestroyWindow(container);
    OleUninitialize();
  }

  // The site as the control knows it.
  template <class Interface>
  CComPtr<Interface> SiteAs(CWebBrowserHost& of, REFIID iid) {
    // Stays empty on each failing path, including a host whose control is closed, so callers
    // assert on the result before using it.
    CComPtr<Interface> result;
    CComPtr<IOleObject> object;
    if (!of.browser() || FAILED(of.browser()->QueryInterface(
                             IID_IOleObject, reinterpret_cast<void**>(object.Receive())))) {
      return result;
    }
    // The control returns the very site that the host gave it, and the wanted interface is then
    // queried from that. The tests thus reach the site without an accessor on the host. The result
    // holds a reference, which can keep the site alive after the host closes.
    CComPtr<IOleClientSite> site;
    if (FAILED(object->GetClientSite(site.Receive())) || !site) return result;
    site.QueryTo(result, iid);
    return result;
  }

  HWND container = nullptr;
  long locksBefore = 0;
  CRecordingEvents events;
  // A member of the fixture, so it outlives the hosts that the test bodies create and can still be
  // counted after they close.
  CFakeDispatch external;
};

TEST_F(BrowserHostTest, TheControlIsMadeInTheWindowAndClosedTwiceSafely) {
  CWebBrowserHost host;
  ASSERT_TRUE(host.Create(container, events, &external));
  EXPECT_TRUE(host.created());
  EXPECT_NE(host.browser(), nullptr);
  EXPECT_EQ(host.container(), container);
  // True means only that the navigation was accepted.
  EXPECT_TRUE(host.Navigate(u"about:blank"));
  // Whatever the control answers without a page, asking does no harm.
  (void)host.LocationUrl();
  (void)host.ReadyState();
  (void)host.QueryUnload();
  MSG key = {container, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
  (void)host.TranslateAccelerator(key);
  host.Focus();
  EXPECT_TRUE(host.Application());
  EXPECT_TRUE(host.SetRegisterAsBrowser(true));
  // No engine, no document: nothing to run or write into.
  EXPECT_FALSE(host.RunScript(u"window.x = 1"));
  EXPECT_FALSE(host.WriteDocument(u"<p>hello</p>"));

  host.Destroy();
  EXPECT_FALSE(host.created());
  EXPECT_EQ(host.browser(), nullptr);
  // Closing a closed host has to do nothing, since a second release of the control or the site
  // would upset the counts checked at the end.
  host.Destroy();
  // With the control gone, each call that has an answer must give false or empty and not reach for
  // the old pointer. Resize and Focus return nothing, so for them it is enough that the calls come
  // back.
  EXPECT_FALSE(host.Navigate(u"about:blank"));
  EXPECT_FALSE(host.LocationUrl());
  EXPECT_FALSE(host.ReadyState());
  EXPECT_FALSE(host.Application());
  EXPECT_FALSE(host.SetRegisterAsBrowser(true));
  EXPECT_FALSE(host.QueryUnload());
  EXPECT_FALSE(host.TranslateAccelerator(key));
  host.Resize();
  host.Focus();
  // The site and its hold on the external object are gone with the control.
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore);
  EXPECT_EQ(external.count(), 1u);
}

TEST_F(BrowserHostTest, NoControlWithoutAWindow) {
  CWebBrowserHost host;
  EXPECT_FALSE(host.Create(nullptr, events, &external));
  // A handle that was once valid is a different case from null: it looks usable but no longer
  // names a window. The copy keeps its value, and clearing `container` stops TearDown from
  // destroying the window twice.
  DestroyWindow(container);
  const HWND gone = container;
  container = nullptr;
  EXPECT_FALSE(host.Create(gone, events, &external));
  EXPECT_FALSE(host.created());
  EXPECT_FALSE(host.Navigate(u"about:blank"));
  // A failed Create must not leave a reference to the external object behind.
  EXPECT_EQ(external.count(), 1u);
}

class BrowserHostOnDisplayTest : public BrowserHostTest {
 protected:
  // A null parent makes the container an ordinary top-level window, and it stays hidden because
  // its style has no WS_VISIBLE.
  HWND ContainerParent() const override { return nullptr; }
};

TEST_F(BrowserHostOnDisplayTest, TheControlFillsTheContainer) {
  CWebBrowserHost host;
  ASSERT_TRUE(host.Create(container, events, nullptr));
  // The control's own window, in the container.
  const HWND control = GetWindow(container, GW_CHILD);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(GetParent(control), container);

  // The first size equals the one from SetUp, the next grows and the last shrinks, so a control
  // that merely follows growth would fail.
  for (const SIZE size : {SIZE{400, 300}, SIZE{640, 480}, SIZE{250, 180}}) {
    SCOPED_TRACE(size.cx);
    SetWindowPos(container, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    host.Resize();
    // The sizes set above include the frame, so the control is compared with the client area that
    // is really left and not with the numbers in the list.
    RECT client = {};
    GetClientRect(container, &client);
    RECT placed = {};
    GetWindowRect(control, &placed);
    // GetWindowRect answers in screen coordinates. Treating the RECT as two points converts both
    // corners to the container's client coordinates, where a control that fills it starts at 0,0.
    MapWindowPoints(nullptr, container, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 0);
    EXPECT_EQ(placed.top, 0);
    EXPECT_EQ(placed.right, client.right);
    EXPECT_EQ(placed.bottom, client.bottom);
  }

  // Closed, the control leaves the container empty.
  host.Destroy();
  // The handle was saved before Destroy, so this asks about the old window itself, and the next
  // check makes sure that no other child took its place.
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(GetWindow(container, GW_CHILD), nullptr);
}

// S_OK from ShowContextMenu tells the control that the host dealt with the menu, so a popup shows
// none of the control's own. E_NOTIMPL leaves the menu to the control, as for a site window.
TEST_F(BrowserHostTest, TheSiteGivesTheHostFlagsOfItsStyle) {
  struct Case {
    BrowserHostStyle style;
    DWORD flags;
    HRESULT contextMenu;
  };
  for (const Case c : {Case{BrowserHostStyle::SiteWindow, 0x00A44800, E_NOTIMPL},
                       Case{BrowserHostStyle::Popup, 0x00A44809, S_OK}}) {
    SCOPED_TRACE(c.flags);
    CWebBrowserHost host;
    ASSERT_TRUE(host.Create(container, events, nullptr, c.style));
    const CComPtr<IDocHostUIHandler> handler =
        SiteAs<IDocHostUIHandler>(host, IID_IDocHostUIHandler);
    ASSERT_TRUE(handler);
    // Arrays and not literals, because the members of DOCHOSTUIINFO point to writable characters.
    OLECHAR css[] = L"body{}";
    OLECHAR ns[] = L"ns";
    DOCHOSTUIINFO info = {};
    info.cbSize = sizeof(info);
    // An arbitrary value that shows whether GetHostInfo writes this field.
    info.dwDoubleClick = 77;
    info.pchHostCss = css;
    info.pchHostNS = ns;
    EXPECT_EQ(handler->GetHostInfo(&info), S_OK);
    // Three DWORDs and two pointers: 12 + 8 = 20 bytes with four-byte pointers, so the number
    // holds for a 32-bit build.
    EXPECT_EQ(info.cbSize, 20u);
    EXPECT_EQ(info.dwFlags, c.flags);
    EXPECT_EQ(info.dwDoubleClick, static_cast<DWORD>(DOCHOSTUIDBLCLK_DEFAULT));
    // The style sheet and namespace stay the control's.
    EXPECT_EQ(info.pchHostCss, css);
    EXPECT_EQ(info.pchHostNS, ns);
    EXPECT_EQ(handler->GetHostInfo(nullptr), E_POINTER);
    POINT point = {};
    EXPECT_EQ(handler->ShowContextMenu(0, &point, nullptr, nullptr), c.contextMenu);
  }
}

TEST_F(BrowserHostTest, TheSiteLeavesEverythingElseToTheControl) {
  CWebBrowserHost host;
  ASSERT_TRUE(host.Create(container, events, nullptr));
  const CComPtr<IDocHostUIHandler> handler = SiteAs<IDocHostUIHandler>(host, IID_IDocHostUIHandler);
  const CComPtr<IOleClientSite> client = SiteAs<IOleClientSite>(host, IID_IOleClientSite);
  ASSERT_TRUE(handler);
  ASSERT_TRUE(client);

  EXPECT_EQ(handler->ShowUI(0, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(handler->HideUI(), E_NOTIMPL);
  EXPECT_EQ(handler->UpdateUI(), E_NOTIMPL);
  EXPECT_EQ(handler->EnableModeless(TRUE), E_NOTIMPL);
  EXPECT_EQ(handler->OnDocWindowActivate(TRUE), E_NOTIMPL);
  EXPECT_EQ(handler->OnFrameWindowActivate(TRUE), E_NOTIMPL);
  EXPECT_EQ(handler->ResizeBorder(nullptr, nullptr, TRUE), E_NOTIMPL);
  MSG message = {};
  EXPECT_EQ(handler->TranslateAccelerator(&message, nullptr, 0), E_NOTIMPL);
  // Here and below, the address 1 is a marker that must never be followed. If it has become null
  // after the call, the method cleared its out argument even though it returned a failure.
  LPOLESTR key = reinterpret_cast<LPOLESTR>(1);
  EXPECT_EQ(handler->GetOptionKeyPath(&key, 0), E_NOTIMPL);
  EXPECT_EQ(key, nullptr);
  IDropTarget* drop = reinterpret_cast<IDropTarget*>(1);
  EXPECT_EQ(handler->GetDropTarget(nullptr, &drop), E_NOTIMPL);
  EXPECT_EQ(drop, nullptr);
  // A writable array, because TranslateUrl takes a non-const string.
  wchar_t address[] = L"http://site.test/";
  LPWSTR translated = reinterpret_cast<LPWSTR>(1);
  EXPECT_EQ(handler->TranslateUrl(0, address, &translated), E_NOTIMPL);
  EXPECT_EQ(translated, nullptr);
  IDataObject* data = reinterpret_cast<IDataObject*>(1);
  EXPECT_EQ(handler->FilterDataObject(nullptr, &data), E_NOTIMPL);
  EXPECT_EQ(data, nullptr);

  EXPECT_EQ(client->SaveObject(), E_NOTIMPL);
  IMoniker* moniker = reinterpret_cast<IMoniker*>(1);
  EXPECT_EQ(client->GetMoniker(OLEGETMONIKER_ONLYIFTHERE, OLEWHICHMK_OBJREL, &moniker), E_NOTIMPL);
  EXPECT_EQ(moniker, nullptr);
  IOleContainer* oleContainer = reinterpret_cast<IOleContainer*>(1);
  EXPECT_EQ(client->GetContainer(&oleContainer), E_NOTIMPL);
  EXPECT_EQ(oleContainer, nullptr);
  EXPECT_EQ(client->ShowObject(), E_NOTIMPL);
  EXPECT_EQ(client->OnShowWindow(TRUE), E_NOTIMPL);
  EXPECT_EQ(client->RequestNewObjectLayout(), E_NOTIMPL);

  // The in-place site places the control in the container.
  const CComPtr<IOleInPlaceSite> inPlace = SiteAs<IOleInPlaceSite>(host, IID_IOleInPlaceSite);
  ASSERT_TRUE(inPlace);
  HWND window = nullptr;
  // The control takes its parent window from this answer, so it has to be the same window that was
  // given to Create.
  EXPECT_EQ(inPlace->GetWindow(&window), S_OK);
  EXPECT_EQ(window, container);
}

TEST_F(BrowserHostTest, PagesGetTheExternalObjectUntilTheHostCloses) {
  CWebBrowserHost host;
  ASSERT_TRUE(host.Create(container, events, &external));
  const CComPtr<IDocHostUIHandler> handler = SiteAs<IDocHostUIHandler>(host, IID_IDocHostUIHandler);
  ASSERT_TRUE(handler);
  // How many references the host and its site hold is their own affair, so the test measures the
  // change from here and not a fixed total.
  const ULONG held = external.count();
  IDispatch* given = nullptr;
  EXPECT_EQ(handler->GetExternal(&given), S_OK);
  EXPECT_EQ(given, static_cast<IDispatch*>(&external));
  EXPECT_EQ(external.count(), held + 1);  // the page's reference
  given->Release();
  EXPECT_EQ(handler->GetExternal(nullptr), E_POINTER);

  // The handler outlives the control here (the test holds it): it has let go of the object.
  host.Destroy();
  // Only the test's own reference is left, although `handler` still keeps the site alive. The site
  // has to drop the object when the host closes and not wait for its own end.
  EXPECT_EQ(external.count(), 1u);
  given = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(handler->GetExternal(&given), E_NOTIMPL);
  EXPECT_EQ(given, nullptr);

  // The first host is closed by now, so the same container is free for a second control, this time
  // without an external object.
  CWebBrowserHost withoutExternal;
  ASSERT_TRUE(withoutExternal.Create(container, events, nullptr));
  const CComPtr<IDocHostUIHandler> other =
      SiteAs<IDocHostUIHandler>(withoutExternal, IID_IDocHostUIHandler);
  ASSERT_TRUE(other);
  given = reinterpret_cast<IDispatch*>(1);
  EXPECT_EQ(other->GetExternal(&given), E_NOTIMPL);
  EXPECT_EQ(given, nullptr);
}

// IOleCommandTarget distinguishes a group it does not know from a known group with an unknown
// command. The first two cases expect the code for the group, the third the code for the command.
TEST_F(BrowserHostTest, ExecAnswersOnlyTheScriptErrorQuestion) {
  CWebBrowserHost host;
  ASSERT_TRUE(host.Create(container, events, nullptr));
  const CComPtr<IOleCommandTarget> target = SiteAs<IOleCommandTarget>(host, IID_IOleCommandTarget);
  ASSERT_TRUE(target);
  const GUID otherGroup = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
  struct Case {
    const char* name;
    const GUID* group;
    DWORD command;
    HRESULT result;
  };
  const Case cases[] = {
      {"no group", nullptr, OLECMDID_SHOWSCRIPTERROR, static_cast<HRESULT>(0x80040104)},
      {"another group", &otherGroup, OLECMDID_SHOWSCRIPTERROR, static_cast<HRESULT>(0x80040104)},
      {"another command", &win32::kDocHostCommandGroup, OLECMDID_ONUNLOAD,
       static_cast<HRESULT>(0x80040100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CVariantValue output;
    EXPECT_EQ(target->Exec(c.group, c.command, 0, nullptr, output.get()), c.result);
    // A refused command must leave the output as it was, since VT_BOOL there would read as an
    // answer.
    EXPECT_EQ(output.get()->vt, VT_EMPTY);
  }
  EXPECT_TRUE(events.seen.empty());
  EXPECT_EQ(target->QueryStatus(nullptr, 0, nullptr, nullptr), E_NOTIMPL);

  // The question itself, with an input that holds no document: the error is reported with
  // what could be read (nothing), and the page's scripts are to go on.
  CVariantValue input;
  CVariantValue output;
  EXPECT_EQ(target->Exec(&win32::kDocHostCommandGroup, OLECMDID_SHOWSCRIPTERROR, 0, input.get(),
                         output.get()),
            S_OK);
  // The answer is a boolean in the output variant, separate from the S_OK that only says the
  // command was handled.
  EXPECT_EQ(output.get()->vt, VT_BOOL);
  EXPECT_EQ(output.get()->boolVal, VARIANT_TRUE);
  ASSERT_EQ(events.errors.size(), 1u);
  EXPECT_EQ(events.errors[0].line, 0);
  EXPECT_EQ(events.errors[0].url, u"");
  // Null for both input and output is accepted: the error is still reported, which makes it the
  // second one, and there is simply nowhere to write the answer.
  EXPECT_EQ(
      target->Exec(&win32::kDocHostCommandGroup, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(events.errors.size(), 2u);
}

TEST_F(BrowserHostTest, TheSinkIsConnectedAndKnowsTheControl) {
  CWebBrowserHost host;
  ASSERT_TRUE(host.Create(container, events, nullptr));
  // Asked for by the id of the event interface, which a connection point uses to find its sink. A
  // dispinterface has the layout of IDispatch, so that pointer type fits.
  const CComPtr<IDispatch> sink = SiteAs<IDispatch>(host, DIID_DWebBrowserEvents2);
  ASSERT_TRUE(sink);

  // Events through IDispatch::Invoke, as the control fires them: the control's own document
  // counts (with the ready state the control reports), another object's does not.
  CFakeDispatch frame;
  CEventCall fromFrame;
  fromFrame.Object(&frame).TextByReference(L"http://site.test/frame");
  EXPECT_EQ(sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD,
                         fromFrame.parameters(), nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_TRUE(events.seen.empty());
  // Read before the event, as the expected line needs the same number that the site will see. The
  // control may give no state at all, and then only the S_OK is checked.
  const std::optional<BrowserReadyState> state = host.ReadyState();
  CEventCall fromControl;
  // The browser pointer stands for the top-level frame, so the site has to recognise its own
  // control by it.
  fromControl.Object(host.browser()).TextByReference(L"about:blank");
  EXPECT_EQ(sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD,
                         fromControl.parameters(), nullptr, nullptr, nullptr),
            S_OK);
  if (state) {
    EXPECT_EQ(events.seen, std::vector<std::string>{"document about:blank " +
                                                    std::to_string(static_cast<int>(*state))});
  }
  // Whether the document line is present depends on the ready state, so it is removed before the
  // title is compared.
  events.seen.clear();
  CEventCall title;
  title.Text(L"A title");
  EXPECT_EQ(sink->Invoke(DISPID_TITLECHANGE, IID_NULL, 0, DISPATCH_METHOD, title.parameters(),
                         nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(events.seen, std::vector<std::string>{"title A title"});

  // Closed: events go nowhere, though the sink is still alive (the test holds it).
  host.Destroy();
  events.seen.clear();
  // The arguments are built again from the same call. S_OK without a recorded line shows that the
  // event is accepted quietly and no longer reaches the owner.
  EXPECT_EQ(sink->Invoke(DISPID_TITLECHANGE, IID_NULL, 0, DISPATCH_METHOD, title.parameters(),
                         nullptr, nullptr, nullptr),
            S_OK);
  CVariantValue output;
  // The lambda allows a const pointer to be filled through an out argument. The interface is
  // queried from the sink that is still held, because SiteAs finds nothing once the host has no
  // control.
  const CComPtr<IOleCommandTarget> target = [&] {
    CComPtr<IOleCommandTarget> result;
    sink.QueryTo(result, IID_IOleCommandTarget);
    return result;
  }();
  ASSERT_TRUE(target);
  target->Exec(&win32::kDocHostCommandGroup, OLECMDID_SHOWSCRIPTERROR, 0, nullptr, output.get());
  EXPECT_TRUE(events.seen.empty());
}

TEST_F(BrowserHostTest, CreatingAgainReplacesTheControl) {
  CWebBrowserHost host;
  ASSERT_TRUE(host.Create(container, events, &external));
  // Holding the first site keeps it alive after its control is replaced, so the test can still
  // send it an event.
  const CComPtr<IDispatch> firstSink = SiteAs<IDispatch>(host, IID_IDispatch);
  ASSERT_TRUE(firstSink);
  CRecordingEvents second;
  ASSERT_TRUE(host.Create(container, second, nullptr));
  EXPECT_TRUE(host.created());
  // The second Create was given no external object, so a count of 1 shows that the first site's
  // hold was dropped in the exchange.
  EXPECT_EQ(external.count(), 1u);

  CEventCall title;
  title.Text(L"old");
  // This event must reach neither owner. The check of `events` covers the first, and the single
  // line expected in `second` at the end covers the other.
  firstSink->Invoke(DISPID_TITLECHANGE, IID_NULL, 0, DISPATCH_METHOD, title.parameters(), nullptr,
                    nullptr, nullptr);
  EXPECT_TRUE(events.seen.empty());
  const CComPtr<IDispatch> secondSink = SiteAs<IDispatch>(host, IID_IDispatch);
  ASSERT_TRUE(secondSink);
  secondSink->Invoke(DISPID_TITLECHANGE, IID_NULL, 0, DISPATCH_METHOD, title.parameters(), nullptr,
                     nullptr, nullptr);
  // The text is "old" because the same call is sent again. One line and not two proves that only
  // the second sink is tied to the new owner.
  EXPECT_EQ(second.seen, std::vector<std::string>{"title old"});
}

// An owner that closes the host from inside an event, as a popup window does when its page
// closes it.
class CClosingEvents : public CRecordingEvents {
 public:
  CWebBrowserHost* host = nullptr;
  // Records the event first and then destroys the host, so the delivering code returns into a site
  // whose host has already closed. `host` must be set before any event arrives.
  void OnWindowClosing() override {
    CRecordingEvents::OnWindowClosing();
    host->Destroy();
  }
};

TEST_F(BrowserHostTest, TheOwnerMayCloseTheHostFromAnEvent) {
  // Declared before the host, so the owner is still there when the host is destroyed.
  CClosingEvents closing;
  CWebBrowserHost host;
  closing.host = &host;
  ASSERT_TRUE(host.Create(container, closing, nullptr));
  IDispatch* sink = nullptr;
  {
    const CComPtr<IDispatch> held = SiteAs<IDispatch>(host, IID_IDispatch);
    ASSERT_TRUE(held);
    // Kept as a plain pointer on purpose: a counted one would keep the site alive and hide what
    // happens when its last outside references go during the event.
    sink = held.get();
  }
  // Only the control and the host hold the site now; the event lets go of both.
  VARIANT_BOOL cancel = VARIANT_FALSE;
  CEventCall call;
  call.Bool(false).BoolOut(&cancel);
  // The site has to last until Invoke returns, even though the host is destroyed in the middle of
  // it. After this call `sink` may point to freed memory and must not be used.
  EXPECT_EQ(sink->Invoke(DISPID_WINDOWCLOSING, IID_NULL, 0, DISPATCH_METHOD, call.parameters(),
                         nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(closing.seen, std::vector<std::string>{"closing"});
  EXPECT_FALSE(host.created());
  // Shows that the site really went away once the event was over, and that keeping it alive for
  // the call left no reference behind.
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore);
}

}  // namespace
}  // namespace wisplets
