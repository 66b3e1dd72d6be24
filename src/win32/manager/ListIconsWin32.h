// The site list's icons on Windows: each icon cache file decoded once at the size a row draws
// it, and kept for as long as the file stays the same (its size and last write time), so that
// the poll, which asks for every row's icon every 2 seconds, decodes only files that are new or
// changed. Each decoded icon is owned by its IconImage and destroyed with the last reference.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/IconImage.h"

namespace wisplets::win32 {

class CListIconsWin32 : public IIconDecoder {
 public:
  // `fallback` decodes what the system's icon loader cannot (a site's PNG favicon saved under
  // the cache's ".ico" name); may be null. It must outlive this object.
  explicit CListIconsWin32(IIconDecoder* fallback = nullptr) : fallback_(fallback) {}

  // The row's icon of the file at `path`, whatever `size` asks for: rows draw 16 x 16 pixels.
  // None when the file is missing, empty, larger than an icon file can sensibly be, or no
  // image. Safe to call from any thread.
  IconImage LoadIconFile(const std::u16string& path, IconSize size) override;

 private:
  struct Entry {
    uint64_t written = 0;
    uint64_t bytes = 0;
    IconImage icon;
  };
  IconImage Decode(const std::wstring& path);

  IIconDecoder* fallback_;
  std::mutex mutex_;
  std::map<std::wstring, Entry> cache_;
};

// The icon an image of CListIconsWin32 (or of its fallback decoder) holds; nullptr for none.
// The image keeps ownership.
HICON ListIconHandle(const IconImage& image);

}  // namespace wisplets::win32
