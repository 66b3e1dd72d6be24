/*
 * Keeps one process-wide, unlocked copy of the service pointers.
 */
#include "platform/Services.h"

#include <thread>

namespace wisplets {
namespace {
Services g_services;
}

const Services& CurrentServices() {
  return g_services;
}
void SetServices(const Services& services) {
  g_services = services;
}

void CDetachedTaskRunner::Post(std::function<void()> task) {
  // The thread owns the task, but whatever the task refers to must outlive this call.
  std::thread(std::move(task)).detach();
}

}  // namespace wisplets
