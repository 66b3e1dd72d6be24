// Script errors of a web view's pages, reported without any dialog. A user script in a world
// of its own listens for every 'error' event (capturing, so a page's own handlers cannot hide
// one) and posts it through a message handler registered in that world; the page cannot see
// or disturb either of them.
#pragma once

#include <webkit2/webkit2.h>

#include "window/ScriptErrorLog.h"

namespace wisplets {

// The signal (with detail) a web view's user content manager emits for each error.
inline constexpr char kScriptErrorSignal[] = "script-message-received::wispletsScriptError";

// Adds the error listener and its message handler to `manager`.
void AddScriptErrorReporter(WebKitUserContentManager* manager);

// Reads one posted error; false when the message is not an error record.
bool ReadScriptError(WebKitJavascriptResult* message, ScriptError& error);

}  // namespace wisplets
