// The program's end of the page interface over its real socket: a client thread speaks the
// wire protocol as the web process extension does, while this test's main thread runs the
// default main context as the program's UI thread does.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "GateTestSupport.h"
#include "fakes/PrivateHome.h"
#include "fakes/RecordingGate.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "linux/gtk/GateServer.h"
#include "linux/webext/GateClient.h"
#include "pageapi/GateProtocol.h"
#include "window/PostBodyBuffer.h"

namespace wisplets {
namespace {

using testing::CPrivateHome;
using testing::CRecordingGate;
using testing::Request;
using testing::RunClient;

// A client that speaks the protocol over a plain socket.
class CRawClient {
 public:
  explicit CRawClient(const std::string& path) {
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval limit{10, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  }
  ~CRawClient() { close(fd_); }

  bool connected() const { return connected_; }

  bool SendBytes(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      const ssize_t sent = send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (sent <= 0) return false;
      at += static_cast<size_t>(sent);
    }
    return true;
  }

  // The next reply; false when the connection ended (or nothing came in time) instead.
  bool Receive(GateReply& reply) {
    uint8_t header[kGateFrameHeaderSize];
    uint32_t size = 0;
    if (!ReceiveBytes(header, sizeof header) || !ReadGateFrameHeader(header, size)) return false;
    std::vector<uint8_t> payload(size);
    return ReceiveBytes(payload.data(), size) &&
           DecodeGateReply(payload.data(), payload.size(), reply);
  }

  bool Call(const GateRequest& request, GateReply& reply) {
    std::vector<uint8_t> frame;
    return EncodeGateRequest(request, frame) && SendBytes(frame) && Receive(reply);
  }

