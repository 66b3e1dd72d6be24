// The update check: asks the service host for the newest version of the program and, when it
// names a newer one, shows the update dialog.
#pragma once

namespace wisplets {

enum UpdateCheckResult : int {
  UpdateError = 1,      // no usable answer (or an automatic check the throttle skipped)
  UpdateLatest = 2,     // the service host names no newer version
  UpdateAvailable = 3,  // a newer version exists; the update dialog has been started
};

enum class UpdateCheck {
  Automatic,  // throttled to one check an hour for all processes of the user
  Manual,     // the manager's "Check for Updates": no throttle
};

// One check. Blocks for the transfer: call it from a worker thread where a window must keep
// drawing. Shows the update dialog (safe from any thread) when a newer version exists.
UpdateCheckResult CheckForUpdates(UpdateCheck kind);

// Starts the background check of an interactive run: one automatic check, then the bare
// version request every 6 hours for as long as the process lives. Returns at once.
void StartUpdateCheck();

}  // namespace wisplets
