#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "window/LearnedName.h"

namespace wisplets {
namespace {

TEST(LearnedNameTest, LeadingUnreadCountIsNotPartOfTheName) {
  struct Case {
    const char16_t* title;
    const char16_t* name;
  } cases[] = {
      {u"(3) Inbox - Mail", u"Inbox - Mail"},
      {u"[3] Inbox", u"Inbox"},
      {u"(99+) Inbox", u"Inbox"},
      {u"(1,234) Feed", u"Feed"},
      {u"(12)   Chat", u"Chat"},
      {u"(3)\u00A0Inbox", u"Inbox"},
      // Kept whole: no count, a count at the end or in the middle, no blank after it, nothing
      // but a count, mismatched or empty brackets, letters inside.
      {u"Inbox (3)", u"Inbox (3)"},
      {u"Mail (3) Inbox", u"Mail (3) Inbox"},
      {u"(1)Report", u"(1)Report"},
      {u"(3)", u"(3)"},
      {u"(3) ", u"(3) "},
      {u"(3] Inbox", u"(3] Inbox"},
      {u"() Inbox", u"() Inbox"},
      {u"(v2) Docs", u"(v2) Docs"},
      {u"(3,) Inbox", u"(3,) Inbox"},
      {u"(+) Inbox", u"(+) Inbox"},
      {u" (3) Inbox", u" (3) Inbox"},
      {u"", u""},
      // Only one count goes.
      {u"(3) (2) Inbox", u"(2) Inbox"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(NameFromPageTitle(cases[i].title), std::u16string(cases[i].name)) << "case " << i;
  }
}

}  // namespace
}  // namespace wisplets
