/*
 * Turns a zoom factor into stored text and back, and moves it along a fixed ladder of steps.
 * Reading goes from the Wisplet's key through ParseZoomText, which yields a usable factor whatever
 * the text holds; storing goes through FormatZoomText, so both directions agree on a plain decimal
 * form with a point. Nothing is cached here: each read or store opens the key again.
 */
#include "model/PageZoom.h"

#include <cmath>
#include <iterator>

#include "model/AppStore.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

// Must stay in ascending order, since NextZoom returns the first match from either end. The outer
// entries equal kSmallestZoom and kLargestZoom.
constexpr double kSteps[] = {0.3, 0.5,  0.67, 0.8, 0.9, 1.0, 1.1, 1.25,
                             1.5, 1.75, 2.0,  2.5, 3.0, 4.0, 5.0};
// Two factors this close are the same step: stored texts round to hundredths.
constexpr double kSameStep = 0.005;

std::u16string KeyPath(const std::u16string& keyName) {
  return std::u16string(kWispletsSubKey) + u"\\" + keyName;
}

// A backslash would let the name reach a deeper key, and an empty name would not name a subkey at
// all.
bool IsDirectKeyName(const std::u16string& keyName) {
  return !keyName.empty() && keyName.find(u'\\') == std::u16string::npos;
}

// Digits, optionally a point and more digits; nothing else. Locale-independent, unlike strtod.
bool ParseDecimal(const std::u16string& text, double& value) {
  // The length cap also keeps the sum far inside the range of a double.
  constexpr size_t kLongestText = 32;
  if (text.empty() || text.size() > kLongestText) return false;
  double whole = 0;
  double scale = 1;
  bool point = false;
  bool digit = false;
  for (char16_t c : text) {
    if (c == u'.' && !point) {
      point = true;
    } else if (c >= u'0' && c <= u'9') {
      digit = true;
      if (point) {
        scale /= 10;
        // For "1.25" the value grows 1, 1.2, 1.25 as the scale shrinks to 0.1 and 0.01.
        whole += (c - u'0') * scale;
      } else {
        whole = whole * 10 + (c - u'0');
      }
    } else {
      return false;
    }
  }
  // Turns down a lone "."; ".5" and "5." both pass.
  if (!digit) return false;
  value = whole;
  return true;
}

}  // namespace

double ParseZoomText(const std::u16string& text) {
  double value = 0;
  if (!ParseDecimal(text, value) || !std::isfinite(value) || value <= 0) return kDefaultZoom;
  if (value < kSmallestZoom) return kSmallestZoom;
  if (value > kLargestZoom) return kLargestZoom;
  return value;
}

std::u16string FormatZoomText(double factor) {
  if (!std::isfinite(factor) || factor <= 0) factor = kDefaultZoom;
  const long hundredths = std::lround(factor * 100);
  std::u16string text;
  for (char c : std::to_string(hundredths / 100)) text += static_cast<char16_t>(c);
  const long fraction = hundredths % 100;
  if (fraction != 0) {
    text += u'.';
    // The tens digit is written even when it is 0, so 1.05 gives "1.05", while 1.5 drops its
    // trailing zero.
    text += static_cast<char16_t>(u'0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char16_t>(u'0' + fraction % 10);
  }
  return text;
}

double NextZoom(double current, ZoomStep step) {
  if (step == ZoomStep::Reset || !std::isfinite(current)) return kDefaultZoom;
  if (step == ZoomStep::In) {
    for (double s : kSteps) {
      // From 1.2 this gives 1.25; from 1.25 the margin skips the equal step and gives 1.5.
      if (s > current + kSameStep) return s;
    }
    return kLargestZoom;
  }
  for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it) {
    if (*it < current - kSameStep) return *it;
  }
  return kSmallestZoom;
}

double ReadWispletZoom(const std::u16string& keyName) {
  if (!IsDirectKeyName(keyName)) return kDefaultZoom;
  const CRegKey key = OpenAppKey().Open(KeyPath(keyName));
  std::u16string text;
  if (!key.IsOpen() || !key.QueryString(kZoomValue, text)) return kDefaultZoom;
  return ParseZoomText(text);
}

bool StoreWispletZoom(const std::u16string& keyName, double factor) {
  if (!IsDirectKeyName(keyName)) return false;
  const CRegKey key = OpenAppKey().Open(KeyPath(keyName));
  if (!key.IsOpen()) return false;
  const std::u16string text = FormatZoomText(factor);
  // Compares the rounded text, so 1.004 also counts as the default. With no stored value there is
  // nothing to delete, and that is a success.
  if (text == u"1") {
    std::u16string old;
    return !key.QueryString(kZoomValue, old) || key.DeleteValue(kZoomValue);
  }
  if (key.SetString(kZoomValue, text)) return true;
  Log(LogLevel::Warning, "The page zoom could not be stored");
  return false;
}

}  // namespace wisplets
