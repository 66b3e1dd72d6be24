// Starts the loopback HTTP(S) test server (tests/fixtures/http_server.py) as a process for the
// life of an object, and reads back the requests it logged. The paths it answers are listed
// at the top of that script.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fakes/TempFolder.h"

namespace wisplets::testing {

// One request as the server received it. Texts are the bytes as sent.
struct LoggedRequest {
  std::string method;
  std::string target;  // the request target, exactly as sent ("/path?query")
  std::string version;
  int port = 0;
  bool tls = false;
  std::vector<std::pair<std::string, std::string>> headers;  // in order, repeats kept

  // The first value of the named header (ASCII case ignored), or empty.
  std::string Header(const std::string& name) const;
  bool HasHeader(const std::string& name) const;
};

// Reads one line of the server's request log. False when the line is not such an entry.
bool ParseLoggedRequest(const std::string& line, LoggedRequest& request);

struct LoopbackServerOptions {
  enum class Scheme { Http, Https };
  Scheme scheme = Scheme::Http;
  std::string root;  // folder whose files are served; empty: none
};

class CLoopbackServer {
 public:
  explicit CLoopbackServer(LoopbackServerOptions options = {});
  ~CLoopbackServer();
  CLoopbackServer(const CLoopbackServer&) = delete;
  CLoopbackServer& operator=(const CLoopbackServer&) = delete;

  // True once the server listens; false when it could not be started.
  bool running() const { return port_ != 0; }
  uint16_t port() const { return port_; }
  // With Https: a PEM file of the server's self-signed certificate, to trust it on purpose.
  const std::string& certFile() const { return certFile_; }
  // "http://127.0.0.1:PORT" (or https) followed by `pathAndQuery`, which starts with "/".
  std::string Url(const std::string& pathAndQuery) const;
  std::u16string Url16(const std::string& pathAndQuery) const;
  // "127.0.0.1:PORT", the form of a service host setting.
  std::string HostAndPort() const;

  // Every request logged so far, oldest first.
  std::vector<LoggedRequest> requests() const;
  // The requests whose target starts with `prefix`.
  std::vector<LoggedRequest> RequestsTo(const std::string& prefix) const;

  // Ends the server (it also ends on its own when this process goes).
  void Stop();

  // Where the server script is.
  static std::string ScriptPath();

 private:
  bool Start();

  LoopbackServerOptions options_;
  CTempFolder folder_;  // the server's log, port and certificate files
  std::string logFile_;
  std::string certFile_;
  pid_t pid_ = -1;
  uint16_t port_ = 0;
};

// A loopback port on which nothing listens (found free a moment ago).
uint16_t UnusedLoopbackPort();

}  // namespace wisplets::testing
