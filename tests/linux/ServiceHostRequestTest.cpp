// The program's own requests to the service host, against a loopback server that stands in
// for it: made by the built program, and by the core over the real transport and store.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "ProgramRunner.h"
#include "fakes/PrivateHome.h"
#include "fakes/ScopedEnv.h"
#include "linux/net/CurlTransport.h"
#include "linux/store/SqliteRegistry.h"
#include "model/WispletInfo.h"
#include "platform/Services.h"

namespace wisplets::testing {
namespace {

TEST(ServiceHostRequestTest, InstallAndUninstallAreReported) {
  CLoopbackServer server;
  ASSERT_TRUE(server.running());
  CProgramHome home;
  home.env["WISPLETS_SERVICE_HOST"] = server.HostAndPort();
  ASSERT_EQ(home.Run("wisplets", {"-install"}).exitCode, 0);
  ASSERT_EQ(home.Run("wisplets", {"-uninstall"}).exitCode, 0);
  const std::vector<LoggedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const std::regex on("/client/onoff\\.php\\?a=on&v=1\\.92b&m=([0-9a-f]{32})");
  const std::regex off("/client/onoff\\.php\\?a=off&v=1\\.92b&m=([0-9a-f]{32})");
  std::smatch onMatch, offMatch;
  ASSERT_TRUE(std::regex_match(requests[0].target, onMatch, on)) << requests[0].target;
  ASSERT_TRUE(std::regex_match(requests[1].target, offMatch, off)) << requests[1].target;
  EXPECT_EQ(onMatch[1], offMatch[1]) << "the same machine id";
  for (const LoggedRequest& request : requests) {
    EXPECT_EQ(request.Header("User-Agent"), "IE - Wisplets");
  }

  // An empty service host setting sends nothing.
  home.env["WISPLETS_SERVICE_HOST"] = "";
  ASSERT_EQ(home.Run("wisplets", {"-install"}).exitCode, 0);
  EXPECT_EQ(server.requests().size(), 2u);
}

// The site menu request sends the address as it was given: its "#" and blanks arrive
// encoded, not cut.
TEST(ServiceHostRequestTest, SiteMenuRequestCarriesTheWholeAddress) {
  CLoopbackServer server;
  ASSERT_TRUE(server.running());
  CPrivateHome home;
  CScopedEnv tmp("TMP", home.home());
  CScopedEnv host("WISPLETS_SERVICE_HOST", server.HostAndPort());
  CSqliteRegistry registry(home.configHome() + "/store.sqlite3");
  CCurlTransport transport;
  Services services;
  services.registry = &registry;
  services.transport = &transport;
  CScopedServices scoped(services);

  CWispletInfo info;
  EXPECT_TRUE(info.Resolve(u"http://example.test/a b#inbox"));
  const std::vector<LoggedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/client/get_site_menu.php?u=http://example.test/a%20b%23inbox");
  EXPECT_EQ(requests[0].Header("User-Agent"), "IE - Wisplets");
}

}  // namespace
}  // namespace wisplets::testing
