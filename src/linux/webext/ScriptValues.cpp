#include "linux/webext/ScriptValues.h"

#include <sys/mman.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "model/Utf.h"

namespace wisplets {
namespace {

struct ObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
using ValuePtr = std::unique_ptr<JSCValue, ObjectUnref>;

bool Pending(JSCContext* context) {
  return jsc_context_get_exception(context) != nullptr;
}

// The UTF-8 bytes of String(value); false when that threw. JavaScriptCore stops its UTF-8 form
// at an unpaired surrogate, so the result can be shorter than the text.
bool ScriptBytes(JSCContext* context, JSCValue* value, std::string& out) {
  GBytes* bytes = jsc_value_to_string_as_bytes(value);
  if (bytes == nullptr || Pending(context)) {
    if (bytes != nullptr) g_bytes_unref(bytes);
    return false;
  }
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  out.assign(data == nullptr ? "" : data, data == nullptr ? 0 : size);
  g_bytes_unref(bytes);
  return true;
}

double ScriptLength(JSCValue* string) {
  ValuePtr length(jsc_value_object_get_property(string, "length"));
  return length != nullptr ? jsc_value_to_double(length.get()) : 0;
}

// A text holding unpaired surrogates. String.prototype.toWellFormed replaces them with U+FFFD
// in one call; where a page took it away, the text is read unit by unit (slow, but only for
// such texts). Either way they become U+FFFD, as everywhere else.
bool WellFormedText(JSCContext* context, JSCValue* string, double length, std::u16string& out) {
  ValuePtr wellFormed(jsc_value_object_invoke_method(string, "toWellFormed", G_TYPE_NONE));
  if (!Pending(context) && wellFormed != nullptr && jsc_value_is_string(wellFormed.get())) {
    std::string utf8;
    if (ScriptBytes(context, wellFormed.get(), utf8)) {
      out = Utf8ToUtf16(utf8);
      if (out.size() == length) return true;
    }
  }
  jsc_context_clear_exception(context);  // a page's broken replacement is no reason to fail
  std::u16string units;
  for (unsigned i = 0; i < length; ++i) {
    ValuePtr unit(
        jsc_value_object_invoke_method(string, "charCodeAt", G_TYPE_UINT, i, G_TYPE_NONE));
    if (Pending(context) || unit == nullptr) return false;
    units.push_back(static_cast<char16_t>(jsc_value_to_int32(unit.get()) & 0xFFFF));
  }
  out = Utf8ToUtf16(Utf16ToUtf8(units));
  return true;
}

// The text of String(value); false when that threw.
bool ScriptText(JSCContext* context, JSCValue* value, std::u16string& out) {
  std::string utf8;
  if (!ScriptBytes(context, value, utf8)) return false;
  out = Utf8ToUtf16(utf8);
  // Only a primitive string can be measured without running page code again; numbers and
  // booleans have no surrogates, and an object's toString giving unpaired ones is left short.
  if (!jsc_value_is_string(value)) return true;
  const double length = ScriptLength(value);
  if (Pending(context)) return false;
  if (out.size() == length) return true;
  return WellFormedText(context, value, length, out);
}

// The object's own enumerable properties whose values are strings, in Object.keys order. A
// page that replaced Object.keys gets for-in order instead, which also lists inherited
// members. Names holding a NUL character cannot be looked up through this interface and are
// left out.
bool ReadTextProperties(JSCContext* context, JSCValue* object,
                        CVariant::TextProperties& properties) {
  std::vector<std::u16string> names;
  ValuePtr objectConstructor(jsc_context_get_value(context, "Object"));
  ValuePtr keys;
  if (objectConstructor != nullptr && jsc_value_is_object(objectConstructor.get()) &&
      jsc_value_object_has_property(objectConstructor.get(), "keys")) {
    keys.reset(jsc_value_object_invoke_method(objectConstructor.get(), "keys", JSC_TYPE_VALUE,
                                              object, G_TYPE_NONE));
    if (Pending(context)) return false;
  }
  if (keys != nullptr && jsc_value_is_array(keys.get())) {
    ValuePtr length(jsc_value_object_get_property(keys.get(), "length"));
    if (Pending(context)) return false;
    const double count = length != nullptr ? jsc_value_to_double(length.get()) : 0;
    for (unsigned i = 0; i < count && i < std::numeric_limits<unsigned>::max(); ++i) {
      ValuePtr key(jsc_value_object_get_property_at_index(keys.get(), i));
      std::u16string name;
      if (Pending(context) || key == nullptr || !ScriptText(context, key.get(), name)) {
        return false;
      }
      names.push_back(std::move(name));
    }
  } else {
    gchar** enumerated = jsc_value_object_enumerate_properties(object);
    if (Pending(context)) {
      g_strfreev(enumerated);
      return false;
    }
    for (gchar** name = enumerated; name != nullptr && *name != nullptr; ++name) {
      names.push_back(Utf8ToUtf16(*name));
    }
    g_strfreev(enumerated);
  }

  for (std::u16string& name : names) {
    if (name.find(u'\0') != std::u16string::npos) continue;
    ValuePtr property(jsc_value_object_get_property(object, Utf16ToUtf8(name).c_str()));
    if (Pending(context)) return false;
    if (property == nullptr || !jsc_value_is_string(property.get())) continue;
    std::u16string text;
    if (!ScriptText(context, property.get(), text)) return false;
    properties.emplace_back(std::move(name), std::move(text));
  }
  return true;
}

ArgumentConversion ToText(JSCContext* context, JSCValue* value, CVariant& out) {
  if (jsc_value_is_undefined(value)) {
    out = CVariant::String(u"");
    return ArgumentConversion::Converted;
  }
  if (jsc_value_is_null(value)) return ArgumentConversion::Refused;
  std::u16string text;
  if (!ScriptText(context, value, text)) return ArgumentConversion::Threw;
  out = CVariant::String(std::move(text));
  return ArgumentConversion::Converted;
}

ArgumentConversion ToInt32(JSCContext* context, JSCValue* value, CVariant& out) {
  if (jsc_value_is_null(value)) return ArgumentConversion::Refused;
  if (jsc_value_is_undefined(value)) {
    out = CVariant::Int32(0);
  } else if (jsc_value_is_boolean(value)) {
    out = CVariant::Int32(jsc_value_to_boolean(value) ? -1 : 0);
  } else {
    const int32_t number = jsc_value_to_int32(value);
    if (Pending(context)) return ArgumentConversion::Threw;
    out = CVariant::Int32(number);
  }
  return ArgumentConversion::Converted;
}

ArgumentConversion ToDouble(JSCContext* context, JSCValue* value, CVariant& out) {
  if (jsc_value_is_null(value)) return ArgumentConversion::Refused;
  double number = 0;
  if (jsc_value_is_boolean(value)) {
    number = jsc_value_to_boolean(value) ? -1 : 0;
  } else if (!jsc_value_is_undefined(value)) {
    number = jsc_value_to_double(value);
    if (Pending(context)) return ArgumentConversion::Threw;
  }
  // NaN has no place in the window's arithmetic (a delay clamp would keep it).
  out = CVariant::Double(std::isnan(number) ? 0 : number);
  return ArgumentConversion::Converted;
}

ArgumentConversion ToVariant(JSCContext* context, JSCValue* value, GateParam param, CVariant& out) {
  if (jsc_value_is_undefined(value)) {
    out = CVariant();
  } else if (jsc_value_is_null(value)) {
    out = CVariant::Null();
  } else if (jsc_value_is_boolean(value)) {
    out = CVariant::Bool(jsc_value_to_boolean(value));
  } else if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    const bool integral = std::trunc(number) == number && number >= -2147483648.0 &&
                          number <= 2147483647.0 && !(number == 0 && std::signbit(number));
    out = integral ? CVariant::Int32(static_cast<int32_t>(number)) : CVariant::Double(number);
  } else if (jsc_value_is_string(value)) {
    std::u16string text;
    if (!ScriptText(context, value, text)) return ArgumentConversion::Threw;
    out = CVariant::String(std::move(text));
  } else if (param == GateParam::Values && jsc_value_is_object(value)) {
    CVariant::TextProperties properties;
    if (!ReadTextProperties(context, value, properties)) return ArgumentConversion::Threw;
    out = CVariant::Object(std::move(properties));
  } else {
    // Objects, functions, arrays; also symbols and big integers, which have no other form.
    out = CVariant::Object();
  }
  return ArgumentConversion::Converted;
}

}  // namespace

