/*
 * Trades one request frame for one reply frame over a Unix stream socket that stays open in fd_
 * between calls. Call encodes the request, connects if fd_ is negative, sends the frame, reads the
 * fixed-size header and then as many payload bytes as it announces. Every step after connecting
 * feeds one success flag, and a failure closes the socket, so the next call starts at a frame
 * boundary.
 */
#include "linux/webext/GateClient.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <vector>

namespace wisplets {

CGateClient::CGateClient(std::string socketPath, std::chrono::milliseconds timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

CGateClient::~CGateClient() {
  Close();
}

GateCallResult CGateClient::Call(const GateRequest& request, GateReply& reply) {
  std::vector<uint8_t> frame;
  // Encoding comes before any socket work, so an oversized request leaves an open connection
  // usable.
  if (!EncodeGateRequest(request, frame)) return GateCallResult::TooLarge;
  if (fd_ < 0 && !Connect()) return GateCallResult::Unavailable;

  uint8_t header[kGateFrameHeaderSize];
  uint32_t size = 0;
  std::vector<uint8_t> payload;
  int fd = -1;
  bool ok = SendAll(frame.data(), frame.size());
  // Swapping with an empty vector frees the request's memory before the reply is allocated;
  // clear() would keep the capacity.
  std::vector<uint8_t>().swap(frame);
  // The same fd goes to both reads, because the descriptor may arrive with the header or with the
  // payload.
  ok = ok && ReceiveAll(header, sizeof header, fd) && ReadGateFrameHeader(header, size);
  if (ok) {
    payload.resize(size);
    ok = (size == 0 || ReceiveAll(payload.data(), size, fd)) &&
         DecodeGateReply(payload.data(), payload.size(), reply);
  }
  // A body too large for a frame comes as a sealed memory file beside the reply.
  if (ok && reply.resultKind == GateReply::ResultKind::SharedBytes) {
    reply.shared = std::make_shared<platform::CSharedMemoryFile>();
    // The file must hold at least the announced size, since sharedSize is what the script array is
    // later copied by.
    ok = reply.shared->Adopt(fd) && reply.shared->Size() >= reply.sharedSize;
    fd = -1;
  }
  // Closes a descriptor that came with a failed reply or with one that has no use for it.
  if (fd >= 0) close(fd);
  if (!ok) {
    Close();
    return GateCallResult::Unavailable;
  }
  return GateCallResult::Answered;
}

bool CGateClient::Connect() {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating NUL: with Linux's 108-byte sun_path, 107 bytes fit and
  // 108 are refused.
  if (socketPath_.empty() || socketPath_.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size() + 1);

  fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd_ < 0) return false;
  timeval limit{};
  // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
  limit.tv_sec = static_cast<time_t>(timeout_.count() / 1000);
  limit.tv_usec = static_cast<suseconds_t>((timeout_.count() % 1000) * 1000);
  if (setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0 ||
      setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) != 0) {
    Close();
    return false;
  }
  int result = 0;
  do {
    result = connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    Close();
    return false;
  }
  return true;
}

void CGateClient::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// send may take only part of the data: of 1000 bytes it may accept 600, and the next pass offers
// the remaining 400.
bool CGateClient::SendAll(const uint8_t* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL: a program that went away must fail the call, not kill the web process.
    const ssize_t sent = send(fd_, data, size, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<size_t>(sent);
  }
  return true;
}

bool CGateClient::ReceiveAll(uint8_t* data, size_t size, int& receivedFd) {
  while (size > 0) {
    // Rebuilt on each pass, because data and size have moved on and recvmsg overwrites
    // msg_controllen.
    iovec part{data, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t received = recvmsg(fd_, &message, MSG_CMSG_CLOEXEC);
    if (received < 0 && errno == EINTR) continue;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
      if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
      // The length includes the control header: on 64-bit Linux 24 - 16 = 8 bytes, which is two
      // descriptors.
      const size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (size_t i = 0; i < count; ++i) {
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
        if (receivedFd < 0) {
          receivedFd = fd;
        } else {
          close(fd);
        }
      }
    }
    if (received <= 0) return false;  // closed, timed out (EAGAIN) or failed
    data += received;
    size -= static_cast<size_t>(received);
  }
  return true;
}

}  // namespace wisplets