 private:
  bool ReceiveBytes(uint8_t* data, size_t size) {
    while (size > 0) {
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

class GateServerTest : public ::testing::Test {
 protected:
  // The runtime folder of a private home (mode 0700), named by XDG_RUNTIME_DIR.
  CPrivateHome home_;
  const std::filesystem::path runtime_ = home_.runtimeDir();
  CRecordingGate gate_;
  CGateServer server_;
};

// A body past the frame's inline limit arrives as a sealed memory file beside the reply, and a
// body the window could not build as a failure, with the extension's own client.
TEST_F(GateServerTest, LargePostBodiesTravelBesideTheReplyAndFailuresReachThePage) {
  ASSERT_TRUE(server_.Start());
  server_.Register(42, &gate_);
  gate_.postBody.resize(CPostBodyBuffer::kDefaultInlineLimit + 3);
  for (size_t i = 0; i < gate_.postBody.size(); ++i)
    gate_.postBody[i] = static_cast<uint8_t>(i % 251);
  const GateRequest request =
      Request(42, GateMember::GetPostBody, {CVariant::Object(), CVariant::Object()});
  GateReply large;
  GateReply failed;
  GateCallResult largeResult = GateCallResult::Unavailable;
  GateCallResult failedResult = GateCallResult::Unavailable;
  RunClient([&] {
    CGateClient client(server_.socketPath());
    largeResult = client.Call(request, large);
    gate_.postBodyStatus = PostBodyStatus::TooLarge;
    failedResult = client.Call(request, failed);
  });
  ASSERT_EQ(largeResult, GateCallResult::Answered);
  ASSERT_EQ(large.resultKind, GateReply::ResultKind::SharedBytes);
  ASSERT_NE(large.shared, nullptr);
  EXPECT_EQ(large.sharedSize, gate_.postBody.size());
  std::vector<uint8_t> read(gate_.postBody.size());
  EXPECT_EQ(pread(static_cast<int>(large.shared->handle()), read.data(), read.size(), 0),
            static_cast<ssize_t>(read.size()));
  EXPECT_TRUE(read == gate_.postBody);
  ASSERT_EQ(failedResult, GateCallResult::Answered);
  EXPECT_EQ(failed.status, GateStatus::Failed);
}

TEST_F(GateServerTest, EveryMemberReachesTheRegisteredWindowOnTheUiThread) {
  ASSERT_TRUE(server_.Start());
  server_.Register(42, &gate_);
  gate_.isVisible = false;
  gate_.postBody = {0x00, 0xFF};

  struct Answer {
    GateMember member;
    bool answered = false;
    GateReply reply;
  };
  const std::vector<GateRequest> requests = {
      Request(42, GateMember::Version),
      Request(42, GateMember::Visible),
      Request(42, GateMember::SetValue, {CVariant::Int32(1), CVariant::String(u"x")}),
      Request(42, GateMember::GetValue, {CVariant::Int32(0)}),
      Request(42, GateMember::SetIcon, {CVariant::String(u"http://127.0.0.1/i.ico")}),
      Request(42, GateMember::AddMenuItem,
              {CVariant::String(u"-"), CVariant::String(u""), CVariant::Int32(-1)}),
      Request(42, GateMember::ClearMenuItems),
      Request(42, GateMember::Notify,
              {CVariant::String(u"c"), CVariant::Int32(200), CVariant::Int32(100),
               CVariant::Double(5), CVariant::String(u"none")}),
      Request(42, GateMember::Navigate, {CVariant::String(u"javascript:void(0)")}),
      Request(42, GateMember::GetPostBody,
              {CVariant::Object({{u"a", u"1"}}), CVariant::Object({{u"0", u"f1"}})}),
      Request(42, GateMember::EnsureVisible),
      Request(42, GateMember::Verify, {CVariant::Bool(true)}),
  };
  std::vector<Answer> answers(requests.size());
  const std::thread::id uiThread = std::this_thread::get_id();
  RunClient([&] {
    CRawClient client(server_.socketPath());
    ASSERT_TRUE(client.connected());
    // One connection carries all calls, one after another, as the extension's does.
    for (size_t i = 0; i < requests.size(); ++i) {
      answers[i].answered = client.Call(requests[i], answers[i].reply);
    }
  });
  EXPECT_EQ(std::this_thread::get_id(), uiThread);

  for (const Answer& answer : answers) {
    ASSERT_TRUE(answer.answered);
    EXPECT_EQ(answer.reply.status, GateStatus::Ok);
  }
  EXPECT_EQ(answers[0].reply.value.stringValue(), u"1.92b");
  EXPECT_EQ(answers[1].reply.value.kind(), CVariant::Kind::Bool);
  EXPECT_FALSE(answers[1].reply.value.boolValue());
  EXPECT_EQ(answers[3].reply.value.stringValue(), u"x");
  EXPECT_EQ(answers[9].reply.resultKind, GateReply::ResultKind::Bytes);
  EXPECT_EQ(answers[9].reply.bytes, (std::vector<uint8_t>{0x00, 0xFF}));

  const std::vector<std::string> expected = {
      "version",        "visible", "setValue", "getValue",    "setIcon",       "addMenuItem",
      "clearMenuItems", "notify",  "navigate", "getPostBody", "ensureVisible", "verify"};
  ASSERT_EQ(gate_.calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(gate_.calls[i].member, expected[i]);
  EXPECT_EQ(gate_.calls[9].args[0].textProperties(), (CVariant::TextProperties{{u"a", u"1"}}));
  EXPECT_EQ(gate_.calls[7].args[3].doubleValue(), 5.0);
}

// The gate runs members only when the UI thread iterates its context, never on the
// connection's thread: the recording gate is not thread-safe, as a window is not.
TEST_F(GateServerTest, CallsWaitForTheUiThread) {
  ASSERT_TRUE(server_.Start());
  server_.Register(1, &gate_);
  std::atomic<bool> answered{false};
  std::thread client([&] {
    CRawClient raw(server_.socketPath());
    GateReply reply;
    answered = raw.Call(Request(1, GateMember::ClearMenuItems), reply);
    g_main_context_wakeup(nullptr);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(answered);
  EXPECT_TRUE(gate_.calls.empty());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answered && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
  }
  client.join();
  EXPECT_TRUE(answered);
  EXPECT_EQ(gate_.calls.size(), 1u);
}

// A window that asks, during its own member, which pages are waiting for it.
class CAskingGate : public CRecordingGate {
 public:
  explicit CAskingGate(const CGateServer& server) : server_(server) {}
  void ensureVisible() override {
    answeringSelf = server_.IsAnswering(1);
    answeringOther = server_.IsAnswering(2);
  }
  bool answeringSelf = false;
  bool answeringOther = true;

 private:
  const CGateServer& server_;
};

TEST_F(GateServerTest, TellsWhichPageAMemberIsAnswering) {
  ASSERT_TRUE(server_.Start());
  CAskingGate gate(server_);
  server_.Register(1, &gate);
  RunClient([&] {
    CRawClient client(server_.socketPath());
    GateReply reply;
    client.Call(Request(1, GateMember::EnsureVisible), reply);
  });
  EXPECT_TRUE(gate.answeringSelf);
  EXPECT_FALSE(gate.answeringOther);
  EXPECT_FALSE(server_.IsAnswering(1));
}

TEST_F(GateServerTest, UnknownAndUnregisteredPagesGetNoSuchPage) {
  ASSERT_TRUE(server_.Start());
  server_.Register(5, &gate_);
  GateReply unknown;
  GateReply before;
  GateReply after;
  RunClient([&] {
    CRawClient client(server_.socketPath());
    client.Call(Request(6, GateMember::GetValue, {CVariant::Int32(0)}), unknown);
    client.Call(Request(5, GateMember::GetValue, {CVariant::Int32(0)}), before);
  });
  server_.Unregister(5);
  RunClient([&] {
    CRawClient client(server_.socketPath());
    client.Call(Request(5, GateMember::GetValue, {CVariant::Int32(0)}), after);
  });
  EXPECT_EQ(unknown.status, GateStatus::NoSuchPage);
  EXPECT_EQ(before.status, GateStatus::Ok);
  EXPECT_EQ(after.status, GateStatus::NoSuchPage);
  EXPECT_EQ(gate_.calls.size(), 1u);
}

TEST_F(GateServerTest, ArgumentsOfTheWrongKindAreRefusedAndTheConnectionGoesOn) {
  ASSERT_TRUE(server_.Start());
  server_.Register(5, &gate_);
  GateReply refused;
  GateReply next;
  RunClient([&] {
    CRawClient client(server_.socketPath());
    client.Call(Request(5, GateMember::SetValue, {CVariant::Int32(0)}), refused);
    client.Call(Request(5, GateMember::Visible), next);
  });
  EXPECT_EQ(refused.status, GateStatus::InvalidArgument);
  EXPECT_EQ(next.status, GateStatus::Ok);
  EXPECT_EQ(gate_.calls.size(), 1u);
}

TEST_F(GateServerTest, MalformedFramesCloseTheConnectionWithoutAnAnswer) {
  ASSERT_TRUE(server_.Start());
  server_.Register(5, &gate_);
  const std::vector<std::vector<uint8_t>> frames = {
      {0xFF, 0xFF, 0xFF, 0xFF},                         // a length above the limit
      {3, 0, 0, 0, 9, 9, 9},                            // a payload of nothing known
      {11, 0, 0, 0, 1, 5, 0, 0, 0, 0, 0, 0, 0, 99, 0},  // member 99
  };
  for (const auto& frame : frames) {
    bool answered = true;
    RunClient([&] {
      CRawClient client(server_.socketPath());
      GateReply reply;
      answered = client.SendBytes(frame) && client.Receive(reply);
    });
    EXPECT_FALSE(answered);
  }
  // A truncated frame followed by the client's end: nothing is called, nothing hangs.
  RunClient([&] {
    CRawClient client(server_.socketPath());
    client.SendBytes({20, 0, 0, 0, 1, 5});
  });
  EXPECT_TRUE(gate_.calls.empty());
  // The server still serves well-formed clients.
  GateReply reply;
  RunClient([&] {
    CRawClient client(server_.socketPath());
    client.Call(Request(5, GateMember::Visible), reply);
  });
  EXPECT_EQ(reply.status, GateStatus::Ok);
}

TEST_F(GateServerTest, TheSocketLivesInAPrivateFolderUnderTheRuntimeFolder) {
  ASSERT_TRUE(server_.Start());
  const std::filesystem::path folder = server_.folder();
  EXPECT_EQ(folder.parent_path(), runtime_);
  EXPECT_EQ(std::filesystem::path(server_.socketPath()), folder / "gate");
  struct stat info {};
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(server_.socketPath().c_str(), &info), 0);
  EXPECT_TRUE(S_ISSOCK(info.st_mode));

  server_.Stop();
  EXPECT_FALSE(std::filesystem::exists(folder));
  EXPECT_TRUE(server_.socketPath().empty());
  server_.Stop();  // again: nothing happens
}

TEST_F(GateServerTest, AnUnusableRuntimeFolderFallsBackToTheTemporaryFolder) {
  // Others may enter it: not what the XDG Base Directory Specification promises.
  std::filesystem::permissions(runtime_, std::filesystem::perms::owner_all |
                                             std::filesystem::perms::group_read |
                                             std::filesystem::perms::group_exec);
  ASSERT_TRUE(server_.Start());
  EXPECT_EQ(std::filesystem::path(server_.folder()).parent_path(),
            std::filesystem::path(g_get_tmp_dir()));
}

TEST_F(GateServerTest, StoppingEndsConnectionsThatWaitForTheUiThread) {
  ASSERT_TRUE(server_.Start());
  server_.Register(1, &gate_);
  std::atomic<int> outcome{0};  // 0 waiting, 1 answered, 2 ended without an answer
  std::thread client([&] {
    CRawClient raw(server_.socketPath());
    GateReply reply;
    outcome = raw.Call(Request(1, GateMember::EnsureVisible), reply) ? 1 : 2;
  });
  // Without iterating the main context: the call is queued there, its thread waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  server_.Stop();
  client.join();
  EXPECT_EQ(outcome, 2);
  // The queued call, when the context runs at last, calls nothing.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_TRUE(gate_.calls.empty());
}

TEST(GatePeerTest, OnlyProcessesOfTheSameUserMayCall) {
  EXPECT_FALSE(IsGatePeerAllowed(nullptr));
  GCredentials* own = g_credentials_new();
  EXPECT_TRUE(IsGatePeerAllowed(own));
  GCredentials* other = g_credentials_new();
  // Setting another user only changes the structure, which is all the check reads.
  ASSERT_TRUE(g_credentials_set_unix_user(other, geteuid() + 1, nullptr));
  EXPECT_FALSE(IsGatePeerAllowed(other));
  g_object_unref(own);
  g_object_unref(other);
}

}  // namespace
}  // namespace wisplets
