#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/RecordingUpdateDialogs.h"
#include "fakes/ScopedEnv.h"
#include "model/AppStore.h"
#include "platform/Services.h"
#include "update/UpdateCheck.h"
#include "update/UpdateDialog.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;
using testing::CFakeTransport;
using testing::CRecordingUpdateDialogs;
using testing::CScopedEnv;

constexpr char16_t kAppKey[] = u"Software\\Veltrix\\Wisplets";
constexpr char16_t kMagic[] = u"{ABCDEF01-2345-6789-ABCD-EF0123456789}";
constexpr char16_t kRequest[] =
    u"svc.test:8080/client/version.php?v=1.92b&bwf=0&m=abcdef0123456789abcdef0123456789";
constexpr uint32_t kNow = 1800000000;

constexpr char kNewer[] =
    "<version><cur>1.93b</cur><message>\tFaster\tand\r\nsafer\t</message>"
    "<url>http://svc.test/setup.exe</url></version>";
constexpr char kSame[] = "<version><cur>1.92</cur><message>m</message><url>u</url></version>";

// Runs each posted task at once on the calling thread, with the sleeps it asks for recorded
// (the update thread's loop is driven through RunUpdateThread instead).
class CRecordingRunner : public ITaskRunner {
 public:
  void Post(std::function<void()> task) override { tasks.push_back(std::move(task)); }
  std::vector<std::function<void()>> tasks;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { registry_.SetString(kAppKey, u"magic", kMagic); }

  Services Make() {
    Services services;
    services.registry = &registry_;
    services.transport = &transport_;
    return services;
  }
  std::optional<uint32_t> Stamp() {
    uint32_t value = 0;
    if (!OpenAppKey().QueryDword(u"last_update_check", value)) return std::nullopt;
    return value;
  }
  void SetStamp(uint32_t value) { OpenAppKey().SetDword(u"last_update_check", value); }
  size_t Requests() const { return transport_.requests.size(); }

  CScopedEnv host_{"WISPLETS_SERVICE_HOST", "svc.test:8080"};
  CFakeRegistry registry_;
  CFakeTransport transport_;
  CScopedServices services_{Make()};
  CRecordingUpdateDialogs dialogs_;
  CScopedUpdateDialogPresenter presenter_{&dialogs_};
};

TEST_F(UpdateCheckTest, AsksTheServiceHostWithTheVersionAndMachineId) {
  transport_.Serve(kRequest, kSame);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), UpdateLatest);
  ASSERT_EQ(Requests(), 1u);
  const HttpRequest& request = transport_.requests[0];
  EXPECT_FALSE(request.secure);
  EXPECT_EQ(request.host, u"svc.test");
  EXPECT_EQ(request.port, 8080);
  EXPECT_EQ(request.path, u"client/version.php?v=1.92b&bwf=0&m=abcdef0123456789abcdef0123456789");
  EXPECT_EQ(UpdateRequestAddress(), std::u16string(u"http://") + kRequest);
}

TEST_F(UpdateCheckTest, ANewerVersionOpensTheDialogWithTheFullVersionAndNoTabs) {
  transport_.Serve(kRequest, kNewer);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), UpdateAvailable);
  const std::vector<UpdateOffer> offers = dialogs_.offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].version, u"1.93b");
  EXPECT_EQ(offers[0].message, u"Fasterand\r\nsafer");
  EXPECT_EQ(offers[0].url, u"http://svc.test/setup.exe");
}

struct ReplyResultCase {
  const char* name;
  std::optional<std::string> body;  // nullopt: the service host does not answer
  UpdateCheckResult result;
};

class UpdateReplyResultTest : public UpdateCheckTest,
                              public ::testing::WithParamInterface<ReplyResultCase> {};

