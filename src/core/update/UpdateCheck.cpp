#include "update/UpdateCheck.h"

#include <ctime>

#include "app/Version.h"
#include "model/AppStore.h"
#include "net/Http.h"
#include "net/ServiceHost.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "update/UpdateDialog.h"
#include "update/VersionCompare.h"
#include "update/VersionReply.h"

namespace wisplets {
namespace {

constexpr char16_t kLastCheckValue[] = u"last_update_check";

}  // namespace

std::u16string UpdateRequestAddress() {
  return ServiceHostAddress(std::u16string(u"/client/version.php?v=") + kVersionText +
                            u"&bwf=0&m=" + GetMachineId());
}

UpdateCheckResult CheckForUpdatesAt(UpdateCheck kind, uint32_t now) {
  const std::u16string address = UpdateRequestAddress();
  // Requests to the service host are turned off: nothing goes to the network, so nothing
  // counts for the throttle either.
  if (address.empty()) return UpdateError;

  {
    const CRegKey key = OpenAppKey();
    uint32_t last = 0;
    if (!key.QueryDword(kLastCheckValue, last)) last = 0;
    // Unsigned on purpose: the stored time is 32 bits and its sum wraps as it always has.
    const uint32_t due = last + kUpdateThrottleSeconds;
    if (kind == UpdateCheck::Automatic && !(now > due)) return UpdateError;
    if (!key.SetDword(kLastCheckValue, now)) {
      Log(LogLevel::Warning, "the time of the update check could not be stored");
    }
  }  // the key is not held during the transfer

  const std::optional<VersionReply> reply = ParseVersionReply(FetchUrlText(address));
  if (!reply) {
    Log(LogLevel::Info, "the service host's version reply held no version");
    return UpdateError;
  }
  if (!IsNewerVersion(reply->cur)) return UpdateLatest;
  ShowUpdateDialog(RemoveTabs(reply->message), reply->cur, reply->url);
  return UpdateAvailable;
}

UpdateCheckResult CheckForUpdates(UpdateCheck kind) {
  return CheckForUpdatesAt(kind, static_cast<uint32_t>(std::time(nullptr)));
}

void RunUpdateThread(const std::function<bool(uint32_t ms)>& sleep) {
  CheckForUpdates(UpdateCheck::Automatic);
  while (sleep(kUpdateRepeatMs)) {
    // A fresh address each time: the machine id may have been written meanwhile.
    const std::u16string address = UpdateRequestAddress();
    if (!address.empty()) FetchUrlText(address);
  }
}

void StartUpdateCheck() {
  ITaskRunner* runner = CurrentServices().background;
  if (!runner) {
    // The repeats would never return: only the one check runs here.
    CheckForUpdates(UpdateCheck::Automatic);
    return;
  }
  runner->Post([] {
    RunUpdateThread([](uint32_t ms) {
      platform::SleepMilliseconds(ms);
      return true;
    });
  });
}

}  // namespace wisplets
