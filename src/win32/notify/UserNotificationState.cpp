#include "win32/notify/UserNotificationState.h"

#include <windows.h>

// After windows.h, which it builds on.
#include <shellapi.h>

namespace wisplets::win32 {

bool StateSilencesPagePopups(int state) {
  // Not present (locked, screen saver, another user's session), busy (a full-screen program),
  // full-screen Direct3D, presentation mode, quiet time, a full-screen app: all of them keep
  // popups away. Only the one state that accepts them lets them through; a state the shell
  // did not give (0) lets them through too.
  return state != 0 && state != QUNS_ACCEPTS_NOTIFICATIONS;
}

bool PagePopupsSilencedNow() {
  QUERY_USER_NOTIFICATION_STATE state = QUNS_ACCEPTS_NOTIFICATIONS;
  if (FAILED(SHQueryUserNotificationState(&state))) return false;
  return StateSilencesPagePopups(static_cast<int>(state));
}

}  // namespace wisplets::win32