TEST_P(UpdateReplyResultTest, GivesTheResultOfTheReply) {
  if (GetParam().body) transport_.Serve(kRequest, *GetParam().body);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), GetParam().result);
  EXPECT_EQ(dialogs_.offers().size(), GetParam().result == UpdateAvailable ? 1u : 0u);
  // Every check that went to the network counts for the throttle, whatever came back.
  EXPECT_EQ(Stamp(), kNow);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateReplyResultTest,
    ::testing::Values(
        ReplyResultCase{"unreachable", std::nullopt, UpdateError},
        ReplyResultCase{"empty", "", UpdateError},
        ReplyResultCase{"not_xml", "status 404", UpdateError},
        ReplyResultCase{"no_version_element", "<versions><cur>9</cur></versions>", UpdateError},
        ReplyResultCase{"same_version", kSame, UpdateLatest},
        ReplyResultCase{"older_version", "<version><cur>1.100</cur></version>", UpdateLatest},
        ReplyResultCase{"no_cur", "<version><url>http://x/</url></version>", UpdateLatest},
        ReplyResultCase{"leading_blank", "<version><cur> 1.93</cur></version>", UpdateLatest},
        ReplyResultCase{"newer", kNewer, UpdateAvailable},
        ReplyResultCase{"newer_without_texts", "<version><cur>2</cur></version>", UpdateAvailable}),
    [](const ::testing::TestParamInfo<ReplyResultCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(UpdateCheckTest, AHugeReplyIsNoAnswer) {
  // 100 MB that starts like a good reply: the transfer refuses to hold it as text.
  std::string body = kNewer;
  body.resize(100u * 1000u * 1000u, ' ');
  transport_.Serve(kRequest, std::move(body));
  transport_.chunkSize = 1u << 20;
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), UpdateError);
  EXPECT_TRUE(dialogs_.offers().empty());
}

struct ThrottleCase {
  const char* name;
  UpdateCheck kind;
  std::optional<uint32_t> stored;  // nullopt: no stored time
  uint32_t now;
  bool runs;
};

class UpdateThrottleTest : public UpdateCheckTest,
                           public ::testing::WithParamInterface<ThrottleCase> {};

TEST_P(UpdateThrottleTest, RunsOnlyWhenMoreThanAnHourHasPassed) {
  const ThrottleCase& c = GetParam();
  transport_.Serve(kRequest, kSame);
  if (c.stored) SetStamp(*c.stored);
  const UpdateCheckResult result = CheckForUpdatesAt(c.kind, c.now);
  if (c.runs) {
    EXPECT_EQ(result, UpdateLatest);
    EXPECT_EQ(Requests(), 1u);
    EXPECT_EQ(Stamp(), c.now) << "written before the request";
  } else {
    EXPECT_EQ(result, UpdateError);
    EXPECT_EQ(Requests(), 0u);
    EXPECT_EQ(Stamp(), c.stored) << "a skipped check writes nothing";
  }
}

constexpr uint32_t kStored = 1700000000;

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateThrottleTest,
    ::testing::Values(
        ThrottleCase{"never_checked", UpdateCheck::Automatic, std::nullopt, kNow, true},
        ThrottleCase{"same_second", UpdateCheck::Automatic, kStored, kStored, false},
        ThrottleCase{"exactly_an_hour", UpdateCheck::Automatic, kStored, kStored + 3600, false},
        ThrottleCase{"an_hour_and_a_second", UpdateCheck::Automatic, kStored, kStored + 3601, true},
        // A clock set back suspends the automatic check until it passes the stored time by an
        // hour.
        ThrottleCase{"clock_set_back", UpdateCheck::Automatic, kStored, kStored - 86400, false},
        ThrottleCase{"clock_set_back_far", UpdateCheck::Automatic, kStored, 5, false},
        // The sum is 32 bits and wraps: a stored time near the end of the range lets the
        // check run.
        ThrottleCase{"sum_wraps", UpdateCheck::Automatic, 0xFFFFFF00u, 5000, true},
        ThrottleCase{"manual_same_second", UpdateCheck::Manual, kStored, kStored, true},
        ThrottleCase{"manual_clock_set_back", UpdateCheck::Manual, kStored, kStored - 86400, true}),
    [](const ::testing::TestParamInfo<ThrottleCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(UpdateCheckTest, AManualCheckHoldsOffTheAutomaticOneForAnHour) {
  transport_.Serve(kRequest, kSame);
  SetStamp(kStored);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), UpdateLatest);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Automatic, kNow + 3600), UpdateError);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Automatic, kNow + 3601), UpdateLatest);
  EXPECT_EQ(Requests(), 2u);
}

