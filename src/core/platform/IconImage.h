// Icons the platform decoded from files: a site window's small and big icon and its tray icon.
// The core only hands them on; what one holds is the back end's business (a GdkPixbuf on
// Linux, an HICON on Windows). No icon (a null IconImage) stands for the program's own icon.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace wisplets {

class IIconImage {
 public:
  virtual ~IIconImage() = default;
};
using IconImage = std::shared_ptr<const IIconImage>;

// The size an icon file is decoded at.
enum class IconSize {
  Natural,  // the file's own size (the small icon of the title bar and the tray)
  Big,      // 32 x 32 pixels (the big icon of task switching)
};

// The largest icon file the program downloads or decodes. Site icons are a few kilobytes; a
// bigger file is no icon, and reading it would only cost memory.
inline constexpr uint64_t kMaxIconFileBytes = uint64_t{8} << 20;

// Decodes icon files (ICO, PNG and whatever else the platform's image loader reads). Safe to
// call from any thread.
class IIconDecoder {
 public:
  virtual ~IIconDecoder() = default;
  // None when the file is no image the platform can read, or larger than kMaxIconFileBytes.
  virtual IconImage LoadIconFile(const std::u16string& path, IconSize size) = 0;
};

}  // namespace wisplets
