// Page values as the core takes them: a script's VARIANT turned into a CVariant, a CVariant's
// text back into a VARIANT, and the text properties of a page's own objects.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <string>

#include "model/Variant.h"
#include "win32/com/ComValues.h"

namespace wisplets::win32 {

// The value of `value` (by-reference values are read through). Objects come without their
// properties; a null object pointer is Null, as a script's `null` is.
CVariant ToPageValue(const VARIANT& value);

// `text` as a new text variant in `result`, which must be empty; E_OUTOFMEMORY when the text
// cannot be allocated.
HRESULT SetTextResult(const std::u16string& text, VARIANT& result);

// The page object that `value` holds (VT_DISPATCH, also by reference), or nullptr when it holds
// no object.
IDispatch* PageObjectOf(const VARIANT& value);

// Reads the text-valued properties of `object` into `properties`, in the object's order:
// through its type information (the type's variables, each read as a property by name), or,
// when the object describes no variables, through IDispatchEx's enumeration of its members,
// which script objects without type information offer. Names the object does not know and
// values that are not texts are left out. Any other failure to read a property is returned,
// and `properties` is then incomplete.
HRESULT ReadTextProperties(IDispatch* object, CVariant::TextProperties& properties);

}  // namespace wisplets::win32
