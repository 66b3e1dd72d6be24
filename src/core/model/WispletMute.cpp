/*
 * Keeps a Wisplet's mute choice as a "muted" text value under its registry key. Reading falls back
 * to unmuted on any failure, while storing reports failure to the caller and logs it.
 */
#include "model/WispletMute.h"

#include "model/AppStore.h"
#include "model/TextHelpers.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char16_t kMutedValue[] = u"muted";

bool IsDirectKeyName(const std::u16string& keyName) {
  // A backslash would make the path reach a deeper key, and an empty name would leave no Wisplet
  // to address.
  return !keyName.empty() && keyName.find(u'\\') == std::u16string::npos;
}

std::u16string KeyPath(const std::u16string& keyName) {
  return std::u16string(kWispletsSubKey) + u"\\" + keyName;
}

}  // namespace

MuteState StoredMuteState(const std::u16string& keyName) {
  if (!IsDirectKeyName(keyName)) return MuteState::Unmuted;
  const CRegKey key = OpenAppKey().Open(KeyPath(keyName));
  std::u16string value;
  if (!key.IsOpen() || !key.QueryString(kMutedValue, value)) return MuteState::Unmuted;
  return EqualsNoCaseAscii(value, u"yes") ? MuteState::Muted : MuteState::Unmuted;
}

bool StoreMuteState(const std::u16string& keyName, MuteState state) {
  if (!IsDirectKeyName(keyName)) return false;
  if (state == MuteState::Unmuted) {
    // Opened rather than created, so unmuting an unknown Wisplet leaves no empty key behind.
    const CRegKey key = OpenAppKey().Open(KeyPath(keyName));
    // Nothing stored is already unmuted.
    if (!key.IsOpen()) return true;
    std::u16string value;
    if (!key.QueryString(kMutedValue, value)) return true;
    if (key.DeleteValue(kMutedValue)) return true;
  } else {
    const CRegKey key = OpenAppKey().Create(KeyPath(keyName));
    if (key.IsOpen() && key.SetString(kMutedValue, u"yes")) return true;
  }
  Log(LogLevel::Warning, "cannot store whether the Wisplet is muted");
  return false;
}

}  // namespace wisplets
