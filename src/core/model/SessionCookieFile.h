// The file a storage keeps its session cookies in between runs: the cookies without an expiry
// date, which the web view's own cookie database never keeps, so that a site that signs in with
// one does not sign the user out at every restart.
//
// Text, one cookie a line, its fields separated by tabs and percent-escaped ("%", tab, line
// breaks and other control characters as %XX), after a first line that names the format and
// before a last line "end", so that a file cut short or written by something else is told
// apart from an empty one:
//   wisplets-session-cookies 1
//   <domain> TAB <path> TAB <name> TAB <value> TAB <flags>
//   end
// <flags>: "s" secure, "h" HTTP only, then the same-site policy "N" (none), "L" (lax) or
// "S" (strict).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace wisplets {

enum class SameSite { None, Lax, Strict };

struct SessionCookie {
  std::string domain;
  std::string path;
  std::string name;
  std::string value;
  bool secure = false;
  bool httpOnly = false;
  SameSite sameSite = SameSite::Lax;

  bool operator==(const SessionCookie& other) const;
};

// The most a session cookie file may hold; a larger one is not read at all.
inline constexpr uint64_t kMaxSessionCookieFileBytes = uint64_t{4} << 20;

std::string FormatSessionCookies(const std::vector<SessionCookie>& cookies);

// The cookies of a file's text; nothing when it is not such a file, is cut short or has a
// line that does not hold a cookie (the whole file is then distrusted).
std::optional<std::vector<SessionCookie>> ParseSessionCookies(const std::string& text);

}  // namespace wisplets
