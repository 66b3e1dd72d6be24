// When a hidden window's page gives up its web process: a Wisplet nobody has shown for
// "sleep_after_minutes" lets its page go, so that a dozen Wisplets in the tray hold the memory
// of the few in use, and loads it again when it is shown.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace wisplets {

// The delay a stored "sleep_after_minutes" asks for: decimal minutes ("15", "0.5", blanks
// around allowed). None (the page never sleeps) for a missing or empty value, 0, or text that
// is no such number (negative, "nan", letters, a comma). Less than a second counts as a
// second; more than a year as a year.
std::optional<std::chrono::microseconds> SleepDelayFromText(const std::u16string& text);

// The delay stored for a Wisplet; none when it has no such value or no key.
std::optional<std::chrono::microseconds> StoredSleepDelay(const std::u16string& keyName);

enum class WakeStep {
  None,    // the page is still there
  Reload,  // the page slept: load it again
};

// The sleep of one window's page, on a monotonic clock the caller reads.
class CPageSleep {
 public:
  using Time = std::chrono::microseconds;

  // The window was hidden at `now`, to sleep after `delay` (none: never; read anew at each
  // hiding, so a changed value counts from the next one): the time at which to call OnTimer,
  // or none when this page does not sleep (no delay, or it already sleeps).
  std::optional<Time> OnHidden(Time now, std::optional<Time> delay);
  // The window was shown: whether its page must be loaded again.
  WakeStep OnShown();
  // The timer set from OnHidden ran: true when the page should let its process go now (it
  // is still hidden and the delay has passed); it then counts as asleep.
  bool OnTimer(Time now);
  // The page's process ended by other means: a sleeping page stays asleep; an awake one is
  // the crash handling's business.
  bool asleep() const { return asleep_; }

 private:
  std::optional<Time> delay_;
  std::optional<Time> hiddenSince_;
  bool asleep_ = false;
};

}  // namespace wisplets
