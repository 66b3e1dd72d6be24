// The placement on its own: which rectangle "Exit" stores for each state, and which rectangle a
// minimise or maximise leaves to restore.
#include <gtest/gtest.h>

#include <string>

#include "SiteWindowFixture.h"
#include "model/AppStore.h"
#include "window/WindowPlacement.h"

namespace wisplets {
namespace {

using testing::SiteWindowTest;

constexpr char16_t kSite[] = u"http://mail.test/";

TEST_F(SiteWindowTest, PlacementSavesTheRectangleToRestoreForAMinimisedOrMaximisedWindow) {
  struct Case {
    const char* name;
    bool minimised, maximised;
    bool restoreKnown;  // a normal rectangle was seen before the state changed
    const char16_t* stored;
  } cases[] = {
      {"normal", false, false, true, u"-,0,0,1920,1040"},
      {"maximised", false, true, true, u"x,100,100,700,500"},
      {"minimised", true, false, true, u"m,100,100,700,500"},
      {"minimised from maximised", true, true, true, u"x,100,100,700,500"},
      {"maximised, nothing to restore", false, true, false, u"x,0,0,1920,1040"},
      {"minimised, nothing to restore", true, false, false, u"m,0,0,1920,1040"},
  };
  CWispletInfo info;
  info.Resolve(kSite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_ = testing::CFakeWindowFrame();
    CWindowPlacement placement(frame_);
    frame_.rect = {100, 100, 700, 500};
    if (c.restoreKnown) placement.RememberRestoreRect();
    frame_.minimised = c.minimised;
    frame_.maximised = c.maximised;
    frame_.rect = {0, 0, 1920, 1040};
    placement.RememberRestoreRect();  // a second change keeps the first rectangle
    placement.Save(info);
    EXPECT_EQ(Stored(kSite, u"dim"), c.stored);
  }
}

}  // namespace
}  // namespace wisplets
