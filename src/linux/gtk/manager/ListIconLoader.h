// The site list's icons: icon cache files decoded to 16 x 16 pixel images, each file decoded
// once for as long as it stays the same, so that the list's poll, which reads every row's icon
// every 2 seconds, decodes only files that are new or changed.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/IconImage.h"

namespace wisplets {

class CListIconLoader : public IIconDecoder {
 public:
  // None when the file is missing, larger than an icon can sensibly be, of a size no icon has,
  // or not an image at all.
  IconImage LoadIconFile(const std::u16string& path, IconSize size) override;

  // The image of an icon this loader made (null for none).
  static GdkPixbuf* PixbufOf(const IconImage& icon);

 private:
  struct Entry {
    int64_t modified = 0;
    int64_t bytes = -1;
    IconImage icon;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> cache_;
};

// The program's own icon at `size` pixels, from its artwork beside the program; null when the
// artwork cannot be read.
GdkPixbuf* LoadProgramIcon(int size);

}  // namespace wisplets
