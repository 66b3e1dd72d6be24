// The Windows icon decoder: ICO files and PNG images written by the test itself become icons
// of the asked size; files that are no image, empty, too large or missing give no icon; an
// icon lives exactly as long as its image; the program's own icon comes at the system's sizes.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ProgramRunnerWin32.h"
#include "Win32TestSupport.h"
#include "win32/icons/IconDecoderWin32.h"

namespace wisplets {
namespace {

using Bytes = std::vector<uint8_t>;
using testing::U16;

struct Rgba {
  uint8_t r, g, b, a;
};

// ---- a minimal ICO writer: one 32-bit image, stored as a DIB ----

void PutLe(Bytes& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

Bytes IcoFile(int side, Rgba color) {
  const uint32_t pixelBytes = static_cast<uint32_t>(side * side * 4);
  const uint32_t maskStride = static_cast<uint32_t>(((side + 31) / 32) * 4);
  const uint32_t imageBytes = 40 + pixelBytes + maskStride * static_cast<uint32_t>(side);
  Bytes out;
  PutLe(out, 0, 2);  // reserved
  PutLe(out, 1, 2);  // icon
  PutLe(out, 1, 2);  // one image
  out.push_back(static_cast<uint8_t>(side == 256 ? 0 : side));
  out.push_back(static_cast<uint8_t>(side == 256 ? 0 : side));
  out.push_back(0);  // colours
  out.push_back(0);
  PutLe(out, 1, 2);   // planes
  PutLe(out, 32, 2);  // bits
  PutLe(out, imageBytes, 4);
  PutLe(out, 22, 4);  // the image follows the directory
  PutLe(out, 40, 4);
  PutLe(out, static_cast<uint32_t>(side), 4);
  PutLe(out, static_cast<uint32_t>(side * 2), 4);  // colour and mask
  PutLe(out, 1, 2);
  PutLe(out, 32, 2);
  PutLe(out, 0, 4);  // BI_RGB
  PutLe(out, pixelBytes + maskStride * static_cast<uint32_t>(side), 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  PutLe(out, 0, 4);
  for (int i = 0; i < side * side; ++i) {
    out.push_back(color.b);
    out.push_back(color.g);
    out.push_back(color.r);
    out.push_back(color.a);
  }
  out.insert(out.end(), maskStride * static_cast<uint32_t>(side), 0);
  return out;
}

// ---- a minimal PNG writer: RGBA, stored (uncompressed) deflate blocks ----

uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

void PutBe(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBe(out, static_cast<uint32_t>(data.size()));
  Bytes typed(type, type + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  PutBe(out, Crc32(typed.data(), typed.size()) ^ 0xFFFFFFFFu);
}

// `pixel(x, y)` gives each pixel's colour.
template <class F>
Bytes PngFile(uint32_t width, uint32_t height, F pixel) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (uint32_t x = 0; x < width; ++x) {
      const Rgba c = pixel(x, y);
      raw.insert(raw.end(), {c.r, c.g, c.b, c.a});
    }
  }
  Bytes zlib = {0x78, 0x01};
  for (size_t at = 0; at < raw.size() || at == 0;) {
    const size_t length = std::min<size_t>(65535, raw.size() - at);
    const bool last = at + length == raw.size();
    zlib.push_back(last ? 1 : 0);
    zlib.push_back(static_cast<uint8_t>(length));
    zlib.push_back(static_cast<uint8_t>(length >> 8));
    zlib.push_back(static_cast<uint8_t>(~length));
    zlib.push_back(static_cast<uint8_t>(~length >> 8));
    zlib.insert(zlib.end(), raw.begin() + static_cast<ptrdiff_t>(at),
                raw.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
    if (last) break;
  }
  uint32_t a = 1;
  uint32_t b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe(zlib, (b << 16) | a);

  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBe(header, width);
  PutBe(header, height);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA
  PutChunk(out, "IHDR", header);
  PutChunk(out, "IDAT", zlib);
  PutChunk(out, "IEND", {});
  return out;
}

Bytes SolidPng(uint32_t width, uint32_t height, Rgba color) {
  return PngFile(width, height, [color](uint32_t, uint32_t) { return color; });
}

// An ICO file whose one image is a PNG, as icons since Windows Vista store large images.
Bytes IcoHoldingPng(const Bytes& png, int side) {
  Bytes out;
  PutLe(out, 0, 2);
  PutLe(out, 1, 2);
  PutLe(out, 1, 2);
  out.push_back(static_cast<uint8_t>(side >= 256 ? 0 : side));
  out.push_back(static_cast<uint8_t>(side >= 256 ? 0 : side));
  out.push_back(0);
  out.push_back(0);
  PutLe(out, 1, 2);
  PutLe(out, 32, 2);
  PutLe(out, static_cast<uint32_t>(png.size()), 4);
  PutLe(out, 22, 4);
  out.insert(out.end(), png.begin(), png.end());
  return out;
}

// ---- looking at an icon ----

struct IconFacts {
  bool valid = false;
  LONG width = 0;
  LONG height = 0;
};

IconFacts FactsOf(HICON icon) {
  IconFacts facts;
  ICONINFO info = {};
  if (!icon || !GetIconInfo(icon, &info)) return facts;
  BITMAP bitmap = {};
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bitmap), &bitmap)) {
    facts.valid = true;
    facts.width = bitmap.bmWidth;
    facts.height = bitmap.bmHeight;
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return facts;
}

// The icon's colour pixels as top-down BGRA.
std::vector<uint32_t> PixelsOf(HICON icon, LONG width, LONG height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width * height));
  ICONINFO info = {};
  if (!GetIconInfo(icon, &info)) return {};
  BITMAPINFO request = {};
  request.bmiHeader.biSize = sizeof(request.bmiHeader);
  request.bmiHeader.biWidth = width;
  request.bmiHeader.biHeight = -height;
  request.bmiHeader.biPlanes = 1;
  request.bmiHeader.biBitCount = 32;
  request.bmiHeader.biCompression = BI_RGB;
  const HDC screen = GetDC(nullptr);
  const int rows = GetDIBits(screen, info.hbmColor, 0, static_cast<UINT>(height), pixels.data(),
                             &request, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (rows != height) return {};
  return pixels;
}

uint32_t Bgra(Rgba c) {
  return (static_cast<uint32_t>(c.a) << 24) | (static_cast<uint32_t>(c.r) << 16) |
         (static_cast<uint32_t>(c.g) << 8) | c.b;
}

class IconDecoderWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    folder_ = std::wstring(temp) + L"wisplets-icons-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    for (const std::wstring& file : files_) DeleteFileW(file.c_str());
    RemoveDirectoryW(folder_.c_str());
  }

  std::u16string Write(const std::wstring& name, const Bytes& bytes) {
    const std::wstring path = folder_ + L"\\" + name;
    files_.push_back(path);
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!bytes.empty())
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return U16(path);
  }

  // A file of `size` bytes that starts with `start` (the rest zeros, written sparsely).
  std::u16string WriteSized(const std::wstring& name, const Bytes& start, uint64_t size) {
    const std::u16string path = Write(name, start);
    const HANDLE file = CreateFileW(files_.back().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(size);
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    return path;
  }

  std::wstring folder_;
  std::vector<std::wstring> files_;
  win32::CIconDecoderWin32 decoder_;
};

