#include "update/VersionReply.h"

#include <pugixml.hpp>
#include <vector>

#include "model/Utf.h"

namespace wisplets {
namespace {

constexpr std::u16string_view kCodeOpen = u"<code>";
constexpr std::u16string_view kCodeClose = u"</code>";

// Text exactly as sent: whitespace-only text nodes are kept (so an element holding a line break
// before a nested element has that line break as its text), and line ends are not rewritten.
constexpr unsigned kParseOptions =
    (pugi::parse_default | pugi::parse_ws_pcdata) & ~static_cast<unsigned>(pugi::parse_eol);

// The first element named `name` below `root`, depth first in document order. Iterative: a
// reply nested a hundred thousand levels deep must not use up the stack.
pugi::xml_node FindElement(pugi::xml_node root, const char* name) {
  pugi::xml_node node = root.first_child();
  while (node) {
    if (node.type() == pugi::node_element && std::string_view(node.name()) == name) return node;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    if (!node || node == root) break;
    node = node.next_sibling();
  }
  return {};
}

// The value of the element's first child: its text when the element starts with text, else
// empty (an element, or no child at all).
std::u16string TextOf(pugi::xml_node element) {
  if (!element) return {};
  return Utf8ToUtf16(element.first_child().value());
}

}  // namespace

std::u16string ProtectCodeRegions(std::u16string_view reply) {
  const size_t n = reply.size();
  // nextClose[i]: where the first "</code>" at or after i starts (n when there is none), found
  // once from the end so that many open tags without a close stay linear.
  std::vector<size_t> nextClose(n + 1, n);
  for (size_t i = n; i-- > 0;) {
    nextClose[i] = reply.compare(i, kCodeClose.size(), kCodeClose) == 0 ? i : nextClose[i + 1];
  }
  // depth[i] > 0: position i lies inside at least one region, after that region's first
  // character. Overlapping regions are counted with a running sum of their starts and ends.
  std::vector<int> change(n + 1, 0);
  bool any = false;
  for (size_t at = reply.find(kCodeOpen); at != std::u16string_view::npos;
       at = reply.find(kCodeOpen, at)) {
    const size_t start = at + kCodeOpen.size();
    const size_t close = nextClose[start];
    if (close < n && close > start + 1) {
      ++change[start + 1];
      --change[close];
      any = true;
    }
    at = start;  // the next "<code>" is looked for from the region's first character on
  }
  if (!any) return std::u16string(reply);

  std::u16string prepared;
  prepared.reserve(n + 16);
  int depth = 0;
  for (size_t i = 0; i < n; ++i) {
    depth += change[i];
    if (reply[i] == u'<' && depth > 0) {
      prepared += u"&lt;";
    } else {
      prepared += reply[i];
    }
  }
  return prepared;
}

std::optional<VersionReply> ParseVersionReply(std::u16string_view reply) {
  if (reply.empty() || reply.size() > kMaxVersionReplyUnits) return std::nullopt;
  const std::string text = Utf16ToUtf8(ProtectCodeRegions(reply));
  pugi::xml_document document;
  // A reply that is not well-formed keeps what was read before the fault, so the status is
  // not looked at: the version element decides.
  document.load_buffer(text.data(), text.size(), kParseOptions, pugi::encoding_utf8);
  const pugi::xml_node version = FindElement(document, "version");
  if (!version) return std::nullopt;
  VersionReply result;
  result.cur = TextOf(FindElement(version, "cur"));
  result.message = TextOf(FindElement(version, "message"));
  result.url = TextOf(FindElement(version, "url"));
  return result;
}

}  // namespace wisplets
