/*
 * Writes session cookies as tab-separated lines between a header and an end line, and reads them
 * back strictly. Escaping on the way out keeps tabs and line feeds out of the fields, so the
 * reader can split into lines first, then into fields, and unescape last. A failure in any helper
 * makes the whole parse return nothing rather than a partial list.
 */
#include "model/SessionCookieFile.h"

#include <cstddef>
#include <utility>

namespace wisplets {
namespace {

constexpr char kHeader[] = "wisplets-session-cookies 1";
constexpr char kEnd[] = "end";
constexpr char kHex[] = "0123456789ABCDEF";

void AppendEscaped(std::string& out, const std::string& field) {
  for (const char c : field) {
    // Where char is signed, bytes from 0x80 up would be negative and count as control characters;
    // as unsigned they pass through unchanged.
    const auto byte = static_cast<unsigned char>(c);
    // The percent sign is escaped too, otherwise a literal "%41" in a value would come back as
    // "A". A tab becomes "%09".
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(const std::string& field, std::string& out) {
  out.clear();
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] != '%') {
      out += field[i];
      continue;
    }
    // Both digits must lie inside the field: "%4" fails here, "%41" passes.
    if (i + 2 >= field.size()) return false;
    const int high = HexValue(field[i + 1]);
    const int low = HexValue(field[i + 2]);
    if (high < 0 || low < 0) return false;
    out += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop's own increment skips the percent sign.
    i += 2;
  }
  return true;
}

// Empty fields are kept, so "a", two tabs and "b" give three fields, and an empty line gives one.
// The field count checked by the caller depends on this.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

// The last character is the same-site policy and those before it are switches. A repeated switch
// fails, because its flag is already set, so the cookie must come in with both flags false.
bool ParseFlags(const std::string& flags, SessionCookie& cookie) {
  if (flags.empty()) return false;
  for (size_t i = 0; i + 1 < flags.size(); ++i) {
    if (flags[i] == 's' && !cookie.secure) {
      cookie.secure = true;
    } else if (flags[i] == 'h' && !cookie.httpOnly) {
      cookie.httpOnly = true;
    } else {
      return false;
    }
  }
  switch (flags.back()) {
    case 'N':
      cookie.sameSite = SameSite::None;
      return true;
    case 'L':
      cookie.sameSite = SameSite::Lax;
      return true;
    case 'S':
      cookie.sameSite = SameSite::Strict;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool SessionCookie::operator==(const SessionCookie& other) const {
  return domain == other.domain && path == other.path && name == other.name &&
         value == other.value && secure == other.secure && httpOnly == other.httpOnly &&
         sameSite == other.sameSite;
}

std::string FormatSessionCookies(const std::vector<SessionCookie>& cookies) {
  // Header and end line are written even without cookies, so an empty list reads back as an empty
  // list and not as a failure.
  std::string text = std::string(kHeader) + "\n";
  for (const SessionCookie& cookie : cookies) {
    AppendEscaped(text, cookie.domain);
    text += '\t';
    AppendEscaped(text, cookie.path);
    text += '\t';
    AppendEscaped(text, cookie.name);
    text += '\t';
    AppendEscaped(text, cookie.value);
    text += '\t';
    if (cookie.secure) text += 's';
    if (cookie.httpOnly) text += 'h';
    text += cookie.sameSite == SameSite::None ? 'N' : cookie.sameSite == SameSite::Lax ? 'L' : 'S';
    text += '\n';
  }
  text += std::string(kEnd) + "\n";
  return text;
}

std::optional<std::vector<SessionCookie>> ParseSessionCookies(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    // Every line ends with a line feed; a last one without is a file cut short.
    if (end == std::string::npos) return std::nullopt;
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // The size test comes first because front and back need a non-empty vector. A text cut exactly
  // after a line feed is caught by the missing end line.
  if (lines.size() < 2 || lines.front() != kHeader || lines.back() != kEnd) return std::nullopt;
  std::vector<SessionCookie> cookies;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    const std::vector<std::string> fields = SplitTabs(lines[i]);
    // An escaped tab does not split a field, so any count but five means a malformed line.
    if (fields.size() != 5) return std::nullopt;
    SessionCookie cookie;
    if (!Unescape(fields[0], cookie.domain) || !Unescape(fields[1], cookie.path) ||
        !Unescape(fields[2], cookie.name) || !Unescape(fields[3], cookie.value) ||
        !ParseFlags(fields[4], cookie)) {
      return std::nullopt;
    }
    // A cookie belongs to a host: one without a domain is no cookie.
    if (cookie.domain.empty()) return std::nullopt;
    cookies.push_back(std::move(cookie));
  }
  return cookies;
}

}  // namespace wisplets
