// A notification popup's page over the real gate socket: the popup registered for its page
// answers its three members on the UI thread, and the extension's question which interface a
// page gets is answered for popups, site windows and unknown pages alike.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "GateTestSupport.h"
#include "fakes/PrivateHome.h"
#include "fakes/RecordingGate.h"
#include "linux/gtk/GateServer.h"
#include "linux/webext/GateClient.h"
#include "linux/webext/PageInterface.h"
#include "pageapi/GateProtocol.h"

namespace wisplets {
namespace {

using testing::Request;
using testing::RunClient;
// Records the calls and the thread they came on.
class CRecordingAlertGate : public IAlertGate {
 public:
  void close() override { Record("close"); }
  void navigateWisplet(const std::u16string& url) override {
    // Takes each UTF-16 unit as one char, which is right for ASCII addresses such as the one used
    // here.
    Record("navigateWisplet " + std::string(url.begin(), url.end()));
  }
  void ensureVisible() override { Record("ensureVisible"); }

  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;

 private:
  // The name and the thread are stored together, so both vectors have the same length and one
  // index refers to the same call in each.
  void Record(std::string call) {
    calls.push_back(std::move(call));
    threads.push_back(std::this_thread::get_id());
  }
};

class AlertGateServerTest : public ::testing::Test {
 protected:
  // Declared before the server so that the private home is in place when the server is constructed
  // and is still there when it is destroyed.
  testing::CPrivateHome home_;
  CGateServer server_;
  CRecordingAlertGate alert_;
  testing::CRecordingGate site_;
};

TEST_F(AlertGateServerTest, ThePopupsMembersReachItOnTheUiThread) {
  ASSERT_TRUE(server_.Start());
  server_.Register(7, &alert_);
  std::vector<GateStatus> statuses;
  // Call returns with the reply filled in, and the gate has to answer on this test's thread. The
  // client's work therefore goes through RunClient and does not block this thread by running
  // inline.
  RunClient([&] {
    CGateClient client(server_.socketPath());
    // Version is a member of the site window's interface. Page 7 is registered with an alert gate,
    // so that request is answered NoSuchPage, just as for an unknown page, and the gate records
    // nothing for it.
    for (const GateRequest& request :
         {Request(7, GateMember::AlertEnsureVisible),
          Request(7, GateMember::AlertNavigateWisplet, {CVariant::String(u"http://a.test/")}),
          Request(7, GateMember::AlertClose), Request(7, GateMember::Version)}) {
      GateReply reply;
      client.Call(request, reply);
      statuses.push_back(reply.status);
    }
  });
  EXPECT_EQ(statuses, (std::vector<GateStatus>{GateStatus::Ok, GateStatus::Ok, GateStatus::Ok,
                                               GateStatus::NoSuchPage}));
  EXPECT_EQ(alert_.calls,
            (std::vector<std::string>{"ensureVisible", "navigateWisplet http://a.test/", "close"}));
  for (const std::thread::id& thread : alert_.threads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(AlertGateServerTest, TheExtensionLearnsEachPagesInterface) {
  ASSERT_TRUE(server_.Start());
  server_.Register(7, &alert_);
  // Pages 7 and 8 differ only in the type of gate registered for them, and that alone decides the
  // answer. Page 9 is never registered.
  server_.Register(8, &site_);
  std::optional<PageInterfaceKind> popup, window, unknown, afterUnregister;
  RunClient([&] {
    CGateClient client(server_.socketPath());
    popup = AskPageInterfaceKind(7, client);
    window = AskPageInterfaceKind(8, client);
    unknown = AskPageInterfaceKind(9, client);
  });
  // A new client asks again afterwards: the answer follows the registrations at the time of the
  // question.
  server_.Unregister(7);
  RunClient([&] {
    CGateClient client(server_.socketPath());
    afterUnregister = AskPageInterfaceKind(7, client);
  });
  EXPECT_EQ(popup, PageInterfaceKind::Alert);
  EXPECT_EQ(window, PageInterfaceKind::Browser);
  EXPECT_EQ(unknown, std::nullopt);
  EXPECT_EQ(afterUnregister, std::nullopt);
  // The question is answered from the registration, without calling a member of the page's gate.
  EXPECT_TRUE(site_.calls.empty());
}

TEST_F(AlertGateServerTest, WithoutAProgramThePageCountsAsUnknown) {
  // Nothing listens at this path and the server is not started. The question must end with
  // "unknown" and not with an error; the client gets a limit of 500 ms.
  CGateClient client(home_.runtimeDir() + "/no-such-socket", std::chrono::milliseconds(500));
  EXPECT_EQ(AskPageInterfaceKind(7, client), std::nullopt);
}

}  // namespace
}  // namespace wisplets
