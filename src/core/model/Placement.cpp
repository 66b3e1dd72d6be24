// The window placement text, read the way the C library's "%c,%d,%d,%d,%d" scan reads it so
// that every text the program ever stored keeps its meaning:
//
// - "%c" takes any one character, a blank included;
// - each "," of the format must be the very next character;
// - "%d" skips leading white space, takes an optional sign and needs at least one digit;
//   it stops at the first character that is not a digit;
// - whatever follows the fifth number is ignored.
//
// The scan works on a C string, so a NUL inside the text ends it. A number outside the range
// of a 32-bit integer is not converted (the text then reads as no placement); the C scan
// gives an undefined value there, and a window placed by it could land anywhere.
#include "model/Placement.h"

#include <algorithm>
#include <limits>
#include <string>

namespace wisplets {
namespace {

class CPlacementScanner {
 public:
  explicit CPlacementScanner(const std::u16string& text)
      : text_(text), end_(std::min(text.size(), text.find(u'\0'))) {}

  bool Character(char16_t& c) {
    if (at_ >= end_) return false;
    c = text_[at_++];
    return true;
  }

  bool Literal(char16_t c) {
    if (at_ >= end_ || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  bool Integer(int32_t& value) {
    while (at_ < end_ && IsWhiteSpace(text_[at_])) ++at_;
    bool negative = false;
    if (at_ < end_ && (text_[at_] == u'+' || text_[at_] == u'-')) {
      negative = text_[at_] == u'-';
      ++at_;
    }
    // The magnitude is gathered in 64 bits and stops growing once it is out of range, so a
    // long run of digits neither overflows nor is cut short.
    constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
    int64_t magnitude = 0;
    size_t digits = 0;
    while (at_ < end_ && text_[at_] >= u'0' && text_[at_] <= u'9') {
      if (magnitude <= kLimit) magnitude = magnitude * 10 + (text_[at_] - u'0');
      ++digits;
      ++at_;
    }
    if (digits == 0) return false;
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < std::numeric_limits<int32_t>::min() ||
        signedValue > std::numeric_limits<int32_t>::max()) {
      return false;
    }
    value = static_cast<int32_t>(signedValue);
    return true;
  }

 private:
  static bool IsWhiteSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
  }

  const std::u16string& text_;
  size_t end_;
  size_t at_ = 0;
};

std::u16string Decimal(int32_t value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

bool ParsePlacement(const std::u16string& text, Placement& placement) {
  CPlacementScanner scanner(text);
  char16_t letter = 0;
  Rect rect;
  if (!scanner.Character(letter) || !scanner.Literal(u',') || !scanner.Integer(rect.left) ||
      !scanner.Literal(u',') || !scanner.Integer(rect.top) || !scanner.Literal(u',') ||
      !scanner.Integer(rect.right) || !scanner.Literal(u',') || !scanner.Integer(rect.bottom)) {
    return false;
  }
  placement.maximised = letter == u'x';
  placement.minimised = letter == u'm';
  placement.rect = rect;
  return true;
}

std::u16string FormatPlacement(const Placement& placement) {
  const char16_t letter = placement.maximised ? u'x' : placement.minimised ? u'm' : u'-';
  const Rect& r = placement.rect;
  return std::u16string(1, letter) + u',' + Decimal(r.left) + u',' + Decimal(r.top) + u',' +
         Decimal(r.right) + u',' + Decimal(r.bottom);
}

}  // namespace wisplets
