// The arithmetic of window rectangles the back ends measure: frames, client sizes, centring and
// which monitor shows a window.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <vector>

#include "window/WindowGeometry.h"

namespace wisplets {
namespace {

::testing::AssertionResult Same(const Rect& actual, const Rect& expected) {
  if (SameRect(actual, expected)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << actual.left << "," << actual.top << "," << actual.right << "," << actual.bottom;
}

// Each thickness is the gap on one side: in the first row 105 - 100 = 5, 130 - 100 = 30, 710 - 705
// = 5 and 540 - 535 = 5. Equal rectangles give no answer, nor does a client area that sticks out,
// as in the last row, where its left edge 0 lies before the frame's 10.
TEST(WindowGeometryTest, DecorationsAreWhatLiesBetweenTheFrameAndTheClientArea) {
  struct Case {
    const char* name;
    Rect outer, client;
    std::optional<Decorations> frame;
  } cases[] = {
      {"a title bar and borders",
       {100, 100, 710, 540},
       {105, 130, 705, 535},
       Decorations{5, 30, 5, 5}},
      {"only a title bar", {0, 0, 600, 430}, {0, 30, 600, 430}, Decorations{0, 30, 0, 0}},
      // Before the window manager frames the window both rectangles are the same.
      {"not framed yet", {0, 0, 600, 400}, {0, 0, 600, 400}, std::nullopt},
      {"client outside the frame", {10, 10, 600, 400}, {0, 40, 600, 400}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Decorations> frame = DecorationsBetween(c.outer, c.client);
    ASSERT_EQ(frame.has_value(), c.frame.has_value());
    // Rows that expect no frame end here, since an empty optional must not be dereferenced.
    if (!frame) continue;
    EXPECT_EQ(frame->left, c.frame->left);
    EXPECT_EQ(frame->top, c.frame->top);
    EXPECT_EQ(frame->right, c.frame->right);
    EXPECT_EQ(frame->bottom, c.frame->bottom);
  }
}

// The position is the corner of the frame, not of the client area, so the right edge is 100 + 5 +
// 600 + 5 = 710 and the bottom edge 50 + 30 + 400 + 5 = 485.
TEST(WindowGeometryTest, OuterRectangleAndClientSizeTurnIntoEachOther) {
  const Decorations frame{5, 30, 5, 5};
  const Rect outer = OuterRectFor(100, 50, Size{600, 400}, frame);
  EXPECT_TRUE(Same(outer, {100, 50, 710, 485}));
  const Size client = ClientSizeFor(outer, frame);
  EXPECT_EQ(client.width, 600);
  EXPECT_EQ(client.height, 400);

  // A rectangle smaller than the frame still asks for a client area of 1 x 1.
  const Size tiny = ClientSizeFor(Rect{0, 0, 4, 4}, frame);
  // Plain subtraction would give a width of 4 - 5 - 5 = -6 and a height of 4 - 30 - 5 = -31.
  EXPECT_EQ(tiny.width, 1);
  EXPECT_EQ(tiny.height, 1);
  // Edges stop at the largest coordinate instead of wrapping around.
  EXPECT_TRUE(Same(OuterRectFor(INT32_MAX - 10, 0, Size{600, 400}, frame),
                   {INT32_MAX - 10, 0, INT32_MAX, 435}));
}

// The size is kept and the old position plays no part: the first row gives (1920 - 400) / 2 = 760
// and (1040 - 300) / 2 = 370. The 3000 wide window would start at (1920 - 3000) / 2 = -540, so its
// left edge is held at 0 and it runs over the right side instead.
TEST(WindowGeometryTest, WindowsAreCentredInTheWorkAreaWithTheirCornerInsideIt) {
  struct Case {
    const char* name;
    Rect outer, workArea, centred;
  } cases[] = {
      {"fits", {10, 20, 410, 320}, {0, 0, 1920, 1040}, {760, 370, 1160, 670}},
      {"on a second monitor", {0, 0, 400, 300}, {1920, 0, 3200, 1024}, {2360, 362, 2760, 662}},
      {"below a panel at the top", {0, 0, 400, 300}, {0, 40, 1920, 1080}, {760, 410, 1160, 710}},
      {"wider than the work area", {0, 0, 3000, 300}, {0, 0, 1920, 1040}, {0, 370, 3000, 670}},
      {"taller than the work area",
       {0, 0, 400, 2000},
       {100, 50, 2020, 1090},
       {860, 50, 1260, 2050}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(Same(CenteredIn(c.outer, c.workArea), c.centred));
  }
}

TEST(WindowGeometryTest, TheMonitorThatShowsMostOfAWindowIsItsMonitor) {
  // The second monitor is 56 units shorter, which leaves a strip below y = 1024 that belongs to
  // neither.
  const std::vector<Rect> monitors{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  struct Case {
    const char* name;
    Rect rect;
    // An index into the monitors, or nothing when none of them shares a positive area with the
    // rectangle. The third row covers 120 x 400 on the first monitor and 480 x 400 on the second,
    // so it expects 1.
    std::optional<size_t> monitor;
  } cases[] = {
      {"inside the first", {100, 100, 500, 400}, 0},
      {"inside the second", {2000, 100, 2600, 600}, 1},
      {"mostly on the second", {1800, 0, 2400, 400}, 1},
      {"partly on the first", {-300, -200, 100, 100}, 0},
      {"touching an edge only", {1000, 1080, 1400, 1400}, std::nullopt},
      {"below the second", {2000, 1030, 2600, 1300}, std::nullopt},
      {"off every monitor", {-5000, -5000, -4000, -4000}, std::nullopt},
      {"empty", {100, 100, 100, 400}, std::nullopt},
      {"upside down", {500, 400, 100, 100}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MonitorShowingMost(monitors, c.rect), c.monitor);
  }
  EXPECT_EQ(MonitorShowingMost({}, Rect{0, 0, 10, 10}), std::nullopt);
  // The area of the widest rectangles does not overflow.
  EXPECT_EQ(OverlapArea(Rect{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, Rect{0, 0, 2, 3}), 6);
}

}  // namespace
}  // namespace wisplets
