// What a site window does when its web view's page process ends without being asked to (it
// crashed, or the system ended it for want of memory): the page is gone and with it the page
// interface, so the window loads its page again, once. A second end within kQuietTime of the
// one before shows a short message page instead, with a link that loads the page again, so that
// a page that brings its process down on every load does not start a new one for ever.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace wisplets {

class CPageRecovery {
 public:
  using Time = std::chrono::microseconds;  // on a monotonic clock
  static constexpr Time kQuietTime = std::chrono::minutes(1);

  enum class Action { Reload, ShowMessage };

  // The page process ended at `now`.
  Action OnProcessGone(Time now);

 private:
  std::optional<Time> lastGone_;
};

// The message page shown in place of a page whose process ended twice in a short time, with a
// link that loads `address` again. The address is written into the page as text, never as
// markup.
std::u16string StoppedPageHtml(const std::u16string& address);

// The title of that page, which the window's caption then shows.
inline constexpr char16_t kStoppedPageTitle[] = u"The page stopped";

}  // namespace wisplets
