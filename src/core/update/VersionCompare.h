// How the version the service host names is compared with this program's.
#pragma once

#include <string>
#include <string_view>

namespace wisplets {

// The version text up to its first character that is neither a digit nor a full stop:
// "1.93b" gives "1.93", " 1.93" the empty text.
std::u16string_view NumericVersionPart(std::u16string_view version);

// Whether `version` names a newer version than this program's: its numeric part is greater than
// the program's base ("1.92") as a plain comparison of UTF-16 units, not of numbers, so "1.921"
// and "10.0" are newer while "1.100" and "1.9" are not. The service host writes its versions
// for this comparison.
bool IsNewerVersion(std::u16string_view version);

// The text with every tab character taken out.
std::u16string RemoveTabs(std::u16string_view text);

}  // namespace wisplets
