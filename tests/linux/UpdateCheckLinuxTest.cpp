// The manual update check over the real transport and store, against a loopback server that
// stands in for the service host: the result codes the manager's "Check for Updates" reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "ShellTestSupport.h"
#include "fakes/PrivateHome.h"
#include "fakes/RecordingUpdateDialogs.h"
#include "fakes/ScopedEnv.h"
#include "linux/net/CurlTransport.h"
#include "linux/store/SqliteRegistry.h"
#include "model/AppStore.h"
#include "platform/Services.h"
#include "update/UpdateCheck.h"
#include "update/UpdateDialog.h"

namespace wisplets::testing {
namespace {

// Runs CheckForUpdates over a registry file and curl, so a reply goes from a file under site_
// through the loopback server to a result code and, for a newer version, a recorded offer. Members
// are built in declaration order and depend on those above them: the server needs its folder, the
// host variable the server's port, the services the registry and transport. SetUp then stores the
// id that the requests carry.
class UpdateCheckLinuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(site_.path() / "client");
    OpenAppKey().SetString(u"magic", u"{0123ABCD-0000-0000-0000-00000000CAFE}");
  }
  void Reply(const std::string& body) {
    shelltest::WriteFile((site_.path() / "client" / "version.php").string(), body);
  }
  Services Make() {
    Services services;
    services.registry = &registry_;
    services.transport = &transport_;
    return services;
  }

  CPrivateHome home_;
  CScopedEnv tmp_{"TMP", home_.home()};
  CTempFolder site_;
  CLoopbackServer server_{LoopbackServerOptions{LoopbackServerOptions::Scheme::Http, site_.str()}};
  CScopedEnv host_{"WISPLETS_SERVICE_HOST", server_.HostAndPort()};
  CSqliteRegistry registry_{home_.configHome() + "/store.sqlite3"};
  CCurlTransport transport_;
  CScopedServices services_{Make()};
  CRecordingUpdateDialogs dialogs_;
  CScopedUpdateDialogPresenter presenter_{&dialogs_};
};

TEST_F(UpdateCheckLinuxTest, ManualCheckReportsWhatTheServiceHostSaid) {
  ASSERT_TRUE(server_.running());
  struct Case {
    const char* reply;  // nullptr: no reply file, the server answers 404
    UpdateCheckResult result;
  };
  // The case without a file must come first: Reply leaves its file in place, so a later nullptr
  // case would get the previous reply instead of a 404.
  const Case cases[] = {
      {nullptr, UpdateError},
      {"", UpdateError},
      {"<html><body>Internal error</body></html>", UpdateError},
      {"<version><cur>1.92</cur><message>m</message><url>http://x/</url></version>", UpdateLatest},
      {"<?xml version=\"1.0\"?>\r\n<version>\r\n <cur>1.92.0.1</cur>\r\n"
       " <message>Now\twith\ttabs</message>\r\n <url>http://x/get</url>\r\n</version>\r\n",
       UpdateAvailable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply ? c.reply : "(404)");
    if (c.reply) Reply(c.reply);
    EXPECT_EQ(CheckForUpdates(UpdateCheck::Manual), c.result);
  }
  const std::vector<UpdateOffer> offers = dialogs_.offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].version, u"1.92.0.1");
  EXPECT_EQ(offers[0].message, u"Nowwithtabs");
  EXPECT_EQ(offers[0].url, u"http://x/get");

  const std::vector<LoggedRequest> requests = server_.RequestsTo("/client/version.php");
  ASSERT_EQ(requests.size(), std::size(cases));
  for (const LoggedRequest& request : requests) {
    // The m parameter is the stored magic value without braces and hyphens, in lower case.
    EXPECT_EQ(request.target,
              "/client/version.php?v=1.92b&bwf=0&m=0123abcd00000000000000000000cafe");
    EXPECT_EQ(request.method, "GET");
  }
}

TEST_F(UpdateCheckLinuxTest, AnUnreachableServiceHostIsAnErrorThatStillCounts) {
  ASSERT_TRUE(server_.running());
  {
    // This override ends with the block, so the automatic check below has the running server as
    // its host and could reach it.
    CScopedEnv nobody("WISPLETS_SERVICE_HOST", "127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
    EXPECT_EQ(CheckForUpdates(UpdateCheck::Manual), UpdateError);
  }
  uint32_t stamp = 0;
  EXPECT_TRUE(OpenAppKey().QueryDword(u"last_update_check", stamp));
  EXPECT_GT(stamp, 1700000000u);
  // The automatic check of a start within the hour is skipped, even with a newer version
  // waiting.
  Reply("<version><cur>2</cur></version>");
  // A skipped check returns UpdateError just as a failed one does; the empty request list is what
  // shows that nothing was sent.
  EXPECT_EQ(CheckForUpdates(UpdateCheck::Automatic), UpdateError);
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_TRUE(dialogs_.offers().empty());
}

}  // namespace
}  // namespace wisplets::testing
