// What the site list does for its rows: opening one, its context menu's commands and the
// "Get more..." link. The list's window only finds the row and shows what comes back.
#pragma once

#include <optional>
#include <string>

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

}  // namespace wisplets
