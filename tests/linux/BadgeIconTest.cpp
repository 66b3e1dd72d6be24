// The tray icon's unread badge drawn with the real cairo and GdkPixbuf: whatever the site
// icon's size and format, the result is the badge size, keeps the icon visible above the
// patch, and the patch holds white figures on red.
#include <gtest/gtest.h>

#include <string>

#include "linux/gtk/tray/BadgeIcon.h"

namespace wisplets {
namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel At(GdkPixbuf* pixbuf, int x, int y) {
  const guint8* p = gdk_pixbuf_read_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) +
                    x * gdk_pixbuf_get_n_channels(pixbuf);
  return {p[0], p[1], p[2], gdk_pixbuf_get_has_alpha(pixbuf) ? p[3] : 255};
}

bool IsRed(const Pixel& p) {
  return p.a > 200 && p.r > 180 && p.g < 70 && p.b < 70;
}
bool IsWhite(const Pixel& p) {
  return p.a > 200 && p.r > 220 && p.g > 220 && p.b > 220;
}
bool IsBlue(const Pixel& p) {
  return p.a > 200 && p.b > 150 && p.r < 100;
}

TEST(BadgeIcon, FiguresOnARedPatchOverAnyIcon) {
  const struct Case {
    int width, height;
    bool alpha;
    const char* text;
  } cases[] = {
      {16, 16, true, "3"}, {32, 32, true, "42"}, {256, 256, true, "99+"},
      {1, 1, true, "7"},   {48, 48, false, "3"}, {300, 40, true, "99+"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.text);
    GdkPixbuf* base = gdk_pixbuf_new(GDK_COLORSPACE_RGB, c.alpha, 8, c.width, c.height);
    gdk_pixbuf_fill(base, 0x3366ccff);
    GdkPixbuf* badged = DrawBadgeIcon(base, c.text);
    g_object_unref(base);
    ASSERT_NE(badged, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(badged), kBadgeIconSize);
    EXPECT_EQ(gdk_pixbuf_get_height(badged), kBadgeIconSize);
    int red = 0;
    int white = 0;
    for (int y = kBadgeIconSize / 2; y < kBadgeIconSize; ++y) {
      for (int x = kBadgeIconSize / 2; x < kBadgeIconSize; ++x) {
        red += IsRed(At(badged, x, y)) ? 1 : 0;
        white += IsWhite(At(badged, x, y)) ? 1 : 0;
      }
    }
    EXPECT_GT(red, kBadgeIconSize * kBadgeIconSize / 16) << "the patch";
    EXPECT_GT(white, 8) << "the figures";
    // Square icons fill the badge's square: their colour stays above the patch.
    if (c.width == c.height && c.width > 1) {
      EXPECT_TRUE(IsBlue(At(badged, 4, 4)));
    }
    g_object_unref(badged);
  }
}

TEST(BadgeIcon, NoIconNoBadge) {
  EXPECT_EQ(DrawBadgeIcon(nullptr, "3"), nullptr);
}

}  // namespace
}  // namespace wisplets
