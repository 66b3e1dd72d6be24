// The page interface's server against peers that do not play fair: requests that announce
// more than they send or more than any page may send, requests that never finish, and more
// connections than the window's web processes would ever open. None of them may cost the
// program memory or threads beyond its bounds, and honest calls go on working.
#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GateTestSupport.h"
#include "fakes/PrivateHome.h"
#include "fakes/RecordingGate.h"
#include "linux/gtk/GateServer.h"
#include "pageapi/GateProtocol.h"

namespace wisplets {
namespace {

using testing::CPrivateHome;
using testing::CRecordingGate;
using testing::RunClient;

std::vector<uint8_t> Header(uint32_t size) {
  return {static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
          static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)};
}

// One connection to the server, spoken to byte by byte.
class CPeer {
 public:
  explicit CPeer(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~CPeer() { close(fd_); }
  CPeer(const CPeer&) = delete;
  CPeer& operator=(const CPeer&) = delete;

  bool connected() const { return connected_; }

  bool Send(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t sent = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      at += static_cast<size_t>(sent);
    }
    return true;
  }

  // Whether the server closed the connection within `limit` (it sends nothing unasked).
  bool ClosedWithin(std::chrono::milliseconds limit) {
    pollfd waiting{fd_, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(limit.count())) <= 0) return false;
    // A close with bytes of ours still unread resets the connection instead of ending it.
    uint8_t byte = 0;
    const ssize_t got = recv(fd_, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
  }

  bool Call(const GateRequest& request, GateReply& reply) {
    std::vector<uint8_t> frame;
    if (!EncodeGateRequest(request, frame) || !Send(frame)) return false;
    uint8_t header[kGateFrameHeaderSize];
    uint32_t size = 0;
    if (!Receive(header, sizeof header) || !ReadGateFrameHeader(header, size)) return false;
    std::vector<uint8_t> payload(size);
    return Receive(payload.data(), size) && DecodeGateReply(payload.data(), size, reply);
  }

 private:
  bool Receive(uint8_t* data, size_t size) {
    while (size > 0) {
      pollfd waiting{fd_, POLLIN, 0};
      if (poll(&waiting, 1, 10000) <= 0) return false;
      const ssize_t got = recv(fd_, data, size, 0);
      if (got <= 0) return false;
      data += got;
      size -= static_cast<size_t>(got);
    }
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
};

GateRequest VisibleRequest(uint64_t pageId) {
  GateRequest request;
  request.pageId = pageId;
  request.member = GateMember::Visible;
  return request;
}

// Lets the main context run for a while, so that the server accepts and reads what it got.
void IterateFor(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

size_t ThreadCount() {
  size_t count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
  }
  return count;
}

// The memory this process holds in RAM (resident set), in bytes.
size_t ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  size_t total = 0;
  size_t resident = 0;
  statm >> total >> resident;
  return resident * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

class GateServerBoundsTest : public ::testing::Test {
 protected:
  void Start(std::chrono::milliseconds frameTimeout) {
    server_ = std::make_unique<CGateServer>(frameTimeout);
    ASSERT_TRUE(server_->Start());
    server_->Register(7, &gate_);
  }

  // An honest call on a fresh connection, answered while the main context runs.
  bool HonestCallWorks() {
    GateReply reply;
    bool answered = false;
    RunClient([&] {
      CPeer peer(server_->socketPath());
      answered = peer.Call(VisibleRequest(7), reply);
    });
    return answered && reply.status == GateStatus::Ok;
  }

