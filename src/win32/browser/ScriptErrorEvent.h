// The values of a script error, read from the event object the browser control has while it
// asks its host about the error (IOleCommandTarget::Exec with OLECMDID_SHOWSCRIPTERROR). The
// object is late bound: its properties are found by name.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include "window/ScriptErrorLog.h"

namespace wisplets::win32 {

// The locale the properties are asked in (LOCALE_SYSTEM_DEFAULT).
inline constexpr LCID kScriptErrorLocale = 0x800;

// Reads errorLine, errorCharacter, errorCode, errorMessage and errorUrl of `event` into
// `error`; a property that cannot be read leaves its field 0 or empty. The result is that of
// the last read (errorUrl's), E_POINTER without an event.
HRESULT ReadScriptErrorEvent(IDispatch* event, ScriptError& error);

// The error of the document Exec was given (its input variant holds the document): the
// document's window's current event, read as above. Fields that cannot be reached stay 0 or
// empty.
ScriptError ReadScriptErrorOfDocument(const VARIANT* document);

}  // namespace wisplets::win32
