// The hand-over of results from worker threads to a window: what is posted arrives once and
// owned, and nothing is lost or leaked when the window goes first.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "WindowTestSupport.h"
#include "win32/ui/WindowMailbox.h"

namespace wisplets {
namespace {

using win32::CWindowMailbox;

constexpr UINT kResultMessage = WM_APP + 7;

// Counts the results alive, so that a leak or a double free shows.
std::atomic<int> gAlive{0};
struct Result {
  explicit Result(int v) : value(v) { ++gAlive; }
  ~Result() { --gAlive; }
  int value;
};
using Mailbox = CWindowMailbox<Result>;

// A message-only window that takes the results it is sent.
class MailboxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gAlive = 0;
    window_ =
        CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override { DestroyWindow(window_); }

  // Takes every result message waiting for the window, as its window procedure would.
  std::vector<int> TakeWaiting() {
    std::vector<int> values;
    MSG message;
    while (PeekMessageW(&message, window_, kResultMessage, kResultMessage, PM_REMOVE)) {
      values.push_back(Mailbox::Take(message.lParam)->value);
    }
    return values;
  }

  HWND window_ = nullptr;
};

TEST_F(MailboxTest, AResultFromAnotherThreadArrivesOnceAndIsFreedByItsTaker) {
  auto mailbox = std::make_shared<Mailbox>(window_, kResultMessage);
  std::thread([mailbox] { mailbox->Deliver(std::make_unique<Result>(42)); }).join();
  EXPECT_EQ(gAlive, 1);
  EXPECT_EQ(TakeWaiting(), std::vector<int>{42});
  EXPECT_EQ(gAlive, 0);
  mailbox->Close();
}

TEST_F(MailboxTest, ClosingFreesWhatWasNotTakenAndWhatComesLater) {
  auto mailbox = std::make_shared<Mailbox>(window_, kResultMessage);
  mailbox->Deliver(std::make_unique<Result>(1));
  mailbox->Deliver(std::make_unique<Result>(2));
  EXPECT_EQ(gAlive, 2);
  // The window goes before it took them.
  mailbox->Close();
  EXPECT_EQ(gAlive, 0);
  EXPECT_TRUE(TakeWaiting().empty());
  // A worker that ends later finds nobody: its result is freed, nothing is posted.
  std::thread([mailbox] { mailbox->Deliver(std::make_unique<Result>(3)); }).join();
  EXPECT_EQ(gAlive, 0);
  EXPECT_TRUE(TakeWaiting().empty());
  mailbox->Close();  // twice is harmless
}

TEST_F(MailboxTest, AWindowThatIsGoneTakesNothingAndLeaksNothing) {
  const HWND gone =
      CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(gone, nullptr);
  DestroyWindow(gone);
  Mailbox mailbox(gone, kResultMessage);
  mailbox.Deliver(std::make_unique<Result>(4));
  EXPECT_EQ(gAlive, 0);
}

}  // namespace
}  // namespace wisplets
