// The HTTP transport of the Windows build, on WinINet.
//
// One GET per call with its own root, connection and request handles, closed before the call
// returns, so calls on several threads never share state. What a call does:
// - the request always goes to the network (no cache), sends and keeps no cookies, never asks
//   for or sends credentials and never shows WinINet's own dialogs;
// - redirects are followed by WinINet; a secure request never follows one to plain HTTP;
// - the status is not looked at: error pages are bodies like any other;
// - a secure request is TLS on the request's own port, with WinINet's certificate checks;
// - the body is handed to the sink chunk by chunk, as WinINet reports data ready;
// - connecting, sending and every wait for more of the reply may take kIdleTimeoutMs, so a
//   server that falls silent ends the transfer (an answer with what arrived);
// - with a deadline, a transfer that has not finished in time ends with no answer; the
//   time-outs are cut to what is left of it.
#pragma once

#include <cstdint>

#include "platform/Transport.h"

namespace wisplets {

class CWinInetTransport : public ITransport {
 public:
  // The request flags of every GET: reload from the network, keep the connection, no cookies,
  // no authentication, no dialogs, and no refusal of a redirect that changes the scheme.
  static constexpr uint32_t kRequestFlags = 0x804CC200;
  static constexpr uint32_t kIdleTimeoutMs = 60000;

  // The flags of `request`'s GET: kRequestFlags, plus the secure flag for a secure request,
  // minus the one that would let a secure request be redirected to plain HTTP.
  static uint32_t RequestFlagsFor(const HttpRequest& request);

  bool Get(const HttpRequest& request, IBodySink& sink) override;
};

}  // namespace wisplets