// Each image at both sizes: the natural size is the file's own (a large image scaled down
// with its aspect kept), the big one always 32 x 32.
TEST_F(IconDecoderWin32Test, DecodesIcoAndPngAtTheAskedSize) {
  const Rgba blue = {0, 0, 255, 255};
  struct Case {
    const wchar_t* name;
    Bytes bytes;
    LONG naturalWidth;
    LONG naturalHeight;
  };
  const Case cases[] = {
      {L"small.ico", IcoFile(16, blue), 16, 16},
      {L"large.ico", IcoFile(48, blue), 48, 48},
      {L"square.png", SolidPng(16, 16, blue), 16, 16},
      {L"wide.png", SolidPng(24, 20, blue), 24, 20},
      {L"huge.png", SolidPng(512, 256, blue), 256, 128},
      // The name says nothing: a PNG named .ico is a PNG.
      {L"png-named.ico", SolidPng(20, 20, blue), 20, 20},
      {L"png-inside.ico", IcoHoldingPng(SolidPng(64, 64, blue), 64), 64, 64},
  };
  for (const Case& c : cases) {
    const std::u16string path = Write(c.name, c.bytes);
    const IconImage natural = decoder_.LoadIconFile(path, IconSize::Natural);
    const IconFacts naturalFacts = FactsOf(win32::IconHandleOf(natural));
    EXPECT_TRUE(naturalFacts.valid) << c.name;
    EXPECT_EQ(naturalFacts.width, c.naturalWidth) << c.name;
    EXPECT_EQ(naturalFacts.height, c.naturalHeight) << c.name;

    const IconFacts bigFacts =
        FactsOf(win32::IconHandleOf(decoder_.LoadIconFile(path, IconSize::Big)));
    EXPECT_TRUE(bigFacts.valid) << c.name;
    EXPECT_EQ(bigFacts.width, 32) << c.name;
    EXPECT_EQ(bigFacts.height, 32) << c.name;
  }
}

