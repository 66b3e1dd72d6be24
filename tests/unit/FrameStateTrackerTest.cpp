// The frame state between the window manager's reports: asked-for and reported states, the
// rectangle asked for, and the normal rectangle that counts only once it has stood for 200 ms.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "window/FrameStateTracker.h"
#include "window/WindowGeometry.h"

namespace wisplets {
namespace {

using Mapping = CFrameStateTracker::Mapping;
using RestoreStep = CFrameStateTracker::RestoreStep;
using StateChange = CFrameStateTracker::StateChange;
using State = CFrameStateTracker::State;
using std::chrono::milliseconds;

constexpr State kNormal{false, false};
constexpr State kMinimised{true, false};
constexpr State kMaximised{false, true};
constexpr State kMinimisedFromMaximised{true, true};

CFrameStateTracker::Time At(int64_t ms) {
  return std::chrono::duration_cast<CFrameStateTracker::Time>(milliseconds(ms));
}

void ExpectRect(const std::optional<Rect>& actual, const std::optional<Rect>& expected) {
  ASSERT_EQ(actual.has_value(), expected.has_value());
  if (expected) {
    EXPECT_TRUE(SameRect(*actual, *expected))
        << actual->left << "," << actual->top << "," << actual->right << "," << actual->bottom;
  }
}

// What the logic sees while it is told of a coming minimise or maximise.
struct Told {
  int calls = 0;
  bool minimised = false;
  bool maximised = false;
  std::optional<Rect> rect;
};

Told Report(CFrameStateTracker& tracker, State state, CFrameStateTracker::Time now,
            StateChange* change = nullptr) {
  Told told;
  const StateChange result = tracker.OnStateReported(state, now, [&] {
    ++told.calls;
    told.minimised = tracker.minimised();
    told.maximised = tracker.maximised();
    told.rect = tracker.RectBeforeMeasuring(now);
  });
  if (change) *change = result;
  return told;
}

TEST(FrameStateTrackerTest, AnUnmappedWindowTakesAnAskedStateAtOnceAMappedOneWhenReported) {
  CFrameStateTracker unmapped;
  unmapped.OnMinimiseAsked(Mapping::Unmapped);
  EXPECT_TRUE(unmapped.minimised());
  unmapped.OnMaximiseAsked(Mapping::Unmapped);
  EXPECT_TRUE(unmapped.maximised());
  EXPECT_FALSE(unmapped.minimised()) << "maximising shows a minimised window";

  CFrameStateTracker mapped;
  mapped.OnMinimiseAsked(Mapping::Mapped);
  mapped.OnMaximiseAsked(Mapping::Mapped);
  EXPECT_FALSE(mapped.minimised());
  EXPECT_FALSE(mapped.maximised());
  Report(mapped, kMaximised, At(0));
  EXPECT_TRUE(mapped.maximised());
}

TEST(FrameStateTrackerTest, RestoreAndRaiseUndoOneStepAtATime) {
  struct Case {
    const char* name;
    State before;
    RestoreStep restore;
    State afterRestore;
    RestoreStep raise;
  } cases[] = {
      {"normal", kNormal, RestoreStep::None, kNormal, RestoreStep::None},
      {"minimised", kMinimised, RestoreStep::Deiconify, kNormal, RestoreStep::Deiconify},
      {"maximised", kMaximised, RestoreStep::Unmaximize, kNormal, RestoreStep::None},
      // A minimised window returns to the state it had before: maximised.
      {"minimised from maximised", kMinimisedFromMaximised, RestoreStep::Deiconify, kMaximised,
       RestoreStep::Deiconify},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameStateTracker restored;
    Report(restored, c.before, At(0));
    EXPECT_EQ(restored.OnRestoreAsked(), c.restore);
    EXPECT_EQ(restored.minimised(), c.afterRestore.minimised);
    EXPECT_EQ(restored.maximised(), c.afterRestore.maximised);

    CFrameStateTracker raised;
    Report(raised, c.before, At(0));
    EXPECT_EQ(raised.OnRaiseAsked(), c.raise);
    EXPECT_FALSE(raised.minimised());
    EXPECT_EQ(raised.maximised(), c.before.maximised) << "raising keeps a maximised window so";
  }
}

TEST(FrameStateTrackerTest, OnlyANormalWindowThatChangesTellsTheLogicFirst) {
  struct Case {
    const char* name;
    State from, to;
    int told;
    StateChange change;
  } cases[] = {
      {"normal to maximised", kNormal, kMaximised, 1, StateChange::Other},
      {"normal to minimised", kNormal, kMinimised, 1, StateChange::BecameMinimised},
      {"maximised to minimised", kMaximised, kMinimisedFromMaximised, 0,
       StateChange::BecameMinimised},
      {"maximised again", kMaximised, kMaximised, 0, StateChange::Other},
      {"minimised again", kMinimised, kMinimised, 0, StateChange::Other},
      {"restored", kMaximised, kNormal, 0, StateChange::Other},
      {"normal again", kNormal, kNormal, 0, StateChange::Other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameStateTracker tracker;
    Report(tracker, c.from, At(0));
    StateChange change = StateChange::Other;
    const Told told = Report(tracker, c.to, At(1000), &change);
    EXPECT_EQ(told.calls, c.told);
    EXPECT_EQ(change, c.change);
    if (told.calls) {
      EXPECT_EQ(told.minimised, c.from.minimised) << "the logic still hears the old state";
      EXPECT_EQ(told.maximised, c.from.maximised);
    }
    EXPECT_EQ(tracker.minimised(), c.to.minimised);
    EXPECT_EQ(tracker.maximised(), c.to.maximised);
  }
}

TEST(FrameStateTrackerTest, ANormalRectangleCountsOnlyOnceItHasStoodFor200Milliseconds) {
  const Rect asked{100, 100, 700, 500};
  const Rect moved{150, 120, 750, 520};
  struct Case {
    const char* name;
    int64_t stoodMs;
    Rect told;
  } cases[] = {
      // The window manager may send the maximised size just before the maximised state.
      {"reported at once", 0, asked},
      {"1 ms short", 199, asked},
      {"exactly", 200, moved},
      {"long since", 5000, moved},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameStateTracker tracker;
    tracker.OnRectAsked(asked, Mapping::Mapped, At(0));
    tracker.OnConfigured(asked, At(10));  // the request is carried out
    tracker.OnConfigured(moved, At(2000));
    const Told told = Report(tracker, kMaximised, At(2000 + c.stoodMs));
    ASSERT_EQ(told.calls, 1);
    ExpectRect(told.rect, c.told);
  }
}

TEST(FrameStateTrackerTest, EveryNewRectangleStartsTheWaitAgain) {
  const Rect first{0, 0, 400, 300};
  const Rect second{10, 10, 410, 310};
  const Rect third{20, 20, 420, 320};
  CFrameStateTracker tracker;
  tracker.OnConfigured(first, At(0));
  tracker.OnConfigured(second, At(300));  // the first has stood: it counts
  tracker.OnConfigured(third, At(450));   // the second had not: it never counts
  ExpectRect(Report(tracker, kMaximised, At(600)).rect, first);
}

TEST(FrameStateTrackerTest, RectanglesOfAMaximisedWindowNeverCountAsNormal) {
  const Rect normal{0, 0, 400, 300};
  CFrameStateTracker tracker;
  tracker.OnConfigured(normal, At(0));
  Report(tracker, kMaximised, At(500));
  tracker.OnConfigured(Rect{0, 0, 1920, 1040}, At(600));
  tracker.OnRectAsked(Rect{5, 5, 50, 50}, Mapping::Mapped, At(700));  // not the normal one
  Report(tracker, kNormal, At(5000));
  ExpectRect(Report(tracker, kMinimised, At(5001)).rect, normal);
}

TEST(FrameStateTrackerTest, ARectangleAskedForStandsUntilTheWindowHasItOrForOneSecond) {
  const Rect asked{100, 100, 700, 500};
  struct Case {
    const char* name;
    std::optional<Rect> configured;  // what the window manager reported meanwhile
    int64_t askedAtMs;
    std::optional<Rect> answer;
  } cases[] = {
      {"just asked", std::nullopt, 0, asked},
      {"not carried out yet", Rect{0, 0, 400, 300}, 999, asked},
      {"carried out", asked, 10, std::nullopt},
      {"a second old", std::nullopt, 1000, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameStateTracker tracker;
    tracker.OnRectAsked(asked, Mapping::Mapped, At(0));
    if (c.configured) tracker.OnConfigured(*c.configured, At(5));
    ExpectRect(tracker.RectBeforeMeasuring(At(c.askedAtMs)), c.answer);
    ExpectRect(tracker.wantedRect(), asked);
  }
}

TEST(FrameStateTrackerTest, ARectangleAskedForWhileUnmappedIsAskedForAgainOnceMapped) {
  const Rect asked{100, 100, 700, 500};
  const Rect framed{100, 100, 700, 530};  // the frame's size was not known when it was asked
  struct Case {
    const char* name;
    Mapping mapping;
    State state;
    std::optional<Rect> measured;
    std::optional<Rect> again;
  } cases[] = {
      {"framed differently", Mapping::Unmapped, kNormal, framed, asked},
      {"already right", Mapping::Unmapped, kNormal, asked, std::nullopt},
      {"cannot be measured", Mapping::Unmapped, kNormal, std::nullopt, std::nullopt},
      {"maximised meanwhile", Mapping::Unmapped, kMaximised, framed, std::nullopt},
      {"asked while mapped", Mapping::Mapped, kNormal, framed, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrameStateTracker tracker;
    if (c.state.maximised) tracker.OnMaximiseAsked(Mapping::Unmapped);
    tracker.OnRectAsked(asked, c.mapping, At(0));
    ExpectRect(tracker.OnMapped(c.measured), c.again);
    ExpectRect(tracker.OnMapped(framed), std::nullopt);  // once only
  }
}

}  // namespace
}  // namespace wisplets
