// The notification popup's logic: its numbers (hold time, colour key, corner, slide curve) as
// tables, and its life from the blank page to spent, driven by a fake clock and a fake window.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "SiteWindowFixture.h"
#include "fakes/PrivateHome.h"
#include "fakes/RecordingGate.h"
#include "notify/AlertDlg.h"
#include "notify/AlertRules.h"
#include "window/PageInterface.h"
#include "window/PageRunner.h"

namespace wisplets {
namespace {

// --- The numbers ---

TEST(AlertRulesTest, HoldTimeIsClampedToThreeToFifteenSeconds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Seconds are clamped first and then cut to whole milliseconds: 14.9999 gives 14999, and 3.0005
  // gives 3000, not 3001. NaN, which no comparison would clamp, counts as the minimum, and
  // positive infinity as the maximum.
  const struct {
    double delay;
    uint32_t holdMs;
  } cases[] = {
      {2, 3000},        {3, 3000},   {3.0005, 3000}, {7.9, 7900}, {10, 10000},
      {14.9999, 14999}, {15, 15000}, {40, 15000},    {nan, 3000}, {inf, 15000},
      {-inf, 3000},     {-7, 3000},  {0, 3000},
  };
  for (const auto& c : cases) EXPECT_EQ(AlertHoldMs(c.delay), c.holdMs) << c.delay;
}

// The key is red + 256 * green + 65536 * blue, each channel taken modulo 256: 300 gives 44, -1
// gives 255, and 99999999999, too large for 32 bits, gives 255. The pattern is tied to the start
// of the text but not to its end. White space may stand before a number, not before a comma, and a
// sign needs digits after it. Values that are not strings give no key.
TEST(AlertRulesTest, ColorKeyIsReadWithTheColorPattern) {
  const struct {
    CVariant transparent;
    std::optional<uint32_t> key;
  } cases[] = {
      {CVariant::String(u"color(255,255,255)"), 0xFFFFFFu},
      {CVariant::String(u"color(255, 0, 0)"), 255u},
      {CVariant::String(u"color(1,2,3)"), 1u + 2u * 256 + 3u * 65536},
      {CVariant::String(u"color(300,0,0)"), 44u},
      {CVariant::String(u"color(-1,0,0)"), 255u},
      {CVariant::String(u"color(+5,0,256)"), 5u},
      {CVariant::String(u"color(99999999999,0,0)"), static_cast<uint32_t>(99999999999LL % 256)},
      {CVariant::String(u"color( 1,\t2,\n3"), 1u + 2u * 256 + 3u * 65536},  // no ")" needed
      {CVariant::String(u"color(1,2,3) and more"), 1u + 2u * 256 + 3u * 65536},
      {CVariant::String(u"Color(1,2,3)"), std::nullopt},
      {CVariant::String(u" color(1,2,3)"), std::nullopt},
      {CVariant::String(u"color(1 ,2,3)"), std::nullopt},  // no white space before a comma
      {CVariant::String(u"color(1,2)"), std::nullopt},
      {CVariant::String(u"color(1,,3)"), std::nullopt},
      {CVariant::String(u"color(a,2,3)"), std::nullopt},
      {CVariant::String(u"color(-,2,3)"), std::nullopt},
      {CVariant::String(u"none"), std::nullopt},
      {CVariant::String(u""), std::nullopt},
      {CVariant::Bool(true), std::nullopt},
      {CVariant::Int32(255), std::nullopt},
      {CVariant::Null(), std::nullopt},
      {CVariant(), std::nullopt},
  };
  for (const auto& c : cases) {
    // Narrowing the text unit by unit is enough for the failure message, since the texts in the
    // table are ASCII.
    EXPECT_EQ(AlertColorKey(c.transparent), c.key)
        << std::string(c.transparent.stringValue().begin(), c.transparent.stringValue().end());
  }
}

// A slide lasts 750 ms, and the height is the full height times the sine of progress * 90 degrees,
// cut to whole pixels. In at 100 ms: 12 degrees, 180 * 0.2079 = 37.4, so 37. Out runs the progress
// backwards: at 600 ms 18 degrees are left, 180 * 0.3090 = 55.6, so 55. At 749 ms the cut still
// gives 179; only 750 finishes, and later times stay at the end value.
TEST(AlertRulesTest, SlideHeightsFollowTheSineCurve) {
  const struct {
    uint32_t elapsedMs;
    SlideDirection direction;
    int32_t shown;
    bool finished;
  } cases[] = {
      {0, SlideDirection::In, 0, false},           {100, SlideDirection::In, 37, false},
      {375, SlideDirection::In, 127, false},       {600, SlideDirection::In, 171, false},
      {749, SlideDirection::In, 179, false},       {750, SlideDirection::In, 180, true},
      {5000, SlideDirection::In, 180, true},       {0, SlideDirection::Out, 180, false},
      {100, SlideDirection::Out, 176, false},      {375, SlideDirection::Out, 127, false},
      {600, SlideDirection::Out, 55, false},       {750, SlideDirection::Out, 0, true},
      {0xFFFFFFFFu, SlideDirection::Out, 0, true},
  };
  for (const auto& c : cases) {
    bool finished = false;
    const float progress = AlertSlideProgress(c.elapsedMs, c.direction, finished);
    EXPECT_EQ(AlertSlideHeight(180, progress), c.shown) << c.elapsedMs;
    EXPECT_EQ(finished, c.finished) << c.elapsedMs;
  }
}

// Only the right and bottom edges of the work area count: 1280 - 180 = 1100 and 994 - 180 = 814.
// In the second case 1280 - 200 = 1080 and 1024 - 100 = 924, whatever the area's left and top are.
TEST(AlertRulesTest, PopupSettlesInTheWorkAreasBottomRightCorner) {
  const Rect final = AlertFinalRect(Rect{0, 0, 1280, 994}, 180, 180);
  EXPECT_EQ(final.left, 1100);
  EXPECT_EQ(final.top, 814);
  EXPECT_EQ(final.right, 1280);
  EXPECT_EQ(final.bottom, 994);
  // A work area that does not start at the origin (a panel on the left and at the top).
  const Rect shifted = AlertFinalRect(Rect{64, 30, 1280, 1024}, 200, 100);
  EXPECT_EQ(shifted.left, 1080);
  EXPECT_EQ(shifted.top, 924);
}

// The right and bottom edges lie outside, so a rectangle from 100 to 300 covers the pixels 100 to
// 299. Popups that touch a neighbour therefore share no pixel with it.
TEST(AlertRulesTest, PointerInsideCountsLeftAndTopEdgesOnly) {
  const Rect rect{100, 200, 300, 400};
  const struct {
    Point point;
    bool inside;
  } cases[] = {
      {{100, 200}, true}, {{299, 399}, true},  {{300, 250}, false}, {{150, 400}, false},
      {{99, 250}, false}, {{150, 199}, false}, {{200, 300}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AlertContains(rect, c.point), c.inside) << c.point.x << "," << c.point.y;
  }
}

// Zero wins over the work area: a negative extent gives 0, and so does a work area of -3, where
// taking the smaller number alone would give a negative size.
TEST(AlertRulesTest, SizesAreClampedToTheWorkArea) {
  const struct {
    int32_t extent;
    int32_t workArea;
    int32_t clamped;
  } cases[] = {
      {180, 1280, 180},
      {0, 1280, 0},
      {-5, 1280, 0},
      {100000, 1280, 1280},
      {std::numeric_limits<int32_t>::min(), 994, 0},
      {10, -3, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ClampAlertExtent(c.extent, c.workArea), c.clamped);
}

// --- The popup's life ---

class CFakeAlertClock : public IAlertClock {
 public:
  // Time stands still until a test changes it, so heights can be compared exactly.
  uint32_t TickCount() const override { return now; }
  void StartTimer(AlertTimer timer, uint32_t intervalMs) override {
    // Starting a timer that already runs replaces its interval, leaving one entry per timer.
    // Nothing fires from here; the tests call OnTimer themselves.
    running[timer] = intervalMs;
    started.push_back({timer, intervalMs});
  }
  void StopTimer(AlertTimer timer) override { running.erase(timer); }

  bool IsRunning(AlertTimer timer) const { return running.count(timer) != 0; }
  // Gives 0 for a timer that is not running.
  uint32_t Interval(AlertTimer timer) const {
    const auto found = running.find(timer);
    return found == running.end() ? 0 : found->second;
  }

  // Not zero, so a popup that used the tick count itself as elapsed time would be past its 750 ms
  // slide at the first tick.
  uint32_t now = 5000;
  std::map<AlertTimer, uint32_t> running;
  std::vector<std::pair<AlertTimer, uint32_t>> started;
};

// Records what the popup asks of its window and answers from fields a test can set. Destroy only
// counts: it does not report back through OnDestroyed, so tests deliver that call themselves.
class CFakeAlertWindow : public IAlertWindow {
 public:
  Rect WorkArea() const override { return workArea; }
  std::optional<Point> PointerPosition() const override { return pointer; }
  // The part shown last, which is how a test can move the popup's edges and its pointer checks
  // together.
  Rect WindowRect() const override { return shown; }
  void SetFullSize(int32_t w, int32_t h) override {
    fullWidth = w;
    fullHeight = h;
  }
  void SetColorKey(uint32_t key) override { colorKey = key; }
  void LoadBlank() override { ++blankLoads; }
  // The document and statement are recorded even when the write is reported as failed.
  bool WriteDocument(const std::u16string& html, const std::u16string& statement) override {
    written.push_back(html);
    statements.push_back(statement);
    return writable;
  }
  void ShowPart(const Rect& visible) override {
    shown = visible;
    steps.push_back(visible);
  }
  void ShowAboveWithoutFocus() override { ++raises; }
  void Destroy() override { ++destroys; }

  int32_t shownHeight() const { return shown.bottom - shown.top; }

  Rect workArea{0, 0, 1280, 994};
  // Far from the bottom right corner, so a popup lets go at the end of its hold unless a test
  // moves the pointer onto it.
  std::optional<Point> pointer = Point{10, 10};
  Rect shown;
  // -1 tells a size that was not set from 0, which clamping can produce.
  int32_t fullWidth = -1;
  int32_t fullHeight = -1;
  std::optional<uint32_t> colorKey;
  int blankLoads = 0;
  std::vector<std::u16string> written;
  std::vector<std::u16string> statements;
  bool writable = true;
  std::vector<Rect> steps;
  int raises = 0;
  int destroys = 0;
};

// Stands for the site window behind a popup. Clearing present makes gate() return null, as for a
// window that has closed; page is mutable because the const gate() hands out a pointer through
// which it can be changed.
class COwner : public IAlertOwner {
 public:
  IBrowserGate2* gate() const override { return present ? &page : nullptr; }
  mutable testing::CRecordingGate page;
  bool present = true;
};

class AlertDlgTest : public ::testing::Test {
 protected:
  // Builds a popup and starts it, which leaves it waiting for its blank page. Called again in one
  // test, it destroys the previous popup before the new one is initialized, so earlier references
  // to it are then invalid.
  CAlertDlg& Make(int32_t width = 180, int32_t height = 180, double delay = 7.9,
                  CVariant transparent = CVariant::String(u"none")) {
    dlg_ = std::make_unique<CAlertDlg>(
        window_, clock_, MakeAlertRequest(u"<b>hello</b>", width, height, delay, transparent),
        owner_);
    dlg_->Initialize();
    return *dlg_;
  }

  // Shown and sliding in, at the clock's time.
  CAlertDlg& Shown(int32_t width = 180, int32_t height = 180) {
    CAlertDlg& dlg = Make(width, height);
    // The blank page's completion is what makes the popup write its content and start sliding.
    dlg.OnDocumentComplete(u"about:blank");
    return dlg;
  }

  // Moves the clock on and delivers a tick of each running timer that is due; the slide
  // timer ticks every 20 ms on the way.
  void Advance(uint32_t ms) {
    // May wrap past the largest tick count, so the loop tests for inequality and measures by
    // difference; a "less than" would end it at once. The last step is shortened to land exactly
    // on the end: 275 ms are 13 steps of 20 and one of 15. Only the slide timer is ticked here;
    // the hold is fired through FireHold.
    const uint32_t end = clock_.now + ms;
    while (clock_.now != end) {
      const uint32_t step = std::min<uint32_t>(20, end - clock_.now);
      clock_.now += step;
      if (clock_.IsRunning(AlertTimer::Slide)) dlg_->OnTimer(AlertTimer::Slide);
    }
  }

  // Ends the hold at once, whatever the clock says. The assertion leaves only this helper when the
  // timer is not running; the test goes on with its own checks.
  void FireHold() {
    ASSERT_TRUE(clock_.IsRunning(AlertTimer::Hold));
    dlg_->OnTimer(AlertTimer::Hold);
  }

  CFakeAlertWindow window_;
  CFakeAlertClock clock_;
  std::shared_ptr<COwner> owner_ = std::make_shared<COwner>();
  // Declared last so that it is destroyed first, while the window and clock it was given still
  // exist.
  std::unique_ptr<CAlertDlg> dlg_;
};

// Size, colour key and blank page are requested while nothing is shown yet. Only the completion of
// about:blank moves the popup on; any other address leaves it loading.
TEST_F(AlertDlgTest, LoadsHiddenAtFullSizeAndWaitsForTheBlankPage) {
  CAlertDlg& dlg = Make(180, 150, 7.9, CVariant::String(u"color(255,0,0)"));
  EXPECT_EQ(window_.fullWidth, 180);
  EXPECT_EQ(window_.fullHeight, 150);
  EXPECT_EQ(window_.colorKey, 255u);
  EXPECT_EQ(window_.blankLoads, 1);
  EXPECT_EQ(dlg.state(), AlertState::Loading);
  EXPECT_EQ(dlg.delayMs(), 7900u);
  // Another document (the blank page's own navigation elsewhere) writes nothing.
  dlg.OnDocumentComplete(u"http://site.test/");
  EXPECT_TRUE(window_.written.empty());
  EXPECT_TRUE(window_.steps.empty());
  EXPECT_FALSE(clock_.IsRunning(AlertTimer::Slide));
}

// A transparent value that is not a string must leave the window without a key, not with key 0,
// which is black.
TEST_F(AlertDlgTest, NoColorKeyUnlessThePatternMatches) {
  Make(180, 180, 5, CVariant::Bool(true));
  EXPECT_FALSE(window_.colorKey.has_value());
}

// The statement must hold the page's way back to the popup, a call of navigateWisplet on
// window.external.
TEST_F(AlertDlgTest, BlankPageGetsTheContentAndThePopupsSsbThenSlidesIn) {
  CAlertDlg& dlg = Shown();
  ASSERT_EQ(window_.written.size(), 1u);
  EXPECT_EQ(window_.written[0], u"<b>hello</b>");
  EXPECT_NE(window_.statements[0].find(u"window.external.navigateWisplet(url)"),
            std::u16string::npos);
  EXPECT_EQ(dlg.state(), AlertState::SlidingIn);
  EXPECT_EQ(clock_.Interval(AlertTimer::Slide), 20u);
  EXPECT_EQ(dlg.finalRect().left, 1100);
  EXPECT_EQ(dlg.finalRect().top, 814);
}

// The advances add up to 100, 375 and 600 ms, rows of the curve table. Only the top edge moves
// between steps, from 994 up towards 814.
TEST_F(AlertDlgTest, SlideInGrowsUpwardsWithTheBottomEdgeFixed) {
  Shown();
  Advance(100);
  EXPECT_EQ(window_.shownHeight(), 37);
  Advance(275);
  EXPECT_EQ(window_.shownHeight(), 127);
  Advance(225);
  EXPECT_EQ(window_.shownHeight(), 171);
  for (const Rect& step : window_.steps) {
    EXPECT_EQ(step.bottom, 994);
    EXPECT_EQ(step.left, 1100);
    EXPECT_EQ(step.right, 1280);
  }
  // Raised and shown once, on the first step only.
  EXPECT_EQ(window_.raises, 1);
}

// The slide ends on the first tick at or after 750 ms. Ticks come every 20 ms, so that is the one
// at 760, and the way out (100 + 500 + 160) ends likewise.
TEST_F(AlertDlgTest, FullyShownItHoldsForItsDelayThenSlidesOut) {
  CAlertDlg& dlg = Shown();
  Advance(760);
  EXPECT_EQ(window_.shownHeight(), 180);
  EXPECT_EQ(dlg.state(), AlertState::Holding);
  EXPECT_FALSE(clock_.IsRunning(AlertTimer::Slide));
  EXPECT_EQ(clock_.Interval(AlertTimer::Hold), 7900u);

  // The slide out counts its time from this moment, not from when the popup opened.
  FireHold();  // the pointer is far away
  EXPECT_EQ(dlg.state(), AlertState::SlidingOut);
  EXPECT_FALSE(clock_.IsRunning(AlertTimer::Hold));
  Advance(100);
  EXPECT_EQ(window_.shownHeight(), 176);
  Advance(500);
  EXPECT_EQ(window_.shownHeight(), 55);
  EXPECT_EQ(window_.destroys, 0);
  Advance(160);
  EXPECT_EQ(window_.shownHeight(), 0);
  // Spent: released at once, no timers left.
  EXPECT_EQ(dlg.state(), AlertState::Spent);
  EXPECT_EQ(window_.destroys, 1);
  EXPECT_TRUE(clock_.running.empty());
  EXPECT_EQ(window_.raises, 1);
}

// Each time the hold ends with the pointer inside, a new hold of 1000 ms starts, not another full
// delay. The two positions that keep it are its first and last pixels; 1099 is one column too far
// left.
TEST_F(AlertDlgTest, PointerRestingOnItKeepsItOneSecondAtATime) {
  CAlertDlg& dlg = Shown();
  Advance(760);
  window_.pointer = Point{1100, 814};  // its top-left pixel
  FireHold();
  EXPECT_EQ(dlg.state(), AlertState::Holding);
  EXPECT_EQ(clock_.Interval(AlertTimer::Hold), 1000u);
  window_.pointer = Point{1279, 993};
  FireHold();
  EXPECT_EQ(dlg.state(), AlertState::Holding);
  window_.pointer = Point{1099, 900};  // just left of it
  FireHold();
  EXPECT_EQ(dlg.state(), AlertState::SlidingOut);
}

// A pointer that cannot be located counts as outside; otherwise the popup could stay for good.
TEST_F(AlertDlgTest, UnknownPointerPositionLetsItGo) {
  CAlertDlg& dlg = Shown();
  Advance(760);
  window_.pointer = std::nullopt;
  FireHold();
  EXPECT_EQ(dlg.state(), AlertState::SlidingOut);
}

// Closing starts the slide out from its beginning, not from the height reached. After 20 ms the
// height is 180 * sin(87.6 degrees), or 179, where going on from 37 would have shown less than
// that.
TEST_F(AlertDlgTest, CloseDuringTheSlideInJumpsToFullHeightThenSlidesOut) {
  CAlertDlg& dlg = Shown();
  Advance(100);
  EXPECT_EQ(window_.shownHeight(), 37);
  dlg.close();
  EXPECT_EQ(dlg.state(), AlertState::SlidingOut);
  Advance(20);
  EXPECT_EQ(window_.shownHeight(), AlertSlideHeight(180, 1.0f - 20.0f / 750.0f));
  EXPECT_GT(window_.shownHeight(), 175);
  // With the 20 ms before, this makes 760, past the 750 ms at which the popup is spent.
  Advance(740);
  EXPECT_EQ(dlg.state(), AlertState::Spent);
}

// A second close during the slide out sets its time back to zero: the height goes from 55 to 179,
// and the popup needs another 750 ms to go.
TEST_F(AlertDlgTest, CloseWhileHoldingStopsTheHoldAndCloseAgainRestartsTheSlide) {
  CAlertDlg& dlg = Shown();
  Advance(760);
  dlg.close();
  EXPECT_FALSE(clock_.IsRunning(AlertTimer::Hold));
  Advance(600);
  EXPECT_EQ(window_.shownHeight(), 55);
  dlg.close();  // from the start again: full height first
  Advance(20);
  EXPECT_GT(window_.shownHeight(), 175);
  Advance(740);
  EXPECT_EQ(dlg.state(), AlertState::Spent);
  // A spent popup ignores its page.
  dlg.close();
  dlg.OnDocumentComplete(u"about:blank");
  EXPECT_TRUE(clock_.running.empty());
  EXPECT_EQ(window_.written.size(), 1u);
}

// With no content written there is nothing to slide away, so the call is ignored, not remembered:
// the popup keeps waiting for its blank page.
TEST_F(AlertDlgTest, CloseBeforeTheContentIsWrittenDoesNothing) {
  CAlertDlg& dlg = Make();
  dlg.close();
  EXPECT_EQ(dlg.state(), AlertState::Loading);
  EXPECT_FALSE(clock_.IsRunning(AlertTimer::Slide));
}

// One call does two things: it starts the slide out and passes the address on to the site window's
// page interface.
TEST_F(AlertDlgTest, NavigateClosesThePopupAndNavigatesItsSiteWindow) {
  CAlertDlg& dlg = Shown();
  Advance(760);
  dlg.navigateWisplet(u"http://site.test/inbox");
  EXPECT_EQ(dlg.state(), AlertState::SlidingOut);
  const auto calls = owner_->page.CallsTo("navigate");
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].args[0].stringValue(), u"http://site.test/inbox");
  dlg.ensureVisible();
  EXPECT_EQ(owner_->page.CallsTo("ensureVisible").size(), 1u);
}

// The popup asks its owner for the gate when it is called, so a window that went after the popup
// opened is noticed. Closing must not depend on that answer.
TEST_F(AlertDlgTest, ASiteWindowThatIsGoneIsNotCalled) {
  CAlertDlg& dlg = Shown();
  owner_->present = false;
  dlg.navigateWisplet(u"http://site.test/");
  dlg.ensureVisible();
  EXPECT_TRUE(owner_->page.calls.empty());
  EXPECT_EQ(dlg.state(), AlertState::SlidingOut);  // it still slides away
}

// Unlike close(), this skips the slide. The stages build on each other: 0 is loading, 1 sliding
// in, 2 holding and 3 sliding out.
TEST_F(AlertDlgTest, AskedToCloseItGoesAtOnceInAnyState) {
  for (int stage = 0; stage < 4; ++stage) {
    // New fakes set the counters back, so that one destroy per stage can be checked.
    window_ = CFakeAlertWindow();
    clock_ = CFakeAlertClock();
    CAlertDlg& dlg = Make();
    if (stage >= 1) dlg.OnDocumentComplete(u"about:blank");
    if (stage >= 2) Advance(760);
    if (stage >= 3) FireHold();
    dlg.OnCloseRequested();
    EXPECT_EQ(dlg.state(), AlertState::Destroyed) << stage;
    EXPECT_EQ(window_.destroys, 1) << stage;
    EXPECT_TRUE(clock_.running.empty()) << stage;
    // A tick already under way and the window's own notice may still arrive after the close.
    // Neither may destroy the window a second time.
    dlg.OnTimer(AlertTimer::Slide);
    dlg.OnDestroyed();
    EXPECT_EQ(window_.destroys, 1) << stage;
  }
}

// Here the window goes first and the popup only hears of it: it stops its timers, and a late tick
// must not draw into a window that no longer exists.
TEST_F(AlertDlgTest, ADestroyedWindowStopsEverything) {
  CAlertDlg& dlg = Shown();
  Advance(100);
  const size_t steps = window_.steps.size();
  dlg.OnDestroyed();
  EXPECT_EQ(dlg.state(), AlertState::Destroyed);
  EXPECT_TRUE(clock_.running.empty());
  dlg.OnTimer(AlertTimer::Slide);
  EXPECT_EQ(window_.steps.size(), steps);
  EXPECT_EQ(window_.destroys, 0);  // the window is gone already
}

// The same popup starts over from its hold, which has to stop or it would end the new slide early.
// Raising belongs to the first step of a slide, not to the document's completion, so the count
// changes only after the next tick.
TEST_F(AlertDlgTest, TheBlankPageLoadingAgainWritesAgainAndSlidesInAgain) {
  CAlertDlg& dlg = Shown();
  Advance(760);
  dlg.OnDocumentComplete(u"about:blank");
  EXPECT_EQ(window_.written.size(), 2u);
  EXPECT_EQ(dlg.state(), AlertState::SlidingIn);
  EXPECT_FALSE(clock_.IsRunning(AlertTimer::Hold));
  EXPECT_EQ(window_.raises, 1);
  Advance(20);
  EXPECT_EQ(window_.raises, 2);
}

// The result of the write does not decide the popup's course; a popup stuck in loading would have
// no timer to end it.
TEST_F(AlertDlgTest, ADocumentThatCannotBeWrittenStillSlidesIn) {
  window_.writable = false;
  CAlertDlg& dlg = Shown();
  EXPECT_EQ(dlg.state(), AlertState::SlidingIn);
}

// The slide starts 51 ticks before the count returns to zero and is looked at when it reads 49.
// The unsigned difference is still 100 ms, hence the height of 37 as in the curve table.
TEST_F(AlertDlgTest, SlideTimeSurvivesTheTickCountWrapping) {
  clock_.now = 0xFFFFFFFFu - 50;
  Shown();
  Advance(100);
  EXPECT_EQ(window_.shownHeight(), 37);
}

// Clamping comes before the slide, for the window's full size and its visible part alike. A popup
// with no width or height still runs its whole course and reaches the hold.
TEST_F(AlertDlgTest, SizesBeyondTheWorkAreaAreClamped) {
  const struct {
    int32_t width;
    int32_t height;
    int32_t shownWidth;
    int32_t shownHeight;
  } cases[] = {
      {100000, 100000, 1280, 994},
      {0, 0, 0, 0},
      {-20, 180, 0, 180},
      {180, -1, 180, 0},
  };
  for (const auto& c : cases) {
    // Each case starts with new fakes, so sizes and timers left by the previous popup cannot pass
    // for this one's.
    window_ = CFakeAlertWindow();
    clock_ = CFakeAlertClock();
    CAlertDlg& dlg = Shown(c.width, c.height);
    EXPECT_EQ(window_.fullWidth, c.shownWidth);
    EXPECT_EQ(window_.fullHeight, c.shownHeight);
    Advance(760);
    EXPECT_EQ(window_.shown.right - window_.shown.left, c.shownWidth);
    EXPECT_EQ(window_.shownHeight(), c.shownHeight);
    EXPECT_EQ(window_.shown.bottom, 994);
    EXPECT_EQ(dlg.state(), AlertState::Holding);
  }
}

// Reads in binary mode so that line ends arrive as they were written. A file that cannot be opened
// gives an empty text, which the caller's size check catches.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(AlertDlgTest, ScriptErrorsGoToTheLogNamingThePopup) {
  const testing::CPrivateHome home;
  CAlertDlg& dlg = Shown();
  ScriptError error;
  error.line = 3;
  error.message = u"boom";
  error.url = u"about:blank";
  dlg.OnScriptError(error);
  const std::string log = ReadAll(std::filesystem::u8path(home.roamingData()) / "Veltrix" /
                                  "Wisplets" / "js.error.log");
  // The heading, then the source line, then the lines every entry has.
  ASSERT_GT(log.size(), 33u);
  // The comparison covers the first 7 characters and everything from 31 on; the heading's 24
  // characters in between are left out. The size check above also keeps substr(31) from throwing
  // on a short log.
  EXPECT_EQ(log.substr(0, 7), "\n----- ");
  EXPECT_EQ(log.substr(31),
            "\n\nsrc : notification popup window\n"
            "line: 3\nchar: 0\ncode: 0\nmsg : boom\nurl : about:blank\n");
}

