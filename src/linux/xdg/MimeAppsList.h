// Edits of a mimeapps.list file (freedesktop.org MIME Applications Associations): the default
// application for one MIME type. The edits are plain text operations that keep every other
// line, comment and group of the file exactly as it was.
//
// GIO has these edits (g_app_info_set_as_default_for_type, g_app_info_reset_type_associations)
// and they are not used, for what they do to the user's file: GIO parses it with GKeyFile
// without its comments and writes it back without them; a file GKeyFile cannot parse or read
// is replaced by a new one, losing every other association; a mimeapps.list that is a
// symbolic link is replaced by a plain file; setting a default adds an "Added Associations"
// line too; and resetting the type removes every program's association with it, not only this
// program's. GIO also takes the folder from g_get_user_config_dir(), which it reads once per
// process.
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
