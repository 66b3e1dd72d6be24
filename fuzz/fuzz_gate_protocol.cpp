// The page interface's wire format, read as the program reads a web process's frames: the
// header, the request, the dispatch of a decoded request to a window; and replies, as the web
// process reads them. A decoded message encodes again to a frame that decodes to the same.
#include <cstdlib>
#include <cstring>

#include "pageapi/GateDispatch.h"
#include "pageapi/GateProtocol.h"

namespace {

using namespace wisplets;

// A window that takes every call and answers with fixed values.
class CSinkGate final : public IBrowserGate2 {
 public:
  std::u16string version() override { return u"1.92b"; }
  bool visible() override { return true; }
  void setValue(int32_t, const std::u16string&) override {}
  std::u16string getValue(int32_t) override { return u"v"; }
  void setIcon(const std::u16string&) override {}
  void addMenuItem(const std::u16string&, const std::u16string&, int32_t) override {}
  void clearMenuItems() override {}
  void notify(const std::u16string&, int32_t, int32_t, double, const CVariant&) override {}
  void navigate(const std::u16string&) override {}
  PostBodyStatus getPostBody(const CVariant&, const CVariant&, IPostBodySink& body) override {
    static const uint8_t kBody[] = {1, 2};
    if (!body.Begin(sizeof kBody) || !body.Write(kBody, sizeof kBody)) {
      return PostBodyStatus::StoreFailed;
    }
    return PostBodyStatus::Built;
  }
  void ensureVisible() override {}
  void verify(const CVariant&) override {}
};

void CheckRequestRoundTrip(const GateRequest& request) {
  std::vector<uint8_t> frame;
  if (!EncodeGateRequest(request, frame)) return;
  uint32_t size = 0;
  if (frame.size() < kGateFrameHeaderSize ||
      !ReadGateFrameHeader(frame.data(), size, kMaxGateRequestSize) ||
      size != frame.size() - kGateFrameHeaderSize) {
    std::abort();
  }
  GateRequest again;
  if (!DecodeGateRequest(frame.data() + kGateFrameHeaderSize, size, again)) std::abort();
  if (again.pageId != request.pageId || again.member != request.member ||
      again.args.size() != request.args.size()) {
    std::abort();
  }
}

void CheckReplyRoundTrip(const GateReply& reply) {
  std::vector<uint8_t> frame;
  if (!EncodeGateReply(reply, frame)) return;
  GateReply again;
  if (!DecodeGateReply(frame.data() + kGateFrameHeaderSize, frame.size() - kGateFrameHeaderSize,
                       again) ||
      again.status != reply.status || again.resultKind != reply.resultKind ||
      again.bytes != reply.bytes) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size >= kGateFrameHeaderSize) {
    uint32_t announced = 0;
    (void)ReadGateFrameHeader(data, announced, kMaxGateRequestSize);
    (void)ReadGateFrameHeader(data, announced);
  }
  GateRequest request;
  if (DecodeGateRequest(data, size, request)) {
    CheckRequestRoundTrip(request);
    CSinkGate gate;
    CheckReplyRoundTrip(ExecuteGateRequest(&gate, request));
    // Without a window nothing is done, whatever the page sent.
    if (ExecuteGateRequest(nullptr, request).status == GateStatus::Ok) std::abort();
  }
  GateReply reply;
  if (DecodeGateReply(data, size, reply)) CheckReplyRoundTrip(reply);
  return 0;
}
