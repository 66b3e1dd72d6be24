// Conversions between script values of a page and the page interface's declared parameter and
// result types, in the manner of the automation layer that page scripts were written against:
// every declared parameter is required, and values of another type are converted rather than
// refused where a conversion exists.
//
//   declared text    a string as it is; undefined the empty text; a number, boolean or object
//                    its String(x) form; null is refused
//   declared int32   ECMAScript ToInt32 of the value (truncation toward zero, wrapping modulo
//                    2^32, NaN and infinities 0; strings parsed as numbers, "abc" 0); true is
//                    -1 and false 0, the automation layer's boolean values; undefined 0; null is
//                    refused
//   declared double  ToNumber of the value, NaN as 0; true -1, false 0; undefined 0; null is
//                    refused
//   variant          undefined Empty, null Null, booleans Bool, integral numbers in the 32-bit
//                    range (but -0) Int32, other numbers Double, strings String, anything else
//                    Object; for getPostBody's arguments an object also carries its own
//                    enumerable properties whose values are strings (Object.keys order)
//
// Strings travel as UTF-8 as JavaScriptCore gives them, NUL characters included.
#pragma once

#include <jsc/jsc.h>

#include <string>
#include <vector>

#include "model/Variant.h"
#include "pageapi/GateProtocol.h"
#include "platform/SharedMemory.h"

namespace wisplets {

enum class ArgumentConversion {
  Converted,
  Refused,  // the value cannot be converted: the caller throws a TypeError
  Threw,    // page code run by the conversion (toString, valueOf, a getter) threw; the
            // exception is pending in the context
};

// `value` is nullptr for an argument the page did not pass (which callers refuse earlier).
ArgumentConversion ConvertArgument(JSCContext* context, JSCValue* value, GateParam param,
                                   CVariant& out);

// Results, as new values of `context`.
JSCValue* NewScriptText(JSCContext* context, const std::u16string& text);
JSCValue* NewScriptBytes(JSCContext* context, const std::vector<uint8_t>& bytes);
// The first `size` bytes of a shared memory file, copied into a new Uint8Array; nullptr when
// the file is shorter or the page cannot hold an array of that size.
JSCValue* NewScriptBytes(JSCContext* context, const platform::CSharedMemoryFile& file,
                         uint64_t size);

}  // namespace wisplets