// The colours and the transparency of the image reach the icon (channel order included).
TEST_F(IconDecoderWin32Test, KeepsColoursAndTransparency) {
  const Rgba red = {255, 0, 0, 255};
  const Rgba clear = {0, 0, 0, 0};
  const std::u16string path =
      Write(L"half.png", PngFile(8, 8, [&](uint32_t x, uint32_t) { return x < 4 ? red : clear; }));
  const IconImage image = decoder_.LoadIconFile(path, IconSize::Natural);
  const HICON icon = win32::IconHandleOf(image);
  ASSERT_NE(icon, nullptr);
  const std::vector<uint32_t> pixels = PixelsOf(icon, 8, 8);
  ASSERT_EQ(pixels.size(), 64u);
  EXPECT_EQ(pixels[0], Bgra(red));
  EXPECT_EQ(pixels[7] >> 24, 0u);  // transparent
}

// A 32-bit image that leaves its alpha byte at 0 everywhere is shown opaque, not invisible.
TEST_F(IconDecoderWin32Test, ImageWithoutAlphaIsOpaque) {
  const std::u16string path = Write(L"noalpha.png", SolidPng(4, 4, {0, 255, 0, 0}));
  const IconImage image = decoder_.LoadIconFile(path, IconSize::Natural);
  const HICON icon = win32::IconHandleOf(image);
  ASSERT_NE(icon, nullptr);
  const std::vector<uint32_t> pixels = PixelsOf(icon, 4, 4);
  ASSERT_EQ(pixels.size(), 16u);
  EXPECT_EQ(pixels[5], Bgra({0, 255, 0, 255}));
}

