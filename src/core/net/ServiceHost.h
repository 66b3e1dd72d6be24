// Requests to the service host named by the "service_host" setting.
#pragma once

#include <string>

namespace wisplets {

// "http://" + service host + pathAndQuery (which starts with "/"), or empty when the setting
// is empty and nothing may be sent.
std::u16string ServiceHostAddress(const std::u16string& pathAndQuery);

// Sends a request to the service host and discards the reply; sends nothing when the setting
// is empty.
void PingServiceHost(const std::u16string& pathAndQuery);

}  // namespace wisplets
