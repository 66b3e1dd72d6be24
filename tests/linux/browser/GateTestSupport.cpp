/*
 * Pumps the default main context on the calling thread while a client runs on a second one, so the
 * client can wait for work done there.
 */
#include "GateTestSupport.h"

#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>

namespace wisplets::testing {

void RunClient(const std::function<void()>& client) {
  std::atomic<bool> done{false};
  std::thread thread([&] {
    client();
    // Set before the wakeup: woken first, the loop could read false and block again.
    done = true;
    g_main_context_wakeup(nullptr);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  thread.join();
}

GateRequest Request(uint64_t pageId, GateMember member, std::vector<CVariant> args) {
  GateRequest request;
  request.pageId = pageId;
  request.member = member;
  request.args = std::move(args);
  return request;
}

}  // namespace wisplets::testing