// --- The page interface opens them ---

class CRecordingAlertHost : public IAlertHost {
 public:
  void OpenAlert(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) override {
    requests.push_back(request);
    // Keeps a share in the owner, so the test can still ask it for the gate after the page
    // interface is gone.
    owners.push_back(std::move(owner));
  }
  std::vector<AlertRequest> requests;
  std::vector<std::shared_ptr<IAlertOwner>> owners;
};

class NotifyTest : public testing::SiteWindowTest {
 protected:
  CPageRunner runner_{view_};
  CWispletInfo info_;
  CRecordingAlertHost alerts_;
};

TEST_F(NotifyTest, EachCallOpensOnePopupWithTheClampedValues) {
  auto page = std::make_unique<CPageInterface>(frame_, runner_, info_);
  page->notify(u"<p>a</p>", 180, 180, 10, CVariant::String(u"none"));  // no host: nothing
  page->SetAlertHost(&alerts_);
  // The delay of 2 is raised to 3000 ms, and blue alone gives 255 * 65536, or 0xFF0000. The call
  // made before a host was set is not delivered later, so two requests are expected, not three.
  page->notify(u"<p>a</p>", 180, 120, 2, CVariant::String(u"color(0,0,255)"));
  page->notify(u"<p>b</p>", 100000, -4, std::nan(""), CVariant::Bool(true));
  ASSERT_EQ(alerts_.requests.size(), 2u);
  EXPECT_EQ(alerts_.requests[0].content, u"<p>a</p>");
  EXPECT_EQ(alerts_.requests[0].width, 180);
  EXPECT_EQ(alerts_.requests[0].height, 120);
  EXPECT_EQ(alerts_.requests[0].delayMs, 3000u);
  EXPECT_EQ(alerts_.requests[0].colorKey, 0xFF0000u);
  // Sizes go on as the page gave them; the popup clamps them to the work area it finds.
  EXPECT_EQ(alerts_.requests[1].width, 100000);
  EXPECT_EQ(alerts_.requests[1].height, -4);
  EXPECT_FALSE(alerts_.requests[1].colorKey.has_value());

  // The popups reach the window's page interface while it lives, and nothing after.
  EXPECT_EQ(alerts_.owners[0]->gate(), page.get());
  // The owners live on in the recording host, so their gate() has to turn null here; a kept
  // pointer to the page would dangle.
  page.reset();
  EXPECT_EQ(alerts_.owners[0]->gate(), nullptr);
  EXPECT_EQ(alerts_.owners[1]->gate(), nullptr);
}

}  // namespace
}  // namespace wisplets
