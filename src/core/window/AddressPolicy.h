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

// The code of a "javascript:" address (scheme in any case, leading blanks and control
// characters skipped), percent-decoded as browsers do; nothing for any other address.
std::optional<std::u16string> JavascriptAddressCode(const std::u16string& url);

}  // namespace wisplets
