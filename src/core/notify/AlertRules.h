// The numbers of a notification popup: how long it holds, which colour it keys out, where it
// settles and how far it has slid out at a given moment. Pure functions, so that every rule
// can be checked without a window or a clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "model/Placement.h"
#include "model/Variant.h"
#include "platform/AlertWindow.h"

namespace wisplets {

inline constexpr uint32_t kAlertSlideMs = 750;
inline constexpr uint32_t kAlertSlideStepMs = 20;
// While the pointer rests on a popup whose time is up, it is looked at again this often.
inline constexpr uint32_t kAlertHoverCheckMs = 1000;

// The hold time for a page's `delay` in seconds: 3 s for anything not above 3 (a value that is
// not a number included), 15 s from 15 on, else the delay with its fraction of a millisecond
// dropped.
uint32_t AlertHoldMs(double delaySeconds);

// The colour a `transparent` argument keys out, as red + green * 256 + blue * 65536: a text
// that starts with exactly "color(" followed by three integers separated by commas, each
// with optional white space in front of it (the closing parenthesis is not needed), each
// taken as its low 8 bits. Anything else, a text or not, keys out nothing.
std::optional<uint32_t> AlertColorKey(const CVariant& transparent);

// The request for one `notify` call, with the hold time and the colour key read as above and
// the size as the page gave it.
AlertRequest MakeAlertRequest(const std::u16string& content, int32_t width, int32_t height,
                              double delaySeconds, const CVariant& transparent);

// A size as it can be shown: 0 for negative sizes, at most the work area's extent (X11 makes no
// window beyond 32767 pixels, and a popup larger than the screen cannot be seen anyway).
int32_t ClampAlertExtent(int32_t extent, int32_t workAreaExtent);

// The fully shown popup's rectangle: its bottom-right corner on the work area's.
Rect AlertFinalRect(const Rect& workArea, int32_t width, int32_t height);

// How far a slide has come after `elapsedMs`, computed in single precision: t = elapsed / 750,
// at most 1; the progress is t sliding in and 1 - t sliding out. `finished` is set from 750 ms.
enum class SlideDirection { In, Out };
float AlertSlideProgress(uint32_t elapsedMs, SlideDirection direction, bool& finished);

// The height shown at `progress`: `height` times the sine of progress * pi/2 (both in single
// precision; exactly 1 shows the whole height), its fraction dropped.
int32_t AlertSlideHeight(int32_t height, float progress);

// Whether `point` lies in `rect`, left and top edges inclusive, right and bottom exclusive.
bool AlertContains(const Rect& rect, const Point& point);

}  // namespace wisplets
