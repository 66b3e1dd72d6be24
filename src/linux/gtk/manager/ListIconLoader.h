// The site list's icons: icon cache files decoded to 16 x 16 pixel images, each file decoded
// once for as long as it stays the same, so that the list's poll, which reads every row's icon
// every 2 seconds, decodes only files that are new or changed.
#pragma once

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

 private:
  struct Entry {
    int64_t modified = 0;
    int64_t bytes = -1;
    IconImage icon;
  };
  std::mutex mutex_;
  std::map<std::string, Entry> cache_;
};

}  // namespace wisplets
