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

// The system's one rule for "javascript:" addresses: the code of such an address, or nothing
// for any other address. Leading blanks and control characters (U+0000 to U+0020) are skipped,
// tabs and line breaks inside the scheme are ignored and the scheme may be in any case, as in
// browsers. The code is the rest after the ":", percent-decoded as UTF-8: a "%" without two
// hexadecimal digits after it stays as it is, and decoded bytes that form no UTF-8 become
// U+FFFD. The code may be empty.
std::optional<std::u16string> JavascriptAddressCode(const std::u16string& url);

}  // namespace wisplets
