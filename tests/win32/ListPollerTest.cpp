// The site list's poll on its worker thread: a read that differs from what the list shows is
// told by one posted message and taken once, a read like it is not, a read under way when the
// list refreshes is dropped, and stopping ends the worker, also in the middle of its wait or
// of a read. No display: the messages go to a message-only window.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "manager/WispletList.h"
#include "win32/manager/ListPoller.h"

namespace wisplets {
namespace {

using win32::CListPoller;

constexpr UINT kChangeMessage = WM_APP + 5;
// The poll's own period never passes in these tests: reads come from PollNow only.
constexpr std::chrono::milliseconds kNever = std::chrono::hours(1);
// Waits that only keep a broken test from hanging; nothing is measured against them.
constexpr std::chrono::seconds kHangGuard{30};

// `count` Wisplet rows named k0, k1, ..., then the link row.
WispletRows Rows(size_t count) {
  WispletRows rows;
  for (size_t i = 0; i < count; ++i) {
    WispletListItem row;
    row.keyName = u"k" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    rows.push_back(row);
  }
  WispletListItem more;
  more.kind = RowKind::GetMore;
  rows.push_back(more);
  return rows;
}

// The poll's reads: each answers the next rows of its script (the last one again once the
// script is through). The first read can be held until the test lets it go.
class CScriptedReader {
 public:
  explicit CScriptedReader(std::vector<WispletRows> script) : script_(std::move(script)) {}

  CListPoller::Reader Reader() {
    return [this] { return Read(); };
  }

  void HoldFirstRead() { hold_ = true; }
  void ReleaseFirstRead() {
    std::lock_guard<std::mutex> lock(mutex_);
    hold_ = false;
    changed_.notify_all();
  }
  // Waits until `count` reads have begun; false if that never happens.
  bool WaitForReads(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, kHangGuard, [&] { return begun_ >= count; });
  }
  size_t finished() {
    std::lock_guard<std::mutex> lock(mutex_);
    return finished_;
  }

 private:
  WispletRows Read() {
    std::unique_lock<std::mutex> lock(mutex_);
    const size_t index = begun_++;
    changed_.notify_all();
    if (index == 0) changed_.wait_for(lock, kHangGuard, [this] { return !hold_; });
    ++finished_;
    return script_[index < script_.size() ? index : script_.size() - 1];
  }

  std::vector<WispletRows> script_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool hold_ = false;
  size_t begun_ = 0;
  size_t finished_ = 0;
};

class ListPollerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }

  // Takes every change message waiting in the queue.
  int TakeMessages() {
    int count = 0;
    MSG message;
    while (PeekMessageW(&message, window_, kChangeMessage, kChangeMessage, PM_REMOVE)) ++count;
    return count;
  }
  // Waits for the poll's message; false if it never comes.
  bool WaitForMessage() {
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    MSG message;
    while (std::chrono::steady_clock::now() < end) {
      if (PeekMessageW(&message, window_, kChangeMessage, kChangeMessage, PM_REMOVE)) return true;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
    }
    return false;
  }

  HWND window_ = nullptr;
};

size_t WispletCount(const WispletRows& rows) {
  return rows.size() - 1;
}

TEST_F(ListPollerTest, AChangedReadIsToldAndTakenOnce) {
  CScriptedReader reader({Rows(2)});
  CListPoller poller(reader.Reader(), kNever);
  ASSERT_TRUE(poller.Start(window_, kChangeMessage, Rows(1)));
  EXPECT_FALSE(poller.Start(window_, kChangeMessage, Rows(1)));  // one worker only
  poller.PollNow();
  ASSERT_TRUE(WaitForMessage());
  const std::optional<WispletRows> change = poller.TakeChange();
  ASSERT_TRUE(change);
  EXPECT_EQ(WispletCount(*change), 2u);
  EXPECT_FALSE(poller.TakeChange());

  // The next read, like the rows taken, is nothing new.
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(2));
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(3));
  EXPECT_EQ(TakeMessages(), 0);
  EXPECT_FALSE(poller.TakeChange());
}

