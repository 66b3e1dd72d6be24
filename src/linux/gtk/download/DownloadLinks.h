// The two links of the program's own download popups, "Open" and "Show in Folder", and how
// they are opened: through the desktop (the user's default application for the file, the file
// manager's ShowItems call for its folder), never through the page interface.
//
// A link names its file by a random token the program made when it wrote the popup, never by
// a path: a page's own popup can name no file of the user's, and a link of a popup that is
// long gone opens nothing once its token has been dropped.
#pragma once

#include <string>

namespace wisplets {

enum class DownloadLinkAction { Open, ShowInFolder };

// A link for the saved file at `path` (an absolute path), kept among the last few hundred.
std::string MakeDownloadLink(const std::string& path, DownloadLinkAction action);

// True when `uri` is one of these links (whether or not its file could be opened): the popup
// then does not follow it. Opening is asynchronous; failures go to the log.
bool OpenDownloadLink(const std::string& uri);

}  // namespace wisplets
