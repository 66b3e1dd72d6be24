// The page interface objects as pages use them: members called by name through IDispatch with
// the values a script engine passes, argument errors, the post body read from page objects
// (through type information and through IDispatchEx), detaching, and their lifetime. The
// objects serve a fake core gate that records what reaches it; the type library comes from
// this test program's own resources (GateObjectTest.rc), as the program's comes from its own.
#include <dispex.h>
#include <gtest/gtest.h>
#include <oaidl.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "WispletsLib.h"
#include "app/ServerModule.h"
#include "app/Version.h"
#include "model/Utf.h"
#include "model/Variant.h"
#include "notify/AlertGate.h"
#include "win32/com/ComObject.h"
#include "win32/com/ComPtr.h"
#include "win32/com/GateObjects.h"
#include "win32/com/PostBodyArray.h"
#include "window/BrowserGate.h"
#include "window/PostBody.h"

namespace wisplets {
namespace {

using win32::CComObject;
using win32::CComPtr;
using win32::CGateObjectHandle;

std::string Narrow(const std::u16string& text) {
  return Utf16ToUtf8(text);
}

// Copying element by element is lossless here because wchar_t is 16 bits wide on Windows:
// surrogate pairs stay pairs and NULs inside the text survive.
std::u16string U16(const std::wstring& text) {
  return std::u16string(text.begin(), text.end());
}

// The kind is written in front of the value so that a conversion shows in the recorded calls: the
// integer 1 gives "int:1" and the text 1 gives "text:1". An object is recorded by its kind alone.
std::string Describe(const CVariant& value) {
  switch (value.kind()) {
    case CVariant::Kind::Empty:
      return "empty";
    case CVariant::Kind::Null:
      return "null";
    case CVariant::Kind::Bool:
      return value.boolValue() ? "bool:true" : "bool:false";
    case CVariant::Kind::Int32:
      return "int:" + std::to_string(value.int32Value());
    case CVariant::Kind::Double: {
      char text[32];
      // %g drops trailing zeros and keeps six significant digits, so 3.0 is recorded as "double:3"
      // and 7.9 as "double:7.9".
      snprintf(text, sizeof text, "double:%g", value.doubleValue());
      return text;
    }
    case CVariant::Kind::String:
      return "text:" + Narrow(value.stringValue());
    case CVariant::Kind::Object:
      return "object";
  }
  // Reached only by a kind that the switch does not list.
  return "?";
}

// ---- Script values -------------------------------------------------------------------------

VARIANT Text(const wchar_t* text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  // SysAllocString stops at the first NUL, so a text with a NUL inside it needs TextOf. The new
  // BSTR belongs to the variant and goes when the variant is cleared, which CallByName does for
  // its arguments.
  value.bstrVal = SysAllocString(text);
  return value;
}

// A text variant whose BSTR is `text` exactly, NULs included.
VARIANT TextOf(const std::wstring& text) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BSTR;
  value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return value;
}

VARIANT Int(LONG number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = number;
  return value;
}

VARIANT Real(double number) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R8;
  value.dblVal = number;
  return value;
}

VARIANT Boolean(bool truth) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL;
  // Automation's true is -1, not 1. This is why a boolean passed where an integer is declared
  // reaches the core as -1.
  value.boolVal = truth ? VARIANT_TRUE : VARIANT_FALSE;
  return value;
}

VARIANT Undefined() {
  VARIANT value;
  // VariantInit leaves VT_EMPTY, which is how a script's undefined is passed. It is a different
  // type from the VT_NULL that NullValue makes, and Describe keeps the two apart as "empty" and
  // "null".
  VariantInit(&value);
  return value;
}

VARIANT NullValue() {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_NULL;
  return value;
}

// Adds a reference to `object` (which may be null, as VBScript's Nothing is).
VARIANT Object(IDispatch* object) {
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_DISPATCH;
  value.pdispVal = object;
  // This reference balances the Release that VariantClear makes on a VT_DISPATCH variant. Without
  // it, clearing the argument after a call would take away a reference that belongs to someone
  // else.
  if (object) object->AddRef();
  return value;
}

// A reference to a BSTR the caller keeps.
VARIANT TextRef(BSTR* text) {
  VARIANT value;
  VariantInit(&value);
  // VariantClear does not free what a VT_BYREF variant points at, so the BSTR outlives the call
  // and the caller frees it.
  value.vt = VT_BSTR | VT_BYREF;
  value.pbstrVal = text;
  return value;
}

// A VARIANT that clears itself.
class CValue {
 public:
  CValue() { VariantInit(&value_); }
  ~CValue() { VariantClear(&value_); }
  // Two copies would hold the same BSTR, array or object and both would clear it, so copying is
  // ruled out.
  CValue(const CValue&) = delete;
  CValue& operator=(const CValue&) = delete;
  // The raw pointer lets a callee write the result in place. A plain assignment through it does
  // not clear the old value first, so it suits a variant that is still empty.
  VARIANT* get() { return &value_; }
  const VARIANT& operator*() const { return value_; }
  std::string text() const {
    // A value that is not a text is given as its type number, so a failed comparison shows what
    // arrived instead of reading a union member that was never set.
    if (value_.vt != VT_BSTR) return "(vt " + std::to_string(value_.vt) + ")";
    // The length comes from the BSTR itself and not from a terminator, so a text with NULs inside
    // it is compared whole.
    return Narrow(U16(std::wstring(value_.bstrVal, SysStringLen(value_.bstrVal))));
  }

 private:
  VARIANT value_;
};

// Calls `name` as a script engine does: the id by name, then Invoke with the arguments in
// reverse order. The arguments are cleared afterwards. The result is the code the page sees:
// for a member that failed, the code inside the exception the automation layer raises.
HRESULT CallByName(IDispatch* object, const wchar_t* name, WORD flags,
                   std::vector<VARIANT> arguments, VARIANT* result = nullptr) {
  // GetIDsOfNames is declared with writable strings although it only reads them, hence the cast.
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT got = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
  // When the name is not known, Invoke is skipped and the lookup's own code is returned. The
  // arguments are still cleared below.
  if (SUCCEEDED(got)) {
    // DISPPARAMS wants the last argument first: setValue(1, "x") is passed as {"x", 1}. The
    // reversed vector is a shallow copy that shares its BSTRs and objects with `arguments`, so
    // only one of the two vectors may be cleared.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    DISPPARAMS parameters = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // Takes the returned value when the caller did not ask for it, and frees it on leaving the
    // block.
    CValue ignored;
    EXCEPINFO exception = {};
    UINT argumentError = 0;
    got = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                         result ? result : ignored.get(), &exception, &argumentError);
    if (got == DISP_E_EXCEPTION) {
      // A server may put off filling in the exception until it is asked, so the code can be read
      // only after this call.
      if (exception.pfnDeferredFillIn) exception.pfnDeferredFillIn(&exception);
      got = exception.scode;
    }
    // The caller of Invoke owns the three strings. The structure was zeroed beforehand and
    // SysFreeString accepts null, so this also holds when no exception was raised.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
  }
  // The arguments may be cleared only once Invoke has returned, because the callee reads them
  // through the copies in `reversed`.
  for (VARIANT& argument : arguments) VariantClear(&argument);
  return got;
}

