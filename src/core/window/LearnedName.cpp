/*
 * Strips a leading unread count from a page title in two steps: one helper finds where the count
 * ends, then the blanks after it are skipped, and any mismatch returns the title unchanged.
 */
#include "window/LearnedName.h"

namespace wisplets {
namespace {

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\u00A0';
}

// Index just past the count's closing character, or 0 when the title starts with no count.
size_t EndOfLeadingCount(const std::u16string& title) {
  // The shortest count, "(1)", has three characters; this also keeps the reads of title[0] and
  // title[1] in range.
  if (title.size() < 3) return 0;
  const char16_t open = title[0];
  const char16_t close = open == u'(' ? u')' : open == u'[' ? u']' : u'\0';
  if (close == u'\0' || !IsDigit(title[1])) return 0;
  size_t i = 2;
  while (i < title.size()) {
    const char16_t c = title[i];
    if (IsDigit(c)) {
      ++i;
    } else if ((c == u',' || c == u'.') && i + 1 < title.size() && IsDigit(title[i + 1])) {
      // Steps over the separator only; "(1,)" stops at the comma and fails the closing check.
      ++i;
    } else {
      break;
    }
  }
  if (i < title.size() && title[i] == u'+') ++i;
  if (i >= title.size() || title[i] != close) return 0;
  return i + 1;
}

}  // namespace

std::u16string NameFromPageTitle(const std::u16string& title) {
  size_t start = EndOfLeadingCount(title);
  if (start == 0 || start >= title.size() || !IsBlank(title[start])) return title;
  while (start < title.size() && IsBlank(title[start])) ++start;
  // Only blanks followed the count, as in "(3) ".
  if (start >= title.size()) return title;
  return title.substr(start);
}

}  // namespace wisplets
