// The rows of the manager's site list: every saved Wisplet in the store's order, then the
// "Get more..." link row, and the rule that decides when a fresh read is shown.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/IconImage.h"

namespace wisplets {

enum class RowKind : uint32_t {
  Wisplet = 0,
  GetMore = 1,  // the link to the service host's extension gallery, always the last row
};

struct WispletListItem {
  std::u16string keyName;      // the Wisplet's subkey, also its icon cache file's base name
  std::u16string displayName;  // "name"; empty when missing
  std::u16string address;      // "url"; empty when missing; what opening the row starts
  IconImage icon;              // from the icon cache file; none when missing or no icon
  bool startup = false;        // "startup" equals "yes" in any case
  RowKind kind = RowKind::Wisplet;
};

using WispletRows = std::vector<WispletListItem>;

// The longest subkey name the enumeration takes; a longer one ends the list at its index, as
// the registry's "buffer too small" does.
inline constexpr size_t kMaxKeyNameChars = 259;

// Reads the saved Wisplets anew, in the store's order, with the "Get more..." row last. Without
// a "Wisplets" key there are no rows at all, not even "Get more...". `icons` decodes the icon
// cache files (null: rows get no icons).
WispletRows ReadWispletList(IIconDecoder* icons);

// Whether a fresh read is to replace the rows shown: when the number of rows differs, or a row
// that had no icon has one now at the same place. Nothing else (a renamed Wisplet, a changed
// address or start-up value) counts until one of those happens.
bool ListChanged(const WispletRows& shown, const WispletRows& fresh);

// Whether a key name can name a file in the icon cache: not empty, no path separator or NUL,
// and not "." or "..". Keys that other programs wrote by hand may hold anything.
bool IsFileSafeKeyName(const std::u16string& keyName);

// The icon cache file of a row's key name, or empty when the name cannot name a file there.
std::u16string RowIconPath(const std::u16string& keyName);

}  // namespace wisplets