HRESULT Call(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments,
             VARIANT* result = nullptr) {
  return CallByName(object, name, DISPATCH_METHOD, std::move(arguments), result);
}

// A property read passes no arguments and asks with DISPATCH_PROPERTYGET, the flag that
// CFakePageObject also demands of its readers.
HRESULT Get(IDispatch* object, const wchar_t* name, VARIANT* result) {
  return CallByName(object, name, DISPATCH_PROPERTYGET, {}, result);
}

// ---- The fake core -------------------------------------------------------------------------

class CMemoryFile : public IPostBodyFile {
 public:
  explicit CMemoryFile(const std::string& bytes) : bytes_(bytes) {}
  uint64_t Size() const override { return bytes_.size(); }
  int64_t Read(uint8_t* data, size_t size) override {
    // Reads what is left at most, and 0 at the end of the file. Three bytes read in pieces of two
    // give 2, then 1, then 0. The offset never passes the size, so the subtraction cannot wrap.
    const size_t count = std::min(size, bytes_.size() - offset_);
    std::copy(bytes_.begin() + offset_, bytes_.begin() + offset_ + count, data);
    offset_ += count;
    return static_cast<int64_t>(count);
  }

 private:
  std::string bytes_;
  size_t offset_ = 0;
};

class CMemoryFiles : public IPostBodyFiles {
 public:
  // The file contents by full path. A path that is not listed opens as null, as a missing file.
  std::map<std::u16string, std::string> contents;
  std::unique_ptr<IPostBodyFile> Open(const std::u16string& path) override {
    const auto found = contents.find(path);
    if (found == contents.end()) return nullptr;
    // Each opening gets its own reader with its own copy of the bytes, starting at offset 0, so
    // the same file can be read for more than one body.
    return std::make_unique<CMemoryFile>(found->second);
  }
  std::u16string ContentTypeFor(const std::u16string& fileName) override {
    // The length must exceed four, so a name that is only ".txt" has no type. "notes.txt" gives
    // text/plain, while "photo" gives an empty type, which the post body test expects to see as an
    // empty Content-Type header.
    return fileName.size() > 4 && fileName.substr(fileName.size() - 4) == u".txt" ? u"text/plain"
                                                                                  : u"";
  }
};

// Records every call; getPostBody writes the core's real body of what it was given.
class CFakeBrowserGate : public IBrowserGate2 {
 public:
  // One entry per call in order of arrival, each ended by a semicolon. The tests compare the whole
  // string, so an extra, missing or misplaced call fails them as surely as a wrong argument.
  std::string calls;
  bool isVisible = true;
  std::u16string stored = u"stored prefs";
  CVariant formVars;
  CVariant fileVarNames;
  // Any status other than Built makes getPostBody return it without writing to the sink, which
  // lets a test play a failure of the core.
  PostBodyStatus postBodyStatus = PostBodyStatus::Built;
  // The dropped files that the body may draw on, by path. The names the page passes are matched
  // with them in order, so two names take the first two files.
  std::vector<std::u16string> droppedFiles;
  CMemoryFiles files;

  std::u16string version() override {
    calls += "version;";
    return kVersionText;
  }
  bool visible() override {
    calls += "visible;";
    return isVisible;
  }
  void setValue(int32_t isSession, const std::u16string& value) override {
    calls += "setValue " + std::to_string(isSession) + " " + Narrow(value) + ";";
  }
  std::u16string getValue(int32_t isSession) override {
    calls += "getValue " + std::to_string(isSession) + ";";
    return stored;
  }
  void setIcon(const std::u16string& url) override { calls += "setIcon " + Narrow(url) + ";"; }
  void addMenuItem(const std::u16string& title, const std::u16string& action,
                   int32_t disabled) override {
    calls += "addMenuItem " + Narrow(title) + " " + Narrow(action) + " " +
             std::to_string(disabled) + ";";
  }
  void clearMenuItems() override { calls += "clearMenuItems;"; }
  void notify(const std::u16string& content, int32_t width, int32_t height, double delay,
              const CVariant& transparent) override {
    // Width and height are plain integers by now, so they are printed bare. The delay and the last
    // argument go through Describe, which shows that the delay became a double and that the last
    // argument kept its own type.
    calls += "notify " + Narrow(content) + " " + std::to_string(width) + " " +
             std::to_string(height) + " " + Describe(CVariant::Double(delay)) + " " +
             Describe(transparent) + ";";
  }
  void navigate(const std::u16string& url) override { calls += "navigate " + Narrow(url) + ";"; }
  PostBodyStatus getPostBody(const CVariant& form, const CVariant& names,
                             IPostBodySink& body) override {
    calls += "getPostBody;";
    // What arrived is kept before the status is looked at, so a test can examine the converted
    // arguments even when no body is built.
    formVars = form;
    fileVarNames = names;
    if (postBodyStatus != PostBodyStatus::Built) return postBodyStatus;
    // The fake reads and writes with the core's real functions, so the bytes a page gets can be
    // compared with what CoreBody builds directly from the same values.
    return WritePostBody(ReadPostBodyContent(form, names, droppedFiles), files, body);
  }
  void ensureVisible() override { calls += "ensureVisible;"; }
  void verify(const CVariant& value) override { calls += "verify " + Describe(value) + ";"; }
};

class CFakeAlertGate : public IAlertGate {
 public:
  std::string calls;
  void close() override { calls += "close;"; }
  void navigateWisplet(const std::u16string& url) override {
    calls += "navigateWisplet " + Narrow(url) + ";";
  }
  void ensureVisible() override { calls += "ensureVisible;"; }
};

// ---- Fake page objects ---------------------------------------------------------------------

struct PageProperty {
  // Number, Truth and Object carry no value of their own: InvokeEx answers them with 1024, true
  // and the object itself. Fails and Throws use `code`, and Text uses `text`.
  enum class Kind { Text, Number, Truth, Object, Fails, Throws, Unknown };
  std::wstring name;
  Kind kind = Kind::Text;
  std::wstring text;    // Text
  HRESULT code = S_OK;  // Fails: the Invoke result; Throws: the exception's code
};

