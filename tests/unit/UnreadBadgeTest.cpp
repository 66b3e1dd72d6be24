// The unread count read from a page's title and the badge text shown for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "model/Utf.h"
#include "window/UnreadBadge.h"

namespace wisplets {
namespace {

TEST(UnreadBadge, CountAtTheStartOfTheTitle) {
  constexpr uint64_t kSaturated = std::numeric_limits<uint64_t>::max();
  const struct Case {
    const char16_t* title;
    uint64_t count;
  } cases[] = {
      {u"(3) Inbox", 3},
      {u"[12] Chat", 12},
      {u"(3)", 3},
      {u"(1000000000000) x", 1000000000000},
      {u"(99999999999999999999999) x", kSaturated},
      {u"(0) Inbox", 0},
      {u"(007) x", 7},
      // Not counts: no digits, a sign, text, mismatched or missing brackets, no space after.
      {u"Inbox", 0},
      {u"() x", 0},
      {u"(-3) x", 0},
      {u"(+3) x", 0},
      {u"(abc) x", 0},
      {u"(3 x", 0},
      {u"(3] x", 0},
      {u"[3) x", 0},
      {u"(3)x", 0},
      {u" (3) x", 0},
      {u"Inbox (3)", 0},
      {u"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnreadCountOfTitle(c.title), c.count) << Utf16ToUtf8(c.title);
  }
}

TEST(UnreadBadge, TextIsTheCountUpToNinetyNine) {
  const struct Case {
    uint64_t count;
    const char16_t* text;
  } cases[] = {
      {0, u""},    {1, u"1"},     {10, u"10"},
      {99, u"99"}, {100, u"99+"}, {std::numeric_limits<uint64_t>::max(), u"99+"},
  };
  for (const Case& c : cases) EXPECT_EQ(BadgeText(c.count), c.text) << c.count;
}

}  // namespace
}  // namespace wisplets
