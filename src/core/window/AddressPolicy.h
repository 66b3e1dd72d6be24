// Decisions a site window makes about addresses a page hands it: which new windows stay in
// the Wisplet, which addresses may go to the user's default browser, and the code of
// "javascript:" addresses.
#pragma once

#include <optional>
#include <string>

namespace wisplets {

// Whether a new window for `url`, asked for by the page at `locationUrl`, belongs to the
// site: "about:blank" (any case), or the same host part (port included) ignoring case.
bool BelongsToSite(const std::u16string& url, const std::u16string& locationUrl);

// The address to hand to the default browser for a new window of another site, or empty when
// it must not be handed on. An address with "://" at its very start gets "http://" in front;
// then only web and mail addresses (http, https, mailto) are handed on.
std::u16string ExternalAddressToOpen(const std::u16string& url);

// Whether `url` is the blank page: "about:blank" in any case, alone or followed by a query or
// a fragment ("about:blank#top"), all of which show the same empty document.
bool IsBlankAddress(const std::u16string& url);

// Where a page may send its window with window.external.navigate.
enum class PageNavigation {
  WebOnly,  // web addresses (http, https) and "javascript:" ones
  Any,      // every address
};

// The rule for the pages of a Wisplet that shows `wispletUrl`: a Wisplet of a local file
// ("file:") may send its window anywhere, as it always could; every other Wisplet, above all
// one of a web site, only to web addresses, so that a web page cannot make the window show a
// local file (and then run script in it).
// A relative path is read against `workingFolder`, as the window reads it (CompleteAddress).
PageNavigation PageNavigationFor(const std::u16string& wispletUrl,
                                 const std::u16string& workingFolder = std::u16string());

// Whether a page may navigate its window to `url` (as the page gave it, before completion)
// under `rule`; a relative path is read against `workingFolder`.
bool MayPageNavigateTo(const std::u16string& url, PageNavigation rule,
                       const std::u16string& workingFolder = std::u16string());

// The system's one rule for "javascript:" addresses: the code of such an address, or nothing
// for any other address. Leading blanks and control characters (U+0000 to U+0020) are skipped,
// tabs and line breaks inside the scheme are ignored and the scheme may be in any case, as in
// browsers. The code is the rest after the ":", percent-decoded as UTF-8: a "%" without two
// hexadecimal digits after it stays as it is, and decoded bytes that form no UTF-8 become
// U+FFFD. The code may be empty.
std::optional<std::u16string> JavascriptAddressCode(const std::u16string& url);

}  // namespace wisplets
