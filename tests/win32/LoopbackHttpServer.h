// A small HTTP server on 127.0.0.1 inside the test process (Winsock), for the tests of the
// Windows transfers: every reply is scripted by the test, byte for byte and pause for pause,
// and every request is kept for the test to look at.
#pragma once

#include <windows.h>
#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace wisplets::testing {

struct CapturedRequest {
  std::string method;
  std::string target;  // exactly as sent
  std::vector<std::pair<std::string, std::string>> headers;
  // Whether the connection started with a TLS handshake instead of a request.
  bool tls = false;

  // The first value of the named header (ASCII case ignored), or empty.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// One part of a reply: `bytes` sent after a pause of `pauseMs`.
struct ReplyStep {
  std::string bytes;
  DWORD pauseMs = 0;
};
// The connection closes after the last step.
using Reply = std::vector<ReplyStep>;
using ReplyHandler = std::function<Reply(const CapturedRequest&)>;

// A whole reply with the given status line ("404 Not Found"), body and extra header lines
// (each ending in CR LF).
Reply SimpleReply(const std::string& status, const std::string& body,
                  const std::string& extraHeaders = "");

class CLoopbackHttpServer {
 public:
  explicit CLoopbackHttpServer(ReplyHandler handler);
  ~CLoopbackHttpServer();
  CLoopbackHttpServer(const CLoopbackHttpServer&) = delete;
  CLoopbackHttpServer& operator=(const CLoopbackHttpServer&) = delete;

  bool running() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  // "127.0.0.1:PORT".
  std::u16string HostAndPort() const;

  std::vector<CapturedRequest> requests() const;
  // How many connections were accepted.
  int connections() const { return connections_.load(); }

 private:
  void Serve();
  void Answer(SOCKET connection);
  // Sleeps `ms`, or less when the server is stopping; false when it is.
  bool Pause(DWORD ms) const;

  ReplyHandler handler_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<CapturedRequest> requests_;
  std::thread thread_;
};

}  // namespace wisplets::testing
