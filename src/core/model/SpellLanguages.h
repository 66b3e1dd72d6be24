// The languages the spell checker checks text fields in: those of the user's locale.
#pragma once

#include <string>
#include <vector>

namespace wisplets {

// The language names ("en_US", "de") among the locale's names in order of preference, as GLib
// lists them ("de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"): without encoding or modifier, each
// once, without the "C" and "POSIX" locales. With no language left, English ("en_US"), the
// program's own.
std::vector<std::string> SpellLanguagesOf(const std::vector<std::string>& localeNames);

}  // namespace wisplets
