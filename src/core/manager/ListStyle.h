// How the site list draws its rows: sizes, places and colours, the same on every platform.
#pragma once

#include <cstddef>
#include <cstdint>

#include "manager/WispletList.h"

namespace wisplets {

struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  bool operator==(const Rgb& other) const {
    return red == other.red && green == other.green && blue == other.blue;
  }
};

inline constexpr int kRowHeight = 26;
inline constexpr int kRowIconLeft = 5;  // the icon's place inside its row
inline constexpr int kRowIconTop = 5;
inline constexpr int kRowIconSize = 16;
inline constexpr int kRowTextLeft = 36;  // the text's left edge inside its row
inline constexpr int kRowTextTop = 5;

inline constexpr Rgb kSelectedRowColour{195, 217, 255};
inline constexpr Rgb kOddRowColour{235, 246, 255};
inline constexpr Rgb kEvenRowColour{255, 255, 255};
inline constexpr Rgb kRowTextColour{0, 0, 0};
inline constexpr Rgb kLinkTextColour{0, 51, 204};

inline constexpr char16_t kGetMoreText[] = u"Get more...";

enum class RowSelection { NotSelected, Selected };

// The background of the row at `index`: the selected row darker blue, rows at odd indexes
// (the second, fourth, ...) light blue, the others white; the "Get more..." row always white.
Rgb RowBackground(size_t index, RowSelection selection, RowKind kind);

}  // namespace wisplets
