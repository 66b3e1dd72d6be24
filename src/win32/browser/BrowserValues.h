// Automation values as the browser control passes them: owned BSTRs and VARIANTs, and the
// readers that take a text, a number or an object out of a variant whatever way it came (by
// value, or by reference through one or more VT_BYREF levels).
#pragma once

#include <oaidl.h>
#include <oleauto.h>
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "win32/com/ComPtr.h"
#include "win32/com/ComValues.h"

namespace wisplets::win32::browser {

// The owned values of the program's COM code, under the names this folder has used.
using win32::CBstr;
using win32::CVariantValue;
using win32::TextOfBstr;

// A variant's value with every VT_BYREF level taken off, copied into `value`. False when the
// variant is missing or its reference cannot be followed.
bool CopyWithoutReferences(const VARIANT* source, CVariantValue& value);

// A text argument: a BSTR (empty and null variants read as the empty text), or a value that
// converts to one. Nothing when there is no such value.
std::optional<std::u16string> TextOfVariant(const VARIANT* value);
// A 32-bit integer argument; a value above INT32_MAX that fits 32 unsigned bits keeps its bits
// (error codes come that way). Nothing when the value is no number.
std::optional<int32_t> Int32OfVariant(const VARIANT* value);
// An object argument (VT_DISPATCH or VT_UNKNOWN), with a reference of its own; null when the
// variant holds no object.
CComPtr<IUnknown> ObjectOfVariant(const VARIANT* value);

// The places an [in, out] argument lets the callee write to: the argument itself or the
// variant it refers to (VT_BYREF | VT_VARIANT) must be a reference of that type. Null when it
// is not.
IDispatch** DispatchOutArgument(VARIANT* argument);
VARIANT_BOOL* BoolOutArgument(VARIANT* argument);

}  // namespace wisplets::win32::browser
