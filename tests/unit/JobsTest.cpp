#include <gtest/gtest.h>

#include "app/Jobs.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/ScopedEnv.h"
#include "model/AppStore.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;
using testing::CFakeShell;
using testing::CFakeTransport;
using testing::CScopedEnv;

constexpr char16_t kWisplets[] = u"Software\\Veltrix\\Wisplets\\Wisplets\\";
constexpr char16_t kAppKey[] = u"Software\\Veltrix\\Wisplets";

class JobsTest : public ::testing::Test {
 protected:
  JobsTest() : services_(Make()) {}

  Services Make() {
    Services services;
    services.registry = &registry_;
    services.shell = &shell_;
    services.transport = &transport_;
    return services;
  }

  void AddWisplet(const std::u16string& key, const std::u16string& url, const char16_t* startup) {
    registry_.SetString(kWisplets + key, u"url", url);
    if (startup) registry_.SetString(kWisplets + key, u"startup", startup);
  }

  CFakeRegistry registry_;
  CFakeShell shell_;
  CFakeTransport transport_;
  CScopedEnv host_{"WISPLETS_SERVICE_HOST", std::string("svc.test:8080")};
  CScopedServices services_;
};

TEST_F(JobsTest, StartupLaunchesExactlyTheMarkedWisplets) {
  AddWisplet(u"a1", u"http://one.test/", u"yes");
  AddWisplet(u"b2", u"http://two.test/ with blank", u"YES");
  AddWisplet(u"c3", u"http://three.test/", u"");
  AddWisplet(u"d4", u"http://four.test/", nullptr);
  AddWisplet(u"e5", u"http://five.test/", u"no");
  AddWisplet(u"f6", u"http://six.test/", u"yes ");
  AddWisplet(u"g7", u"\"quoted\"", u"Yes");
  EXPECT_EQ(RunStartupJob(/*pauseMs=*/0), 0);
  EXPECT_EQ(shell_.launches,
            (std::vector<std::u16string>{u"http://one.test/", u"http://two.test/ with blank",
                                         u"\"quoted\""}));
}

TEST_F(JobsTest, StartupSkipsKeysWhoseNameDoesNotFitTheBuffer) {
  AddWisplet(std::u16string(300, u'z'), u"http://long.test/", u"yes");
  AddWisplet(u"a", u"http://short.test/", u"yes");
  EXPECT_EQ(RunStartupJob(/*pauseMs=*/0), 0);
  // The enumeration ends at the first name that does not fit, as the registry's does.
  EXPECT_EQ(shell_.launches, (std::vector<std::u16string>{u"http://short.test/"}));
}

TEST_F(JobsTest, StartupWithoutWispletsKeyLaunchesNothing) {
  EXPECT_EQ(RunStartupJob(/*pauseMs=*/0), 0);
  EXPECT_TRUE(shell_.launches.empty());
}

TEST_F(JobsTest, StartupWithBrokenStoreLaunchesNothing) {
  AddWisplet(u"a1", u"http://one.test/", u"yes");
  registry_.broken = true;
  EXPECT_EQ(RunStartupJob(/*pauseMs=*/0), 0);
  EXPECT_TRUE(shell_.launches.empty());
}

TEST_F(JobsTest, InstallCreatesTheMachineIdAndReportsIt) {
  EXPECT_EQ(RunPingJob(Ping::Install), 0);
  std::u16string magic;
  ASSERT_TRUE(registry_.GetString(kAppKey, u"magic", magic));
  ASSERT_EQ(magic.size(), 38u);
  EXPECT_EQ(magic.front(), u'{');
  EXPECT_EQ(magic.back(), u'}');
  const std::u16string id = GetMachineId();
  ASSERT_EQ(transport_.requests.size(), 1u);
  EXPECT_EQ(transport_.requests[0].host, u"svc.test");
  EXPECT_EQ(transport_.requests[0].port, 8080);
  EXPECT_EQ(transport_.requests[0].path, u"client/onoff.php?a=on&v=1.92b&m=" + id);
  EXPECT_EQ(transport_.requests[0].userAgent, u"IE - Wisplets");
  EXPECT_FALSE(transport_.requests[0].secure);

  // A second install keeps the identity it has.
  EXPECT_EQ(RunPingJob(Ping::Install), 0);
  std::u16string again;
  registry_.GetString(kAppKey, u"magic", again);
  EXPECT_EQ(again, magic);
}

TEST_F(JobsTest, UninstallSendsTheStoredIdAndNeverCreatesOne) {
  EXPECT_EQ(RunPingJob(Ping::Uninstall), 0);
  ASSERT_EQ(transport_.requests.size(), 1u);
  EXPECT_EQ(transport_.requests[0].path, u"client/onoff.php?a=off&v=1.92b&m=");
  std::u16string magic;
  EXPECT_FALSE(registry_.GetString(kAppKey, u"magic", magic));

  registry_.SetString(kAppKey, u"magic", u"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}");
  RunPingJob(Ping::Uninstall);
  EXPECT_EQ(transport_.requests.back().path,
            u"client/onoff.php?a=off&v=1.92b&m=0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d");
}

TEST_F(JobsTest, PingWithoutAnswerStillSucceeds) {
  transport_.replies.clear();  // every request goes unanswered
  EXPECT_EQ(RunPingJob(Ping::Uninstall), 0);
  EXPECT_EQ(transport_.requests.size(), 1u);
}

TEST_F(JobsTest, EmptyServiceHostSendsNothing) {
  CScopedEnv off("WISPLETS_SERVICE_HOST", std::string());
  EXPECT_EQ(RunPingJob(Ping::Install), 0);
  EXPECT_EQ(RunPingJob(Ping::Uninstall), 0);
  EXPECT_TRUE(transport_.requests.empty());
}

TEST_F(JobsTest, StoredEmptyServiceHostSendsNothing) {
  CScopedEnv unset("WISPLETS_SERVICE_HOST", std::nullopt);
  registry_.SetString(kAppKey, u"service_host", u"");
  EXPECT_EQ(RunPingJob(Ping::Install), 0);
  EXPECT_TRUE(transport_.requests.empty());
}

}  // namespace
}  // namespace wisplets
