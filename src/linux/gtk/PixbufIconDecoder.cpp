#include "linux/gtk/PixbufIconDecoder.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/Files.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

struct LoadCheck {
  bool tooLarge = false;
  // The rows the loader has decoded so far: a file cut short decodes only some of them, and
  // the rest of its pixels are not worth showing.
  int top = INT_MAX;
  int bottom = 0;
};

// Refuses a claimed size that is no icon's before the loader allocates its pixels: a size of
// 0 x 0 makes GdkPixbuf's loaders stop with an error instead of decoding.
void OnSizePrepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  if (width > 0 && height > 0 && width <= CPixbufIconDecoder::kMaxDimension &&
      height <= CPixbufIconDecoder::kMaxDimension) {
    return;
  }
  static_cast<LoadCheck*>(data)->tooLarge = true;
  gdk_pixbuf_loader_set_size(loader, 0, 0);
}

void OnAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
  auto* check = static_cast<LoadCheck*>(data);
  check->top = std::min(check->top, y);
  check->bottom = std::max(check->bottom, y + height);
}

// The image in `bytes`, a new reference; null when it is none.
GdkPixbuf* Decode(const std::vector<uint8_t>& bytes) {
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  LoadCheck check;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(OnSizePrepared), &check);
  g_signal_connect(loader, "area-updated", G_CALLBACK(OnAreaUpdated), &check);
  GError* error = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
  g_clear_error(&error);
  // Closed in any case, so the loader lets go of what it holds.
  const bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
  g_clear_error(&error);
  GdkPixbuf* pixbuf = nullptr;
  if (written && closed && !check.tooLarge) {
    pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
    const bool whole = pixbuf && check.top == 0 && check.bottom >= gdk_pixbuf_get_height(pixbuf);
    pixbuf = whole ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr;
  }
  g_object_unref(loader);
  return pixbuf;
}

// `pixbuf` at the asked size; takes over the reference to it.
GdkPixbuf* Sized(GdkPixbuf* pixbuf, IconSize size) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  int toWidth = width;
  int toHeight = height;
  if (size == IconSize::Big) {
    toWidth = toHeight = CPixbufIconDecoder::kBigDimension;
  } else if (std::max(width, height) > CPixbufIconDecoder::kMaxNaturalDimension) {
    const double scale =
        static_cast<double>(CPixbufIconDecoder::kMaxNaturalDimension) / std::max(width, height);
    toWidth = std::max(1, static_cast<int>(width * scale + 0.5));
    toHeight = std::max(1, static_cast<int>(height * scale + 0.5));
  }
  if (toWidth == width && toHeight == height) return pixbuf;
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, toWidth, toHeight, GDK_INTERP_BILINEAR);
  g_object_unref(pixbuf);
  return scaled;
}

}  // namespace

GdkPixbuf* PixbufOf(const IconImage& icon) {
  const auto* pixbufIcon = dynamic_cast<const CPixbufIcon*>(icon.get());
  return pixbufIcon ? pixbufIcon->pixbuf() : nullptr;
}

IconImage CPixbufIconDecoder::LoadIconFile(const std::u16string& path, IconSize size) {
  // Read whole and bounded first, so the loader never sees more than an icon's worth and a
  // file that grows meanwhile changes nothing.
  std::vector<uint8_t> bytes;
  const platform::ReadOutcome read = platform::ReadFileBytesUpTo(path, kMaxIconFileBytes, bytes);
  if (read == platform::ReadOutcome::TooLarge) {
    Log(LogLevel::Debug, "an icon file is larger than %llu bytes; not read",
        static_cast<unsigned long long>(kMaxIconFileBytes));
    return nullptr;
  }
  if (read != platform::ReadOutcome::Read || bytes.empty()) return nullptr;
  GdkPixbuf* pixbuf = Decode(bytes);
  if (!pixbuf) return nullptr;
  pixbuf = Sized(pixbuf, size);
  if (!pixbuf) return nullptr;
  return std::make_shared<CPixbufIcon>(pixbuf);
}

}  // namespace wisplets
