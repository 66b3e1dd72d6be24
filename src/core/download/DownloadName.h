// Names and texts of a page's downloads: the file name a suggested name becomes in the user's
// download folder, the numbered name that keeps an existing file there, the unfinished file's
// name beside it, and the progress text of the tray tooltip. Pure functions over text; the
// back end owns the files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace wisplets {

// The longest file name this makes, in UTF-8 bytes: room below the usual 255-byte limit for a
// " (9999)" number and the unfinished file's suffix.
inline constexpr size_t kMaxDownloadNameBytes = 200;

// The suffix of the unfinished file written beside the final one.
inline constexpr char16_t kUnfinishedSuffix[] = u".part";

// A file name for `suggested` (what the page or the server proposed): only its last path
// component, control characters (newlines among them) as "_", without leading dots or
// spaces (no hidden files, no ".."), cut to kMaxDownloadNameBytes without splitting a
// character and keeping a short extension, and "download" when nothing is left.
std::u16string CleanDownloadName(const std::u16string& suggested);

// `name` with the number `n` before its extension: "report (1).pdf"; 0 gives `name`.
std::u16string NumberedDownloadName(const std::u16string& name, uint32_t n);

// The first of `name`, "name (1).ext", "name (2).ext", ... for which `taken` is false; empty
// when the first 10000 are all taken.
std::u16string UniqueDownloadName(const std::u16string& name,
                                  const std::function<bool(const std::u16string&)>& taken);

// The tray tooltip while downloads run: "Downloading <name>: 45%" for one, "Downloading 3
// files: 45%" for more, with the received size instead of a share when the total is unknown
// (0). Cut to fit the tooltip by the caller.
std::u16string DownloadProgressText(const std::u16string& name, size_t count, uint64_t received,
                                    uint64_t total);

// The size as people read it: "512 bytes", "1.5 KB", "4.2 MB", "5.0 GB".
std::u16string ReadableSize(uint64_t bytes);

}  // namespace wisplets
