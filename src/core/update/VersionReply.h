// The service host's answer to the version request, read apart from the transfer: a pure
// function over the reply text, so that it can be tested and fuzzed on its own.
//
// The reply is an XML document such as
//
//   <version><cur>1.93b</cur><message>What is new</message><url>http://...</url></version>
//
// Its "version" element is looked for depth first in the whole document (the document element
// counts); "cur", "message" and "url" depth first below it. The text of an element is the value
// of its first child node, exactly as sent: blanks and line breaks around it are kept, and it is
// empty when the element is missing, has no child or starts with a nested element. Element
// names compare exactly, with case; attributes and all other elements are ignored. A reply that
// breaks off part way still yields the elements read before the break.
//
// Text after "<code>" may hold "<" characters that are not markup (see ProtectCodeRegions).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace wisplets {

struct VersionReply {
  std::u16string cur;      // the newest version, suffix included ("1.93b")
  std::u16string message;  // the explanation for the user, as sent
  std::u16string url;      // the installer or the page the update dialog's Install opens
};

// Version replies are a few hundred characters. A longer text is refused as a whole rather
// than parsed: a document of many small elements costs the parser far more memory than its
// size, and no honest reply comes near this.
inline constexpr size_t kMaxVersionReplyUnits = size_t{1} << 20;

// The reply's texts, or nothing when it holds no version element (also for an empty reply,
// one that is not XML, and one longer than kMaxVersionReplyUnits).
std::optional<VersionReply> ParseVersionReply(std::u16string_view reply);

// The reply prepared for the XML parser. Each "<code>" (exact, with case) opens a region from
// the character after the tag to the first "</code>" from there on; the search for the next
// "<code>" starts at the first character of the region just opened, so regions may overlap. A
// region without its "</code>" protects nothing. A "<" inside a region, after its first
// character, is text rather than markup, so it is written as "&lt;"; the "<" of the tags
// themselves and one that opens a region stay markup. Linear in the length of the text.
std::u16string ProtectCodeRegions(std::u16string_view reply);

}  // namespace wisplets