TEST_F(IconDecoderWin32Test, FilesThatAreNoIconGiveNone) {
  Bytes truncatedIco = IcoFile(16, {1, 2, 3, 255});
  truncatedIco.resize(60);
  Bytes truncatedPng = SolidPng(16, 16, {1, 2, 3, 255});
  truncatedPng.resize(truncatedPng.size() / 2);
  const std::string text = "<html>Not found</html>";
  struct Case {
    const wchar_t* name;
    std::u16string path;
  };
  const Case cases[] = {
      {L"text", Write(L"page.ico", Bytes(text.begin(), text.end()))},
      {L"empty", Write(L"empty.ico", {})},
      {L"truncated ico", Write(L"cut.ico", truncatedIco)},
      {L"truncated png", Write(L"cut.png", truncatedPng)},
      // A header claiming more pixels than any icon has is refused before they are decoded.
      {L"oversized png", Write(L"tall.png", SolidPng(5000, 1, {1, 2, 3, 255}))},
      {L"ico holding an oversized png",
       Write(L"tall.ico", IcoHoldingPng(SolidPng(5000, 1, {1, 2, 3, 255}), 0))},
      {L"ico without images", Write(L"none.ico", {0, 0, 1, 0, 0, 0})},
      {L"missing", U16(folder_ + L"\\missing.ico")},
      {L"folder", U16(folder_)},
      {L"empty path", u""},
      {L"path with NUL", Write(L"real.ico", IcoFile(16, {1, 2, 3, 255})) + u'\0' + u"x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decoder_.LoadIconFile(c.path, IconSize::Natural), nullptr) << c.name;
    EXPECT_EQ(decoder_.LoadIconFile(c.path, IconSize::Big), nullptr) << c.name;
  }
}

// The size limit decides, whatever the file starts with; a file of exactly the limit is read.
TEST_F(IconDecoderWin32Test, RefusesFilesLargerThanTheLimit) {
  const Bytes png = SolidPng(16, 16, {9, 9, 9, 255});
  const std::u16string tooBig = WriteSized(L"big.png", png, kMaxIconFileBytes + 1);
  EXPECT_EQ(decoder_.LoadIconFile(tooBig, IconSize::Natural), nullptr);
  const std::u16string atLimit = WriteSized(L"limit.png", png, kMaxIconFileBytes);
  EXPECT_NE(win32::IconHandleOf(decoder_.LoadIconFile(atLimit, IconSize::Natural)), nullptr);
}

// The handle lives while any reference to its image does, and is destroyed with the last.
TEST_F(IconDecoderWin32Test, IconIsDestroyedWithItsLastReference) {
  const std::u16string path = Write(L"life.ico", IcoFile(16, {5, 6, 7, 255}));
  IconImage image = decoder_.LoadIconFile(path, IconSize::Natural);
  const HICON icon = win32::IconHandleOf(image);
  ASSERT_NE(icon, nullptr);
  IconImage copy = image;
  image.reset();
  EXPECT_TRUE(FactsOf(icon).valid);
  copy.reset();
  ICONINFO info = {};
  EXPECT_FALSE(GetIconInfo(icon, &info));
}

TEST_F(IconDecoderWin32Test, HandleOfNullOrForeignImageIsNone) {
  class CForeignImage : public IIconImage {};
  EXPECT_EQ(win32::IconHandleOf(nullptr), nullptr);
  EXPECT_EQ(win32::IconHandleOf(std::make_shared<CForeignImage>()), nullptr);
  EXPECT_EQ(win32::WrapIconHandle(nullptr), nullptr);
}

// Site icons are decoded on loader threads that never initialised COM, several at once.
TEST_F(IconDecoderWin32Test, DecodesOnThreadsWithoutCom) {
  const std::u16string png = Write(L"thread.png", SolidPng(16, 16, {3, 4, 5, 255}));
  const std::u16string ico = Write(L"thread.ico", IcoFile(16, {3, 4, 5, 255}));
  std::vector<LONG> widths(8, 0);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < widths.size(); ++i) {
    threads.emplace_back([&, i] {
      const IconImage image = decoder_.LoadIconFile(i % 2 ? png : ico, IconSize::Big);
      widths[i] = FactsOf(win32::IconHandleOf(image)).width;
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (LONG width : widths) EXPECT_EQ(width, 32);
}

TEST(ProgramIconTest, ComesAtTheSystemsIconSizes) {
  const HMODULE program = LoadLibraryExW(testing::ProgramPath().c_str(), nullptr,
                                         LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(program, nullptr);
  const IconFacts small = FactsOf(win32::ProgramIcon(IconSize::Natural, program));
  EXPECT_TRUE(small.valid);
  EXPECT_EQ(small.width, GetSystemMetrics(SM_CXSMICON));
  const IconFacts big = FactsOf(win32::ProgramIcon(IconSize::Big, program));
  EXPECT_TRUE(big.valid);
  EXPECT_EQ(big.width, GetSystemMetrics(SM_CXICON));
  FreeLibrary(program);
}

}  // namespace
}  // namespace wisplets
