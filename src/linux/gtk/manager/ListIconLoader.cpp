#include "linux/gtk/manager/ListIconLoader.h"

#include <glib/gstdio.h>

#include "linux/gtk/PixbufIconDecoder.h"
#include "manager/ListStyle.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

// Icon files are small; anything larger is no icon, and decoding it would stall the list.
constexpr int64_t kMaxListIconBytes = 1 << 20;
constexpr int kMaxIconSide = 1024;

IconImage Decode(const std::string& path) {
  int width = 0;
  int height = 0;
  // The header first: a file that claims a huge image is refused before it is decoded.
  if (!gdk_pixbuf_get_file_info(path.c_str(), &width, &height)) return nullptr;
  if (width <= 0 || height <= 0 || width > kMaxIconSide || height > kMaxIconSide) return nullptr;
  GError* error = nullptr;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new_from_file_at_scale(path.c_str(), kRowIconSize, kRowIconSize, FALSE, &error);
  if (!pixbuf) {
    g_clear_error(&error);
    return nullptr;
  }
  return std::make_shared<CPixbufIcon>(pixbuf);
}

}  // namespace

IconImage CListIconLoader::LoadIconFile(const std::u16string& path, IconSize) {
  const std::string file = Utf16ToUtf8(path);
  GStatBuf status;
  std::lock_guard<std::mutex> lock(mutex_);
  if (g_stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    cache_.erase(file);
    return nullptr;
  }
  const int64_t modified =
      static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
  const int64_t bytes = static_cast<int64_t>(status.st_size);
  Entry& entry = cache_[file];
  if (entry.modified == modified && entry.bytes == bytes) return entry.icon;
  entry.modified = modified;
  entry.bytes = bytes;
  entry.icon = bytes > 0 && bytes <= kMaxListIconBytes ? Decode(file) : nullptr;
  return entry.icon;
}

}  // namespace wisplets
