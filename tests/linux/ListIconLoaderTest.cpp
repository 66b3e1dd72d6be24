// The site list's icon loader with the real GdkPixbuf: icon cache files become 16 x 16 images,
// files that are no icon give none, and a file is decoded again only when it changed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/TempFolder.h"
#include "linux/gtk/PixbufIconDecoder.h"
#include "linux/gtk/manager/ListIconLoader.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

using testing::CTempFolder;

std::string Png(int width, int height) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr));
  g_object_unref(pixbuf);
  std::string bytes(buffer ? buffer : "", size);
  g_free(buffer);
  return bytes;
}

// A PNG whose header claims a size far beyond any icon (its pixels are missing).
std::string HugePngHeader() {
  std::string bytes = Png(1, 1).substr(0, 33);
  // The width and height of the IHDR chunk, big-endian, at bytes 16 to 23.
  for (int i = 16; i < 24; ++i) bytes[i] = i % 4 == 1 ? '\x01' : '\0';
  return bytes;
}

class ListIconLoaderTest : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.str() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return Utf8ToUtf16(path);
  }

  CTempFolder folder_;
  CListIconLoader loader_;
};

TEST_F(ListIconLoaderTest, IconsBecomeSixteenPixelImagesAndJunkGivesNone) {
  struct Case {
    const char* name;
    std::string bytes;
    bool icon;
  };
  const Case cases[] = {
      {"small.ico", Png(16, 16), true},
      {"big.ico", Png(48, 48), true},
      {"wide.ico", Png(64, 8), true},
      {"empty.ico", "", false},
      {"text.ico", "this is not an image", false},
      {"cut.ico", Png(32, 32).substr(0, 40), false},
      {"huge.ico", HugePngHeader(), false},
      {"too-large-a-file.ico", Png(16, 16) + std::string(2 << 20, '\0'), false},
  };
  for (const Case& c : cases) {
    const IconImage icon = loader_.LoadIconFile(Write(c.name, c.bytes), IconSize::Big);
    ASSERT_EQ(icon != nullptr, c.icon) << c.name;
    if (!icon) continue;
    GdkPixbuf* pixbuf = PixbufOf(icon);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 16) << c.name;
    EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 16) << c.name;
  }
  EXPECT_EQ(loader_.LoadIconFile(Utf8ToUtf16(folder_.str() + "/missing.ico"), IconSize::Big),
            nullptr);
  EXPECT_EQ(loader_.LoadIconFile(Utf8ToUtf16(folder_.str()), IconSize::Big), nullptr);
}

TEST_F(ListIconLoaderTest, AFileIsDecodedAgainOnlyWhenItChanged) {
  const std::u16string path = Write("site.ico", "junk for now");
  EXPECT_EQ(loader_.LoadIconFile(path, IconSize::Big), nullptr);
  // The site's icon arrives: the next poll shows it.
  Write("site.ico", Png(32, 32));
  const IconImage first = loader_.LoadIconFile(path, IconSize::Big);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(loader_.LoadIconFile(path, IconSize::Big), first);
  // Another icon of another size replaces it.
  Write("site.ico", Png(48, 48));
  const IconImage second = loader_.LoadIconFile(path, IconSize::Big);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Gone: no icon, and none remembered.
  std::filesystem::remove(Utf16ToUtf8(path));
  EXPECT_EQ(loader_.LoadIconFile(path, IconSize::Big), nullptr);
}

}  // namespace
}  // namespace wisplets
