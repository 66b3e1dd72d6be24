#include "win32/com/PageValues.h"

#include <dispex.h>

#include <cstdint>
#include <limits>

#include "win32/com/ComPtr.h"
#include "win32/com/ComValues.h"

namespace wisplets::win32 {
namespace {

// Page objects are read in the system's default locale, as the page's own engine reads them.
constexpr LCID kReadLocale = LOCALE_SYSTEM_DEFAULT;

CVariant FromInteger(int64_t value) {
  if (value >= std::numeric_limits<int32_t>::min() &&
      value <= std::numeric_limits<int32_t>::max()) {
    return CVariant::Int32(static_cast<int32_t>(value));
  }
  return CVariant::Double(static_cast<double>(value));
}

// Currency, dates and decimals: what they are worth as a number.
CVariant AsNumber(const VARIANT& value) {
  VARIANT number;
  VariantInit(&number);
  if (FAILED(VariantChangeType(&number, const_cast<VARIANT*>(&value), 0, VT_R8))) {
    return CVariant();
  }
  return CVariant::Double(number.dblVal);
}

// A property that reads as unknown is one the object does not have.
bool IsUnknownMember(HRESULT result) {
  return result == DISP_E_UNKNOWNNAME || result == DISP_E_MEMBERNOTFOUND;
}

class CExceptionInfo {
 public:
  CExceptionInfo() = default;
  ~CExceptionInfo() {
    SysFreeString(info_.bstrSource);
    SysFreeString(info_.bstrDescription);
    SysFreeString(info_.bstrHelpFile);
  }
  CExceptionInfo(const CExceptionInfo&) = delete;
  CExceptionInfo& operator=(const CExceptionInfo&) = delete;

  EXCEPINFO* get() { return &info_; }

  // The code of a failed read: for an exception that the object raised, the code the exception
  // carries, when it carries one.
  HRESULT CodeOf(HRESULT result) {
    if (result != DISP_E_EXCEPTION) return result;
    if (info_.pfnDeferredFillIn) info_.pfnDeferredFillIn(&info_);
    return FAILED(info_.scode) ? info_.scode : result;
  }

 private:
  EXCEPINFO info_ = {};
};

// The text a value holds, if it is one.
bool TextOfValue(const CVariantValue& value, std::u16string& text) {
  const VARIANT& held = *value.get();
  if (held.vt == VT_BSTR) {
    text = TextOfBstr(held.bstrVal);
    return true;
  }
  if (held.vt == (VT_BSTR | VT_BYREF) && held.pbstrVal) {
    text = TextOfBstr(*held.pbstrVal);
    return true;
  }
  return false;
}

// Keeps the property's value when it is a text.
void KeepText(const std::u16string& name, const CVariantValue& value,
              CVariant::TextProperties& properties) {
  std::u16string text;
  if (TextOfValue(value, text)) properties.emplace_back(name, std::move(text));
}

// Reads the property `name` of `object` as a plain IDispatch client would.
HRESULT ReadNamedProperty(IDispatch* object, BSTR name, CVariant::TextProperties& properties) {
  LPOLESTR names[] = {name};
  DISPID id = DISPID_UNKNOWN;
  HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, kReadLocale, &id);
  if (IsUnknownMember(result)) return S_OK;
  if (FAILED(result)) return result;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  CVariantValue value;
  CExceptionInfo exception;
  UINT argumentError = 0;
  result = object->Invoke(id, IID_NULL, kReadLocale, DISPATCH_PROPERTYGET, &none, value.get(),
                          exception.get(), &argumentError);
  if (IsUnknownMember(result)) return S_OK;
  if (FAILED(result)) return exception.CodeOf(result);
  KeepText(TextOfBstr(name), value, properties);
  return S_OK;
}

// The properties are the variables of the object's type. `described` is false when the object
// has no type information or its type has no variables.
HRESULT ReadThroughTypeInfo(IDispatch* object, CVariant::TextProperties& properties,
                            bool& described) {
  described = false;
  CComPtr<ITypeInfo> info;
  if (FAILED(object->GetTypeInfo(0, 0, info.Receive())) || !info) return S_OK;
  TYPEATTR* attributes = nullptr;
  if (FAILED(info->GetTypeAttr(&attributes)) || !attributes) return S_OK;
  const WORD count = attributes->cVars;
  info->ReleaseTypeAttr(attributes);
  if (count == 0) return S_OK;
  described = true;
  for (UINT index = 0; index < count; ++index) {
    VARDESC* variable = nullptr;
    HRESULT result = info->GetVarDesc(index, &variable);
    if (FAILED(result)) return result;
    const MEMBERID member = variable->memid;
    info->ReleaseVarDesc(variable);
    CBstr name;
    UINT names = 0;
    result = info->GetNames(member, name.Receive(), 1, &names);
    if (FAILED(result)) return result;
    if (names == 0) continue;
    result = ReadNamedProperty(object, name.get(), properties);
    if (FAILED(result)) return result;
  }
  return S_OK;
}

// Script objects that describe no type enumerate their members instead.
HRESULT ReadThroughEnumeration(IDispatch* object, CVariant::TextProperties& properties) {
  CComPtr<IDispatchEx> members;
  if (FAILED(object->QueryInterface(__uuidof(IDispatchEx),
                                    reinterpret_cast<void**>(members.Receive()))) ||
      !members) {
    return S_OK;
  }
  DISPID id = DISPID_STARTENUM;
  for (;;) {
    DISPID next = DISPID_UNKNOWN;
    HRESULT result = members->GetNextDispID(fdexEnumAll, id, &next);
    if (result == S_FALSE || result == E_NOTIMPL) return S_OK;
    if (FAILED(result)) return result;
    // An enumeration that does not move on would never end.
    if (next == id) return S_OK;
    id = next;
    CBstr name;
    result = members->GetMemberName(id, name.Receive());
    if (IsUnknownMember(result)) continue;
    if (FAILED(result)) return result;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    CVariantValue value;
    CExceptionInfo exception;
    result = members->InvokeEx(id, kReadLocale, DISPATCH_PROPERTYGET, &none, value.get(),
                               exception.get(), nullptr);
    if (IsUnknownMember(result)) continue;
    if (FAILED(result)) return exception.CodeOf(result);
    KeepText(TextOfBstr(name.get()), value, properties);
  }
}

}  // namespace

