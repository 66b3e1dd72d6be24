/*
 * Translates requests and replies to and from length-prefixed, little-endian frames, and holds the
 * member tables that decoding and dispatch look ids up in. CFrameWriter appends fields and
 * CPayloadReader consumes them in the same order, so a layout change on one side needs its
 * counterpart on the other. A receiver first passes the header to ReadGateFrameHeader to learn the
 * payload size, then gives the payload alone to a decoder. Shared memory itself does not travel in
 * a frame, only its size.
 */
#include "pageapi/GateProtocol.h"

#include <cstring>
#include <limits>

#include "model/Utf.h"

namespace wisplets {
namespace {

// Builds one frame: fields are appended in wire order and Finish comes last. Finish moves the
// buffer away, so a writer serves for a single frame.
class CFrameWriter {
 public:
  // Reserves the header bytes up front, so that Finish can fill in the length without shifting the
  // payload.
  CFrameWriter() { out_.resize(kGateFrameHeaderSize); }

  void U8(uint8_t v) { out_.push_back(v); }
  void U16(uint16_t v) { Little(v, 2); }
  void U32(uint32_t v) { Little(v, 4); }
  void U64(uint64_t v) { Little(v, 8); }

  // False when the length does not fit the length field; the frame cap catches the rest.
  bool Bytes(const uint8_t* data, size_t size) {
    if (size > std::numeric_limits<uint32_t>::max()) return false;
    U32(static_cast<uint32_t>(size));
    out_.insert(out_.end(), data, data + size);
    return true;
  }

  // The length counts UTF-8 bytes, not UTF-16 units: a text of the single character U+00E9 goes
  // out as length 2 and the bytes C3 A9.
  bool Text(const std::u16string& text) {
    const std::string utf8 = Utf16ToUtf8(text);
    return Bytes(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size());
  }

  bool Value(const CVariant& value) {
    // The enumerator's number goes on the wire, so renumbering CVariant::Kind changes the format
    // for both ends.
    U8(static_cast<uint8_t>(value.kind()));
    switch (value.kind()) {
      case CVariant::Kind::Empty:
      case CVariant::Kind::Null:
        return true;
      case CVariant::Kind::Bool:
        U8(value.boolValue() ? 1 : 0);
        return true;
      case CVariant::Kind::Int32:
        // The cast keeps the bit pattern, so -1 travels as four FF bytes and the reader's cast
        // back restores it.
        U32(static_cast<uint32_t>(value.int32Value()));
        return true;
      case CVariant::Kind::Double: {
        const double d = value.doubleValue();
        uint64_t bits = 0;
        static_assert(sizeof bits == sizeof d, "IEEE 754 double expected");
        // Copying the bits instead of converting the number preserves negative zero and values
        // that are not numbers.
        std::memcpy(&bits, &d, sizeof bits);
        U64(bits);
        return true;
      }
      case CVariant::Kind::String:
        return Text(value.stringValue());
      case CVariant::Kind::Object: {
        const auto& properties = value.textProperties();
        if (properties.size() > std::numeric_limits<uint32_t>::max()) return false;
        U32(static_cast<uint32_t>(properties.size()));
        for (const auto& [name, text] : properties) {
          if (!Text(name) || !Text(text)) return false;
        }
        return true;
      }
    }
    // The kind byte is already in the buffer at this point, so after a failure the caller has to
    // drop the whole frame, as both encoders do.
    return false;
  }

  // Puts the payload length in front; false when the payload is larger than `maxPayload`.
  bool Finish(std::vector<uint8_t>& frame, uint32_t maxPayload) {
    // The constructor put the header bytes in, so this subtraction cannot wrap; the header is not
    // counted in the length.
    const size_t payload = out_.size() - kGateFrameHeaderSize;
    if (payload > maxPayload) return false;
    for (size_t i = 0; i < kGateFrameHeaderSize; ++i) {
      // Low byte first: a payload of 300 bytes gives 44, then 1, then zeros.
      out_[i] = static_cast<uint8_t>((payload >> (8 * i)) & 0xFF);
    }
    frame = std::move(out_);
    return true;
  }

