// The jobs that finish without a window.
#pragma once

#include <cstdint>
#include <string>

namespace wisplets {

// Reports the installation ("on") or removal ("off") to the service host. Creates the
// machine id first when the install job finds none. Always returns 0.
enum class Ping { Install, Uninstall };
int RunPingJob(Ping ping);

// Starts one new process for every saved Wisplet whose "startup" value is "yes" (any case),
// in the store's order, one after another with `pauseMs` between two starts, so that a long
// list does not start every web view in the same instant at log-on. Always returns 0.
inline constexpr uint32_t kStartupPauseMs = 500;
int RunStartupJob(uint32_t pauseMs = kStartupPauseMs);

}  // namespace wisplets