  CPrivateHome home_;
  CRecordingGate gate_;
  std::unique_ptr<CGateServer> server_;
};

TEST(GateRequestLimitTest, PagesMaySendTwoTextsOfTenMillionCharactersAndNoMore) {
  // Three UTF-8 bytes for each of ten million characters, twice: what addMenuItem may carry.
  const std::u16string big(10 * 1024 * 1024, u'\u20ac');
  GateRequest request;
  request.member = GateMember::AddMenuItem;
  request.args = {CVariant::String(big), CVariant::String(big), CVariant::Int32(0)};
  std::vector<uint8_t> frame;
  ASSERT_TRUE(EncodeGateRequest(request, frame));
  EXPECT_LE(frame.size() - kGateFrameHeaderSize, kMaxGateRequestSize);

  request.args = {CVariant::String(big), CVariant::String(big + big), CVariant::Int32(0)};
  EXPECT_FALSE(EncodeGateRequest(request, frame)) << "a request above the limit is not sent";
  EXPECT_TRUE(frame.empty());

  const struct {
    uint32_t size;
    bool accepted;
  } headers[] = {
      {kMaxGateRequestSize, true},
      {kMaxGateRequestSize + 1, false},
      {kMaxGateFrameSize, false},
  };
  for (const auto& c : headers) {
    uint32_t size = 0;
    EXPECT_EQ(ReadGateFrameHeader(Header(c.size).data(), size, kMaxGateRequestSize), c.accepted)
        << c.size;
  }
}

TEST_F(GateServerBoundsTest, RequestsAboveTheLimitCloseTheConnectionAtOnce) {
  Start(CGateServer::kDefaultFrameTimeout);
  for (const uint32_t size : {kMaxGateRequestSize + 1, 1024u * 1024 * 1024, 0xFFFFFFFFu}) {
    SCOPED_TRACE(size);
    bool closed = false;
    RunClient([&] {
      CPeer peer(server_->socketPath());
      closed = peer.Send(Header(size)) && peer.Send({1, 2, 3}) &&
               peer.ClosedWithin(std::chrono::seconds(5));
    });
    EXPECT_TRUE(closed);
  }
  EXPECT_TRUE(gate_.calls.empty());
  EXPECT_TRUE(HonestCallWorks());
}

TEST_F(GateServerBoundsTest, AnnouncedLengthsCostNothingUntilTheBytesArrive) {
  Start(CGateServer::kDefaultFrameTimeout);
  constexpr int kPeers = 8;
  std::vector<std::unique_ptr<CPeer>> peers;
  // Warm up: the server's threads and buffers for one connection exist before the baseline.
  EXPECT_TRUE(HonestCallWorks());
  const size_t before = ResidentBytes();
  for (int i = 0; i < kPeers; ++i) {
    peers.push_back(std::make_unique<CPeer>(server_->socketPath()));
    ASSERT_TRUE(peers.back()->connected());
    // The largest request a page may send, of which only its first bytes come.
    ASSERT_TRUE(peers.back()->Send(Header(kMaxGateRequestSize)));
    ASSERT_TRUE(peers.back()->Send(std::vector<uint8_t>(100, 1)));
  }
  IterateFor(std::chrono::milliseconds(500));
  const size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
  // Allocating the announced lengths would take 8 x 64 MiB.
  EXPECT_LT(grown, 32u * 1024 * 1024) << grown << " bytes more";
  for (const auto& peer : peers) EXPECT_FALSE(peer->ClosedWithin(std::chrono::milliseconds(0)));
  EXPECT_EQ(gate_.calls.size(), 1u) << "only the honest call";
}

TEST_F(GateServerBoundsTest, ManyIdleConnectionsTakeNoMoreThreadsThanTheLimit) {
  Start(CGateServer::kDefaultFrameTimeout);
  EXPECT_TRUE(HonestCallWorks());
  const size_t before = ThreadCount();
  constexpr int kPeers = 300;
  std::vector<std::unique_ptr<CPeer>> peers;
  // Connecting waits while the server's backlog is full, so the connections are made on a
  // thread of their own while this one lets the server accept them.
  RunClient([&] {
    for (int i = 0; i < kPeers; ++i)
      peers.push_back(std::make_unique<CPeer>(server_->socketPath()));
  });
  for (const auto& peer : peers) ASSERT_TRUE(peer->connected());
  IterateFor(std::chrono::milliseconds(500));
  const size_t threads = ThreadCount();
  EXPECT_LE(threads, before + CGateServer::kMaxGateConnections) << threads << " threads";
  // Those beyond the limit were closed as they came; the others still wait for a request.
  int closed = 0;
  for (const auto& peer : peers) closed += peer->ClosedWithin(std::chrono::milliseconds(0));
  EXPECT_EQ(closed, kPeers - CGateServer::kMaxGateConnections);
  EXPECT_FALSE(HonestCallWorks()) << "no room while the limit is reached";

  // As soon as connections end there is room again.
  peers.clear();
  IterateFor(std::chrono::milliseconds(300));
  EXPECT_TRUE(HonestCallWorks());
}

TEST_F(GateServerBoundsTest, RequestsThatDoNotArriveInTimeCloseTheConnection) {
  const auto timeout = std::chrono::milliseconds(400);
  Start(timeout);
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;  // what the peer sends, and then nothing more
  };
  const std::vector<Case> cases = {
      {"nothing at all", {}},
      {"half a header", {20, 0}},
      {"a header and part of its payload", {20, 0, 0, 0, 1, 5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    bool closedEarly = true;
    bool closedLater = false;
    RunClient([&] {
      CPeer peer(server_->socketPath());
      peer.Send(c.bytes);
      closedEarly = peer.ClosedWithin(timeout / 4);
      closedLater = peer.ClosedWithin(timeout * 10);
    });
    EXPECT_FALSE(closedEarly);
    EXPECT_TRUE(closedLater);
  }

  // A trickle that never finishes its request is closed too, however steady it is.
  bool closed = false;
  RunClient([&] {
    CPeer peer(server_->socketPath());
    peer.Send(Header(1000));
    const auto end = std::chrono::steady_clock::now() + timeout * 10;
    while (!closed && std::chrono::steady_clock::now() < end) {
      peer.Send({1});
      closed = peer.ClosedWithin(timeout / 8);
    }
  });
  EXPECT_TRUE(closed);
  EXPECT_TRUE(gate_.calls.empty());
}

TEST_F(GateServerBoundsTest, AConnectionThatCarriedARequestMayWaitForItsNextCall) {
  // The extension keeps its connection open between calls, for as long as the page lives.
  const auto timeout = std::chrono::milliseconds(300);
  Start(timeout);
  bool first = false;
  bool later = false;
  bool stillOpen = false;
  RunClient([&] {
    CPeer peer(server_->socketPath());
    GateReply reply;
    first = peer.Call(VisibleRequest(7), reply);
    stillOpen = !peer.ClosedWithin(timeout * 4);
    later = peer.Call(VisibleRequest(7), reply) && reply.status == GateStatus::Ok;
  });
  EXPECT_TRUE(first);
  EXPECT_TRUE(stillOpen);
  EXPECT_TRUE(later);
  EXPECT_EQ(gate_.calls.size(), 2u);
}

TEST_F(GateServerBoundsTest, LargeHonestRequestsStillArriveWhole) {
  Start(CGateServer::kDefaultFrameTimeout);
  const std::u16string big(10 * 1024 * 1024, u'\u20ac');
  GateRequest request;
  request.pageId = 7;
  request.member = GateMember::SetValue;
  request.args = {CVariant::Int32(0), CVariant::String(big)};
  GateReply reply;
  bool answered = false;
  RunClient([&] {
    CPeer peer(server_->socketPath());
    answered = peer.Call(request, reply);
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(reply.status, GateStatus::Ok);
  ASSERT_EQ(gate_.calls.size(), 1u);
  EXPECT_EQ(gate_.stored, big);
}

}  // namespace
}  // namespace wisplets
