// The jobs that finish without a window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wisplets {

// Reports the installation ("on") or removal ("off") to the service host. Creates the
// machine id first when the install job finds none. Always returns 0.
enum class Ping { Install, Uninstall };
int RunPingJob(Ping ping);

// The addresses of the saved Wisplets whose "startup" value is "yes" (any case), in the
// store's order, each exactly as stored.
std::vector<std::u16string> StartupAddresses();

// The pause between two Wisplets opened at log-on, so that a long list does not start every
// web view in the same instant.
inline constexpr uint32_t kStartupPauseMs = 500;

// Starts one new process for every Wisplet of StartupAddresses, one after another with
// `pauseMs` between two starts (the program that shows one Wisplet per process). Always
// returns 0.
int RunStartupJob(uint32_t pauseMs = kStartupPauseMs);

}  // namespace wisplets
