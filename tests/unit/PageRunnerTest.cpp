// The window's way into its page: nothing reaches the view once the window is gone, and a
// statement's continuation never outlives the window.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/FakeSiteWindow.h"
#include "window/PageRunner.h"

namespace wisplets {
namespace {

using testing::CFakeBrowserView;

// With holdDone set, the fake view keeps the completion until FinishPending, which lets the test
// look at the moment between sending the statement and its end.
TEST(PageRunnerTest, ContinuationRunsOnceTheStatementIsDone) {
  CFakeBrowserView view;
  view.holdDone = true;
  CPageRunner runner(view);
  int continued = 0;
  runner.RunThen(u"first()", ScriptSource::Program, [&] { ++continued; });
  EXPECT_EQ(continued, 0) << "not before the view reports the statement done";
  view.FinishPending();
  EXPECT_EQ(continued, 1);
  EXPECT_EQ(view.sources, std::vector<ScriptSource>{ScriptSource::Program});
}

// The view outlives the runner here and still holds the completion, so the callback given to the
// view must notice a stopped or freed runner by itself.
TEST(PageRunnerTest, ContinuationIsDroppedWhenTheWindowIsGoneMeanwhile) {
  struct Case {
    const char* name;
    bool destroyRunner;  // freed by the back end, rather than only stopped
  } cases[] = {{"stopped", false}, {"freed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeBrowserView view;
    view.holdDone = true;
    auto runner = std::make_unique<CPageRunner>(view);
    int continued = 0;
    runner->RunThen(u"first()", ScriptSource::Program, [&] { ++continued; });
    if (c.destroyRunner) {
      runner.reset();
    } else {
      runner->Stop();
    }
    // In the "freed" case the completion arrives when the runner's memory is gone, so it may not
    // read any member to find out whether to continue.
    view.FinishPending();
    EXPECT_EQ(continued, 0);
  }
}

// After Stop the calls stay legal but do nothing, so callers need not check stopped() first.
TEST(PageRunnerTest, NothingReachesTheViewAfterStop) {
  CFakeBrowserView view;
  CPageRunner runner(view);
  runner.Stop();
  EXPECT_TRUE(runner.stopped());
  bool continued = false;
  runner.Navigate(u"http://mail.test/");
  // A "javascript:" address would show up among the statements and not the navigations, which is
  // why both lists are checked below.
  runner.Navigate(u"javascript:x()");
  runner.Run(u"x()", ScriptSource::Page);
  runner.RunThen(u"y()", ScriptSource::Program, [&] { continued = true; });
  runner.TryClose();
  EXPECT_TRUE(view.navigations.empty());
  EXPECT_TRUE(view.statements.empty());
  EXPECT_EQ(view.tryCloseCount, 0);
  EXPECT_FALSE(continued);
}

}  // namespace
}  // namespace wisplets
