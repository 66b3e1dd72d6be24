// The arithmetic of site window rectangles, in screen pixels: sizes, the window manager's
// frame around the client area, centring in a work area and which monitor shows a window.
// The back ends measure; these functions decide.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/Placement.h"

namespace wisplets {

struct Size {
  int32_t width = 0;
  int32_t height = 0;
};

// The size of a new site window's client area (the web view) before any placement applies:
// about the nominal size of the window's dialog template (397 x 250 dialog units).
inline constexpr Size kDefaultClientSize{600, 400};

// The frame the window manager puts around a client area, one width per side.
struct Decorations {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

int32_t RectWidth(const Rect& rect);
int32_t RectHeight(const Rect& rect);
bool SameRect(const Rect& a, const Rect& b);

// The frame between a window's outer rectangle and its client rectangle; nothing while the
// window has no frame yet (the window manager has not framed it: no side is wider than 0) or
// when the two do not nest.
std::optional<Decorations> DecorationsBetween(const Rect& outer, const Rect& client);

// The outer rectangle of a client area of `client` size whose frame's corner is at
// `left`, `top`.
Rect OuterRectFor(int32_t left, int32_t top, Size client, const Decorations& frame);

// The client size that gives `outer` with `frame` around it; never smaller than 1 x 1.
Size ClientSizeFor(const Rect& outer, const Decorations& frame);

// `outer` moved to the centre of `workArea`, its size kept. A window larger than the work area
// keeps its top-left corner inside it, so that its caption stays reachable.
Rect CenteredIn(const Rect& outer, const Rect& workArea);

// The area two rectangles share; 0 when they do not overlap or either is empty.
int64_t OverlapArea(const Rect& a, const Rect& b);

// The index of the monitor that shows the largest part of `rect`; nothing when none shows any.
std::optional<size_t> MonitorShowingMost(const std::vector<Rect>& monitors, const Rect& rect);

}  // namespace wisplets
