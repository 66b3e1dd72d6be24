/*
 * Builds the rows of the site list from the settings store and tells whether a new reading is
 * worth showing. Each reading starts from nothing, one row per readable key, with "Get more..."
 * last.
 */
#include "manager/WispletList.h"

#include "model/AppStore.h"
#include "model/IconCache.h"
#include "model/TextHelpers.h"

namespace wisplets {

bool IsFileSafeKeyName(const std::u16string& keyName) {
  if (keyName.empty() || keyName == u"." || keyName == u"..") return false;
  // The length 3 is needed to include the zero character; without it the string would end before
  // it.
  return keyName.find_first_of(std::u16string(u"/\\\0", 3)) == std::u16string::npos;
}

std::u16string RowIconPath(const std::u16string& keyName) {
  if (!IsFileSafeKeyName(keyName)) return {};
  return GetIconCachePath(keyName);
}

WispletRows ReadWispletList(IIconDecoder* icons) {
  WispletRows rows;
  const CRegKey wisplets = OpenAppKey().Open(kWispletsSubKey);
  if (!wisplets.IsOpen()) return rows;
  // The cache's folder is found (and made) once per read rather than once per row: the poll
  // reads every row's icon every 2 seconds.
  std::u16string iconFolder;
  if (icons) {
    // A probe path ending in "_.ico" loses those five characters, which leaves the folder with its
    // separator, ready for a key name.
    const std::u16string probe = GetIconCachePath(u"_");
    if (!probe.empty())
      iconFolder = probe.substr(0, probe.size() - std::u16string(u"_.ico").size());
  }
  std::u16string keyName;
  for (uint32_t index = 0; wisplets.EnumSubKey(index, kMaxKeyNameChars, keyName); ++index) {
    const CRegKey key = wisplets.Open(keyName);
    if (!key.IsOpen()) continue;  // deleted meanwhile, or unreadable
    WispletListItem row;
    row.keyName = keyName;
    row.displayName = ReadRegString(key, u"name");
    row.address = ReadRegString(key, u"url");
    row.startup = EqualsNoCaseAscii(ReadRegString(key, u"startup"), u"yes");
    if (!iconFolder.empty() && IsFileSafeKeyName(keyName)) {
      row.icon = icons->LoadIconFile(iconFolder + keyName + u".ico", IconSize::Big);
    }
    rows.push_back(std::move(row));
  }
  // Added even when the store holds no Wisplets, but not when its key cannot be opened: that
  // reading is empty.
  WispletListItem more;
  more.kind = RowKind::GetMore;
  rows.push_back(std::move(more));
  return rows;
}

// Only a different row count or a newly arrived icon counts as a change.
bool ListChanged(const WispletRows& shown, const WispletRows& fresh) {
  if (shown.size() != fresh.size()) return true;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (!shown[i].icon && fresh[i].icon) return true;
  }
  return false;
}

}  // namespace wisplets
