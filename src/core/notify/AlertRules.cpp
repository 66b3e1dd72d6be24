#include "notify/AlertRules.h"

#include <algorithm>
#include <cmath>

namespace wisplets {
namespace {

constexpr double kShortestHoldSeconds = 3;
constexpr double kLongestHoldSeconds = 15;
// pi/2 as the single-precision constant the curve has always used.
constexpr float kQuarterTurn = 1.570796f;
constexpr char16_t kColorPrefix[] = u"color(";

bool IsSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Reads one integer the way the C library's "%d" does: white space, an optional sign, at least
// one digit. Only the low 8 bits are kept, and those do not depend on how a longer number
// would have overflowed.
bool ReadLow8(const std::u16string& text, size_t& at, uint32_t& value) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) {
    negative = text[at] == u'-';
    ++at;
  }
  const size_t digits = at;
  uint32_t number = 0;
  while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') {
    number = number * 10 + static_cast<uint32_t>(text[at] - u'0');
    ++at;
  }
  if (at == digits) return false;
  if (negative) number = 0u - number;
  value = number & 0xFF;
  return true;
}

}  // namespace

uint32_t AlertHoldMs(double delaySeconds) {
  // The negated comparison also takes a value that is not a number to the shortest hold.
  double seconds = delaySeconds;
  if (!(seconds > kShortestHoldSeconds)) {
    seconds = kShortestHoldSeconds;
  } else if (seconds >= kLongestHoldSeconds) {
    seconds = kLongestHoldSeconds;
  }
  return static_cast<uint32_t>(seconds * 1000);
}

std::optional<uint32_t> AlertColorKey(const CVariant& transparent) {
  if (transparent.kind() != CVariant::Kind::String) return std::nullopt;
  const std::u16string& text = transparent.stringValue();
  const std::u16string prefix = kColorPrefix;
  if (text.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  size_t at = prefix.size();
  uint32_t channels[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (at >= text.size() || text[at] != u',') return std::nullopt;
      ++at;
    }
    if (!ReadLow8(text, at, channels[i])) return std::nullopt;
  }
  return channels[0] | (channels[1] << 8) | (channels[2] << 16);
}

AlertRequest MakeAlertRequest(const std::u16string& content, int32_t width, int32_t height,
                              double delaySeconds, const CVariant& transparent) {
  AlertRequest request;
  request.content = content;
  request.width = width;
  request.height = height;
  request.delayMs = AlertHoldMs(delaySeconds);
  request.colorKey = AlertColorKey(transparent);
  return request;
}

int32_t ClampAlertExtent(int32_t extent, int32_t workAreaExtent) {
  return std::clamp(extent, 0, std::max(workAreaExtent, 0));
}

Rect AlertFinalRect(const Rect& workArea, int32_t width, int32_t height) {
  return Rect{workArea.right - width, workArea.bottom - height, workArea.right, workArea.bottom};
}

float AlertSlideProgress(uint32_t elapsedMs, SlideDirection direction, bool& finished) {
  float t = static_cast<float>(elapsedMs) / static_cast<float>(kAlertSlideMs);
  finished = t >= 1.0f;
  if (finished) t = 1.0f;
  return direction == SlideDirection::In ? t : 1.0f - t;
}

int32_t AlertSlideHeight(int32_t height, float progress) {
  const float factor = progress == 1.0f ? 1.0f : std::sin(progress * kQuarterTurn);
  return static_cast<int32_t>(static_cast<float>(height) * factor);
}

bool AlertContains(const Rect& rect, const Point& point) {
  return point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
         point.y < rect.bottom;
}

}  // namespace wisplets
