// `window.external` in a frame: an object whose members forward to the program's gate
// (GateClient.h), bound to one web page. `version` and `visible` are read-only properties, the
// others functions; neither they nor `window.external` itself can be replaced by the page.
//
// Pages see failures as exceptions, never as hangs or crashes: a missing argument or a value
// that cannot be converted throws a TypeError, an argument the window refuses (getPostBody
// without objects) a TypeError, a call the window could not carry out (a post body above its
// maximum) an Error, a program that does not answer an Error. A page whose window
// is gone (it is closing) gets harmless defaults: undefined, the empty text, true for
// `visible`, an empty byte array, and the built-in version text.
#pragma once

#include <jsc/jsc.h>

#include <cstdint>
#include <optional>
#include <string>

#include "linux/webext/GateClient.h"

namespace wisplets {

// Which `window.external` a page gets.
enum class PageInterfaceKind {
  Browser,  // a site window's page: IBrowserGate2
  Alert,    // a notification popup's page: IAlertGate
  None,     // a page that gets no `window.external` at all
};

// Defines `external` on the context's global object, with the members of `kind`'s interface.
// `client` must outlive the context.
void DefinePageInterface(JSCContext* context, uint64_t pageId, CGateClient& client,
                         PageInterfaceKind kind = PageInterfaceKind::Browser);

// Asks the program which interface the page with this id gets. Nothing when the program does
// not say (no answer, or no window registered for the page yet).
std::optional<PageInterfaceKind> AskPageInterfaceKind(uint64_t pageId, CGateClient& client);

// The serialised origin of the document the context belongs to ("null" for an opaque one).
// Read right after the context was cleared, before any page script ran in it.
std::string ScriptOrigin(JSCContext* context);

// Whether a frame of `frameOrigin` shares the main frame's origin. Opaque origins match
// nothing, not even each other.
bool IsSameOrigin(const std::string& frameOrigin, const std::string& mainOrigin);

}  // namespace wisplets
