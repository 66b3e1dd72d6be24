// The page interface's wire protocol: every value kind survives a round trip, and decoding
// refuses malformed frames without reading past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fakes/RecordingGate.h"
#include "pageapi/GateDispatch.h"
#include "pageapi/GateProtocol.h"

namespace wisplets {
namespace {

// The payload of a whole frame, after checking that its header announces exactly that much.
std::vector<uint8_t> PayloadOf(const std::vector<uint8_t>& frame) {
  EXPECT_GE(frame.size(), kGateFrameHeaderSize);
  uint32_t size = 0;
  EXPECT_TRUE(ReadGateFrameHeader(frame.data(), size));
  EXPECT_EQ(size, frame.size() - kGateFrameHeaderSize);
  return std::vector<uint8_t>(frame.begin() + kGateFrameHeaderSize, frame.end());
}

bool SameVariant(const CVariant& a, const CVariant& b) {
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case CVariant::Kind::Empty:
    case CVariant::Kind::Null:
      return true;
    case CVariant::Kind::Bool:
      return a.boolValue() == b.boolValue();
    case CVariant::Kind::Int32:
      return a.int32Value() == b.int32Value();
    case CVariant::Kind::Double: {
      // Bit for bit, so that NaN and -0 count as kept.
      const double x = a.doubleValue();
      const double y = b.doubleValue();
      return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case CVariant::Kind::String:
      return a.stringValue() == b.stringValue();
    case CVariant::Kind::Object:
      return a.textProperties() == b.textProperties();
  }
  return false;
}

std::vector<CVariant> EveryKind() {
  return {
      CVariant(),
      CVariant::Null(),
      CVariant::Bool(true),
      CVariant::Bool(false),
      CVariant::Int32(0),
      CVariant::Int32(-1),
      CVariant::Int32(std::numeric_limits<int32_t>::min()),
      CVariant::Int32(std::numeric_limits<int32_t>::max()),
      CVariant::Double(2.5),
      CVariant::Double(-0.0),
      CVariant::Double(std::numeric_limits<double>::infinity()),
      CVariant::Double(std::numeric_limits<double>::quiet_NaN()),
      CVariant::String(u""),
      CVariant::String(std::u16string(u"nul\0inside", 10)),
      CVariant::String(u"caf\u00e9 \u20ac \U0001F600"),
      CVariant::Object(),
      CVariant::Object({{u"b", u"2"}, {u"a", u""}, {u"\u00e9", std::u16string(u"\0", 1)}}),
  };
}

TEST(GateProtocolTest, RequestsCarryEveryValueKind) {
  GateRequest request;
  request.pageId = 0x0123456789ABCDEFull;
  request.member = GateMember::Verify;
  for (const CVariant& value : EveryKind()) {
    request.args = {value};
    std::vector<uint8_t> frame;
    ASSERT_TRUE(EncodeGateRequest(request, frame));
    const std::vector<uint8_t> payload = PayloadOf(frame);
    GateRequest decoded;
    ASSERT_TRUE(DecodeGateRequest(payload.data(), payload.size(), decoded));
    EXPECT_EQ(decoded.pageId, request.pageId);
    EXPECT_EQ(decoded.member, GateMember::Verify);
    ASSERT_EQ(decoded.args.size(), 1u);
    EXPECT_TRUE(SameVariant(decoded.args[0], value)) << static_cast<int>(value.kind());
  }
}

TEST(GateProtocolTest, RequestsKeepArgumentOrderAndMember) {
  GateRequest request;
  request.pageId = 7;
  request.member = GateMember::Notify;
  request.args = {CVariant::String(u"<b>x</b>"), CVariant::Int32(200), CVariant::Int32(100),
                  CVariant::Double(5), CVariant::String(u"none")};
  std::vector<uint8_t> frame;
  ASSERT_TRUE(EncodeGateRequest(request, frame));
  const std::vector<uint8_t> payload = PayloadOf(frame);
  GateRequest decoded;
  ASSERT_TRUE(DecodeGateRequest(payload.data(), payload.size(), decoded));
  ASSERT_EQ(decoded.args.size(), request.args.size());
  for (size_t i = 0; i < request.args.size(); ++i) {
    EXPECT_TRUE(SameVariant(decoded.args[i], request.args[i])) << i;
  }
}

TEST(GateProtocolTest, RepliesCarryValuesAndByteArrays) {
  for (const CVariant& value : EveryKind()) {
    GateReply reply;
    reply.value = value;
    std::vector<uint8_t> frame;
    ASSERT_TRUE(EncodeGateReply(reply, frame));
    const std::vector<uint8_t> payload = PayloadOf(frame);
    GateReply decoded;
    ASSERT_TRUE(DecodeGateReply(payload.data(), payload.size(), decoded));
    EXPECT_EQ(decoded.status, GateStatus::Ok);
    EXPECT_EQ(decoded.resultKind, GateReply::ResultKind::Value);
    EXPECT_TRUE(SameVariant(decoded.value, value));
  }
  for (GateStatus status : {GateStatus::Ok, GateStatus::InvalidArgument, GateStatus::NoSuchPage}) {
    GateReply reply;
    reply.status = status;
    reply.resultKind = GateReply::ResultKind::Bytes;
    reply.bytes = {0x00, 0xFF, 0x0D, 0x0A, 0x00};
    std::vector<uint8_t> frame;
    ASSERT_TRUE(EncodeGateReply(reply, frame));
    const std::vector<uint8_t> payload = PayloadOf(frame);
    GateReply decoded;
    ASSERT_TRUE(DecodeGateReply(payload.data(), payload.size(), decoded));
    EXPECT_EQ(decoded.status, status);
    EXPECT_EQ(decoded.resultKind, GateReply::ResultKind::Bytes);
    EXPECT_EQ(decoded.bytes, reply.bytes);
  }
}

TEST(GateProtocolTest, TenMillionCharacterTextsPass) {
  // Three UTF-8 bytes a character: 30 MB on the wire, well inside the frame limit.
  const std::u16string big(10 * 1000 * 1000, u'\u20ac');
  GateRequest request;
  request.member = GateMember::SetValue;
  request.args = {CVariant::Int32(0), CVariant::String(big)};
  std::vector<uint8_t> frame;
  ASSERT_TRUE(EncodeGateRequest(request, frame));
  const std::vector<uint8_t> payload = PayloadOf(frame);
  GateRequest decoded;
  ASSERT_TRUE(DecodeGateRequest(payload.data(), payload.size(), decoded));
  EXPECT_EQ(decoded.args[1].stringValue(), big);
}

TEST(GateProtocolTest, HeadersAboveTheLimitAreRefused) {
  const struct {
    uint32_t size;
    bool accepted;
  } cases[] = {
      {0, true},
      {kMaxGateFrameSize, true},
      {kMaxGateFrameSize + 1, false},
      {0xFFFFFFFFu, false},
  };
  for (const auto& c : cases) {
    const uint8_t header[kGateFrameHeaderSize] = {
        static_cast<uint8_t>(c.size), static_cast<uint8_t>(c.size >> 8),
        static_cast<uint8_t>(c.size >> 16), static_cast<uint8_t>(c.size >> 24)};
    uint32_t size = 12345;
    EXPECT_EQ(ReadGateFrameHeader(header, size), c.accepted) << c.size;
    if (c.accepted) {
      EXPECT_EQ(size, c.size);
    }
  }
}

TEST(GateProtocolTest, EveryTruncationOfAValidPayloadIsRefused) {
  GateRequest request;
  request.pageId = 99;
  request.member = GateMember::GetPostBody;
  request.args = {CVariant::Object({{u"name", u"value"}}), CVariant::String(u"text"),
                  CVariant::Double(1.5), CVariant::Int32(3), CVariant::Bool(true)};
  std::vector<uint8_t> frame;
  ASSERT_TRUE(EncodeGateRequest(request, frame));
  const std::vector<uint8_t> payload = PayloadOf(frame);
  for (size_t size = 0; size < payload.size(); ++size) {
    // A copy of exactly `size` bytes, so that a read past the end is a real one (ASan).
    const std::vector<uint8_t> cut(payload.begin(), payload.begin() + size);
    GateRequest decoded;
    EXPECT_FALSE(DecodeGateRequest(cut.data(), cut.size(), decoded)) << size;
  }

  GateReply reply;
  reply.resultKind = GateReply::ResultKind::Bytes;
  reply.bytes = {1, 2, 3};
  ASSERT_TRUE(EncodeGateReply(reply, frame));
  const std::vector<uint8_t> replyPayload = PayloadOf(frame);
  for (size_t size = 0; size < replyPayload.size(); ++size) {
    const std::vector<uint8_t> cut(replyPayload.begin(), replyPayload.begin() + size);
    GateReply decoded;
    EXPECT_FALSE(DecodeGateReply(cut.data(), cut.size(), decoded)) << size;
  }
}

// Hand-made request payloads: version, page id, member, count, then values.
std::vector<uint8_t> RawRequest(uint16_t member, std::vector<uint8_t> rest, uint8_t version = 1) {
  // Sized once and filled in place: growing the vector by insert makes GCC 12 at -O2 warn
  // falsely about the copy's bounds.
  std::vector<uint8_t> payload(11 + rest.size(), 0);
  payload[0] = version;
  payload[1] = 1;  // page id 1, little-endian
  payload[9] = static_cast<uint8_t>(member);
  payload[10] = static_cast<uint8_t>(member >> 8);
  std::copy(rest.begin(), rest.end(), payload.begin() + 11);
  return payload;
}

TEST(GateProtocolTest, MalformedRequestsAreRefused) {
  const struct {
    const char* what;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"unknown protocol version", RawRequest(200, {1, 0}, 2)},
      {"unknown member", RawRequest(111, {0})},
      {"member 0", RawRequest(0, {0})},
      {"too many arguments", RawRequest(200, {9, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"fewer arguments than counted", RawRequest(200, {2, 0})},
      {"unknown value kind", RawRequest(200, {1, 7})},
      {"boolean other than 0 or 1", RawRequest(200, {1, 2, 2})},
      {"text longer than the payload", RawRequest(200, {1, 5, 10, 0, 0, 0, 'a', 'b'})},
      {"text length near 4 GiB", RawRequest(200, {1, 5, 0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
      {"property count the payload cannot hold",
       RawRequest(200, {1, 6, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0, 0, 0, 0})},
      {"bytes left over", RawRequest(200, {1, 0, 0})},
  };
  for (const auto& c : cases) {
    GateRequest decoded;
    EXPECT_FALSE(DecodeGateRequest(c.payload.data(), c.payload.size(), decoded)) << c.what;
  }
  // The well-formed neighbour of those cases decodes, so the cases fail for their own reason.
  const std::vector<uint8_t> good = RawRequest(200, {1, 5, 2, 0, 0, 0, 'a', 'b'});
  GateRequest decoded;
  ASSERT_TRUE(DecodeGateRequest(good.data(), good.size(), decoded));
  EXPECT_EQ(decoded.args[0].stringValue(), u"ab");
}

TEST(GateProtocolTest, MalformedRepliesAreRefused) {
  const struct {
    const char* what;
    std::vector<uint8_t> payload;
  } cases[] = {
      {"empty", {}},
      {"unknown protocol version", {2, 0, 0, 0}},
      {"unknown status", {1, 4, 0, 0}},
      {"unknown result kind", {1, 0, 3, 0}},
      {"shared byte array without its length", {1, 0, 2, 0, 0, 0, 0}},
      {"byte array longer than the payload", {1, 0, 1, 4, 0, 0, 0, 1, 2}},
      {"bytes left over", {1, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    GateReply decoded;
    EXPECT_FALSE(DecodeGateReply(c.payload.data(), c.payload.size(), decoded)) << c.what;
  }
}

TEST(GateProtocolTest, EncodingRefusesMoreArgumentsThanAFrameMayCarry) {
  GateRequest request;
  request.member = GateMember::Verify;
  request.args.resize(kMaxGateArguments + 1);
  std::vector<uint8_t> frame = {1, 2, 3};
  EXPECT_FALSE(EncodeGateRequest(request, frame));
  EXPECT_TRUE(frame.empty());
}

TEST(GateProtocolTest, MemberTableListsTheTwelveDispatchIds) {
  std::vector<uint16_t> ids;
  for (const GateMemberInfo& info : GateMembers())
    ids.push_back(static_cast<uint16_t>(info.member));
  EXPECT_EQ(ids,
            (std::vector<uint16_t>{100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 200}));
  EXPECT_EQ(FindGateMember(111), nullptr);
  ASSERT_NE(FindGateMember(107), nullptr);
  EXPECT_STREQ(FindGateMember(107)->name, "notify");
  EXPECT_EQ(FindGateMember(107)->params.size(), 5u);
}

// --- Carrying a decoded request out on a window ---

GateRequest Request(GateMember member, std::vector<CVariant> args) {
  GateRequest request;
  request.member = member;
  request.args = std::move(args);
  return request;
}

TEST(GateDispatchTest, ArgumentsOfTheWrongNumberOrKindCallNothing) {
  testing::CRecordingGate gate;
  const GateRequest cases[] = {
      Request(GateMember::SetValue, {CVariant::Int32(0)}),
      Request(GateMember::SetValue, {CVariant::Int32(0), CVariant::Int32(1)}),
      Request(GateMember::SetValue, {CVariant::String(u"0"), CVariant::String(u"x")}),
      Request(GateMember::GetValue, {}),
      Request(GateMember::Notify, {CVariant::String(u"c"), CVariant::Int32(1), CVariant::Int32(2),
                                   CVariant::Int32(3), CVariant()}),
      Request(GateMember::ClearMenuItems, {CVariant()}),
      Request(GateMember::GetPostBody, {CVariant::String(u"a"), CVariant::Object()}),
      Request(GateMember::GetPostBody, {CVariant::Object(), CVariant::Null()}),
  };
  for (const GateRequest& request : cases) {
    EXPECT_EQ(ExecuteGateRequest(&gate, request).status, GateStatus::InvalidArgument)
        << static_cast<int>(request.member);
    // A refused post body is refused whether or not a window answers.
    EXPECT_EQ(ExecuteGateRequest(nullptr, request).status, GateStatus::InvalidArgument);
  }
  EXPECT_TRUE(gate.calls.empty());
}

TEST(GateDispatchTest, APageWithoutAWindowGetsNoSuchPage) {
  EXPECT_EQ(ExecuteGateRequest(nullptr, Request(GateMember::Version, {})).status,
            GateStatus::NoSuchPage);
  EXPECT_EQ(ExecuteGateRequest(nullptr, Request(GateMember::GetValue, {CVariant::Int32(0)})).status,
            GateStatus::NoSuchPage);
}

TEST(GateDispatchTest, ResultsHaveTheMembersTypes) {
  testing::CRecordingGate gate;
  gate.stored = u"prefs";
  gate.isVisible = false;
  gate.postBody = {1, 2};
  const GateReply version = ExecuteGateRequest(&gate, Request(GateMember::Version, {}));
  EXPECT_EQ(version.value.stringValue(), u"1.92b");
  const GateReply visible = ExecuteGateRequest(&gate, Request(GateMember::Visible, {}));
  EXPECT_EQ(visible.value.kind(), CVariant::Kind::Bool);
  EXPECT_FALSE(visible.value.boolValue());
  const GateReply value =
      ExecuteGateRequest(&gate, Request(GateMember::GetValue, {CVariant::Int32(1)}));
  EXPECT_EQ(value.value.stringValue(), u"prefs");
  const GateReply body = ExecuteGateRequest(
      &gate, Request(GateMember::GetPostBody, {CVariant::Object(), CVariant::Object()}));
  EXPECT_EQ(body.resultKind, GateReply::ResultKind::Bytes);
  EXPECT_EQ(body.bytes, (std::vector<uint8_t>{1, 2}));
  const GateReply none =
      ExecuteGateRequest(&gate, Request(GateMember::Navigate, {CVariant::String(u"x")}));
  EXPECT_EQ(none.status, GateStatus::Ok);
  EXPECT_EQ(none.value.kind(), CVariant::Kind::Empty);
}

}  // namespace
}  // namespace wisplets
