#pragma once

#include <string>

namespace wisplets {

// The icon cache file of a Wisplet: <app data>/icon-cache/<key name>.ico. Creates the
// icon-cache folder on every call. Empty when there is no application data folder.
std::u16string GetIconCachePath(const std::u16string& keyName);

}  // namespace wisplets
