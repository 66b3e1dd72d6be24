/*
 * Cuts a version to its leading digits and full stops and compares that as text with the program's
 * base.
 */
#include "update/VersionCompare.h"

#include "app/Version.h"

namespace wisplets {

std::u16string_view NumericVersionPart(std::u16string_view version) {
  size_t end = 0;
  while (end < version.size() &&
         ((version[end] >= u'0' && version[end] <= u'9') || version[end] == u'.')) {
    ++end;
  }
  return version.substr(0, end);
}

bool IsNewerVersion(std::u16string_view version) {
  // "1.92c" is cut to "1.92", equal to the base, so a new suffix alone is not newer.
  return std::u16string_view(kVersionBase) < NumericVersionPart(version);
}

std::u16string RemoveTabs(std::u16string_view text) {
  std::u16string result;
  result.reserve(text.size());
  for (const char16_t c : text) {
    if (c != u'\t') result += c;
  }
  return result;
}

}  // namespace wisplets
