// The wire protocol between the web process extension, which defines `window.external` in
// pages, and the program, which answers its calls. One request and one reply travel over a
// Unix-domain stream socket per call; the web process waits for the reply, so page script sees
// each member return synchronously.
//
// Every message is a frame: a 32-bit little-endian payload length, then the payload. Numbers in
// payloads are little-endian too.
//
//   request payload  u8 protocol version (kGateProtocolVersion)
//                    u64 page id (the web page's id, equal to the web view's page id)
//                    u16 member (its dispatch id: 100..110, 200)
//                    u8 argument count (at most kMaxGateArguments), then each argument as a value
//   reply payload    u8 protocol version
//                    u8 status (GateStatus)
//                    u8 result kind: 0 a value, 1 a byte array (u32 length, the bytes)
//   value            u8 kind (CVariant::Kind order: 0 Empty, 1 Null, 2 Bool, 3 Int32, 4 Double,
//                    5 String, 6 Object), then: Bool u8 0 or 1; Int32 4 bytes; Double the 8 bytes
//                    of the IEEE 754 value; String a text; Object u32 count, then count pairs of
//                    texts (name, value) of its text properties
//   text             u32 byte length, then UTF-8 bytes (no terminator; NUL bytes are kept)
//
// Decoding never trusts a length: frames above kMaxGateFrameSize (requests above
// kMaxGateRequestSize), lengths that run past the payload, unknown kinds or members and bytes
// left over all make a message malformed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Variant.h"

namespace wisplets {

inline constexpr uint8_t kGateProtocolVersion = 1;
inline constexpr size_t kGateFrameHeaderSize = 4;
// The largest frame either side sends: large enough for a post body of dropped files, small
// enough that a confused peer cannot make the other side allocate without bound.
inline constexpr uint32_t kMaxGateFrameSize = 256u * 1024 * 1024;
// The largest request payload, 64 MiB. Requests come from web processes, which run whatever
// their pages do, so the program reads no more than this of one request. The most a page sends
// in one legitimate call is two texts of ten million characters (addMenuItem, notify and
// getPostBody take two), at most three UTF-8 bytes a UTF-16 unit: 60 MiB with room for the
// fields around them. A larger call fails in the page (a RangeError) without reaching the
// program.
inline constexpr uint32_t kMaxGateRequestSize = 64u * 1024 * 1024;
inline constexpr size_t kMaxGateArguments = 8;

// The members of the page interface, by dispatch id.
enum class GateMember : uint16_t {
  Version = 100,
  Visible = 101,
  SetValue = 102,
  GetValue = 103,
  SetIcon = 104,
  AddMenuItem = 105,
  ClearMenuItems = 106,
  Notify = 107,
  Navigate = 108,
  GetPostBody = 109,
  EnsureVisible = 110,
  Verify = 200,
};

// The declared type of a member's parameter: what the extension converts a script value to,
// and what the program accepts on the wire.
enum class GateParam {
  Text,     // String
  Int32,    // Int32
  Double,   // Double
  Variant,  // any kind; objects only as present
  Values,   // any kind; an object carries its text properties (the page's form values)
};

enum class GateResult { None, Text, Bool, Bytes };

enum class GateMemberKind { Property, Method };

struct GateMemberInfo {
  GateMember member;
  const char* name;  // as pages call it
  GateMemberKind kind;
  std::vector<GateParam> params;
  GateResult result;
};

// Every member, in dispatch id order.
const std::vector<GateMemberInfo>& GateMembers();
// The member with this dispatch id, or nullptr.
const GateMemberInfo* FindGateMember(uint16_t id);

enum class GateStatus : uint8_t {
  Ok = 0,
  InvalidArgument = 1,  // the page passed arguments the member does not take
  NoSuchPage = 2,       // no window answers for the page (any more)
};

struct GateRequest {
  uint64_t pageId = 0;
  GateMember member = GateMember::Version;
  std::vector<CVariant> args;
};

struct GateReply {
  enum class ResultKind : uint8_t { Value = 0, Bytes = 1 };

  GateStatus status = GateStatus::Ok;
  ResultKind resultKind = ResultKind::Value;
  CVariant value;              // with ResultKind::Value
  std::vector<uint8_t> bytes;  // with ResultKind::Bytes
};

// Whole frames (header and payload). False when the frame would exceed kMaxGateFrameSize (a
// request kMaxGateRequestSize) or a request holds more than kMaxGateArguments arguments;
// `frame` is then left empty.
bool EncodeGateRequest(const GateRequest& request, std::vector<uint8_t>& frame);
bool EncodeGateReply(const GateReply& reply, std::vector<uint8_t>& frame);

// The payload length announced by a frame header of kGateFrameHeaderSize bytes. False when it
// exceeds `maxPayloadSize` (kMaxGateRequestSize for requests).
bool ReadGateFrameHeader(const uint8_t* header, uint32_t& payloadSize,
                         uint32_t maxPayloadSize = kMaxGateFrameSize);

// Decode a payload (without its header). False when it is malformed; the output is then
// unspecified.
bool DecodeGateRequest(const uint8_t* payload, size_t size, GateRequest& request);
bool DecodeGateReply(const uint8_t* payload, size_t size, GateReply& reply);

}  // namespace wisplets
