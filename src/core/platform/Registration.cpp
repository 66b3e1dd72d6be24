/*
 * Launcher calls that succeed without doing anything unless a back end overrides them, and the
 * window class prefix.
 */
#include "platform/Registration.h"

namespace wisplets {

bool IRegistration::InstallWispletLauncher(const WispletLauncher&) {
  return true;
}

bool IRegistration::RemoveWispletLauncher(const std::u16string&) {
  return true;
}

std::u16string WispletWindowClass(const std::u16string& keyName) {
  return u"wisplets-" + keyName;
}

}  // namespace wisplets
