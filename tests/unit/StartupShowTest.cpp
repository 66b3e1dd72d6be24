// How the main window is first shown for the show command the process was started with.
#include <gtest/gtest.h>

#include <vector>

#include "window/StartupShow.h"

namespace wisplets {
namespace {

TEST(StartupShowTest, ShowCommandsBecomeTheFramesShowSteps) {
  using S = ShowCommand;
  struct Case {
    int showCommand;
    std::vector<ShowCommand> steps;
  } cases[] = {
      {0, {}},                      // hidden
      {1, {S::Show}},               // normal: keeps the stored placement's state
      {2, {S::Minimize, S::Show}},  // minimised
      {3, {S::Maximize, S::Show}},  // maximised
      {4, {S::Show}},               // shown without activation
      {5, {S::Show}},               // shown
      {6, {S::Minimize, S::Show}},  // minimise
      {7, {S::Minimize, S::Show}},  // minimised without activation
      {8, {S::Show}},               // shown as it is
      {9, {S::Restore}},            // restored
      {10, {S::Show}},              // the default
      {-1, {S::Show}},              // not a show command
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.showCommand);
    EXPECT_EQ(ShowStepsAtStart(c.showCommand), c.steps);
  }
}

}  // namespace
}  // namespace wisplets
