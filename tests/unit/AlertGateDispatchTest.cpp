// The page interface's dispatch when a notification popup's page calls: its three members
// reach the popup, the site window's members do not, and the extension's question which
// interface a page has gets the right answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/RecordingGate.h"
#include "pageapi/GateDispatch.h"
#include "pageapi/GateProtocol.h"

namespace wisplets {
namespace {

class CRecordingAlertGate : public IAlertGate {
 public:
  void close() override { calls.push_back("close"); }
  void navigateWisplet(const std::u16string& url) override {
    calls.push_back("navigateWisplet " + std::string(url.begin(), url.end()));
  }
  void ensureVisible() override { calls.push_back("ensureVisible"); }
  std::vector<std::string> calls;
};

GateRequest Request(GateMember member, std::vector<CVariant> args = {}) {
  GateRequest request;
  request.member = member;
  request.args = std::move(args);
  return request;
}

TEST(AlertGateDispatchTest, PopupMembersReachThePopupOnly) {
  CRecordingAlertGate alert;
  testing::CRecordingGate site;
  const GateTarget popup{nullptr, &alert};
  const GateTarget window{&site, nullptr};

  EXPECT_EQ(ExecuteGateRequest(popup, Request(GateMember::AlertClose)).status, GateStatus::Ok);
  EXPECT_EQ(ExecuteGateRequest(popup, Request(GateMember::AlertNavigateWisplet,
                                              {CVariant::String(u"http://a.test/")}))
                .status,
            GateStatus::Ok);
  EXPECT_EQ(ExecuteGateRequest(popup, Request(GateMember::AlertEnsureVisible)).status,
            GateStatus::Ok);
  EXPECT_EQ(alert.calls,
            (std::vector<std::string>{"close", "navigateWisplet http://a.test/", "ensureVisible"}));

  // A popup's page has none of the site window's members, and the other way round.
  EXPECT_EQ(ExecuteGateRequest(popup, Request(GateMember::Version)).status, GateStatus::NoSuchPage);
  EXPECT_EQ(
      ExecuteGateRequest(popup, Request(GateMember::Navigate, {CVariant::String(u"x")})).status,
      GateStatus::NoSuchPage);
  EXPECT_EQ(ExecuteGateRequest(window, Request(GateMember::AlertClose)).status,
            GateStatus::NoSuchPage);
  EXPECT_EQ(ExecuteGateRequest(&site, Request(GateMember::AlertClose)).status,
            GateStatus::NoSuchPage);
  EXPECT_TRUE(site.calls.empty());
  EXPECT_EQ(alert.calls.size(), 3u);
}

TEST(AlertGateDispatchTest, PopupArgumentsAreChecked) {
  CRecordingAlertGate alert;
  const GateTarget popup{nullptr, &alert};
  const GateRequest cases[] = {
      Request(GateMember::AlertNavigateWisplet),
      Request(GateMember::AlertNavigateWisplet, {CVariant::Int32(1)}),
      Request(GateMember::AlertClose, {CVariant::Bool(true)}),
  };
  for (const GateRequest& request : cases) {
    EXPECT_EQ(ExecuteGateRequest(popup, request).status, GateStatus::InvalidArgument);
  }
  EXPECT_TRUE(alert.calls.empty());
}

TEST(AlertGateDispatchTest, TheInterfaceQuestionNamesThePagesInterface) {
  CRecordingAlertGate alert;
  testing::CRecordingGate site;
  const GateReply popup =
      ExecuteGateRequest(GateTarget{nullptr, &alert}, Request(GateMember::PageInterfaceName));
  EXPECT_EQ(popup.value.stringValue(), kAlertGateName);
  const GateReply window =
      ExecuteGateRequest(GateTarget{&site, nullptr}, Request(GateMember::PageInterfaceName));
  EXPECT_EQ(window.value.stringValue(), kBrowserGateName);
  EXPECT_EQ(ExecuteGateRequest(GateTarget{}, Request(GateMember::PageInterfaceName)).status,
            GateStatus::NoSuchPage);
  // A page registered without an interface is told so, and its calls reach nothing.
  const GateTarget withheld{nullptr, nullptr, true};
  EXPECT_EQ(
      ExecuteGateRequest(withheld, Request(GateMember::PageInterfaceName)).value.stringValue(),
      kNoGateName);
  EXPECT_EQ(ExecuteGateRequest(withheld, Request(GateMember::EnsureVisible)).status,
            GateStatus::NoSuchPage);
  EXPECT_TRUE(site.calls.empty());
}

TEST(AlertGateDispatchTest, PopupRequestsCrossTheWire) {
  // The popup's members and the question are known ids on the wire; others are not.
  for (const GateMember member : {GateMember::AlertClose, GateMember::AlertNavigateWisplet,
                                  GateMember::AlertEnsureVisible, GateMember::PageInterfaceName}) {
    GateRequest request = Request(member);
    if (member == GateMember::AlertNavigateWisplet) request.args = {CVariant::String(u"u")};
    request.pageId = 42;
    std::vector<uint8_t> frame;
    ASSERT_TRUE(EncodeGateRequest(request, frame));
    GateRequest decoded;
    ASSERT_TRUE(DecodeGateRequest(frame.data() + kGateFrameHeaderSize,
                                  frame.size() - kGateFrameHeaderSize, decoded));
    EXPECT_EQ(decoded.member, member);
    EXPECT_EQ(decoded.pageId, 42u);
  }
  EXPECT_EQ(FindGateMember(304), nullptr);
  EXPECT_EQ(FindGateMember(0), nullptr);
  // The site window's interface lists none of them.
  for (const GateMemberInfo& info : GateMembers()) EXPECT_LT(static_cast<int>(info.member), 300);
}

}  // namespace
}  // namespace wisplets
