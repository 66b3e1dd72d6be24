// The program's settings: string values of the application key with built-in defaults,
// overridden by WISPLETS_* environment variables.
#pragma once

#include <string>

namespace wisplets {

enum class Setting {
  ServiceHost,      // "service_host", WISPLETS_SERVICE_HOST
  TutorialUrl,      // "tutorial_url", WISPLETS_TUTORIAL_URL
  UpdatePublisher,  // "update_publisher", WISPLETS_UPDATE_PUBLISHER
  MemoryLimitMb,    // "memory_limit_mb", WISPLETS_MEMORY_LIMIT_MB (MemoryLimit.h)
};

// The setting in force: the environment variable when set (also when set to the empty text),
// else the stored value when present, else the built-in default.
std::u16string GetSetting(Setting setting);

}  // namespace wisplets
