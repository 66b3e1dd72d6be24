/*
 * Looks up a setting by trying three sources in order of precedence, with one table entry giving
 * the names and the default for each setting. Nothing is cached, so a changed value is seen at the
 * next call.
 */
#include "model/Settings.h"

#include "model/AppStore.h"
#include "platform/System.h"

namespace wisplets {
namespace {

struct SettingInfo {
  const char16_t* valueName;
  const char16_t* environmentName;
  const char16_t* defaultValue;
};

SettingInfo InfoOf(Setting setting) {
  // A new setting needs its own case here.
  switch (setting) {
    case Setting::ServiceHost:
      return {u"service_host", u"WISPLETS_SERVICE_HOST", u"service.wisplets.veltrix.com"};
    case Setting::TutorialUrl:
      return {u"tutorial_url", u"WISPLETS_TUTORIAL_URL",
              u"http://service.wisplets.veltrix.com/tutorial/"};
    case Setting::UpdatePublisher:
      return {u"update_publisher", u"WISPLETS_UPDATE_PUBLISHER", u"Veltrix"};
    case Setting::MemoryLimitMb:
      return {u"memory_limit_mb", u"WISPLETS_MEMORY_LIMIT_MB", u"500"};
  }
  // Reached only by a value outside the enumerators; the empty texts keep the pointers non-null.
  return {u"", u"", u""};
}

}  // namespace

std::u16string GetSetting(Setting setting) {
  const SettingInfo info = InfoOf(setting);
  if (auto fromEnvironment = platform::GetEnv(info.environmentName)) return *fromEnvironment;
  std::u16string stored;
  if (OpenAppKey().QueryString(info.valueName, stored)) return stored;
  return info.defaultValue;
}

}  // namespace wisplets
