/*
 * Turns the stored text into a bounded delay and tracks one page from hidden to asleep to shown.
 * OnHidden gives the due time, OnTimer decides when called whether the page really goes to sleep,
 * and OnShown clears the hidden state and tells whether a reload is due. The caller reads the
 * clock and runs the timer.
 */
#include "window/PageSleep.h"

#include "model/AppStore.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr double kMicrosecondsPerMinute = 60e6;
constexpr std::chrono::microseconds kShortestDelay = std::chrono::seconds(1);
constexpr std::chrono::microseconds kLongestDelay = std::chrono::hours(24 * 366);

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t';
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Digits with at most one '.', at least one digit; no sign, exponent or locale's comma.
std::optional<double> DecimalOf(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  double whole = 0;
  double fraction = 0;
  double scale = 1;
  bool point = false;
  bool digits = false;
  for (size_t i = begin; i < end; ++i) {
    const char16_t c = text[i];
    if (c == u'.' && !point) {
      point = true;
    } else if (IsDigit(c)) {
      digits = true;
      if (point) {
        // For "2.75", scale goes 0.1, 0.01 and fraction grows 0.7, 0.75.
        scale /= 10;
        fraction += (c - u'0') * scale;
      } else if (whole < 1e12) {  // beyond it the value is clamped anyway
        whole = whole * 10 + (c - u'0');
      }
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return whole + fraction;
}

}  // namespace

std::optional<std::chrono::microseconds> SleepDelayFromText(const std::u16string& text) {
  const std::optional<double> minutes = DecimalOf(text);
  if (!minutes || *minutes <= 0) return std::nullopt;
  const double micros = *minutes * kMicrosecondsPerMinute;
  // Compared as doubles before the cast, because converting a double beyond the range of int64_t
  // is undefined.
  if (micros >= static_cast<double>(kLongestDelay.count())) return kLongestDelay;
  const std::chrono::microseconds delay(static_cast<int64_t>(micros));
  // "0.01" gives 600,000 microseconds, which is raised to one second.
  return delay < kShortestDelay ? kShortestDelay : delay;
}

std::optional<std::chrono::microseconds> StoredSleepDelay(const std::u16string& keyName) {
  // The name becomes part of a key path, where a backslash would lead to a deeper key.
  if (keyName.empty() || keyName.find(u'\\') != std::u16string::npos) return std::nullopt;
  const CRegKey key = OpenAppKey().Open(std::u16string(kWispletsSubKey) + u"\\" + keyName);
  std::u16string text;
  if (!key.IsOpen() || !key.QueryString(u"sleep_after_minutes", text) || text.empty()) {
    return std::nullopt;
  }
  const std::optional<std::chrono::microseconds> delay = SleepDelayFromText(text);
  // A stored 0 gives no delay either, but it is a valid number, so only text that fails to parse
  // is warned about.
  if (!delay && !DecimalOf(text)) {
    Log(LogLevel::Warning,
        "The Wisplet's sleep_after_minutes is not a number of minutes: it "
        "never sleeps");
  }
  return delay;
}

std::optional<CPageSleep::Time> CPageSleep::OnHidden(Time now, std::optional<Time> delay) {
  delay_ = delay;
  if (!delay_ || asleep_) return std::nullopt;
  // A repeated hide keeps the first time: hidden at 0 and again at 5 minutes, a 15-minute delay
  // still ends at 15.
  if (!hiddenSince_) hiddenSince_ = now;
  return *hiddenSince_ + *delay_;
}

WakeStep CPageSleep::OnShown() {
  hiddenSince_.reset();
  if (!asleep_) return WakeStep::None;
  asleep_ = false;
  return WakeStep::Reload;
}

bool CPageSleep::OnTimer(Time now) {
  // A timer left from an earlier hiding does nothing: OnShown cleared hiddenSince_, or a later
  // hiding moved the due time.
  if (asleep_ || !delay_ || !hiddenSince_ || now < *hiddenSince_ + *delay_) return false;
  asleep_ = true;
  return true;
}

}  // namespace wisplets
