// The update check: asks the service host for the newest version of the program and, when it
// names a newer one, shows the update dialog.
//
// Stored: "last_update_check" (REG_DWORD) of the application key, the time of the last check
// that went to the network in seconds since 1970-01-01 UTC, cut to 32 bits; missing counts as 0.
// It is written before the request, so a check that fails still counts for the throttle, and
// it is shared by every process of the user without a lock.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// An automatic check runs only when more than this many seconds have passed since the stored
// time (a clock set back waits until it has passed that time by as much).
inline constexpr uint32_t kUpdateThrottleSeconds = 3600;
// The background thread repeats the bare version request this often.
inline constexpr uint32_t kUpdateRepeatMs = 6 * 60 * 60 * 1000;

// One check. Blocks for the transfer: call it from a worker thread where a window must keep
// drawing. Shows the update dialog (safe from any thread) when a newer version exists.
UpdateCheckResult CheckForUpdates(UpdateCheck kind);

// CheckForUpdates at the time `now` (seconds since 1970-01-01 UTC, cut to 32 bits).
UpdateCheckResult CheckForUpdatesAt(UpdateCheck kind, uint32_t now);

// The version request: the service host's "/client/version.php?v=1.92b&bwf=0&m=" followed by
// the machine id, or empty when the service host setting turns requests off.
std::u16string UpdateRequestAddress();

// Starts the background check of an interactive run: one automatic check, then the bare
// version request every 6 hours for as long as the process lives. Returns at once. The thread
// is never joined and holds nothing the process waits for, so it ends with the process.
// Without a background runner in the services, only the one check runs, on this thread.
void StartUpdateCheck();

// The background thread's work: one automatic check, then, for as long as `sleep` (called with
// kUpdateRepeatMs) returns true, the version request again with its reply discarded: the
// repeats neither parse it, nor touch the stored time, nor show anything.
void RunUpdateThread(const std::function<bool(uint32_t ms)>& sleep);

}  // namespace wisplets
