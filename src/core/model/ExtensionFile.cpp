// Reading the metadata lines of an extension file.
//
// An extension file is a JavaScript text. Its metadata are line comments of the form
//
//   // @key value
//
// with "//" at the very start of the line, any white space, then "@" followed by any mix of
// blanks and further "@" characters, the key up to the first blank or tab, and the value (the
// rest of the line, trimmed). Keys ignore ASCII case: "url", "name" and "icon" keep their last
// line, "include" and "exclude" collect every line. Other lines are never examined, so a
// metadata line inside a block comment or a string still counts.
//
// Line ends: from a line's start, the next CR and the next LF are searched and the line ends
// at the later of the two found (or at the end of the text). CR LF files, LF files and CR
// files all split into their lines this way; in a file that mixes them, a line ending in LF
// runs on to the next CR, and the value of such a line keeps the text in between. Files in
// use depend on that reading, so it is kept exactly.
#include "model/ExtensionFile.h"

#include "model/TextHelpers.h"

namespace wisplets {
namespace {

bool IsWhiteSpace(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f';
}

std::u16string TrimWhiteSpace(const std::u16string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsWhiteSpace(text[begin])) ++begin;
  while (end > begin && IsWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

// Finds line ends by the "later of CR and LF" rule. The next CR and LF at or after a position
// are remembered, so a long file without one of them is not searched to its end for every
// line.
class CLineEndFinder {
 public:
  explicit CLineEndFinder(const std::u16string& text) : text_(text) {}

  // The index of the character that ends the line starting at `start`, or the text's length
  // when the line runs to the end of the text.
  size_t LineEnd(size_t start) {
    const size_t cr = Next(u'\r', start, nextCr_);
    const size_t lf = Next(u'\n', start, nextLf_);
    if (cr == std::u16string::npos && lf == std::u16string::npos) return text_.size();
    if (cr == std::u16string::npos) return lf;
    if (lf == std::u16string::npos) return cr;
    return cr > lf ? cr : lf;
  }

 private:
  size_t Next(char16_t c, size_t start, size_t& cached) {
    if (cached != std::u16string::npos && (cached == kUnknown || cached < start)) {
      cached = text_.find(c, start);
    }
    return cached;
  }

  static constexpr size_t kUnknown = std::u16string::npos - 1;
  const std::u16string& text_;
  size_t nextCr_ = kUnknown;
  size_t nextLf_ = kUnknown;
};

void ApplyKey(const std::u16string& key, const std::u16string& value, ExtensionMetadata& out) {
  if (EqualsNoCaseAscii(key, u"url")) {
    out.url = value;
  } else if (EqualsNoCaseAscii(key, u"name")) {
    out.name = value;
  } else if (EqualsNoCaseAscii(key, u"icon")) {
    out.icon = value;
  } else if (EqualsNoCaseAscii(key, u"include")) {
    out.includes.push_back(value);
  } else if (EqualsNoCaseAscii(key, u"exclude")) {
    out.excludes.push_back(value);
  }
}

// `body` is the line after its "//", line end character included.
void ReadMetadataLine(const std::u16string& body, ExtensionMetadata& out) {
  size_t at = 0;
  while (at < body.size() && IsWhiteSpace(body[at])) ++at;
  if (at >= body.size() || body[at] != u'@') return;
  while (at < body.size() && (body[at] == u' ' || body[at] == u'@')) ++at;
  const size_t separator = body.find_first_of(u" \t", at);
  if (separator == std::u16string::npos) return;
  ApplyKey(TrimWhiteSpace(body.substr(at, separator - at)), TrimWhiteSpace(body.substr(separator)),
           out);
}

}  // namespace

ExtensionMetadata ReadExtensionMetadata(const std::u16string& script) {
  ExtensionMetadata metadata;
  CLineEndFinder finder(script);
  const size_t n = script.size();
  size_t position = 0;
  while (position < n) {
    const size_t end = finder.LineEnd(position);
    if (script.compare(position, 2, u"//") == 0) {
      // From after the "//" up to and including the line end character.
      ReadMetadataLine(script.substr(position + 2, end - position - 1), metadata);
    }
    position = end + 1;
  }
  return metadata;
}

}  // namespace wisplets
