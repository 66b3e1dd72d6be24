// The Wisplet name a window learns from its first page title.
#pragma once

#include <string>

namespace wisplets {

// The page title without a leading unread count: "(3) Inbox - Mail" and "[12] Inbox" give
// "Inbox - Mail" and "Inbox". A count is digits (with "," or "." between them and an optional
// trailing "+", as in "(99+)") in parentheses or brackets, followed by white space. A title
// that is nothing but a count, or whose count is not followed by a space, is kept whole: a
// name is never learned empty, and "(1)Report" may be the site's own name.
std::u16string NameFromPageTitle(const std::u16string& title);

}  // namespace wisplets
