#include "platform/Services.h"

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

}  // namespace wisplets
