#include "win32/icons/IconDecoderWin32.h"

#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Log.h"
#include "platform/win32/WideText.h"
#include "win32/com/ComPtr.h"
#include "win32/com/ComValues.h"
#include "win32/res/ResourceIds.h"

namespace wisplets::win32 {
namespace {

// Width or height beyond this is no icon: the header of an image can claim a size whose pixels
// would not fit in memory, and it is refused before any pixel is decoded.
constexpr UINT kMaxDimension = 4096;
// An image decoded at its natural size is never larger than this (scaled down, aspect kept):
// title bars and trays show far less.
constexpr UINT kMaxNaturalDimension = 256;
constexpr int kBigDimension = 32;

// An icon this decoder made: it owns the handle. Icons from files are never loaded shared
// (LR_SHARED), because the system keeps shared icons until the process ends and a window that
// loads many site icons would pile them up.
class CIconHandleImage : public IIconImage {
 public:
  explicit CIconHandleImage(HICON icon) : icon_(icon) {}
  ~CIconHandleImage() override { DestroyIcon(icon_); }
  CIconHandleImage(const CIconHandleImage&) = delete;
  CIconHandleImage& operator=(const CIconHandleImage&) = delete;

  HICON icon() const { return icon_; }

 private:
  HICON icon_;
};

// The file opened for reading so that nobody can write, replace or delete it while it is
// decoded: what was measured is what gets decoded.
class CHeldFile {
 public:
  explicit CHeldFile(const std::wstring& path)
      : handle_(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~CHeldFile() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  CHeldFile(const CHeldFile&) = delete;
  CHeldFile& operator=(const CHeldFile&) = delete;

  // The whole file when it is a disk file of 1 to kMaxIconFileBytes bytes.
  bool ReadAll(std::vector<BYTE>& bytes) const {
    LARGE_INTEGER size = {};
    if (handle_ == INVALID_HANDLE_VALUE || GetFileType(handle_) != FILE_TYPE_DISK ||
        !GetFileSizeEx(handle_, &size) || size.QuadPart <= 0) {
      return false;
    }
    if (static_cast<uint64_t>(size.QuadPart) > kMaxIconFileBytes) {
      Log(LogLevel::Debug, "an icon file is larger than %llu bytes; not read",
          static_cast<unsigned long long>(kMaxIconFileBytes));
      return false;
    }
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    return ReadFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
           read == bytes.size();
  }

 private:
  HANDLE handle_;
};

bool IsIconFile(const std::vector<BYTE>& bytes) {
  static const BYTE kIconMagic[] = {0, 0, 1, 0};
  return bytes.size() >= sizeof(kIconMagic) &&
         std::memcmp(bytes.data(), kIconMagic, sizeof(kIconMagic)) == 0;
}

uint32_t ReadLe(const std::vector<BYTE>& bytes, size_t at, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[at + static_cast<size_t>(i)];
  return value;
}

// The size of a signed 32-bit DIB dimension (negative: rows stored top-down).
uint32_t Magnitude(uint32_t raw) {
  return static_cast<int32_t>(raw) < 0 ? 0u - raw : raw;
}

uint32_t ReadBe32(const std::vector<BYTE>& bytes, size_t at) {
  return (uint32_t{bytes[at]} << 24) | (uint32_t{bytes[at + 1]} << 16) |
         (uint32_t{bytes[at + 2]} << 8) | bytes[at + 3];
}

// Whether every image an ICO file's directory names lies inside the file and claims a size an
// icon can have. The icon loader decodes the image it picks whatever size its own header
// claims, and a compressed image (PNG, as icons since Windows Vista hold them) of a few
// kilobytes can claim more pixels than memory holds: such a file is refused unread.
bool IsSaneIconDirectory(const std::vector<BYTE>& bytes) {
  constexpr size_t kDirectoryHeader = 6;
  constexpr size_t kEntrySize = 16;
  constexpr size_t kDibHeader = 40;
  static const BYTE kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() < kDirectoryHeader) return false;
  const size_t count = ReadLe(bytes, 4, 2);
  if (count == 0 || bytes.size() < kDirectoryHeader + count * kEntrySize) return false;
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kDirectoryHeader + i * kEntrySize;
    const size_t size = ReadLe(bytes, entry + 8, 4);
    const size_t offset = ReadLe(bytes, entry + 12, 4);
    if (offset > bytes.size() || size > bytes.size() - offset || size < kDibHeader) return false;
    uint32_t width = 0;
    uint32_t height = 0;
    if (std::memcmp(&bytes[offset], kPngMagic, sizeof(kPngMagic)) == 0) {
      // The signature, then the IHDR chunk: length, type, width, height.
      if (size < 24) return false;
      width = ReadBe32(bytes, offset + 16);
      height = ReadBe32(bytes, offset + 20);
    } else {
      // A DIB: its height counts the colour rows and the mask's.
      width = Magnitude(ReadLe(bytes, offset + 4, 4));
      height = Magnitude(ReadLe(bytes, offset + 8, 4)) / 2;
    }
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
      return false;
    }
  }
  return true;
}

// The size an image of `width` x `height` is shown at.
void TargetSize(UINT width, UINT height, IconSize size, UINT& toWidth, UINT& toHeight) {
  if (size == IconSize::Big) {
    toWidth = toHeight = kBigDimension;
    return;
  }
  toWidth = width;
  toHeight = height;
  const UINT longest = std::max(width, height);
  if (longest <= kMaxNaturalDimension) return;
  toWidth = std::max<UINT>(
      1, static_cast<UINT>(static_cast<uint64_t>(width) * kMaxNaturalDimension / longest));
  toHeight = std::max<UINT>(
      1, static_cast<UINT>(static_cast<uint64_t>(height) * kMaxNaturalDimension / longest));
}