 private:
  void Little(uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>((v >> (8 * i)) & 0xFF));
  }

  std::vector<uint8_t> out_;
};

// Reads a payload from the front; every read checks the remaining length first, so a lying
// length field can only make a read fail, never read past the end.
class CPayloadReader {
 public:
  // Keeps a pointer to the caller's bytes, which must outlive the reader; decoded texts and byte
  // arrays are copies.
  CPayloadReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  // Both decoders finish with this test, so a payload with bytes left over is refused.
  bool AtEnd() const { return at_ == size_; }

  bool U8(uint8_t& v) {
    uint64_t w = 0;
    // A failed read leaves the output as it was and consumes nothing.
    if (!Little(1, w)) return false;
    v = static_cast<uint8_t>(w);
    return true;
  }
  bool U16(uint16_t& v) {
    uint64_t w = 0;
    if (!Little(2, w)) return false;
    v = static_cast<uint16_t>(w);
    return true;
  }
  bool U32(uint32_t& v) {
    uint64_t w = 0;
    if (!Little(4, w)) return false;
    v = static_cast<uint32_t>(w);
    return true;
  }
  bool U64(uint64_t& v) { return Little(8, v); }

  bool Bytes(std::vector<uint8_t>& out) {
    uint32_t length = 0;
    // Comparing with what remains, instead of adding length to the position, avoids a sum that
    // could overflow. A refused length has already been consumed, so the reader is of no use after
    // a failure.
    if (!U32(length) || length > size_ - at_) return false;
    out.assign(data_ + at_, data_ + at_ + length);
    at_ += length;
    return true;
  }