ArgumentConversion ConvertArgument(JSCContext* context, JSCValue* value, GateParam param,
                                   CVariant& out) {
  if (value == nullptr) return ArgumentConversion::Refused;
  switch (param) {
    case GateParam::Text:
      return ToText(context, value, out);
    case GateParam::Int32:
      return ToInt32(context, value, out);
    case GateParam::Double:
      return ToDouble(context, value, out);
    case GateParam::Variant:
    case GateParam::Values:
      return ToVariant(context, value, param, out);
  }
  return ArgumentConversion::Refused;
}

JSCValue* NewScriptText(JSCContext* context, const std::u16string& text) {
  const std::string utf8 = Utf16ToUtf8(text);
  if (utf8.empty()) return jsc_value_new_string(context, "");
  GBytes* bytes = g_bytes_new(utf8.data(), utf8.size());
  JSCValue* value = jsc_value_new_string_from_bytes(context, bytes);
  g_bytes_unref(bytes);
  return value;
}

JSCValue* NewScriptBytes(JSCContext* context, const std::vector<uint8_t>& bytes) {
  // A typed array of the context's own memory, filled by copying: an array buffer over memory
  // of ours (jsc_value_new_array_buffer) aborts the web process, so do not use one.
  JSCValue* array = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, bytes.size());
  if (array == nullptr || bytes.empty()) return array;
  gsize length = 0;
  void* data = jsc_value_typed_array_get_data(array, &length);
  if (data != nullptr) std::memcpy(data, bytes.data(), std::min<size_t>(length, bytes.size()));
  return array;
}

JSCValue* NewScriptBytes(JSCContext* context, const platform::CSharedMemoryFile& file,
                         uint64_t size) {
  if (file.handle() < 0 || size > file.Size() || size > SIZE_MAX) return nullptr;
  if (size == 0) return jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, 0);
  void* mapped = mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED,
                      static_cast<int>(file.handle()), 0);
  if (mapped == MAP_FAILED) return nullptr;
  JSCValue* array =
      jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(size));
  if (jsc_context_get_exception(context) != nullptr) {
    // The page could not hold it (a RangeError of the engine): it gets this call's error.
    jsc_context_clear_exception(context);
    if (array != nullptr) g_object_unref(array);
    array = nullptr;
  }
  gsize length = 0;
  void* data = array != nullptr ? jsc_value_typed_array_get_data(array, &length) : nullptr;
  if (array != nullptr && (data == nullptr || length != size)) {
    g_object_unref(array);
    array = nullptr;
  }
  if (array != nullptr) {
    // The copy reads the file page by page; telling the kernel so lets it read ahead.
    madvise(mapped, static_cast<size_t>(size), MADV_SEQUENTIAL);
    std::memcpy(data, mapped, static_cast<size_t>(size));
  }
  munmap(mapped, static_cast<size_t>(size));
  return array;
}

}  // namespace wisplets
