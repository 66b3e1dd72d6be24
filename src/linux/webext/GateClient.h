// The web process's end of the page interface: one connection to the program's gate socket,
// made on the first call and reused, carrying one request at a time (page script calls arrive
// on the web process's main thread, one after another).
#pragma once

#include <chrono>
#include <string>

#include "pageapi/GateProtocol.h"

namespace wisplets {

enum class GateCallResult {
  Answered,     // `reply` holds the program's answer
  TooLarge,     // the request exceeds the frame limit; nothing was sent
  Unavailable,  // no connection, an I/O error, a malformed reply or no reply in time
};

class CGateClient {
 public:
  // How long one read or write may block before the call is given up: long enough for any
  // honest answer, short enough that a page never hangs for good on a stuck program.
  static constexpr std::chrono::seconds kDefaultTimeout{30};

  explicit CGateClient(std::string socketPath, std::chrono::milliseconds timeout = kDefaultTimeout);
  ~CGateClient();
  CGateClient(const CGateClient&) = delete;
  CGateClient& operator=(const CGateClient&) = delete;

  // Sends the request and waits for its reply. After any failure the connection is dropped
  // (a late reply must never be taken for the next call's) and the next call connects anew.
  GateCallResult Call(const GateRequest& request, GateReply& reply);

 private:
  bool Connect();
  void Close();
  bool SendAll(const uint8_t* data, size_t size);
  // Also takes a file descriptor that comes along with the bytes (the first one; any further
  // ones are closed) into `receivedFd`, when it is -1.
  bool ReceiveAll(uint8_t* data, size_t size, int& receivedFd);

  std::string socketPath_;
  std::chrono::milliseconds timeout_;
  int fd_ = -1;
};

}  // namespace wisplets
