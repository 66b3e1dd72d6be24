/*
 * Filters a locale's names down to plain language names, keeping their order of preference. The
 * result is never empty.
 */
#include "model/SpellLanguages.h"

#include <algorithm>

namespace wisplets {
namespace {

bool IsLanguageName(const std::string& name) {
  if (name.empty() || name == "C" || name == "POSIX") return false;
  // "en_US.UTF-8" and "sr_RS@latin" also come without their encoding and modifier.
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  });
}

}  // namespace

std::vector<std::string> SpellLanguagesOf(const std::vector<std::string>& localeNames) {
  std::vector<std::string> languages;
  for (const std::string& name : localeNames) {
    if (!IsLanguageName(name)) continue;
    // A linear search instead of a sorted set keeps the first occurrence in place: "de_AT", "de",
    // "de_AT" gives "de_AT", "de".
    if (std::find(languages.begin(), languages.end(), name) == languages.end())
      languages.push_back(name);
  }
  if (languages.empty()) languages.push_back("en_US");
  return languages;
}

}  // namespace wisplets
