// Site icons read with GdkPixbuf: ICO, PNG and every other format its loaders read (GIF, JPEG,
// BMP, SVG where librsvg's loader is there, ...). Only the window module holds GdkPixbuf, so
// the decoder comes with it and reaches the windows through their environment.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <string>

#include "platform/IconImage.h"

namespace wisplets {

// A decoded icon: one GdkPixbuf, owned.
class CPixbufIcon : public IIconImage {
 public:
  // Takes over the reference to `pixbuf`.
  explicit CPixbufIcon(GdkPixbuf* pixbuf) : pixbuf_(pixbuf) {}
  ~CPixbufIcon() override { g_object_unref(pixbuf_); }
  CPixbufIcon(const CPixbufIcon&) = delete;
  CPixbufIcon& operator=(const CPixbufIcon&) = delete;

  GdkPixbuf* pixbuf() const { return pixbuf_; }

 private:
  GdkPixbuf* pixbuf_;
};

// The pixbuf of an icon this decoder made; null for the null icon (the program's own).
GdkPixbuf* PixbufOf(const IconImage& icon);

class CPixbufIconDecoder : public IIconDecoder {
 public:
  // Width or height beyond this is no icon: a header can claim a size whose pixels would not
  // fit in memory, and it is refused before any pixel is decoded.
  static constexpr int kMaxDimension = 4096;
  // The natural size is the file's own, but never larger than this (scaled down, aspect
  // kept): title bars and trays show far less, and a window's icon property must stay small.
  static constexpr int kMaxNaturalDimension = 256;
  static constexpr int kBigDimension = 32;

  // Safe to call from any thread at once.
  IconImage LoadIconFile(const std::u16string& path, IconSize size) override;
};

}  // namespace wisplets