PageProperty TextProperty(const std::wstring& name, const std::wstring& text) {
  return {name, PageProperty::Kind::Text, text};
}
// For the kinds that carry no text. The code matters only to Fails and Throws, so the others leave
// it at S_OK.
PageProperty OtherProperty(const std::wstring& name, PageProperty::Kind kind, HRESULT code = S_OK) {
  return {name, kind, L"", code};
}

// Type information that describes an object's properties as variables, and nothing else: the
// part that a reader of page objects uses.
class CVariablesTypeInfo : public ITypeInfo {
 public:
  explicit CVariablesTypeInfo(std::vector<std::wstring> names) : names_(std::move(names)) {}
  // Gives a bare pointer without adding a reference, or null for an interface that is not offered.
  void* InterfaceFor(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_ITypeInfo)) return this;
    return nullptr;
  }
  HRESULT STDMETHODCALLTYPE GetTypeAttr(TYPEATTR** attributes) override {
    // Made with new and zeroed, so the function count stays 0 and a reader finds variables only.
    // ReleaseTypeAttr deletes it, so a reader has to hand it back there.
    auto* made = new TYPEATTR{};
    made->typekind = TKIND_DISPATCH;
    made->cVars = static_cast<WORD>(names_.size());
    // Zero is a valid member id, so the zeroed constructor and destructor ids must be set to
    // MEMBERID_NIL to say that there are none.
    made->memidConstructor = MEMBERID_NIL;
    made->memidDestructor = MEMBERID_NIL;
    *attributes = made;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseTypeAttr(TYPEATTR* attributes) override { delete attributes; }
  HRESULT STDMETHODCALLTYPE GetVarDesc(UINT index, VARDESC** variable) override {
    if (index >= names_.size()) return TYPE_E_ELEMENTNOTFOUND;
    auto* made = new VARDESC{};
    // Variable indexes start at 0 and member ids at 1: index 2 has id 3. The page object numbers
    // its properties the same way, and the two must agree because an id found here is passed to
    // the object's Invoke.
    made->memid = static_cast<MEMBERID>(index + 1);
    // VAR_DISPATCH says that the value is to be had only through IDispatch::Invoke, so a reader
    // has to go back to the page object for it.
    made->varkind = VAR_DISPATCH;
    made->elemdescVar.tdesc.vt = VT_VARIANT;
    *variable = made;
    return S_OK;
  }
  void STDMETHODCALLTYPE ReleaseVarDesc(VARDESC* variable) override { delete variable; }
  HRESULT STDMETHODCALLTYPE GetNames(MEMBERID member, BSTR* names, UINT size,
                                     UINT* count) override {
    *count = 0;
    // The lower bound is checked first: a negative id cast to size_t would be huge, and an id of 0
    // would index before the first name.
    if (member < 1 || static_cast<size_t>(member) > names_.size()) return TYPE_E_ELEMENTNOTFOUND;
    if (size < 1) return S_OK;
    // The caller owns the new BSTR. A caller with room for no names gets S_OK and a count of 0
    // instead.
    names[0] = SysAllocString(names_[static_cast<size_t>(member) - 1].c_str());
    *count = 1;
    return S_OK;
  }

  // The remaining members answer E_NOTIMPL. A reader that came to need one of them would fail here
  // rather than be given made-up data.
  HRESULT STDMETHODCALLTYPE GetTypeComp(ITypeComp**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFuncDesc(UINT, FUNCDESC**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRefTypeOfImplType(UINT, HREFTYPE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetImplTypeFlags(UINT, INT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(LPOLESTR*, UINT, MEMBERID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(PVOID, MEMBERID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentation(MEMBERID, BSTR*, BSTR*, DWORD*, BSTR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRefTypeInfo(HREFTYPE, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddressOfMember(MEMBERID, INVOKEKIND, PVOID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, PVOID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMops(MEMBERID, BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetContainingTypeLib(ITypeLib**, UINT*) override { return E_NOTIMPL; }
  void STDMETHODCALLTYPE ReleaseFuncDesc(FUNCDESC*) override {}

 private:
  std::vector<std::wstring> names_;
};

// How a fake page object lets its properties be found.
enum class Description {
  TypeInfo,     // type information with the properties as variables; plain IDispatch
  Enumeration,  // no type information; IDispatchEx enumerates the members
  Nothing,      // neither
};

// A page object: properties with ids 1, 2, ... in their order. A property of kind Unknown is
// named by the type information but unknown to the object itself.
class CFakePageObject : public IDispatchEx {
 public:
  CFakePageObject(std::vector<PageProperty> properties, Description description)
      : properties_(std::move(properties)), description_(description) {}

  // Runs at every property read, before the value is given.
  std::function<void()> onRead;

  void* InterfaceFor(REFIID iid) {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch)) {
      return static_cast<IDispatch*>(this);
    }
    // IDispatchEx is offered only under Enumeration. Otherwise a reader could enumerate an object
    // that is meant to be read through its type information, or one that is meant to describe
    // nothing, and the tests would no longer tell the ways apart.
    if (IsEqualIID(iid, __uuidof(IDispatchEx)) && description_ == Description::Enumeration) {
      return static_cast<IDispatchEx*>(this);
    }
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = description_ == Description::TypeInfo ? 1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    *info = nullptr;
    if (description_ != Description::TypeInfo || index != 0) return E_NOTIMPL;
    std::vector<std::wstring> names;
    // Names of kind Unknown are included on purpose: the type information then lists a member that
    // Find refuses, and a reader has to cope with that.
    for (const PageProperty& property : properties_) names.push_back(property.name);
    auto* made = CComObject<CVariablesTypeInfo>::Create(std::move(names));
    // This reference is the caller's, who releases it. The type information holds its own copy of
    // the names and does not depend on the page object.
    made->AddRef();
    *info = made;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                                          DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    for (size_t i = 0; i < properties_.size(); ++i) {
      // The comparison is exact, so "b" and "B" are different properties. In FormProperties they
      // have the ids 1 and 7.
      if (properties_[i].name == names[0] && properties_[i].kind != PageProperty::Kind::Unknown) {
        ids[0] = static_cast<DISPID>(i + 1);
        return S_OK;
      }
    }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID locale, WORD flags,
                                   DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* exception,
                                   UINT*) override {
    // Both ways of reading end in InvokeEx, so an object gives the same values and the same
    // failures whether it is read through IDispatch or IDispatchEx.
    return InvokeEx(id, locale, flags, parameters, result, exception, nullptr);
  }

  HRESULT STDMETHODCALLTYPE GetDispID(BSTR name, DWORD, DISPID* id) override {
    LPOLESTR names[] = {name};
    // The flags are ignored, so a request for a lookup without regard to case is still matched
    // exactly.
    return GetIDsOfNames(IID_NULL, names, 1, 0, id);
  }
  HRESULT STDMETHODCALLTYPE InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS* parameters,
                                     VARIANT* result, EXCEPINFO* exception,
                                     IServiceProvider*) override {
    const PageProperty* property = Find(id);
    if (!property) return DISP_E_MEMBERNOTFOUND;
    // Only a property read without arguments and with room for the result is answered. The flag is
    // tested as a bit, so a caller that combines it with DISPATCH_METHOD is served too.
    if (!(flags & DISPATCH_PROPERTYGET) || parameters->cArgs != 0 || !result) {
      return DISP_E_MEMBERNOTFOUND;
    }
    // Runs after the checks and before the value is made, so a callback can change the world in
    // the middle of a read. One test detaches the gate object here.
    if (onRead) onRead();
    switch (property->kind) {
      case PageProperty::Kind::Text:
        *result = TextOf(property->text);
        return S_OK;
      case PageProperty::Kind::Number:
        *result = Int(1024);
        return S_OK;
      case PageProperty::Kind::Truth:
        *result = Boolean(true);
        return S_OK;
      case PageProperty::Kind::Object:
        *result = Object(this);
        return S_OK;
      case PageProperty::Kind::Fails:
        // The code is returned as the result of Invoke and the exception structure is left alone,
        // unlike Throws, where Invoke returns DISP_E_EXCEPTION and the code is inside the
        // structure. A reader has to look in the right place for each.
        return property->code;
      case PageProperty::Kind::Throws:
        if (exception) {
          *exception = {};
          exception->scode = property->code;
          exception->bstrDescription = SysAllocString(L"the getter threw");
        }
        return DISP_E_EXCEPTION;
      // Find has already turned this kind away. The case only completes the switch.
      case PageProperty::Kind::Unknown:
        break;
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMemberProperties(DISPID, DWORD, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetMemberName(DISPID id, BSTR* name) override {
    const PageProperty* property = Find(id);
    if (!property) return DISP_E_MEMBERNOTFOUND;
    *name = SysAllocString(property->name.c_str());
    return S_OK;
  }
  // The members the object has, in order; a member of kind Unknown it does not have.
  HRESULT STDMETHODCALLTYPE GetNextDispID(DWORD, DISPID id, DISPID* next) override {
    // DISPID_STARTENUM begins at index 0. Any other id is one more than its own index and so
    // equals the index of the next property. After id 5 of FormProperties the search starts at
    // index 5, skips the unknown "ghost" and gives id 7.
    for (size_t i = id == DISPID_STARTENUM ? 0 : static_cast<size_t>(id); i < properties_.size();
         ++i) {
      if (properties_[i].kind == PageProperty::Kind::Unknown) continue;
      *next = static_cast<DISPID>(i + 1);
      return S_OK;
    }
    *next = DISPID_UNKNOWN;
    // S_FALSE ends the enumeration. An object without properties answers it at once.
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetNameSpaceParent(IUnknown** parent) override {
    *parent = nullptr;
    return E_NOTIMPL;
  }

 private:
  // Turns an id into a property, or null when the id is out of range or the object claims not to
  // know the member. The pointer leads into properties_ and holds only while that vector is
  // unchanged.
  const PageProperty* Find(DISPID id) const {
    if (id < 1 || static_cast<size_t>(id) > properties_.size()) return nullptr;
    const PageProperty& property = properties_[static_cast<size_t>(id) - 1];
    return property.kind == PageProperty::Kind::Unknown ? nullptr : &property;
  }

  std::vector<PageProperty> properties_;
  Description description_;
};

CComPtr<CComObject<CFakePageObject>> PageObject(std::vector<PageProperty> properties,
                                                Description description) {
  // The returned pointer holds the object's only reference. The test that counts references relies
  // on starting from one.
  return CComPtr<CComObject<CFakePageObject>>(
      CComObject<CFakePageObject>::Create(std::move(properties), description));
}

// The form values of the post body tests: two texts out of order, and values of other kinds
// that the body leaves out, among them one the object does not know.
std::vector<PageProperty> FormProperties() {
  // The ids follow this order: b 1, id 2, a 3, on 4, child 5, ghost 6, B 7. The expected text
  // properties are b, a and B in that order, so moving an entry changes what the tests must
  // expect.
  return {TextProperty(L"b", L"2"),
          OtherProperty(L"id", PageProperty::Kind::Number),
          TextProperty(L"a", L"1"),
          OtherProperty(L"on", PageProperty::Kind::Truth),
          OtherProperty(L"child", PageProperty::Kind::Object),
          OtherProperty(L"ghost", PageProperty::Kind::Unknown),
          TextProperty(L"B", L"x y")};
}

// An array ['f1', 'f2'] as a script engine shows it.
std::vector<PageProperty> FileNameProperties() {
  // "length" is a number and so is left out with the other values that are not texts. Only "0" and
  // "1" remain, and the names are f1 and f2.
  return {TextProperty(L"0", L"f1"), TextProperty(L"1", L"f2"),
          OtherProperty(L"length", PageProperty::Kind::Number)};
}

std::vector<uint8_t> BytesOf(const VARIANT& value) {
  EXPECT_EQ(value.vt, VT_ARRAY | VT_UI1);
  // EXPECT_EQ records a failure but carries on, so the type is checked again before the union is
  // read as an array.
  if (value.vt != (VT_ARRAY | VT_UI1)) return {};
  SAFEARRAY* array = value.parray;
  EXPECT_EQ(SafeArrayGetDim(array), 1u);
  // Started at -1 so that a call that fails to set the lower bound shows up in the check for 0
  // below.
  LONG lower = -1;
  LONG upper = -1;
  SafeArrayGetLBound(array, 1, &lower);
  SafeArrayGetUBound(array, 1, &upper);
  EXPECT_EQ(lower, 0);
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data))) return {};
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Both bounds are inclusive. Five bytes have the bounds 0 and 4, and an empty array has 0 and
  // -1, which gives a length of 0.
  std::vector<uint8_t> result(bytes, bytes + (upper - lower + 1));
  // Ends the lock that SafeArrayAccessData took. An array that is still locked cannot be
  // destroyed.
  SafeArrayUnaccessData(array);
  return result;
}

// ---- Fixture -------------------------------------------------------------------------------

class GateObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The baseline is taken before the object exists, so TearDown can tell whether the object and
    // its lock are really gone.
    locksBefore_ = CServerModule::Instance().LockCount();
    gate_.files.contents = {{u"C:\\drop\\notes.txt", "first file"},
                            {u"C:\\drop\\photo", std::string("\x00\xff\x10", 3)},
                            {u"C:\\drop\\third.txt", "third"}};
    gate_.droppedFiles = {u"C:\\drop\\notes.txt", u"C:\\drop\\photo", u"C:\\drop\\third.txt"};
    handle_ = win32::NewBrowserGateObject(gate_);
    // A fatal failure in SetUp keeps the test body from running, so the tests need not check
    // page() for null.
    ASSERT_NE(handle_.dispatch(), nullptr) << "the type library is in this program's resources";
  }
  void TearDown() override {
    // The handle must let its object go before the locks are counted. A page object or test
    // pointer that still kept a reference would show here as one lock too many.
    handle_ = CGateObjectHandle();
    EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore_);
  }

  IDispatch* page() { return handle_.dispatch(); }
  // The object's own interface, as a native caller would use it.
  CComPtr<::IBrowserGate2> direct() {
    // The leading :: matters: the name without it means the core's interface in this namespace,
    // which CFakeBrowserGate implements. This one is the COM interface.
    CComPtr<::IBrowserGate2> gate;
    EXPECT_EQ(page()->QueryInterface(IID_IBrowserGate2, reinterpret_cast<void**>(gate.Receive())),
              S_OK);
    return gate;
  }

  // The body the core writes for these values, names and the fixture's files.
  std::vector<uint8_t> CoreBody(std::map<std::u16string, std::u16string> values,
                                std::vector<std::u16string> names) {
    // Builds the content by hand and so goes round the reading of page objects. The expected bytes
    // therefore do not depend on the code under test, only on the core's writer.
    PostBodyContent content;
    content.values = std::move(values);
    content.fileVarNames = std::move(names);
    content.files = gate_.droppedFiles;
    CMemoryPostBodySink sink;
    EXPECT_EQ(WritePostBody(content, gate_.files, sink), PostBodyStatus::Built);
    return sink.bytes();
  }

  long locksBefore_ = 0;
  CFakeBrowserGate gate_;
  // Declared after gate_, so it is destroyed first and the object never outlives the gate it was
  // given.
  CGateObjectHandle handle_;
};

// ---- Members -------------------------------------------------------------------------------

TEST_F(GateObjectTest, MembersCalledByNameReachTheCoreWithConvertedArguments) {
  struct Case {
    const wchar_t* name;
    // A function and not a ready vector, because CallByName clears the variants it is given. Each
    // call gets fresh ones, and the table itself owns no BSTR.
    std::function<std::vector<VARIANT>()> arguments;
    std::string calls;
  };
  const Case cases[] = {
      {L"setValue",
       [] {
         return std::vector<VARIANT>{Int(1), Text(L"x")};
       },
       "setValue 1 x;"},
      // Numbers and booleans where texts and integers are declared are converted, as scripts
      // rely on.
      {L"setValue",
       [] {
         // True becomes -1, the value of VARIANT_TRUE, and the number 42 becomes the text "42".
         return std::vector<VARIANT>{Boolean(true), Int(42)};
       },
       "setValue -1 42;"},
      {L"setValue",
       [] {
         // The text "7" becomes the integer 7. The empty text arrives as an empty text, which
         // leaves nothing between the space and the semicolon.
         return std::vector<VARIANT>{Text(L"7"), Text(L"")};
       },
       "setValue 7 ;"},
      {L"setIcon", [] { return std::vector<VARIANT>{Text(L"http://a.example/i.ico")}; },
       "setIcon http://a.example/i.ico;"},
      {L"addMenuItem",
       [] {
         return std::vector<VARIANT>{Text(L"Reload"), Text(L"wispletsMenu.run(1)"), Int(1)};
       },
       "addMenuItem Reload wispletsMenu.run(1) 1;"},
      {L"addMenuItem",
       [] {
         // The two spaces in the expected record stand around the empty action.
         return std::vector<VARIANT>{Text(L"-"), Text(L""), Int(0)};
       },
       "addMenuItem -  0;"},
      {L"clearMenuItems", [] { return std::vector<VARIANT>{}; }, "clearMenuItems;"},
      {L"notify",
       [] {
         return std::vector<VARIANT>{Text(L"<b>hi</b>"), Int(180), Int(120), Real(7.9),
                                     Text(L"color(255,0,0)")};
       },
       "notify <b>hi</b> 180 120 double:7.9 text:color(255,0,0);"},
      {L"notify",
       [] {
         // Each argument but the last is converted: 5 to a text, "200" to an integer, 90.6 rounded
         // to 91 and not cut to 90, and 3 to a double. The last is declared as a variant, so the
         // boolean arrives as a boolean.
         return std::vector<VARIANT>{Int(5), Text(L"200"), Real(90.6), Int(3), Boolean(true)};
       },
       "notify 5 200 91 double:3 bool:true;"},
      {L"notify",
       [] {
         // An undefined last argument is passed on as an empty value and is not an error, so the
         // core decides what it means.
         return std::vector<VARIANT>{Text(L"c"), Int(1), Int(1), Text(L"12.5"), Undefined()};
       },
       "notify c 1 1 double:12.5 empty;"},
      {L"navigate", [] { return std::vector<VARIANT>{Text(L"javascript:go()")}; },
       "navigate javascript:go();"},
      {L"ensureVisible", [] { return std::vector<VARIANT>{}; }, "ensureVisible;"},
      {L"verify", [] { return std::vector<VARIANT>{Boolean(true)}; }, "verify bool:true;"},
      {L"verify", [] { return std::vector<VARIANT>{Int(1)}; }, "verify int:1;"},
      {L"verify", [] { return std::vector<VARIANT>{Real(2.5)}; }, "verify double:2.5;"},
      {L"verify", [] { return std::vector<VARIANT>{Text(L"yes")}; }, "verify text:yes;"},
      {L"verify", [] { return std::vector<VARIANT>{NullValue()}; }, "verify null;"},
      {L"verify", [] { return std::vector<VARIANT>{Undefined()}; }, "verify empty;"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.calls);
    gate_.calls.clear();
    EXPECT_EQ(Call(page(), test.name, test.arguments()), S_OK);
    EXPECT_EQ(gate_.calls, test.calls);
  }

  // An object passed to verify is an object for the core.
  auto object = PageObject({}, Description::Nothing);
  gate_.calls.clear();
  EXPECT_EQ(Call(page(), L"verify", {Object(object.get())}), S_OK);
  EXPECT_EQ(gate_.calls, "verify object;");
}

TEST_F(GateObjectTest, TextsPassedByReferenceArriveWhole) {
  // The length is given because of the NUL: SysAllocString would have made this "a".
  BSTR value = SysAllocStringLen(L"a\0b", 3);
  BSTR url = SysAllocString(L"http://a.example/");
  EXPECT_EQ(Call(page(), L"setValue", {Int(0), TextRef(&value)}), S_OK);
  EXPECT_EQ(Call(page(), L"navigate", {TextRef(&url)}), S_OK);
  // The length 15 is needed for the same NUL. A string built from the literal alone would end
  // after "setValue 0 a".
  EXPECT_EQ(gate_.calls, std::string("setValue 0 a\0b;", 15) + "navigate http://a.example/;");
  // Clearing a by-reference argument leaves the text alone, so both are freed here.
  SysFreeString(value);
  SysFreeString(url);
}

TEST_F(GateObjectTest, PropertiesAndResultsComeBackAsVariants) {
  {
    CValue version;
    EXPECT_EQ(Get(page(), L"version", version.get()), S_OK);
    EXPECT_EQ((*version).vt, VT_BSTR);
    EXPECT_EQ(version.text(), "1.92b");
  }
  for (const bool visible : {true, false}) {
    gate_.isVisible = visible;
    CValue result;
    EXPECT_EQ(Get(page(), L"visible", result.get()), S_OK);
    EXPECT_EQ((*result).vt, VT_BOOL);
    // Compared with the exact automation values: a visible window must read as -1, and a plain 1
    // would fail.
    EXPECT_EQ((*result).boolVal, visible ? VARIANT_TRUE : VARIANT_FALSE);
  }
  {
    CValue value;
    EXPECT_EQ(Call(page(), L"getValue", {Text(L"1")}, value.get()), S_OK);
    EXPECT_EQ(value.text(), "stored prefs");
    gate_.stored.clear();
    CValue empty;
    EXPECT_EQ(Call(page(), L"getValue", {Int(0)}, empty.get()), S_OK);
    // An empty stored text is still a text. An empty variant is what a detached object gives, and
    // a page can tell the two apart.
    EXPECT_EQ((*empty).vt, VT_BSTR);
    EXPECT_EQ(empty.text(), "");
  }
  EXPECT_EQ(gate_.calls, "version;visible;visible;getValue 1;getValue 0;");
}

TEST_F(GateObjectTest, MissingOutputsAndTextsAreInvalidArguments) {
  // The calls go through the object's own interface because the automation layer always supplies
  // the output pointers, so a missing one cannot be produced by name.
  CComPtr<::IBrowserGate2> gate = direct();
  auto object = PageObject({}, Description::Nothing);
  VARIANT form = Object(object.get());
  BSTR text = SysAllocString(L"t");
  const std::vector<std::pair<const char*, std::function<HRESULT()>>> cases = {
      {"version", [&] { return gate->get_version(nullptr); }},
      {"visible", [&] { return gate->get_visible(nullptr); }},
      {"getValue", [&] { return gate->getValue(0, nullptr); }},
      {"setValue", [&] { return gate->setValue(0, nullptr); }},
      {"getPostBody", [&] { return gate->getPostBody(form, form, nullptr); }},
      // Texts that are not there: no page can pass these, only a native caller in error.
      {"setIcon", [&] { return gate->setIcon(nullptr); }},
      {"addMenuItem", [&] { return gate->addMenuItem(&text, nullptr, 0); }},
      {"notify", [&] { return gate->notify(nullptr, 1, 1, 3, form); }},
      {"navigate", [&] { return gate->navigate(nullptr); }},
  };
  for (const auto& [name, call] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), E_INVALIDARG);
  }
  // Every one of these calls is turned away before the core is reached, so the gate has recorded
  // nothing.
  EXPECT_EQ(gate_.calls, "");
  SysFreeString(text);
  VariantClear(&form);
}

// ---- The post body -------------------------------------------------------------------------

TEST_F(GateObjectTest, PostBodyArgumentsThatAreNotObjectsAreInvalid) {
  // The other argument is a good object in both calls below, so the refusal can only come from the
  // value under test, whichever place it takes.
  auto object = PageObject(FileNameProperties(), Description::TypeInfo);
  const std::vector<std::pair<const char*, std::function<VARIANT()>>> notObjects = {
      {"text", [] { return Text(L"a=1"); }},       {"number", [] { return Int(3); }},
      {"null", [] { return NullValue(); }},        {"undefined", [] { return Undefined(); }},
      {"Nothing", [] { return Object(nullptr); }},
  };
  for (const auto& [what, value] : notObjects) {
    SCOPED_TRACE(what);
    EXPECT_EQ(Call(page(), L"getPostBody", {value(), Object(object.get())}), E_INVALIDARG);
    EXPECT_EQ(Call(page(), L"getPostBody", {Object(object.get()), value()}), E_INVALIDARG);
  }
  EXPECT_EQ(gate_.calls, "");
}

TEST_F(GateObjectTest, PostBodyIsTheCoresBodyOfThePagesTextValues) {
  // The two ways of describing an object must lead to the same values and the same bytes.
  for (const Description description : {Description::TypeInfo, Description::Enumeration}) {
    SCOPED_TRACE(description == Description::TypeInfo ? "type information" : "enumeration");
    auto form = PageObject(FormProperties(), description);
    auto names = PageObject(FileNameProperties(), description);
    CValue result;
    ASSERT_EQ(Call(page(), L"getPostBody", {Object(form.get()), Object(names.get())}, result.get()),
              S_OK);
    // The core gets the text properties in the object's order; it orders them itself.
    ASSERT_EQ(gate_.formVars.kind(), CVariant::Kind::Object);
    // The number, the boolean, the child object and the unknown member are left out without
    // failing the call. "b" and "B" are both kept, so names are not merged by case.
    EXPECT_EQ(gate_.formVars.textProperties(),
              (CVariant::TextProperties{{u"b", u"2"}, {u"a", u"1"}, {u"B", u"x y"}}));
    EXPECT_EQ(gate_.fileVarNames.textProperties(),
              (CVariant::TextProperties{{u"0", u"f1"}, {u"1", u"f2"}}));
    const std::vector<uint8_t> expected =
        CoreBody({{u"a", u"1"}, {u"b", u"2"}, {u"B", u"x y"}}, {u"f1", u"f2"});
    EXPECT_EQ(BytesOf(*result), expected);
    // Two of the three dropped files, the binary one whole.
    const std::string body(expected.begin(), expected.end());
    EXPECT_NE(
        body.find("filename=\"photo\"\r\nContent-Type: \r\n\r\n" + std::string("\x00\xff\x10", 3)),
        std::string::npos);
    // Only two names were passed, so the third dropped file has no field to go into and is left
    // out.
    EXPECT_EQ(body.find("third"), std::string::npos);
  }
}

TEST_F(GateObjectTest, ObjectsThatDescribeNothingGiveAnEmptyBody) {
  auto form = PageObject(FormProperties(), Description::Nothing);
  auto names = PageObject(FileNameProperties(), Description::Nothing);
  CValue result;
  ASSERT_EQ(Call(page(), L"getPostBody", {Object(form.get()), Object(names.get())}, result.get()),
            S_OK);
  // The properties exist and could be read by name, but nothing lists them, so none are found. The
  // call still succeeds.
  EXPECT_EQ(gate_.formVars.textProperties(), CVariant::TextProperties{});
  // The result is an array of no bytes and not an empty variant. Without names no dropped file is
  // included either, although the fixture has three.
  EXPECT_EQ(BytesOf(*result), std::vector<uint8_t>{});
}

TEST_F(GateObjectTest, AFailedPropertyReadFailsTheCallWithItsCode) {
  const HRESULT scriptError = static_cast<HRESULT>(0x800A138F);
  struct Case {
    const char* what;
    PageProperty property;
    HRESULT code;
  };
  const Case cases[] = {
      {"a failed read", OtherProperty(L"bad", PageProperty::Kind::Fails, E_ACCESSDENIED),
       E_ACCESSDENIED},
      {"a getter that threw", OtherProperty(L"bad", PageProperty::Kind::Throws, scriptError),
       scriptError},
  };
  for (const Case& test : cases) {
    for (const Description description : {Description::TypeInfo, Description::Enumeration}) {
      SCOPED_TRACE(test.what);
      SCOPED_TRACE(description == Description::TypeInfo ? "type information" : "enumeration");
      std::vector<PageProperty> properties = FormProperties();
      // Put second so that one text has already been read when the failure comes. The values read
      // so far must be dropped and not passed on as a shorter form.
      properties.insert(properties.begin() + 1, test.property);
      auto form = PageObject(properties, description);
      auto names = PageObject(FileNameProperties(), description);
      // The failure reaches the page with its own code in both cases, whether the read returned it
      // directly or carried it in an exception.
      EXPECT_EQ(Call(page(), L"getPostBody", {Object(form.get()), Object(names.get())}), test.code);
      EXPECT_EQ(gate_.calls, "");
    }
  }
}

TEST_F(GateObjectTest, ABodyTheCoreDidNotBuildFailsTheCall) {
  CComPtr<::IBrowserGate2> gate = direct();
  auto form = PageObject(FormProperties(), Description::TypeInfo);
  VARIANT formValue = Object(form.get());
  const std::pair<PostBodyStatus, HRESULT> cases[] = {
      {PostBodyStatus::TooLarge, E_OUTOFMEMORY},
      {PostBodyStatus::StoreFailed, E_OUTOFMEMORY},
      {PostBodyStatus::ReadFailed, E_FAIL},
  };
  for (const auto& [status, code] : cases) {
    SCOPED_TRACE(code);
    gate_.postBodyStatus = status;
    CValue result;
    EXPECT_EQ(gate->getPostBody(formValue, formValue, result.get()), code);
    // A failed call leaves the result empty, so the caller has nothing to free and no partial body
    // to mistake for a whole one.
    EXPECT_EQ((*result).vt, VT_EMPTY);
  }
  VariantClear(&formValue);
}

TEST_F(GateObjectTest, APostBodyReplacesWhatTheResultHeld) {
  CComPtr<::IBrowserGate2> gate = direct();
  auto form = PageObject(FormProperties(), Description::TypeInfo);
  auto held = PageObject({}, Description::Nothing);
  VARIANT formValue = Object(form.get());
  CValue result;
  *result.get() = Object(held.get());
  // The test's pointer and the result's.
  EXPECT_EQ(held->AddRef(), 3u);
  // AddRef is called only for the count it returns, so each probe is undone at once.
  held->Release();
  EXPECT_EQ(gate->getPostBody(formValue, formValue, result.get()), S_OK);
  EXPECT_EQ((*result).vt, VT_ARRAY | VT_UI1);
  // The test's pointer and the probe make two. If the array had been written over the old value
  // without clearing it, the lost reference would make this three.
  EXPECT_EQ(held->AddRef(), 2u);
  held->Release();
  VariantClear(&formValue);
}

TEST_F(GateObjectTest, APageThatClosesItsWindowWhileBeingReadGetsNoBody) {
  auto form = PageObject(FormProperties(), Description::TypeInfo);
  // Detaches at the first property read, while getPostBody is still collecting values and before
  // it has turned to the core.
  form->onRead = [this] { handle_.Detach(); };
  CValue result;
  EXPECT_EQ(Call(page(), L"getPostBody", {Object(form.get()), Object(form.get())}, result.get()),
            S_OK);
  EXPECT_EQ((*result).vt, VT_EMPTY);
  // The object has to look again for the core after reading the page's values, because the page's
  // code runs in between. The call then succeeds with an empty result and no call to the gate.
  EXPECT_EQ(gate_.calls, "");
  form->onRead = nullptr;
}

// ---- The byte array ------------------------------------------------------------------------

std::vector<uint8_t> Taken(win32::CPostBodyArray& body) {
  // Take hands the array over, so it is destroyed here and not by `body`.
  SAFEARRAY* array = body.Take();
  EXPECT_NE(array, nullptr);
  if (!array) return {};
  // Only a wrapper for BytesOf. Its type and array are both set below, and it is never cleared,
  // since the array is destroyed separately.
  VARIANT value;
  value.vt = VT_ARRAY | VT_UI1;
  value.parray = array;
  std::vector<uint8_t> bytes = BytesOf(value);
  SafeArrayDestroy(array);
  return bytes;
}

TEST(PostBodyArrayTest, HoldsExactlyTheBytesWritten) {
  const std::vector<uint8_t> hello = {'h', 'e', 'l', 'l', 'o'};
  // `expected` is the size announced to Begin, and the writes are what really follows. A file can
  // change between being measured and being read, so the two may differ.
  struct Case {
    const char* what;
    uint64_t expected;
    std::vector<std::vector<uint8_t>> writes;
  };
  const Case cases[] = {
      {"as measured", 5, {hello}},
      {"a file that grew", 2, {hello, {'!'}, hello}},
      {"a file that shrank", 10, {{'h', 'e', 'y'}}},
      {"an empty body", 0, {}},
      {"growing from nothing", 0, {hello}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    win32::CPostBodyArray body;
    // The announced size is no limit and no promise: with 2 announced, writes of 5, 1 and 5 bytes
    // give 11, and with 10 announced, a single write of 3 gives 3.
    ASSERT_TRUE(body.Begin(test.expected));
    std::vector<uint8_t> all;
    for (const std::vector<uint8_t>& bytes : test.writes) {
      EXPECT_TRUE(body.Write(bytes.data(), bytes.size()));
      all.insert(all.end(), bytes.begin(), bytes.end());
    }
    EXPECT_EQ(Taken(body), all);
  }
  // A window that is gone builds its empty body without beginning one.
  win32::CPostBodyArray never;
  // Taking without Begin gives a real array of no bytes, not null, as Taken checks.
  EXPECT_EQ(Taken(never), std::vector<uint8_t>{});
}

TEST(PostBodyArrayTest, RefusesSizesItCannotHold) {
  for (const uint64_t size :
       {win32::CPostBodyArray::kMaxSize + 1, kMaxPostBodySize, uint64_t{0xFFFFFFFF}, UINT64_MAX}) {
    SCOPED_TRACE(size);
    win32::CPostBodyArray body;
    EXPECT_FALSE(body.Begin(size));
    const uint8_t byte = 1;
    // After a refused Begin a write is refused too, so a caller that goes on regardless cannot end
    // up with part of a body.
    EXPECT_FALSE(body.Write(&byte, 1));
  }
  // Within the bounds, but more than a 32-bit process has room for.
  win32::CPostBodyArray body;
  EXPECT_FALSE(body.Begin(win32::CPostBodyArray::kMaxSize));
}

// ---- Detaching and lifetime ----------------------------------------------------------------

TEST_F(GateObjectTest, ADetachedObjectAnswersEveryCallWithoutTheCore) {
  handle_.Detach();
  auto form = PageObject(FormProperties(), Description::TypeInfo);
  // Each call reports success, so a page that is still running after its window has gone gets no
  // script error from it.
  EXPECT_EQ(Call(page(), L"setValue", {Int(1), Text(L"x")}), S_OK);
  EXPECT_EQ(Call(page(), L"setIcon", {Text(L"http://a.example/i.ico")}), S_OK);
  EXPECT_EQ(Call(page(), L"addMenuItem", {Text(L"t"), Text(L"a"), Int(0)}), S_OK);
  EXPECT_EQ(Call(page(), L"clearMenuItems", {}), S_OK);
  EXPECT_EQ(Call(page(), L"notify", {Text(L"c"), Int(1), Int(1), Real(3), Text(L"none")}), S_OK);
  EXPECT_EQ(Call(page(), L"navigate", {Text(L"http://a.example/")}), S_OK);
  EXPECT_EQ(Call(page(), L"ensureVisible", {}), S_OK);
  EXPECT_EQ(Call(page(), L"verify", {Boolean(true)}), S_OK);
  // Properties and results read as empty.
  for (const wchar_t* property : {L"version", L"visible"}) {
    CValue result;
    EXPECT_EQ(Get(page(), property, result.get()), S_OK);
    EXPECT_EQ((*result).vt, VT_EMPTY);
  }
  CValue value;
  EXPECT_EQ(Call(page(), L"getValue", {Int(0)}, value.get()), S_OK);
  EXPECT_EQ((*value).vt, VT_EMPTY);
  CValue body;
  EXPECT_EQ(Call(page(), L"getPostBody", {Object(form.get()), Object(form.get())}, body.get()),
            S_OK);
  EXPECT_EQ((*body).vt, VT_EMPTY);
  // Detaching cuts the object off from the gate, so none of the calls above may have left a
  // record.
  EXPECT_EQ(gate_.calls, "");
}

TEST_F(GateObjectTest, APageKeepsItsObjectAfterTheHandleHasGone) {
  CComPtr<IDispatch> kept(page());
  // The page's extra reference adds no lock: there is one for the object, however many references
  // it has.
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore_ + 1);
  CGateObjectHandle moved(std::move(handle_));
  // Moving leaves the source empty and keeps the object the same, so a page's pointer stays good
  // when the handle changes hands.
  EXPECT_EQ(handle_.dispatch(), nullptr);
  EXPECT_EQ(moved.dispatch(), kept.get());
  EXPECT_EQ(Call(kept.get(), L"ensureVisible", {}), S_OK);
  EXPECT_EQ(gate_.calls, "ensureVisible;");

  // The last hold going detaches; the page's reference keeps the object and its lock.
  moved = CGateObjectHandle();
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore_ + 1);
  EXPECT_EQ(Call(kept.get(), L"ensureVisible", {}), S_OK);
  // The record is unchanged because the second call found no core to reach, though it returned
  // S_OK.
  EXPECT_EQ(gate_.calls, "ensureVisible;");
  kept.Release();
  // Only the release of the last reference ends the object and gives its lock back.
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore_);
}

TEST_F(GateObjectTest, EachObjectHoldsOneModuleLock) {
  CFakeAlertGate alert;
  {
    CGateObjectHandle second = win32::NewBrowserGateObject(gate_);
    CGateObjectHandle popup = win32::NewAlertGateObject(alert);
    // The fixture's own object counts as well, so two more objects make three locks.
    EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore_ + 3);
    // Moving a handle onto another releases the object it held.
    second = std::move(popup);
    // Two are left: the fixture's object and the popup's, now held by `second`. `popup` is empty
    // and has nothing to release at the end of the block.
    EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore_ + 2);
  }
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore_ + 1);
}

