/*
 * Carries script errors from a web view's pages into ScriptError records. An injected script turns
 * an error event into a small object and posts it to a message handler; ReadScriptError later
 * copies the fields out of that message by name. The two halves share no type, so the property
 * names in the script and in the reader must stay the same.
 */
#include "linux/gtk/ScriptErrorHook.h"

#include <string>

#include "model/Utf.h"

namespace wisplets {
namespace {

// The isolated world's name; message handler names are shared between worlds, so the
// handler's name differs from anything the page interface uses.
constexpr char kWorldName[] = "wisplets-script-errors";
// Must equal the name spelled out inside kListener and the detail part of kScriptErrorSignal; with
// a mismatch in the script, its empty catch swallows the failed post.
constexpr char kHandlerName[] = "wispletsScriptError";

// Resource load failures also arrive as 'error' events while capturing; only script errors
// (ErrorEvent) carry a message.
constexpr char kListener[] =
    "window.addEventListener('error', function (e) {\n"
    "  if (typeof e.message != 'string') return;\n"
    "  try {\n"
    "    window.webkit.messageHandlers.wispletsScriptError.postMessage({\n"
    "      message: e.message, filename: String(e.filename || ''),\n"
    "      lineno: e.lineno | 0, colno: e.colno | 0 });\n"
    "  } catch (x) {}\n"
    "}, true);\n";

// The property and its text are both new allocations owned here, hence the two releases. A value
// that is not a string gives empty text instead of being converted.
std::u16string StringProperty(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::u16string text;
  if (value && jsc_value_is_string(value)) {
    char* utf8 = jsc_value_to_string(value);
    if (utf8) text = Utf8ToUtf16(utf8);
    g_free(utf8);
  }
  if (value) g_object_unref(value);
  return text;
}

int32_t IntProperty(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  int32_t number = 0;
  if (value && jsc_value_is_number(value)) number = jsc_value_to_int32(value);
  if (value) g_object_unref(value);
  return number;
}

}  // namespace

void AddScriptErrorReporter(WebKitUserContentManager* manager) {
  WebKitUserScript* script = webkit_user_script_new_for_world(
      kListener, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kWorldName, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  // The manager holds its own reference to the script, so only the local one is dropped.
  webkit_user_script_unref(script);
  webkit_user_content_manager_register_script_message_handler_in_world(manager, kHandlerName,
                                                                       kWorldName);
}

bool ReadScriptError(WebKitJavascriptResult* message, ScriptError& error) {
  if (!message) return false;
  // The value is borrowed from the message and must not be released. When it is no object, `error`
  // stays untouched.
  JSCValue* value = webkit_javascript_result_get_js_value(message);
  if (!value || !jsc_value_is_object(value)) return false;
  error.message = StringProperty(value, "message");
  error.url = StringProperty(value, "filename");
  error.line = IntProperty(value, "lineno");
  error.character = IntProperty(value, "colno");
  error.code = 0;
  return true;
}

}  // namespace wisplets