// An icon of `width` x `height` top-down BGRA pixels with straight alpha.
HICON IconFromPixels(std::vector<BYTE>& pixels, UINT width, UINT height) {
  // An image whose alpha is 0 everywhere (a 32-bit bitmap that does not use its alpha byte)
  // would be an invisible icon: such an image is opaque.
  bool anyAlpha = false;
  for (size_t i = 3; i < pixels.size(); i += 4) anyAlpha = anyAlpha || pixels[i] != 0;
  if (!anyAlpha) {
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0xFF;
  }

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = -static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP color = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!color || !bits) {
    if (color) DeleteObject(color);
    return nullptr;
  }
  std::memcpy(bits, pixels.data(), pixels.size());

  // The mask, for devices that draw without alpha: a set bit lets the background through.
  // Rows of a monochrome bitmap are padded to 16 bits.
  const size_t maskStride = ((width + 15) / 16) * 2;
  std::vector<BYTE> mask(maskStride * height, 0);
  for (UINT y = 0; y < height; ++y) {
    for (UINT x = 0; x < width; ++x) {
      if (pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] == 0) {
        mask[y * maskStride + x / 8] |= static_cast<BYTE>(0x80 >> (x % 8));
      }
    }
  }
  HBITMAP maskBitmap =
      CreateBitmap(static_cast<int>(width), static_cast<int>(height), 1, 1, mask.data());

  ICONINFO icon = {};
  icon.fIcon = TRUE;
  icon.hbmMask = maskBitmap;
  icon.hbmColor = color;
  HICON result = maskBitmap ? CreateIconIndirect(&icon) : nullptr;
  // CreateIconIndirect copies both bitmaps.
  if (maskBitmap) DeleteObject(maskBitmap);
  DeleteObject(color);
  return result;
}

// PNG, GIF (its first frame), JPEG, BMP and whatever else the imaging component reads.
HICON DecodeImage(const std::vector<BYTE>& bytes, IconSize size) {
  const CComScope com(COINIT_MULTITHREADED);
  CComPtr<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                              IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.Receive())))) {
    Log(LogLevel::Warning, "no imaging component: only ICO files can be icons");
    return nullptr;
  }
  CComPtr<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.Receive())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()),
                                          static_cast<DWORD>(bytes.size())))) {
    return nullptr;
  }
  CComPtr<IWICBitmapDecoder> decoder;
  CComPtr<IWICBitmapFrameDecode> frame;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.Receive())) ||
      FAILED(decoder->GetFrame(0, frame.Receive()))) {
    return nullptr;
  }
  UINT width = 0;
  UINT height = 0;
  if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 ||
      width > kMaxDimension || height > kMaxDimension) {
    return nullptr;
  }
  CComPtr<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.Receive())) ||
      FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA,
                                   WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom))) {
    return nullptr;
  }
  UINT toWidth = 0;
  UINT toHeight = 0;
  TargetSize(width, height, size, toWidth, toHeight);
  CComPtr<IWICBitmapSource> source(converter.get());
  if (toWidth != width || toHeight != height) {
    CComPtr<IWICBitmapScaler> scaler;
    if (FAILED(factory->CreateBitmapScaler(scaler.Receive())) ||
        FAILED(scaler->Initialize(converter.get(), toWidth, toHeight,
                                  WICBitmapInterpolationModeFant))) {
      return nullptr;
    }
    source = CComPtr<IWICBitmapSource>(scaler.get());
  }
  const UINT stride = toWidth * 4;
  std::vector<BYTE> pixels(static_cast<size_t>(stride) * toHeight);
  if (FAILED(
          source->CopyPixels(nullptr, stride, static_cast<UINT>(pixels.size()), pixels.data()))) {
    return nullptr;
  }
  return IconFromPixels(pixels, toWidth, toHeight);
}

}  // namespace

IconImage CIconDecoderWin32::LoadIconFile(const std::u16string& path, IconSize size) {
  std::wstring widePath;
  if (path.empty() || !ToWideName(path, widePath)) return nullptr;
  const CHeldFile file(widePath);
  std::vector<BYTE> bytes;
  if (!file.ReadAll(bytes)) return nullptr;

  HICON icon = nullptr;
  if (IsIconFile(bytes)) {
    if (!IsSaneIconDirectory(bytes)) return nullptr;
    // Width and height 0 without LR_DEFAULTSIZE: the file's own size. The file is held open
    // for reading only, which the loader's own opening shares.
    const int side = size == IconSize::Big ? kBigDimension : 0;
    icon = static_cast<HICON>(
        LoadImageW(nullptr, widePath.c_str(), IMAGE_ICON, side, side, LR_LOADFROMFILE));
  }
  // An ICO file the icon loader refuses may still be one the imaging component reads (it
  // checks the sizes of what it decodes itself).
  if (!icon) icon = DecodeImage(bytes, size);
  return WrapIconHandle(icon);
}

IconImage WrapIconHandle(HICON icon) {
  if (!icon) return nullptr;
  return std::make_shared<CIconHandleImage>(icon);
}

HICON IconHandleOf(const IconImage& image) {
  const auto* owned = dynamic_cast<const CIconHandleImage*>(image.get());
  return owned ? owned->icon() : nullptr;
}

HICON ProgramIcon(IconSize size, HINSTANCE resources) {
  const bool small = size == IconSize::Natural;
  return static_cast<HICON>(
      LoadImageW(resources ? resources : GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_WISPLETS),
                 IMAGE_ICON, GetSystemMetrics(small ? SM_CXSMICON : SM_CXICON),
                 GetSystemMetrics(small ? SM_CYSMICON : SM_CYICON), LR_SHARED));
}

}  // namespace wisplets::win32
