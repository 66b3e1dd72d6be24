// Edits of a mimeapps.list file (freedesktop.org MIME Applications Associations): the default
// application for one MIME type. The edits are plain text operations that keep every other
// line, comment and group of the file exactly as it was.
#pragma once

#include <string>

namespace wisplets {

// `text` with "<mimeType>=<desktopId>;" as the only line for `mimeType` in the group
// "[Default Applications]": the first such line is replaced, later ones in that group are
// removed, and when there is none the line is added at the end of the group (the group is
// added at the end of the file when it is missing).
std::string SetDefaultApplication(const std::string& text, const std::string& mimeType,
                                  const std::string& desktopId);

// `text` with `desktopId` taken out of the list of every "<mimeType>=" line in the group
// "[Default Applications]"; a line whose list becomes empty is removed. Lines that do not name
// `desktopId` stay as they are.
std::string RemoveDefaultApplication(const std::string& text, const std::string& mimeType,
                                     const std::string& desktopId);

}  // namespace wisplets
