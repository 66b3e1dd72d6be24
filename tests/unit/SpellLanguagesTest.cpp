// Which languages the spell checker gets from the locale's names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/SpellLanguages.h"

namespace wisplets {
namespace {

// In these lists the plain name follows each name with an encoding or a modifier, as de_AT follows
// de_AT.UTF-8. So the cases hold whether such a name is dropped or shortened and then left out as
// a repeat.
TEST(SpellLanguages, TheLocalesLanguagesInOrderWithoutEncodingsOrTheCLocale) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    Names locale;
    Names languages;
  } cases[] = {
      {"one locale", {"de_AT.UTF-8", "de_AT", "de.UTF-8", "de", "C"}, {"de_AT", "de"}},
      {"LANGUAGE with two",
       {"fr_FR.UTF-8", "fr_FR", "fr", "en_GB.UTF-8", "en_GB", "en", "C"},
       {"fr_FR", "fr", "en_GB", "en"}},
      {"modifier", {"sr_RS@latin", "sr_RS", "sr@latin", "sr", "C"}, {"sr_RS", "sr"}},
      {"repeated", {"en_US", "en", "en_US", "en"}, {"en_US", "en"}},
      {"only C: English", {"C"}, {"en_US"}},
      {"C.UTF-8 and POSIX: English", {"C.UTF-8", "C", "POSIX"}, {"en_US"}},
      {"nothing: English", {}, {"en_US"}},
      {"odd names are left out", {"", "../x", "de DE", "it_IT"}, {"it_IT"}},
  };
  for (const Case& c : cases) {
    // When no usable name is left, en_US takes the list's place, so the result is not empty.
    EXPECT_EQ(SpellLanguagesOf(c.locale), c.languages) << c.name;
  }
}

}  // namespace
}  // namespace wisplets
