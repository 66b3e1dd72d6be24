#include "net/ServiceHost.h"

#include "model/Settings.h"
#include "net/Http.h"

namespace wisplets {

std::u16string ServiceHostAddress(const std::u16string& pathAndQuery) {
  const std::u16string host = GetSetting(Setting::ServiceHost);
  // An empty setting is the user's choice to send nothing at all to the service host.
  if (host.empty()) return {};
  return u"http://" + host + pathAndQuery;
}

void PingServiceHost(const std::u16string& pathAndQuery) {
  const std::u16string address = ServiceHostAddress(pathAndQuery);
  if (!address.empty()) FetchUrlText(address);
}

}  // namespace wisplets
