// Completing an address that has no scheme, the way a browser's address bar does, so that
// "localhost:8080/x" or "Mail.Example.NET/Inbox" open the site instead of a blank view.
#pragma once

#include <string>

namespace wisplets {

// The address to load for `address`:
//   - an address with a scheme ("http://…", "file:…", "about:blank", "javascript:…",
//     "mailto:…") stays as it is;
//   - a local path (absolute, or relative to the current folder and naming an existing file)
//     becomes a "file://" address of the absolute path;
//   - anything else is a web address without its scheme and gets "http://" in front: a text
//     with no ":" before its first "/", or whose text before the first ":" is followed by a
//     port ("localhost:8080/x") rather than by "//".
// The empty text stays empty.
std::u16string CompleteAddress(const std::u16string& address);
// The same, with a relative path read against `workingFolder` (the current folder when it is
// empty): the folder of the start that asked for the address.
std::u16string CompleteAddress(const std::u16string& address, const std::u16string& workingFolder);

// The local path that `path` names when read against `workingFolder`: an absolute path as it
// is, a relative one below the folder (below the current folder when `workingFolder` is empty);
// empty when the current folder is unknown.
std::u16string LocalPathIn(const std::u16string& path, const std::u16string& workingFolder);

// The "file://" address of an absolute local path, its special characters percent-encoded.
std::u16string FileAddressOfPath(const std::u16string& absolutePath);

}  // namespace wisplets
