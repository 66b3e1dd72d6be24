// The unread count a page puts at the start of its title ("(3) Inbox", "[12] Chat"), as web
// mail and chat sites do, and the text the tray icon's badge shows for it.
#pragma once

#include <cstdint>
#include <string>

namespace wisplets {

// Counts above this show as "99+": a wider text is unreadable on a 16-pixel icon.
inline constexpr uint64_t kBadgeMaxShown = 99;

// The count at the start of `title`: "(" or "[", decimal digits, the matching bracket, then
// the end or a space. 0 when the title has none, for a zero count and for anything else
// ("(-3) x", "(abc) x", "(3)x"). A count too large to hold saturates rather than wrapping.
uint64_t UnreadCountOfTitle(const std::u16string& title);

// "1" to "99", "99+" above; empty for 0.
std::u16string BadgeText(uint64_t count);

}  // namespace wisplets
