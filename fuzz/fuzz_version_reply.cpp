// The service host's version reply: the "<code>" pre-pass and the XML reading after it.
#include <cstdlib>

#include "FuzzText.h"
#include "update/VersionReply.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wisplets;
  const std::u16string reply = fuzz::TextOf(data, size);
  const std::u16string prepared = ProtectCodeRegions(reply);
  // The pre-pass only ever writes a "<" out as "&lt;".
  if (prepared.size() < reply.size()) std::abort();
  if (reply.find(u"<code>") == std::u16string::npos && prepared != reply) std::abort();
  const std::optional<VersionReply> parsed = ParseVersionReply(reply);
  if (parsed &&
      parsed->cur.size() + parsed->message.size() + parsed->url.size() > prepared.size()) {
    std::abort();
  }
  return 0;
}
