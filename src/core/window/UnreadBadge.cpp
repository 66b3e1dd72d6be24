#include "window/UnreadBadge.h"

#include <limits>

namespace wisplets {

uint64_t UnreadCountOfTitle(const std::u16string& title) {
  if (title.size() < 3) return 0;
  char16_t close = 0;
  if (title[0] == u'(') close = u')';
  if (title[0] == u'[') close = u']';
  if (close == 0) return 0;
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  uint64_t count = 0;
  size_t i = 1;
  for (; i < title.size() && title[i] >= u'0' && title[i] <= u'9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(title[i] - u'0');
    count = count > (kMax - digit) / 10 ? kMax : count * 10 + digit;
  }
  if (i == 1 || i >= title.size() || title[i] != close) return 0;
  ++i;
  // "(3)x" is a name that happens to start with a bracket, not a count.
  if (i < title.size() && title[i] != u' ') return 0;
  return count;
}

std::u16string BadgeText(uint64_t count) {
  if (count == 0) return std::u16string();
  if (count > kBadgeMaxShown) return u"99+";
  std::u16string text;
  for (; count > 0; count /= 10)
    text.insert(text.begin(), static_cast<char16_t>(u'0' + count % 10));
  return text;
}

}  // namespace wisplets
