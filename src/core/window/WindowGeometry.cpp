#include "window/WindowGeometry.h"

#include <algorithm>
#include <limits>

namespace wisplets {
namespace {

int32_t Clamped(int64_t value) {
  return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// The length two ranges share; 0 when they do not overlap or either is empty.
int64_t SharedLength(int32_t startA, int32_t endA, int32_t startB, int32_t endB) {
  const int64_t start = std::max<int64_t>(startA, startB);
  const int64_t end = std::min<int64_t>(endA, endB);
  return end > start ? end - start : 0;
}

}  // namespace

int32_t RectWidth(const Rect& rect) {
  return Clamped(static_cast<int64_t>(rect.right) - rect.left);
}

int32_t RectHeight(const Rect& rect) {
  return Clamped(static_cast<int64_t>(rect.bottom) - rect.top);
}

bool SameRect(const Rect& a, const Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::optional<Decorations> DecorationsBetween(const Rect& outer, const Rect& client) {
  Decorations frame;
  frame.left = Clamped(static_cast<int64_t>(client.left) - outer.left);
  frame.top = Clamped(static_cast<int64_t>(client.top) - outer.top);
  frame.right = Clamped(static_cast<int64_t>(outer.right) - client.right);
  frame.bottom = Clamped(static_cast<int64_t>(outer.bottom) - client.bottom);
  if (frame.left < 0 || frame.top < 0 || frame.right < 0 || frame.bottom < 0) return std::nullopt;
  if (!frame.left && !frame.top && !frame.right && !frame.bottom) return std::nullopt;
  return frame;
}

Rect OuterRectFor(int32_t left, int32_t top, Size client, const Decorations& frame) {
  const int64_t width = static_cast<int64_t>(client.width) + frame.left + frame.right;
  const int64_t height = static_cast<int64_t>(client.height) + frame.top + frame.bottom;
  return Rect{left, top, Clamped(left + width), Clamped(top + height)};
}

Size ClientSizeFor(const Rect& outer, const Decorations& frame) {
  const int64_t width = static_cast<int64_t>(RectWidth(outer)) - frame.left - frame.right;
  const int64_t height = static_cast<int64_t>(RectHeight(outer)) - frame.top - frame.bottom;
  return Size{Clamped(std::max<int64_t>(1, width)), Clamped(std::max<int64_t>(1, height))};
}

Rect CenteredIn(const Rect& outer, const Rect& workArea) {
  const int64_t width = RectWidth(outer);
  const int64_t height = RectHeight(outer);
  const int64_t left =
      std::max<int64_t>(workArea.left, workArea.left + (RectWidth(workArea) - width) / 2);
  const int64_t top =
      std::max<int64_t>(workArea.top, workArea.top + (RectHeight(workArea) - height) / 2);
  return Rect{Clamped(left), Clamped(top), Clamped(left + width), Clamped(top + height)};
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  return SharedLength(a.left, a.right, b.left, b.right) *
         SharedLength(a.top, a.bottom, b.top, b.bottom);
}

std::optional<size_t> MonitorShowingMost(const std::vector<Rect>& monitors, const Rect& rect) {
  std::optional<size_t> best;
  int64_t bestArea = 0;
  for (size_t i = 0; i < monitors.size(); ++i) {
    const int64_t area = OverlapArea(monitors[i], rect);
    if (area > bestArea) {
      best = i;
      bestArea = area;
    }
  }
  return best;
}

}  // namespace wisplets
