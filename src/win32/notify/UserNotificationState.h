// Whether the user takes notifications now, as the shell tells: not while a full-screen
// program or a presentation runs, during quiet hours, or while nobody is at the screen (locked,
// screen saver). The pages' popups then show nothing, as the desktop's do-not-disturb does on
// Linux.
#pragma once

namespace wisplets::win32 {

// The shell's state (QUERY_USER_NOTIFICATION_STATE, taken as its number so that states newer
// than the headers count too): true for every state but "accepts notifications".
bool StateSilencesPagePopups(int state);

// Asks the shell now; false when it cannot tell.
bool PagePopupsSilencedNow();

}  // namespace wisplets::win32
