#include <gtest/gtest.h>
#include <windows.h>

#include "win32/notify/UserNotificationState.h"

// After windows.h, which it builds on.
#include <shellapi.h>

namespace wisplets {
namespace {

using win32::PagePopupsSilencedNow;
using win32::StateSilencesPagePopups;

TEST(UserNotificationStateTest, OnlyTheStateThatAcceptsNotificationsLetsPopupsThrough) {
  struct Case {
    int state;
    bool silenced;
  };
  const Case cases[] = {
      {QUNS_NOT_PRESENT, true},              // locked, screen saver, another session
      {QUNS_BUSY, true},                     // a full-screen program
      {QUNS_RUNNING_D3D_FULL_SCREEN, true},  // a full-screen game
      {QUNS_PRESENTATION_MODE, true},
      {QUNS_ACCEPTS_NOTIFICATIONS, false},
      {QUNS_QUIET_TIME, true},  // quiet hours
      {7, true},                // a full-screen app, a state newer than the headers
      {0, false},               // no state given
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StateSilencesPagePopups(c.state), c.silenced) << "state " << c.state;
  }
}

TEST(UserNotificationStateTest, TheShellIsAskedWithoutFailing) {
  // Wine's shell may not know the call; what it answers (or that it cannot) must not hang or
  // crash the popup host, and an unattended test session takes notifications or cannot tell.
  QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
  const HRESULT asked = SHQueryUserNotificationState(&state);
  EXPECT_EQ(PagePopupsSilencedNow(), SUCCEEDED(asked) && StateSilencesPagePopups(state));
}

}  // namespace
}  // namespace wisplets
