// The jobs that finish without a window.
#pragma once

#include <string>

namespace wisplets {

// Reports the installation ("on") or removal ("off") to the service host. Creates the
// machine id first when the install job finds none. Always returns 0.
enum class Ping { Install, Uninstall };
int RunPingJob(Ping ping);

// Starts one new process for every saved Wisplet whose "startup" value is "yes" (any case).
// Always returns 0.
int RunStartupJob();

}  // namespace wisplets