TEST_F(ListPollerTest, SeveralChangesBeforeTheListTakesThemAreOneMessageWithTheLatestRows) {
  CScriptedReader reader({Rows(2), Rows(3), Rows(3)});
  CListPoller poller(reader.Reader(), kNever);
  ASSERT_TRUE(poller.Start(window_, kChangeMessage, Rows(1)));
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(1));
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(2));
  // The third read begins only once the second one has been compared and kept.
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(3));
  EXPECT_EQ(TakeMessages(), 1);
  const std::optional<WispletRows> change = poller.TakeChange();
  ASSERT_TRUE(change);
  EXPECT_EQ(WispletCount(*change), 3u);
}

TEST_F(ListPollerTest, AReadLikeTheShownRowsIsNotTold) {
  CScriptedReader reader({Rows(1)});
  CListPoller poller(reader.Reader(), kNever);
  ASSERT_TRUE(poller.Start(window_, kChangeMessage, Rows(1)));
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(1));
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(2));
  EXPECT_EQ(TakeMessages(), 0);
  EXPECT_FALSE(poller.TakeChange());
}

TEST_F(ListPollerTest, AReadUnderWayWhenTheListRefreshesIsDropped) {
  // The first read is older than the list's own refresh to five rows; the second matches that
  // refresh; the third brings six.
  CScriptedReader reader({Rows(2), Rows(5), Rows(6)});
  reader.HoldFirstRead();
  CListPoller poller(reader.Reader(), kNever);
  ASSERT_TRUE(poller.Start(window_, kChangeMessage, Rows(1)));
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(1));
  poller.SetShown(Rows(5));
  reader.ReleaseFirstRead();
  // Each read begins once the one before has been compared.
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(2));
  EXPECT_EQ(TakeMessages(), 0);
  EXPECT_FALSE(poller.TakeChange());
  // The second read is like the refreshed rows; the third brings a change.
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(3));
  ASSERT_TRUE(WaitForMessage());
  const std::optional<WispletRows> change = poller.TakeChange();
  ASSERT_TRUE(change);
  EXPECT_EQ(WispletCount(*change), 6u);
}

TEST_F(ListPollerTest, ARefreshDropsAChangeNotYetTaken) {
  CScriptedReader reader({Rows(2)});
  CListPoller poller(reader.Reader(), kNever);
  ASSERT_TRUE(poller.Start(window_, kChangeMessage, Rows(1)));
  poller.PollNow();
  ASSERT_TRUE(WaitForMessage());
  poller.SetShown(Rows(2));
  EXPECT_FALSE(poller.TakeChange());
}

TEST_F(ListPollerTest, StopEndsTheWorkerInTheMiddleOfItsWait) {
  CScriptedReader reader({Rows(2)});
  CListPoller poller(reader.Reader(), kNever);
  ASSERT_TRUE(poller.Start(window_, kChangeMessage, Rows(1)));
  // Returns although the period is an hour long; a second Stop is harmless.
  poller.Stop();
  poller.Stop();
  poller.PollNow();
  EXPECT_EQ(reader.finished(), 0u);
  EXPECT_EQ(TakeMessages(), 0);
  EXPECT_FALSE(poller.Start(window_, kChangeMessage, Rows(1)));
}

TEST_F(ListPollerTest, StopWaitsForAReadUnderWay) {
  CScriptedReader reader({Rows(2)});
  reader.HoldFirstRead();
  auto poller = std::make_unique<CListPoller>(reader.Reader(), kNever);
  ASSERT_TRUE(poller->Start(window_, kChangeMessage, Rows(1)));
  poller->PollNow();
  ASSERT_TRUE(reader.WaitForReads(1));
  std::thread stopper([&] { poller->Stop(); });
  reader.ReleaseFirstRead();
  stopper.join();
  // The read had ended when Stop returned: nothing runs on once the poller is gone.
  EXPECT_EQ(reader.finished(), 1u);
  poller.reset();
}

TEST_F(ListPollerTest, AWindowThatHasGoneTakesNothingAndTheRowsGoWithThePoller) {
  CScriptedReader reader({Rows(2)});
  CListPoller poller(reader.Reader(), kNever);
  ASSERT_TRUE(poller.Start(window_, kChangeMessage, Rows(1)));
  DestroyWindow(window_);
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(1));
  // The second read begins once the first one has been compared and kept.
  poller.PollNow();
  ASSERT_TRUE(reader.WaitForReads(2));
  poller.Stop();
  // The change was kept though nobody was told.
  EXPECT_TRUE(poller.TakeChange());
  window_ = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
}

}  // namespace
}  // namespace wisplets
