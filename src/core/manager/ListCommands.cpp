/*
 * Carries out what the user picks for a row of the site list, working on the settings store and
 * the platform services. RunListCommand turns away rows that are not Wisplets and hands the others
 * to one helper per command. A helper answers with an outcome that may ask for a fresh list or
 * carry a message, while other failures are only logged. The storage submenu takes two steps:
 * StorageChoicesFor offers values, and ShareStorage stores the one chosen. A row's key name ties
 * it to its store key, launcher, icon and storage folders.
 */
#include "manager/ListCommands.h"

#include <climits>

#include "app/Shortcut.h"
#include "model/AppStore.h"
#include "model/Settings.h"
#include "model/Utf.h"
#include "model/WispletStorage.h"
#include "net/ServiceHost.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Registration.h"
#include "platform/Services.h"
#include "platform/Shell.h"

namespace wisplets {
namespace {

// May be null, so each caller tests the result before using it.
IShell* Shell() {
  return CurrentServices().shell;
}

void OpenServicePage(const std::u16string& pathAndQuery) {
  const std::u16string address = ServiceHostAddress(pathAndQuery);
  IShell* shell = Shell();
  if (address.empty() || !shell) return;
  if (!shell->OpenAddress(address)) Log(LogLevel::Info, "cannot open a page of the service host");
}

// A name the store can hold as one direct subkey of "Wisplets": the separator would reach
// another key.
bool IsDirectKeyName(const std::u16string& keyName) {
  return !keyName.empty() && keyName.find(u'\\') == std::u16string::npos;
}

// The shortcut starts this program with the row's stored address. The icon path is empty when the
// key name cannot serve as a file name.
void CreateDesktopShortcutFor(const WispletListItem& row) {
  const std::u16string path = DesktopShortcutPath(row.displayName);
  if (path.empty()) return;
  const long result =
      CreateShortcut(GetModulePath(), row.address, row.displayName, path, RowIconPath(row.keyName));
  if (result != 0) {
    // A long can have 64 bits; going through uint32_t keeps the low 32, which fit the eight hex
    // digits of the format.
    Log(LogLevel::Info, "cannot create a desktop shortcut (error 0x%08x)",
        static_cast<unsigned>(static_cast<uint32_t>(result)));
  }
}

void ToggleStartup(WispletListItem& row) {
  // The row in memory is changed along with the store, because ListChanged does not compare
  // start-up marks and so would not report this difference.
  row.startup = !row.startup;
  if (!IsDirectKeyName(row.keyName)) return;
  const CRegKey key = OpenAppKey().Create(std::u16string(kWispletsSubKey) + u"\\" + row.keyName);
  // Turned off, the value is emptied rather than removed.
  if (!key.IsOpen() || !key.SetString(u"startup", row.startup ? u"yes" : u"")) {
    Log(LogLevel::Info, "cannot store a Wisplet's start-up mark");
  }
}

// The outcome asks for no refresh in just one case: the parent key could not be opened, so nothing
// was attempted. DeleteWispletWithData relies on this to stop before it touches any folder.
ListCommandOutcome DeleteWisplet(const WispletListItem& row) {
  ListCommandOutcome outcome;
  const CRegKey wisplets = OpenAppKey().Open(kWispletsSubKey);
  if (!wisplets.IsOpen()) return outcome;
  // The icon cache file stays: another Wisplet of the same address would use it again.
  if (!IsDirectKeyName(row.keyName) || !wisplets.DeleteSubKeyTree(row.keyName)) {
    Log(LogLevel::Info, "cannot delete a Wisplet from the store");
  } else if (IRegistration* registration = CurrentServices().registration) {
    // Reached only once the key is gone, so a Wisplet that stays in the store keeps its launcher.
    registration->RemoveWispletLauncher(row.keyName);
  }
  // Set after a failed delete as well, so that the list shows what the store really holds.
  outcome.refresh = true;
  return outcome;
}

ListCommandOutcome DeleteWispletWithData(const WispletListItem& row) {
  // Read before the key goes: the Wisplets that share this one's storage keep it.
  const bool shared = !WispletsSharingStorageOf(row.keyName).empty();
  // True only when the Wisplet uses the storage under its own key name. One that borrows another's
  // storage must not take those folders with it, and a name with a separator never reaches the
  // folder removal. Like the sharing test, this has to be read while the key still exists.
  const bool ownStorage =
      IsDirectKeyName(row.keyName) && ResolveStorageOwner(row.keyName) == row.keyName;
  ListCommandOutcome outcome = DeleteWisplet(row);
  if (!outcome.refresh) return outcome;
  if (shared) {
    outcome.message = ManagerMessage{kSignInsKeptText, MessageIcon::Information};
  } else if (ownStorage && !platform::RemoveStorageFolders(row.keyName)) {
    Log(LogLevel::Info, "cannot remove all of a deleted Wisplet's storage folders");
  }
  return outcome;
}

// A row named "Clock" whose address ends in "/install-scripts/42" opens "/scripts/42/Clock" on the
// service host. An address without a gallery number and an empty page address both end in the same
// message.
ListCommandOutcome AboutWisplet(const WispletListItem& row) {
  ListCommandOutcome outcome;
  const std::optional<int> number = GalleryNumber(row.address, GetSetting(Setting::ServiceHost));
  const std::u16string page =
      number ? ServiceHostAddress(u"/scripts/" + Utf8ToUtf16(std::to_string(*number)) + u"/" +
                                  row.displayName)
             : std::u16string();
  if (page.empty()) {
    outcome.message = ManagerMessage{kNotFromGalleryText, MessageIcon::Information};
    return outcome;
  }
  if (IShell* shell = Shell()) shell->OpenAddress(page);
  return outcome;
}

}  // namespace

std::optional<int> GalleryNumber(const std::u16string& address, const std::u16string& serviceHost) {
  const std::u16string prefix = u"wisplets://" + serviceHost + u"/install-scripts/";
  // The comparison is exact, case included, and an address shorter than the prefix fails it as
  // well.
  if (address.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  size_t at = prefix.size();
  // A formatted scan's number skips white space first.
  while (at < address.size() &&
         (address[at] == u' ' || (address[at] >= u'\t' && address[at] <= u'\r'))) {
    ++at;
  }
  bool negative = false;
  if (at < address.size() && (address[at] == u'+' || address[at] == u'-')) {
    negative = address[at] == u'-';
    ++at;
  }
  // Remembered to tell "no digits" from the number 0: "/install-scripts/abc" gives no number,
  // while "/install-scripts/7abc" gives 7.
  const size_t digits = at;
  long long value = 0;
  for (; at < address.size() && address[at] >= u'0' && address[at] <= u'9'; ++at) {
    // The check after each digit stops long before a long long could overflow. One more than
    // INT_MAX is let through because the sign is applied later: "-2147483648" fits an int, and
    // "2147483648" is refused by the range test below.
    value = value * 10 + (address[at] - u'0');
    // Beyond int the scan's result is undefined: such an address is no gallery Wisplet.
    if (value > static_cast<long long>(INT_MAX) + 1) return std::nullopt;
  }
  if (at == digits) return std::nullopt;
  if (negative) value = -value;
  if (value > INT_MAX || value < INT_MIN) return std::nullopt;
  return static_cast<int>(value);
}

void OpenWispletRow(const WispletListItem& row) {
  if (row.kind != RowKind::Wisplet) return;
  IShell* shell = Shell();
  if (shell && !shell->LaunchSelf(row.address)) Log(LogLevel::Info, "cannot start a Wisplet");
}

void OpenGalleryFromList() {
  OpenServicePage(u"/scripts?src=client-list");
}

// The row is taken by non-const reference for the start-up command, which flips its flag. A value
// outside the listed commands, possible when a menu id is cast, falls past the switch and does
// nothing.
ListCommandOutcome RunListCommand(ListCommand command, WispletListItem& row) {
  if (row.kind != RowKind::Wisplet) return {};
  switch (command) {
    case ListCommand::Open:
      OpenWispletRow(row);
      return {};
    case ListCommand::CreateDesktopShortcut:
      CreateDesktopShortcutFor(row);
      return {};
    case ListCommand::RunAtStartup:
      ToggleStartup(row);
      return {};
    case ListCommand::Delete:
      return DeleteWisplet(row);
    case ListCommand::DeleteWithData:
      return DeleteWispletWithData(row);
    case ListCommand::AboutWisplet:
      return AboutWisplet(row);
  }
  return {};
}

std::vector<StorageChoice> StorageChoicesFor(const WispletListItem& row, const WispletRows& rows,
                                             bool sharedHoldsData) {
  std::vector<StorageChoice> choices;
  if (row.kind != RowKind::Wisplet || !IsDirectKeyName(row.keyName)) return choices;
  // An empty owner stands for the shared storage, and a name equal to the row's own for its own
  // storage; the marks below compare against this.
  const std::u16string owner = ResolveStorageOwner(row.keyName);
  choices.push_back({u"Its Own Sign-ins", std::u16string(), owner == row.keyName});
  if (!WispletsSharingStorageOf(row.keyName).empty()) return choices;
  // Offered even without data when it is the storage in force, so that the current choice still
  // appears in the menu.
  if (sharedHoldsData || owner.empty()) {
    choices.push_back({u"Sign-ins of Earlier Versions", kSharedStorage, owner.empty()});
  }
  for (const WispletListItem& other : rows) {
    if (other.kind != RowKind::Wisplet || other.keyName == row.keyName ||
        !IsDirectKeyName(other.keyName)) {
      continue;
    }
    // A Wisplet that shares another's storage is offered as the one whose storage it is.
    const std::u16string otherOwner = ResolveStorageOwner(other.keyName);
    // If A uses B's storage, only B is listed; offering A too would name the same storage twice.
    if (otherOwner != other.keyName) continue;
    const std::u16string text = other.displayName.empty() ? other.address : other.displayName;
    choices.push_back({text, other.keyName, owner == other.keyName});
  }
  return choices;
}

ListCommandOutcome ShareStorage(const WispletListItem& row, const std::u16string& storage) {
  ListCommandOutcome outcome;
  if (row.kind != RowKind::Wisplet) return outcome;
  // A stored choice returns an empty outcome: no message and no refresh.
  if (!SetWispletStorage(row.keyName, storage)) {
    outcome.message = ManagerMessage{kStorageNotStoredText, MessageIcon::Exclamation};
  }
  return outcome;
}

}  // namespace wisplets