HRESULT SetTextResult(const std::u16string& text, VARIANT& result) {
  const BSTR copy = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.data()),
                                      static_cast<UINT>(text.size()));
  if (!copy) return E_OUTOFMEMORY;
  result.vt = VT_BSTR;
  result.bstrVal = copy;
  return S_OK;
}

CVariant ToPageValue(const VARIANT& value) {
  if (value.vt & VT_BYREF) {
    VARIANT direct;
    VariantInit(&direct);
    if (FAILED(VariantCopyInd(&direct, const_cast<VARIANT*>(&value)))) return CVariant();
    CVariant converted = ToPageValue(direct);
    VariantClear(&direct);
    return converted;
  }
  if (value.vt & VT_ARRAY) return CVariant::Object();
  switch (value.vt) {
    case VT_NULL:
      return CVariant::Null();
    case VT_BOOL:
      return CVariant::Bool(value.boolVal != VARIANT_FALSE);
    case VT_I1:
      return CVariant::Int32(value.cVal);
    case VT_UI1:
      return CVariant::Int32(value.bVal);
    case VT_I2:
      return CVariant::Int32(value.iVal);
    case VT_UI2:
      return CVariant::Int32(value.uiVal);
    case VT_I4:
      return CVariant::Int32(value.lVal);
    case VT_INT:
      return CVariant::Int32(value.intVal);
    case VT_UI4:
      return FromInteger(value.ulVal);
    case VT_UINT:
      return FromInteger(value.uintVal);
    case VT_I8:
      return FromInteger(value.llVal);
    case VT_UI8:
      return value.ullVal > static_cast<ULONGLONG>(std::numeric_limits<int64_t>::max())
                 ? CVariant::Double(static_cast<double>(value.ullVal))
                 : FromInteger(static_cast<int64_t>(value.ullVal));
    case VT_R4:
      return CVariant::Double(value.fltVal);
    case VT_R8:
      return CVariant::Double(value.dblVal);
    case VT_CY:
    case VT_DATE:
    case VT_DECIMAL:
      return AsNumber(value);
    case VT_BSTR:
      return CVariant::String(TextOfBstr(value.bstrVal));
    case VT_DISPATCH:
      return value.pdispVal ? CVariant::Object() : CVariant::Null();
    case VT_UNKNOWN:
      return value.punkVal ? CVariant::Object() : CVariant::Null();
    case VT_RECORD:
      return CVariant::Object();
    default:
      // VT_EMPTY, and VT_ERROR, which stands for an argument the caller left out.
      return CVariant();
  }
}

IDispatch* PageObjectOf(const VARIANT& value) {
  switch (value.vt) {
    case VT_DISPATCH:
      return value.pdispVal;
    case VT_DISPATCH | VT_BYREF:
      return value.ppdispVal ? *value.ppdispVal : nullptr;
    case VT_VARIANT | VT_BYREF:
      // One level only: a reference to a variant that holds the object.
      if (value.pvarVal && value.pvarVal->vt == VT_DISPATCH) return value.pvarVal->pdispVal;
      return nullptr;
    default:
      return nullptr;
  }
}

HRESULT ReadTextProperties(IDispatch* object, CVariant::TextProperties& properties) {
  if (!object) return S_OK;
  bool described = false;
  const HRESULT result = ReadThroughTypeInfo(object, properties, described);
  if (FAILED(result) || described) return result;
  return ReadThroughEnumeration(object, properties);
}

}  // namespace wisplets::win32
