#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/ServerModule.h"

namespace wisplets {
namespace {

using namespace std::chrono_literals;

// Waits until `flag` is set or a generous limit passes; the limit only keeps a broken
// monitor from hanging the suite and is no timing assertion.
bool WaitFor(const std::atomic<bool>& flag) {
  for (int i = 0; i < 500 && !flag; ++i) std::this_thread::sleep_for(10ms);
  return flag;
}

TEST(ServerModuleTest, QuitsOnceTheLockCountStaysAtZero) {
  CServerModule module;
  module.setShutdownTimeoutMs(20);
  std::atomic<bool> quit{false};
  module.StartMonitor([&] { quit = true; });
  module.Lock();
  module.Lock();
  EXPECT_EQ(module.Unlock(), 1);
  std::this_thread::sleep_for(60ms);
  EXPECT_FALSE(quit) << "a lock is still held";
  EXPECT_EQ(module.Unlock(), 0);
  EXPECT_TRUE(WaitFor(quit));
}

TEST(ServerModuleTest, NeverQuitsWithoutTheCountFallingToZero) {
  CServerModule module;
  module.setShutdownTimeoutMs(0);
  std::atomic<bool> quit{false};
  module.StartMonitor([&] { quit = true; });
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(quit);
  module.StopMonitor();
}

TEST(ServerModuleTest, NewLockDuringTheTimeoutKeepsTheModuleAlive) {
  CServerModule module;
  module.setShutdownTimeoutMs(100);
  std::atomic<bool> quit{false};
  module.StartMonitor([&] { quit = true; });
  module.Lock();
  module.Unlock();
  module.Lock();  // activity before the time-out ends
  std::this_thread::sleep_for(250ms);
  EXPECT_FALSE(quit);
  module.Unlock();
  EXPECT_TRUE(WaitFor(quit));
}

// Without a time-out of its own, a module whose last lock has gone waits five seconds for new
// work before it quits, and never less: a program started again at once finds it still there.
TEST(ServerModuleTest, AnIdleModuleQuitsAfterFiveSecondsByDefault) {
  CServerModule module;
  std::atomic<bool> quit{false};
  module.StartMonitor([&] { quit = true; });
  module.Lock();
  const auto start = std::chrono::steady_clock::now();
  module.Unlock();
  for (int i = 0; i < 3000 && !quit; ++i) std::this_thread::sleep_for(10ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(quit);
  EXPECT_GE(waited, 5000ms);
}

}  // namespace
}  // namespace wisplets
