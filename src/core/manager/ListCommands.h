// What the site list does for its rows: opening one, its context menu's commands and the
// "Get more..." link. The list's window only finds the row and shows what comes back.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "manager/ManagerMessage.h"
#include "manager/WispletList.h"

namespace wisplets {

// The context menu's commands, by their menu ids.
enum class ListCommand : int {
  Open = 32788,
  CreateDesktopShortcut = 32789,
  RunAtStartup = 32796,
  Delete = 32791,
  AboutWisplet = 32793,
  // Delete, and remove the Wisplet's own sign-ins and data with it.
  DeleteWithData = 32800,
};

struct ListCommandOutcome {
  bool refresh = false;                   // read the list anew and show it at once
  std::optional<ManagerMessage> message;  // what to tell the user
};

// Starts the program again with the row's address, exactly as stored. The "Get more..." row
// opens nothing.
void OpenWispletRow(const WispletListItem& row);

// Carries out `command` for a Wisplet row; the start-up command flips the row's flag in place.
// Nothing happens for the "Get more..." row.
ListCommandOutcome RunListCommand(ListCommand command, WispletListItem& row);

// The entries of the "Share sign-in with" submenu for a row: its own storage, the earlier shared
// one (when there is one to share), then every other stored Wisplet, with the one in force
// marked. A Wisplet whose storage others share lists only its own: moving it would leave them
// behind.
struct StorageChoice {
  std::u16string text;
  std::u16string storage;  // the value "storage" takes (WispletStorage.h)
  bool current = false;
};
std::vector<StorageChoice> StorageChoicesFor(const WispletListItem& row, const WispletRows& rows,
                                             bool sharedHoldsData);
// Stores a row's choice of storage; it takes effect when the Wisplet is opened next.
ListCommandOutcome ShareStorage(const WispletListItem& row, const std::u16string& storage);

// The "Get more..." link of the list: the gallery page for the list.
void OpenGalleryFromList();

// The number in a gallery Wisplet's address: "wisplets://" + `serviceHost` +
// "/install-scripts/" followed by a decimal number, optionally signed (blanks before it are
// skipped, as a formatted scan does); whatever follows the number is not looked at. Empty when
// the address does not start so, or the number does not fit an int.
std::optional<int> GalleryNumber(const std::u16string& address, const std::u16string& serviceHost);

// The message of "About this Wisplet" for a Wisplet that is not from the gallery.
inline constexpr char16_t kNotFromGalleryText[] =
    u"This Wisplet doesn't appear to be hosted on the WispletsHQ website,\n"
    u"And so we don't have any additional information about it";

// What Delete with its sign-ins says when other Wisplets share them.
inline constexpr char16_t kSignInsKeptText[] =
    u"The Wisplet is deleted. Its sign-ins and data are kept,\n"
    u"because other Wisplets share them";
// What the "Share sign-in with" submenu says when the choice cannot be stored.
inline constexpr char16_t kStorageNotStoredText[] = u"The choice of sign-ins could not be stored";

}  // namespace wisplets
