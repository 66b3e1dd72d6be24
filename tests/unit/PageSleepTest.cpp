// The memory limit and the sleep delay read from their texts, and the sleep of a hidden page
// on a clock the test moves.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "fakes/FakeRegistry.h"
#include "model/MemoryLimit.h"
#include "platform/Services.h"
#include "window/PageSleep.h"

namespace wisplets {
namespace {

using std::chrono::microseconds;
using std::chrono::seconds;
using Time = CPageSleep::Time;

TEST(MemoryLimitTest, TextGivesMegabytes) {
  struct Case {
    std::u16string text;
    uint32_t megabytes;
  } cases[] = {
      {u"500", 500},
      {u" 1200\t", 1200},
      {u"0", 0},  // off
      {u"1", kSmallestMemoryLimitMb},
      {u"99999999999999999999", kLargestMemoryLimitMb},
      {u"", kDefaultMemoryLimitMb},
      {u"-100", kDefaultMemoryLimitMb},
      {u"1.5", kDefaultMemoryLimitMb},
      {u"lots", kDefaultMemoryLimitMb},
      {u"12 34", kDefaultMemoryLimitMb},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemoryLimitMbFromText(c.text), c.megabytes)
        << std::string(c.text.begin(), c.text.end());
  }
}

class MemoryLimitSettingTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.registry = &registry_;
    return services;
  }
  testing::CFakeRegistry registry_;
  CScopedServices services_{Make()};
};

TEST_F(MemoryLimitSettingTest, StoredValueOrDefault) {
  EXPECT_EQ(MemoryLimitMb(), kDefaultMemoryLimitMb);
  registry_.SetString(u"Software\\Veltrix\\Wisplets", u"memory_limit_mb", u"800");
  EXPECT_EQ(MemoryLimitMb(), 800u);
}

TEST(SleepDelayTest, TextGivesDelay) {
  struct Case {
    std::u16string text;
    std::optional<microseconds> delay;
  } cases[] = {
      {u"15", std::chrono::minutes(15)},
      {u" 0.5 ", seconds(30)},
      {u".05", seconds(3)},
      {u"0.0001", seconds(1)},  // at least a second
      {u"99999999999999", std::chrono::hours(24 * 366)},
      {u"0", std::nullopt},
      {u"0.0", std::nullopt},
      {u"", std::nullopt},
      {u"-5", std::nullopt},
      {u"nan", std::nullopt},
      {u"inf", std::nullopt},
      {u"1e3", std::nullopt},
      {u"0,5", std::nullopt},
      {u"1.2.3", std::nullopt},
      {u".", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SleepDelayFromText(c.text), c.delay) << std::string(c.text.begin(), c.text.end());
  }
}

class StoredSleepDelayTest : public MemoryLimitSettingTest {};

TEST_F(StoredSleepDelayTest, ReadsTheWispletsValue) {
  const std::u16string key(32, u'a');
  EXPECT_EQ(StoredSleepDelay(key), std::nullopt);
  registry_.SetString(u"Software\\Veltrix\\Wisplets\\Wisplets\\" + key, u"sleep_after_minutes",
                      u"2");
  EXPECT_EQ(StoredSleepDelay(key), microseconds(std::chrono::minutes(2)));
  EXPECT_EQ(StoredSleepDelay(std::u16string(32, u'b')), std::nullopt);
  EXPECT_EQ(StoredSleepDelay(u""), std::nullopt);
  EXPECT_EQ(StoredSleepDelay(u"..\\" + key), std::nullopt);
}

constexpr microseconds kDelay = seconds(60);
Time At(int secondsFromStart) {
  return seconds(1000 + secondsFromStart);
}

TEST(PageSleepTest, HiddenLongEnoughSleepsAndReloadsWhenShown) {
  CPageSleep sleep;
  EXPECT_EQ(sleep.OnHidden(At(0), kDelay), At(60));
  EXPECT_FALSE(sleep.OnTimer(At(59)));  // a timer that runs early does nothing
  EXPECT_TRUE(sleep.OnTimer(At(60)));
  EXPECT_TRUE(sleep.asleep());
  EXPECT_FALSE(sleep.OnTimer(At(120)));                      // only once
  EXPECT_EQ(sleep.OnHidden(At(130), kDelay), std::nullopt);  // hidden again while asleep: no timer
  EXPECT_EQ(sleep.OnShown(), WakeStep::Reload);
  EXPECT_FALSE(sleep.asleep());
  EXPECT_EQ(sleep.OnShown(), WakeStep::None);  // shown twice: one reload
}

TEST(PageSleepTest, ShowingBeforeTheDelayKeepsThePage) {
  CPageSleep sleep;
  sleep.OnHidden(At(0), kDelay);
  EXPECT_EQ(sleep.OnShown(), WakeStep::None);
  // The old timer runs while the window is shown: nothing happens.
  EXPECT_FALSE(sleep.OnTimer(At(60)));
  // Hidden anew: the delay counts from the new hiding.
  EXPECT_EQ(sleep.OnHidden(At(100), kDelay), At(160));
  EXPECT_FALSE(sleep.OnTimer(At(130)));
  EXPECT_TRUE(sleep.OnTimer(At(160)));
}

TEST(PageSleepTest, HidingTwiceKeepsTheFirstTime) {
  CPageSleep sleep;
  sleep.OnHidden(At(0), kDelay);
  EXPECT_EQ(sleep.OnHidden(At(30), kDelay), At(60));
  EXPECT_TRUE(sleep.OnTimer(At(60)));
}

TEST(PageSleepTest, NoDelayNeverSleeps) {
  CPageSleep sleep;
  EXPECT_EQ(sleep.OnHidden(At(0), std::nullopt), std::nullopt);
  EXPECT_FALSE(sleep.OnTimer(At(100000)));
  EXPECT_EQ(sleep.OnShown(), WakeStep::None);
}

}  // namespace
}  // namespace wisplets
