// The HTTP transport seam: one GET to a host, port and path, with the body handed over in
// chunks as it arrives. Address parsing and the copy to a file are the core's (src/net).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wisplets {

struct HttpRequest {
  bool secure = false;  // TLS with certificate checks; never downgraded to plain HTTP
  std::u16string host;  // without the port
  uint16_t port = 0;    // 0: the scheme's default port
  std::u16string path;  // without the leading "/"; may be empty
  std::u16string userAgent;
  // The longest the whole transfer may take, in seconds; 0 for none (the transport's connect
  // and idle time-outs still end a transfer that stalls).
  uint32_t deadlineSeconds = 0;
};

class IBodySink {
 public:
  virtual ~IBodySink() = default;
  // Takes the next chunk of the body. Returning false ends the transfer.
  virtual bool Write(const uint8_t* data, size_t size) = 0;
};

class ITransport {
 public:
  virtual ~ITransport() = default;
  // Sends the request and streams the reply body (of any status) to `sink`. True when a
  // request was sent and answered, also when the body broke off midway; false when no
  // request could be sent or no answer came.
  virtual bool Get(const HttpRequest& request, IBodySink& sink) = 0;
};

}  // namespace wisplets
