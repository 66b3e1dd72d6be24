// A Wisplet's page zoom: the factor its pages are shown at, kept in its stored "zoom" value
// (AppStore.h) as decimal text ("1.25" for 125 %), and the steps the zoom keys take.
#pragma once

#include <string>

namespace wisplets {

inline constexpr char16_t kZoomValue[] = u"zoom";
inline constexpr double kDefaultZoom = 1.0;
inline constexpr double kSmallestZoom = 0.3;
inline constexpr double kLargestZoom = 5.0;

enum class ZoomStep { In, Out, Reset };

// The factor a stored text means. Missing, empty, not a plain decimal number ("abc", "1e3",
// "1,5"), not finite, zero or negative: 1. A factor beyond the range is brought into it, so a
// stored 1000 shows the page at the largest zoom instead of one nobody can read or undo.
double ParseZoomText(const std::u16string& text);

// The factor as the store keeps it: decimal text with a point, at most two decimals ("1.25",
// "0.5", "2"), whatever the locale.
std::u16string FormatZoomText(double factor);

// The factor after one step from `current`: the next of the usual steps (30 % to 500 %) above or
// below it, or 1 for Reset.
double NextZoom(double current, ZoomStep step);

// The Wisplet's stored factor (1 when it has none or it makes no sense).
double ReadWispletZoom(const std::u16string& keyName);

// Stores the factor for the Wisplet; 1 removes the value (missing means 1). False when the
// Wisplet is not stored or the store refuses.
bool StoreWispletZoom(const std::u16string& keyName, double factor);

}  // namespace wisplets
