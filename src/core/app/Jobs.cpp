#include "app/Jobs.h"

#include "app/Version.h"
#include "model/AppStore.h"
#include "model/TextHelpers.h"
#include "net/ServiceHost.h"
#include "platform/Services.h"
#include "platform/Shell.h"
#include "platform/System.h"

namespace wisplets {
namespace {

// The subkey enumeration's name buffer holds 260 units, one of them for the terminator.
constexpr size_t kMaxSubKeyNameChars = 259;

// The installer's ping is where the program gets its identity: nothing else writes "magic".
void EnsureMachineId() {
  const CRegKey appKey = OpenAppKey();
  if (!ReadRegString(appKey, u"magic").empty()) return;
  appKey.SetString(u"magic", platform::NewGuidText());
}

}  // namespace

int RunPingJob(Ping ping) {
  if (ping == Ping::Install) EnsureMachineId();
  const std::u16string state = ping == Ping::Install ? u"on" : u"off";
  // The reply is discarded, whatever it is and whether the transfer worked.
  PingServiceHost(u"/client/onoff.php?a=" + state + u"&v=" + kVersionText + u"&m=" +
                  GetMachineId());
  return 0;
}

std::vector<std::u16string> StartupAddresses() {
  std::vector<std::u16string> addresses;
  const CRegKey wisplets = OpenAppKey().Open(kWispletsSubKey);
  if (!wisplets.IsOpen()) return addresses;
  std::u16string keyName;
  for (uint32_t index = 0; wisplets.EnumSubKey(index, kMaxSubKeyNameChars, keyName); ++index) {
    const CRegKey wisplet = wisplets.Open(keyName);
    if (!wisplet.IsOpen()) continue;
    if (!EqualsNoCaseAscii(ReadRegString(wisplet, u"startup"), u"yes")) continue;
    addresses.push_back(ReadRegString(wisplet, u"url"));
  }
  return addresses;
}

int RunStartupJob(uint32_t pauseMs) {
  IShell* shell = CurrentServices().shell;
  bool started = false;
  for (const std::u16string& address : StartupAddresses()) {
    if (started && pauseMs > 0) platform::SleepMilliseconds(pauseMs);
    // The address goes to the new process exactly as stored, not enclosed in quotes.
    if (shell) started = shell->LaunchSelf(address) || started;
  }
  return 0;
}

}  // namespace wisplets