// ---- The popup's object --------------------------------------------------------------------

TEST(AlertGateObjectTest, MembersCalledByNameReachTheCore) {
  // This test has no fixture, so it takes its own baseline and compares with it at the end.
  const long locksBefore = CServerModule::Instance().LockCount();
  // Declared outside the block so that the gate outlives the handle and its object.
  CFakeAlertGate alert;
  {
    CGateObjectHandle handle = win32::NewAlertGateObject(alert);
    IDispatch* page = handle.dispatch();
    ASSERT_NE(page, nullptr);
    BSTR url = SysAllocString(L"http://a.example/by-ref");
    EXPECT_EQ(Call(page, L"close", {}), S_OK);
    EXPECT_EQ(Call(page, L"navigateWisplet", {Text(L"http://a.example/")}), S_OK);
    EXPECT_EQ(Call(page, L"navigateWisplet", {TextRef(&url)}), S_OK);
    // A number is converted to a text here too, as it is for the browser object's members.
    EXPECT_EQ(Call(page, L"navigateWisplet", {Int(42)}), S_OK);
    EXPECT_EQ(Call(page, L"ensureVisible", {}), S_OK);
    EXPECT_EQ(alert.calls,
              "close;navigateWisplet http://a.example/;navigateWisplet http://a.example/by-ref;"
              "navigateWisplet 42;ensureVisible;");

    alert.calls.clear();
    // The handle still holds its object after detaching, so `page` stays valid for the calls
    // below.
    handle.Detach();
    EXPECT_EQ(Call(page, L"close", {}), S_OK);
    EXPECT_EQ(Call(page, L"navigateWisplet", {Text(L"http://a.example/")}), S_OK);
    EXPECT_EQ(Call(page, L"ensureVisible", {}), S_OK);
    EXPECT_EQ(alert.calls, "");
    SysFreeString(url);
    // Detaching does not give the lock back. That happens when the handle goes at the end of the
    // block and the object with it.
    EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore + 1);
  }
  EXPECT_EQ(CServerModule::Instance().LockCount(), locksBefore);
}

}  // namespace
}  // namespace wisplets
