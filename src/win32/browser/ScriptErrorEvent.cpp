/*
 * Follows a chain of COM objects from a document variant to the window's current event, then
 * copies that event's properties into a ScriptError. ReadProperty does the late-bound get, and
 * ReadNumber and ReadText convert what it fetched. A broken link in the chain ends the walk early
 * with a default ScriptError.
 */
#include "win32/browser/ScriptErrorEvent.h"

#include <mshtml.h>

#include "win32/browser/BrowserValues.h"

namespace wisplets::win32 {

using browser::CVariantValue;
using browser::Int32OfVariant;
using browser::ObjectOfVariant;
using browser::TextOfVariant;

namespace {

// One property get by name; the value's result, with `value` filled on success.
HRESULT ReadProperty(IDispatch* object, const wchar_t* name, CVariantValue& value) {
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  DISPID id = DISPID_UNKNOWN;
  HRESULT result = object->GetIDsOfNames(IID_NULL, names, 1, kScriptErrorLocale, &id);
  if (FAILED(result)) return result;
  DISPPARAMS none = {};
  // Invoke overwrites the result variant without freeing what it held, so an earlier string must
  // be cleared first.
  VariantClear(value.get());
  return object->Invoke(id, IID_NULL, kScriptErrorLocale, DISPATCH_PROPERTYGET, &none, value.get(),
                        nullptr, nullptr);
}

HRESULT ReadNumber(IDispatch* object, const wchar_t* name, int32_t& field) {
  CVariantValue value;
  const HRESULT result = ReadProperty(object, name, value);
  // A value that was read but does not convert still counts as success and sets the field to 0; a
  // failed read leaves the field untouched.
  if (SUCCEEDED(result)) field = Int32OfVariant(value.get()).value_or(0);
  return result;
}

HRESULT ReadText(IDispatch* object, const wchar_t* name, std::u16string& field) {
  CVariantValue value;
  const HRESULT result = ReadProperty(object, name, value);
  if (SUCCEEDED(result)) field = TextOfVariant(value.get()).value_or(std::u16string());
  return result;
}

}  // namespace

HRESULT ReadScriptErrorEvent(IDispatch* event, ScriptError& error) {
  if (!event) return E_POINTER;
  // The reads are independent: if errorLine fails, the message and address are still fetched.
  ReadNumber(event, L"errorLine", error.line);
  ReadNumber(event, L"errorCharacter", error.character);
  ReadNumber(event, L"errorCode", error.code);
  ReadText(event, L"errorMessage", error.message);
  return ReadText(event, L"errorUrl", error.url);
}

ScriptError ReadScriptErrorOfDocument(const VARIANT* document) {
  ScriptError error;
  const CComPtr<IUnknown> object = ObjectOfVariant(document);
  CComPtr<IHTMLDocument2> htmlDocument;
  if (FAILED(object.QueryTo(htmlDocument, IID_IHTMLDocument2)) || !htmlDocument) return error;
  CComPtr<IHTMLWindow2> window;
  if (FAILED(htmlDocument->get_parentWindow(window.Receive())) || !window) return error;
  CComPtr<IHTMLEventObj> event;
  if (FAILED(window->get_event(event.Receive())) || !event) return error;
  // IHTMLEventObj has no members for the error values, so the event is needed as IDispatch to look
  // them up by name.
  CComPtr<IDispatch> eventDispatch;
  if (FAILED(event.QueryTo(eventDispatch, IID_IDispatch)) || !eventDispatch) return error;
  ReadScriptErrorEvent(eventDispatch.get(), error);
  return error;
}

}  // namespace wisplets::win32
