// The HTTP transport of the Linux build, on libcurl.
//
// One GET per call with its own handle, so calls on several threads never share state. What a
// call does and does not do:
// - the request goes to the network every time: libcurl keeps no cache and no conditional
//   header is sent;
// - no cookies are sent or kept (no cookie engine), no credentials are ever sent (none are
//   set, .netrc is ignored, addresses with user information are refused), so an
//   authentication challenge is just a reply whose body is delivered;
// - redirects are followed, at most kMaxRedirects of them, and only the final reply's body
//   reaches the sink; a secure chain never continues over plain HTTP;
// - the status is not looked at: error pages are bodies like any other;
// - connecting may take kDefaultTimeoutSeconds, and a transfer that receives nothing for that
//   long ends (WISPLETS_HTTP_TIMEOUT_S may shorten both, for tests);
// - a secure request is TLS with the peer's certificate and host name checked;
// - loopback hosts are never reached through a proxy from the environment.
#pragma once

#include <string>

#include "platform/Transport.h"

namespace wisplets {

class CCurlTransport : public ITransport {
 public:
  static constexpr long kMaxRedirects = 10;
  static constexpr long kDefaultTimeoutSeconds = 60;

  struct Options {
    // A PEM file of certificates to trust instead of the system's, for tests that run their
    // own TLS server. Empty: the system's trust store. The checks stay on either way.
    std::string caFile;
  };

  CCurlTransport();
  explicit CCurlTransport(Options options);

  bool Get(const HttpRequest& request, IBodySink& sink) override;

  // The address libcurl is given for a request: scheme, host (an international name in its
  // ASCII form), the port when not zero and the path with blanks, control characters, "#"
  // and non-ASCII bytes percent-encoded. Empty when the host cannot be used (empty, holding
  // characters no host name has, or an international name that does not convert).
  static std::string BuildUrl(const HttpRequest& request);

 private:
  Options options_;
  long timeoutSeconds_;
};

}  // namespace wisplets
