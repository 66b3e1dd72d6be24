// Whether a Wisplet's pages may show notification popups: the user mutes a Wisplet from its
// window menu, and it stays muted across runs until unmuted there.
#pragma once

#include <string>

namespace wisplets {

enum class MuteState { Unmuted, Muted };

// Missing, unreadable or any other text than "yes" (any case) is unmuted.
MuteState StoredMuteState(const std::u16string& keyName);
// Muted writes "yes"; unmuted removes the value. False when the store refused.
bool StoreMuteState(const std::u16string& keyName, MuteState state);

}  // namespace wisplets