  bool Text(std::u16string& out) {
    uint32_t length = 0;
    if (!U32(length) || length > size_ - at_) return false;
    // The explicit length keeps zero bytes inside the text from ending it early.
    out = Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data_ + at_), length));
    at_ += length;
    return true;
  }

  bool Value(CVariant& out) {
    uint8_t kind = 0;
    if (!U8(kind)) return false;
    // The byte may match no enumerator; it then falls past the cases to the final false.
    switch (static_cast<CVariant::Kind>(kind)) {
      case CVariant::Kind::Empty:
        out = CVariant();
        return true;
      case CVariant::Kind::Null:
        out = CVariant::Null();
        return true;
      case CVariant::Kind::Bool: {
        uint8_t b = 0;
        // Only 0 and 1 are accepted, which leaves each truth value a single encoding.
        if (!U8(b) || b > 1) return false;
        out = CVariant::Bool(b == 1);
        return true;
      }
      case CVariant::Kind::Int32: {
        uint32_t v = 0;
        if (!U32(v)) return false;
        out = CVariant::Int32(static_cast<int32_t>(v));
        return true;
      }
      case CVariant::Kind::Double: {
        uint64_t bits = 0;
        if (!U64(bits)) return false;
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        out = CVariant::Double(d);
        return true;
      }
      case CVariant::Kind::String: {
        std::u16string text;
        if (!Text(text)) return false;
        out = CVariant::String(std::move(text));
        return true;
      }
      case CVariant::Kind::Object: {
        uint32_t count = 0;
        if (!U32(count)) return false;
        // Each pair takes at least its two length fields, so a count the payload cannot hold
        // is refused before anything is reserved for it.
        if (count > (size_ - at_) / 8) return false;
        CVariant::TextProperties properties;
        properties.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
          std::u16string name;
          std::u16string text;
          if (!Text(name) || !Text(text)) return false;
          properties.emplace_back(std::move(name), std::move(text));
        }
        out = CVariant::Object(std::move(properties));
        return true;
      }
    }
    return false;
  }

 private:
  bool Little(size_t bytes, uint64_t& v) {
    // Relies on the position never passing the size, which holds because it advances only after a
    // check like this one.
    if (bytes > size_ - at_) return false;
    v = 0;
    // Each byte is widened to 64 bits before the shift, since shifting a plain int by 32 or more
    // is undefined. The bytes 2C 01 give 44 + 256 = 300.
    for (size_t i = 0; i < bytes; ++i) v |= static_cast<uint64_t>(data_[at_ + i]) << (8 * i);
    at_ += bytes;
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

// The table is built on the first call and lives until the program ends, so pointers to its rows
// stay valid. ExecuteGateRequest reads arguments by position according to these parameter lists,
// so a changed row needs the matching case changed too.
const std::vector<GateMemberInfo>& GateMembers() {
  using P = GateParam;
  using K = GateMemberKind;
  using R = GateResult;
  static const std::vector<GateMemberInfo> members = {
      {GateMember::Version, "version", K::Property, {}, R::Text},
      {GateMember::Visible, "visible", K::Property, {}, R::Bool},
      {GateMember::SetValue, "setValue", K::Method, {P::Int32, P::Text}, R::None},
      {GateMember::GetValue, "getValue", K::Method, {P::Int32}, R::Text},
      {GateMember::SetIcon, "setIcon", K::Method, {P::Text}, R::None},
      {GateMember::AddMenuItem, "addMenuItem", K::Method, {P::Text, P::Text, P::Int32}, R::None},
      {GateMember::ClearMenuItems, "clearMenuItems", K::Method, {}, R::None},
      {GateMember::Notify,
       "notify",
       K::Method,
       {P::Text, P::Int32, P::Int32, P::Double, P::Variant},
       R::None},
      {GateMember::Navigate, "navigate", K::Method, {P::Text}, R::None},
      {GateMember::GetPostBody, "getPostBody", K::Method, {P::Values, P::Values}, R::Bytes},
      {GateMember::EnsureVisible, "ensureVisible", K::Method, {}, R::None},
      {GateMember::Verify, "verify", K::Method, {P::Variant}, R::None},
  };
  return members;
}

// A separate table because both interfaces have an ensureVisible; the two differ in id, and
// requests carry the id, not the name.
const std::vector<GateMemberInfo>& AlertGateMembers() {
  using P = GateParam;
  using K = GateMemberKind;
  using R = GateResult;
  static const std::vector<GateMemberInfo> members = {
      {GateMember::AlertClose, "close", K::Method, {}, R::None},
      {GateMember::AlertNavigateWisplet, "navigateWisplet", K::Method, {P::Text}, R::None},
      {GateMember::AlertEnsureVisible, "ensureVisible", K::Method, {}, R::None},
  };
  return members;
}

// Stands outside both tables, so code that lists an interface's members does not meet it;
// FindGateMember checks for it separately.
const GateMemberInfo& PageInterfaceNameQuery() {
  static const GateMemberInfo query = {GateMember::PageInterfaceName,
                                       "pageInterfaceName",
                                       GateMemberKind::Property,
                                       {},
                                       GateResult::Text};
  return query;
}

// Takes the raw number so that an id straight from the wire can be tested before it is used as a
// GateMember. The result points into a static table and is null for an unknown id.
const GateMemberInfo* FindGateMember(uint16_t id) {
  for (const auto* table : {&GateMembers(), &AlertGateMembers()}) {
    for (const auto& info : *table) {
      if (static_cast<uint16_t>(info.member) == id) return &info;
    }
  }
  if (static_cast<uint16_t>(PageInterfaceNameQuery().member) == id) {
    return &PageInterfaceNameQuery();
  }
  return nullptr;
}

bool EncodeGateRequest(const GateRequest& request, std::vector<uint8_t>& frame) {
  // Clearing first, with Finish filling the frame only on success, leaves it empty after any
  // failure.
  frame.clear();
  // Has to precede the narrowing of the count to one byte below.
  if (request.args.size() > kMaxGateArguments) return false;
  CFrameWriter writer;
  writer.U8(kGateProtocolVersion);
  writer.U64(request.pageId);
  writer.U16(static_cast<uint16_t>(request.member));
  writer.U8(static_cast<uint8_t>(request.args.size()));
  for (const auto& arg : request.args) {
    if (!writer.Value(arg)) return false;
  }
  return writer.Finish(frame, kMaxGateRequestSize);
}

bool EncodeGateReply(const GateReply& reply, std::vector<uint8_t>& frame) {
  frame.clear();
  CFrameWriter writer;
  writer.U8(kGateProtocolVersion);
  writer.U8(static_cast<uint8_t>(reply.status));
  if (reply.resultKind == GateReply::ResultKind::Bytes) {
    writer.U8(static_cast<uint8_t>(GateReply::ResultKind::Bytes));
    if (!writer.Bytes(reply.bytes.data(), reply.bytes.size())) return false;
  } else if (reply.resultKind == GateReply::ResultKind::SharedBytes) {
    if (!reply.shared) return false;
    writer.U8(static_cast<uint8_t>(GateReply::ResultKind::SharedBytes));
    // The size alone is written; the memory has to reach the other side by another way.
    writer.U64(reply.shared->Size());
  } else {
    writer.U8(static_cast<uint8_t>(GateReply::ResultKind::Value));
    if (!writer.Value(reply.value)) return false;
  }
  return writer.Finish(frame, kMaxGateFrameSize);
}

bool ReadGateFrameHeader(const uint8_t* header, uint32_t& payloadSize, uint32_t maxPayloadSize) {
  uint32_t size = 0;
  for (size_t i = 0; i < kGateFrameHeaderSize; ++i) {
    size |= static_cast<uint32_t>(header[i]) << (8 * i);
  }
  // A caller may set a tighter limit but cannot raise it above kMaxGateFrameSize. On refusal
  // payloadSize is left untouched.
  if (size > maxPayloadSize || size > kMaxGateFrameSize) return false;
  payloadSize = size;
  return true;
}

// Fills the request as it reads, so after false it may be half filled and must be discarded.
// Argument kinds are not compared with the member's parameters here; ExecuteGateRequest does that.
bool DecodeGateRequest(const uint8_t* payload, size_t size, GateRequest& request) {
  if (size > kMaxGateRequestSize) return false;
  CPayloadReader reader(payload, size);
  uint8_t version = 0;
  uint16_t member = 0;
  uint8_t count = 0;
  // The version is read before the fields whose layout it governs.
  if (!reader.U8(version) || version != kGateProtocolVersion) return false;
  if (!reader.U64(request.pageId) || !reader.U16(member)) return false;
  // Refusing unknown ids here means the cast below yields only members that have a table row.
  if (FindGateMember(member) == nullptr) return false;
  request.member = static_cast<GateMember>(member);
  if (!reader.U8(count) || count > kMaxGateArguments) return false;
  request.args.clear();
  request.args.resize(count);
  for (auto& arg : request.args) {
    if (!reader.Value(arg)) return false;
  }
  return reader.AtEnd();
}

bool DecodeGateReply(const uint8_t* payload, size_t size, GateReply& reply) {
  CPayloadReader reader(payload, size);
  uint8_t version = 0;
  uint8_t status = 0;
  uint8_t kind = 0;
  if (!reader.U8(version) || version != kGateProtocolVersion) return false;
  // Failed serves as the highest valid status: one added after it would be refused until this
  // bound moves.
  if (!reader.U8(status) || status > static_cast<uint8_t>(GateStatus::Failed)) return false;
  reply.status = static_cast<GateStatus>(status);
  if (!reader.U8(kind)) return false;
  if (kind == static_cast<uint8_t>(GateReply::ResultKind::Bytes)) {
    reply.resultKind = GateReply::ResultKind::Bytes;
    reply.value = CVariant();
    if (!reader.Bytes(reply.bytes)) return false;
  } else if (kind == static_cast<uint8_t>(GateReply::ResultKind::SharedBytes)) {
    reply.resultKind = GateReply::ResultKind::SharedBytes;
    reply.value = CVariant();
    reply.bytes.clear();
    // Drops memory left from an earlier use of the reply, as the payload brings only a size.
    reply.shared.reset();
    if (!reader.U64(reply.sharedSize)) return false;
  } else if (kind == static_cast<uint8_t>(GateReply::ResultKind::Value)) {
    reply.resultKind = GateReply::ResultKind::Value;
    reply.bytes.clear();
    if (!reader.Value(reply.value)) return false;
  } else {
    return false;
  }
  return reader.AtEnd();
}

}  // namespace wisplets
