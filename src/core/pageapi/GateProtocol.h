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
//                    u16 member (its dispatch id: 100..110, 200 for the site window's
//                    interface; 301..303 for a notification popup's, whose dispatch ids
//                    101..103 are moved up by 200 into a range of their own; 1 for the
//                    question which of the two a page has)
//                    u8 argument count (at most kMaxGateArguments), then each argument as a value
//   reply payload    u8 protocol version
//                    u8 status (GateStatus)
//                    u8 result kind: 0 a value, 1 a byte array (u32 length, the bytes), 2 a
//                    byte array in a shared memory file (u64 length; the file's descriptor
//                    travels as SCM_RIGHTS ancillary data with the reply's first bytes)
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
#include <memory>
#include <string>
#include <vector>

#include "model/Variant.h"
#include "platform/SharedMemory.h"

namespace wisplets {

inline constexpr uint8_t kGateProtocolVersion = 1;
inline constexpr size_t kGateFrameHeaderSize = 4;
// The largest frame either side sends, small enough that a confused peer cannot make the other
// side allocate without bound. Post bodies above CPostBodyBuffer's inline limit (128 MiB) do not
// travel in a frame but in a shared memory file beside it, up to kMaxPostBodySize (2 GiB).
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
  // A notification popup's page interface (IAlertGate).
  AlertClose = 301,
  AlertNavigateWisplet = 302,
  AlertEnsureVisible = 303,
  // Not a member of any `window.external`: the extension asks which interface a page gets
  // (the answer is the text kBrowserGateName, kAlertGateName or kNoGateName).
  PageInterfaceName = 1,
};

inline constexpr char16_t kBrowserGateName[] = u"IBrowserGate2";
inline constexpr char16_t kAlertGateName[] = u"IAlertGate";
// A page that gets no `window.external` at all (a popup of another site kept inside a Wisplet).
inline constexpr char16_t kNoGateName[] = u"none";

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

// Every member of the site window's interface, in dispatch id order.
const std::vector<GateMemberInfo>& GateMembers();
// Every member of a notification popup's interface, in dispatch id order.
const std::vector<GateMemberInfo>& AlertGateMembers();
// The question which interface a page gets.
const GateMemberInfo& PageInterfaceNameQuery();
// The member (of either interface) or the question with this id on the wire, or nullptr.
const GateMemberInfo* FindGateMember(uint16_t id);

enum class GateStatus : uint8_t {
  Ok = 0,
  InvalidArgument = 1,  // the page passed arguments the member does not take
  NoSuchPage = 2,       // no window answers for the page (any more)
  Failed = 3,           // the window could not carry the call out (a post body too large)
};

struct GateRequest {
  uint64_t pageId = 0;
  GateMember member = GateMember::Version;
  std::vector<CVariant> args;
};

struct GateReply {
  enum class ResultKind : uint8_t { Value = 0, Bytes = 1, SharedBytes = 2 };

  GateStatus status = GateStatus::Ok;
  ResultKind resultKind = ResultKind::Value;
  CVariant value;              // with ResultKind::Value
  std::vector<uint8_t> bytes;  // with ResultKind::Bytes
  // With ResultKind::SharedBytes: the sealed file (set by the sender, and by the receiver's
  // transport once the descriptor has arrived) and the length the reply announced.
  std::shared_ptr<platform::CSharedMemoryFile> shared;
  uint64_t sharedSize = 0;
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
