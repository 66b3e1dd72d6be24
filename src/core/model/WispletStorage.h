// Which storage a Wisplet's web views keep their cookies, local storage and caches in: its own
// (the folders named by its key name), another Wisplet's (so that several Wisplets of one
// service share one sign-in), or the one storage every Wisplet shared before each got its own.
//
// The choice is the Wisplet's stored "storage" value (AppStore.h): empty or missing for its
// own, "shared" for the earlier shared one, or another Wisplet's key name for that Wisplet's.
#pragma once

#include <string>
#include <vector>

namespace wisplets {

inline constexpr char16_t kStorageValue[] = u"storage";
inline constexpr char16_t kSharedStorage[] = u"shared";

// The key name of the Wisplet whose storage `keyName` uses (itself, or the one it shares);
// empty for the earlier shared storage. A value that names no stored Wisplet, the Wisplet
// itself, or a Wisplet that in turn shares another's (a chain or a loop) counts as missing:
// the Wisplet keeps its own storage, and a log line says why.
std::u16string ResolveStorageOwner(const std::u16string& keyName);

// Once per settings store, before the first Wisplet is opened with storage of its own: every
// Wisplet stored by an earlier version, which kept its sign-ins in the shared storage, gets
// "storage" = "shared", so nobody loses a sign-in by upgrading. `sharedHoldsData` says whether
// there is anything to keep; without it nothing is marked. Done once the application key's
// "storage_layout" is 1; marking is repeated safely when two starts race.
void KeepEarlierWispletsOnSharedStorage(bool sharedHoldsData);

// Stores a Wisplet's choice: empty for its own, kSharedStorage, or another key name. A key
// name that shares its storage onward is written as the storage it uses, so that the stored
// values never form a chain. False when the store cannot take it.
bool SetWispletStorage(const std::u16string& keyName, const std::u16string& storage);

// The stored "storage" value, as it is (empty when missing).
std::u16string StoredWispletStorage(const std::u16string& keyName);

// Whether the Wisplet keeps its session cookies from one run to the next: unless its
// "keep_session" value is "no" (any case).
bool KeepsSessionCookies(const std::u16string& keyName);

// The Wisplets (key names) other than `owner` whose storage is `owner`'s.
std::vector<std::u16string> WispletsSharingStorageOf(const std::u16string& owner);

}  // namespace wisplets
