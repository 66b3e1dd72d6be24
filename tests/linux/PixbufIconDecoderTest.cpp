// The site icon decoder with the real GdkPixbuf: image files made here in several formats and
// sizes, and files that are no icon (junk, empty, cut short, too large, with a claimed size
// that would not fit in memory).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "fakes/TempFolder.h"
#include "linux/gtk/PixbufIconDecoder.h"

namespace wisplets {
namespace {

using testing::CTempFolder;

// A solid image of the size given, saved in `format` ("png", "ico", "bmp", "jpeg").
std::string MakeImage(int width, int height, const char* format) {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  const bool saved = gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, format, &error, nullptr);
  g_object_unref(pixbuf);
  EXPECT_TRUE(saved) << format << ": " << (error ? error->message : "");
  g_clear_error(&error);
  std::string bytes(buffer ? buffer : "", size);
  g_free(buffer);
  return bytes;
}

struct Size {
  int width = 0;
  int height = 0;
  bool operator==(const Size& other) const {
    return width == other.width && height == other.height;
  }
};

void PrintTo(const Size& size, std::ostream* out) {
  *out << size.width << "x" << size.height;
}

// The size of the decoded icon; 0 x 0 for none.
Size SizeOf(const IconImage& icon) {
  GdkPixbuf* pixbuf = PixbufOf(icon);
  if (!pixbuf) return {};
  return {gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)};
}

class PixbufIconDecoderTest : public ::testing::Test {
 protected:
  std::u16string Write(const std::string& name, const std::string& bytes) {
    return temp_.Write(name, bytes);
  }
  CTempFolder temp_;
  CPixbufIconDecoder decoder_;
};

TEST_F(PixbufIconDecoderTest, ImagesDecodeAtTheirSizes) {
  const struct {
    const char* name;
    std::string bytes;
    Size natural;
  } cases[] = {
      {"16.png", MakeImage(16, 16, "png"), {16, 16}},
      {"48.ico", MakeImage(48, 48, "ico"), {48, 48}},
      {"20x10.bmp", MakeImage(20, 10, "bmp"), {20, 10}},
      {"64.jpg", MakeImage(64, 64, "jpeg"), {64, 64}},
      // Beyond what a title bar or tray shows: scaled down, the aspect kept.
      {"600x300.png", MakeImage(600, 300, "png"), {256, 128}},
      // The name says nothing: the bytes decide.
      {"really-a-png.ico", MakeImage(24, 24, "png"), {24, 24}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::u16string path = Write(c.name, c.bytes);
    EXPECT_EQ(SizeOf(decoder_.LoadIconFile(path, IconSize::Natural)), c.natural);
    EXPECT_EQ(SizeOf(decoder_.LoadIconFile(path, IconSize::Big)), (Size{32, 32}));
  }
}

TEST_F(PixbufIconDecoderTest, WhatIsNoIconGivesNone) {
  const std::string png = MakeImage(32, 32, "png");
  const std::string ico = MakeImage(32, 32, "ico");
  // A file above the bound: a real icon followed by padding up to 50 MB.
  const std::u16string huge = Write("huge.png", png);
  ASSERT_EQ(::truncate(temp_.str("huge.png").c_str(), 50 << 20), 0);
  std::filesystem::create_directory(temp_.path() / "folder.ico");
  const struct {
    const char* name;
    std::u16string path;
  } cases[] = {
      {"junk", Write("junk.ico", "<html><body>404 Not Found</body></html>")},
      {"empty", Write("empty.ico", "")},
      {"cut short", Write("short.png", png.substr(0, png.size() * 3 / 4))},
      {"ICO cut short", Write("short.ico", ico.substr(0, ico.size() / 2))},
      {"only the signature", Write("signature.png", png.substr(0, 8))},
      {"50 MB", huge},
      // Wider than any icon: refused before its pixels are decoded.
      {"5000 pixels wide", Write("wide.png", MakeImage(5000, 1, "png"))},
      {"missing", temp_.u16("missing.png")},
      {"a folder", temp_.u16("folder.ico")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decoder_.LoadIconFile(c.path, IconSize::Natural), nullptr);
    EXPECT_EQ(decoder_.LoadIconFile(c.path, IconSize::Big), nullptr);
  }
}

uint32_t Crc32(const std::string& bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// A header that claims a size whose pixels would take gigabytes: nothing is allocated for them.
TEST_F(PixbufIconDecoderTest, AClaimedHugeSizeIsRefused) {
  std::string png = MakeImage(1, 1, "png");
  // IHDR's width and height follow the signature (8), the chunk's length (4) and type (4).
  const unsigned char claimed[8] = {0, 0, 0x75, 0x30, 0, 0, 0x75, 0x30};  // 30000 x 30000
  png.replace(16, 8, reinterpret_cast<const char*>(claimed), 8);
  // With the chunk's check sum mended, so that the loader reads the size and goes on.
  const uint32_t crc = Crc32(png.substr(12, 17));
  for (int i = 0; i < 4; ++i) png[29 + i] = static_cast<char>((crc >> (24 - 8 * i)) & 0xFF);
  const std::u16string path = Write("claimed.png", png);
  EXPECT_EQ(decoder_.LoadIconFile(path, IconSize::Natural), nullptr);
}

TEST_F(PixbufIconDecoderTest, DecodesOnManyThreadsAtOnce) {
  const std::u16string png = Write("a.png", MakeImage(16, 16, "png"));
  const std::u16string ico = Write("b.ico", MakeImage(48, 48, "ico"));
  std::vector<std::thread> threads;
  std::vector<int> good(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const bool ok =
            SizeOf(decoder_.LoadIconFile(t % 2 ? png : ico, IconSize::Big)) == Size{32, 32};
        good[t] += ok ? 1 : 0;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(8, 25));
}

}  // namespace
}  // namespace wisplets