TEST_F(UpdateCheckTest, AStampOfAnotherTypeCountsAsNone) {
  transport_.Serve(kRequest, kSame);
  OpenAppKey().SetString(u"last_update_check", u"1800000000");
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Automatic, 3601), UpdateLatest);
  EXPECT_EQ(Stamp(), 3601u);
}

TEST_F(UpdateCheckTest, AStoreThatCannotBeOpenedStillLetsTheManualCheckRun) {
  transport_.Serve(u"svc.test:8080/client/version.php?v=1.92b&bwf=0&m=", kNewer);
  registry_.broken = true;
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), UpdateAvailable);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Automatic, kNow), UpdateAvailable)
      << "an unreadable time counts as 0";
}

TEST_F(UpdateCheckTest, TurnedOffServiceHostSendsAndStoresNothing) {
  CScopedEnv off("WISPLETS_SERVICE_HOST", "");
  EXPECT_EQ(UpdateRequestAddress(), u"");
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), UpdateError);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Automatic, kNow), UpdateError);
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(Stamp(), std::nullopt);
}

TEST_F(UpdateCheckTest, WithoutAPresenterTheOfferIsDroppedQuietly) {
  CScopedUpdateDialogPresenter none(nullptr);
  transport_.Serve(kRequest, kNewer);
  EXPECT_EQ(CheckForUpdatesAt(UpdateCheck::Manual, kNow), UpdateAvailable);
  EXPECT_TRUE(dialogs_.offers().empty());
}

TEST_F(UpdateCheckTest, TheUpdateThreadRepeatsTheBareRequest) {
  transport_.Serve(kRequest, kNewer);
  constexpr char16_t kLaterRequest[] =
      u"svc.test:8080/client/version.php?v=1.92b&bwf=0&m=00000000000000000000000000000001";
  transport_.Serve(kLaterRequest, kNewer);
  std::vector<uint32_t> sleeps;
  std::optional<uint32_t> stampAfterCheck;
  RunUpdateThread([&](uint32_t ms) {
    sleeps.push_back(ms);
    if (sleeps.size() == 1) {
      stampAfterCheck = Stamp();
      // The machine id is read again for every request.
      registry_.SetString(kAppKey, u"magic", u"{00000000-0000-0000-0000-000000000001}");
      SetStamp(1);
    }
    return sleeps.size() <= 2;
  });
  EXPECT_EQ(sleeps, (std::vector<uint32_t>{21600000, 21600000, 21600000}));
  ASSERT_EQ(Requests(), 3u);
  EXPECT_EQ(CFakeTransport::Key(transport_.requests[0]), kRequest);
  EXPECT_EQ(CFakeTransport::Key(transport_.requests[1]), kLaterRequest);
  EXPECT_EQ(CFakeTransport::Key(transport_.requests[2]), kLaterRequest);
  EXPECT_TRUE(stampAfterCheck.has_value()) << "the first check is the throttled one";
  EXPECT_EQ(Stamp(), 1u) << "the repeats leave the stored time alone";
  EXPECT_EQ(dialogs_.offers().size(), 1u) << "the repeats show nothing";
}

TEST_F(UpdateCheckTest, StartUpdateCheckHandsTheWorkToTheBackgroundAndReturns) {
  transport_.Serve(kRequest, kSame);
  CRecordingRunner runner;
  Services services = Make();
  services.background = &runner;
  CScopedServices scoped(services);
  StartUpdateCheck();
  EXPECT_EQ(runner.tasks.size(), 1u);
  EXPECT_EQ(Requests(), 0u) << "nothing ran on the caller's thread";
}

TEST_F(UpdateCheckTest, StartUpdateCheckWithoutARunnerChecksOnceAndReturns) {
  transport_.Serve(kRequest, kSame);
  StartUpdateCheck();
  EXPECT_EQ(Requests(), 1u);
}

}  // namespace
}  // namespace wisplets
