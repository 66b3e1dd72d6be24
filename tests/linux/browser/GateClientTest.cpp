// The extension's client against the program's real gate server, and against peers that fail.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "fakes/PrivateHome.h"
#include "fakes/RecordingGate.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "linux/gtk/GateServer.h"
#include "linux/webext/GateClient.h"

namespace wisplets {
namespace {

using testing::CPrivateHome;
using testing::CRecordingGate;
using testing::CTempFolder;

// The server's folder goes into a runtime folder of the test's own.
class GateClientTest : public ::testing::Test {
 protected:
  // The runtime folder of a private home (mode 0700), named by XDG_RUNTIME_DIR.
  CPrivateHome home_;
};

// Makes the call on a thread of its own while this thread runs the default main context, as
// the program's UI thread does.
GateCallResult CallWhileTheUiRuns(CGateClient& client, const GateRequest& request,
                                  GateReply& reply) {
  std::atomic<bool> done{false};
  GateCallResult result = GateCallResult::Unavailable;
  std::thread thread([&] {
    result = client.Call(request, reply);
    done = true;
    g_main_context_wakeup(nullptr);
  });
  while (!done) g_main_context_iteration(nullptr, TRUE);
  thread.join();
  return result;
}

GateRequest GetValue(uint64_t pageId) {
  GateRequest request;
  request.pageId = pageId;
  request.member = GateMember::GetValue;
  request.args = {CVariant::Int32(0)};
  return request;
}

TEST_F(GateClientTest, CallsReuseOneConnectionAndCarryLargeTexts) {
  CGateServer server;
  ASSERT_TRUE(server.Start());
  CRecordingGate gate;
  gate.stored = std::u16string(10 * 1024 * 1024, u'\u00e9');
  server.Register(3, &gate);
  CGateClient client(server.socketPath());
  for (int i = 0; i < 3; ++i) {
    GateReply reply;
    ASSERT_EQ(CallWhileTheUiRuns(client, GetValue(3), reply), GateCallResult::Answered);
    EXPECT_EQ(reply.status, GateStatus::Ok);
    EXPECT_EQ(reply.value.stringValue().size(), gate.stored.size());
  }
  EXPECT_EQ(gate.calls.size(), 3u);
}

TEST_F(GateClientTest, NoProgramMeansUnavailable) {
  CTempFolder folder;
  for (const std::string& path :
       {std::string(), (folder.path() / "missing").string(), std::string(200, 'x')}) {
    CGateClient client(path);
    GateReply reply;
    EXPECT_EQ(client.Call(GetValue(1), reply), GateCallResult::Unavailable) << path;
  }
}

TEST_F(GateClientTest, AProgramThatStoppedMeansUnavailable) {
  CGateServer server;
  ASSERT_TRUE(server.Start());
  CRecordingGate gate;
  server.Register(3, &gate);
  CGateClient client(server.socketPath());
  GateReply reply;
  ASSERT_EQ(CallWhileTheUiRuns(client, GetValue(3), reply), GateCallResult::Answered);
  server.Stop();
  EXPECT_EQ(client.Call(GetValue(3), reply), GateCallResult::Unavailable);
  EXPECT_EQ(client.Call(GetValue(3), reply), GateCallResult::Unavailable);
}

// A peer that takes the connection and never answers: the call gives up after the timeout
// instead of hanging the page.
TEST_F(GateClientTest, ASilentPeerTimesOut) {
  CTempFolder folder;
  const std::string path = (folder.path() / "silent").string();
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);

  CGateClient client(path, std::chrono::milliseconds(200));
  GateReply reply;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client.Call(GetValue(1), reply), GateCallResult::Unavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  close(listener);
}

}  // namespace
}  // namespace wisplets
