// The stored window placement text "%c,%d,%d,%d,%d": a state letter ("x" maximised,
// "m" minimised, "-" normal) and the rectangle left, top, right, bottom.
#pragma once

#include <cstdint>
#include <string>

namespace wisplets {

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct Placement {
  bool maximised = false;
  bool minimised = false;
  Rect rect;
};

// True only when the letter and all four numbers convert (leading white space before a
// number is skipped; text after the fifth field is ignored). A number outside the 32-bit range
// does not convert. On false `placement` is left as it was.
bool ParsePlacement(const std::u16string& text, Placement& placement);
std::u16string FormatPlacement(const Placement& placement);

}  // namespace wisplets
