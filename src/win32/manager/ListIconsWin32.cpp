#include "win32/manager/ListIconsWin32.h"

#include <memory>

#include "manager/ListStyle.h"
#include "platform/win32/WideText.h"
#include "win32/icons/IconDecoderWin32.h"

namespace wisplets::win32 {
namespace {

// An icon this cache decoded itself, destroyed with its image.
class CListIcon : public IIconImage {
 public:
  explicit CListIcon(HICON icon) : icon_(icon) {}
  ~CListIcon() override { DestroyIcon(icon_); }
  CListIcon(const CListIcon&) = delete;
  CListIcon& operator=(const CListIcon&) = delete;
  HICON handle() const { return icon_; }

 private:
  HICON icon_;
};

uint64_t Combine(DWORD high, DWORD low) {
  return (static_cast<uint64_t>(high) << 32) | low;
}

}  // namespace

IconImage CListIconsWin32::LoadIconFile(const std::u16string& path, IconSize) {
  std::wstring file;
  if (!ToWideName(path, file)) return nullptr;
  WIN32_FILE_ATTRIBUTE_DATA status = {};
  const bool present = GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &status) &&
                       !(status.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present) {
      cache_.erase(file);
      return nullptr;
    }
    const auto found = cache_.find(file);
    if (found != cache_.end() &&
        found->second.written ==
            Combine(status.ftLastWriteTime.dwHighDateTime, status.ftLastWriteTime.dwLowDateTime) &&
        found->second.bytes == Combine(status.nFileSizeHigh, status.nFileSizeLow)) {
      return found->second.icon;
    }
  }
  Entry entry;
  entry.written =
      Combine(status.ftLastWriteTime.dwHighDateTime, status.ftLastWriteTime.dwLowDateTime);
  entry.bytes = Combine(status.nFileSizeHigh, status.nFileSizeLow);
  // Decoded outside the lock: the list's own thread may ask while the poll's thread decodes.
  // Two threads decoding the same new file at once only do the work twice.
  if (entry.bytes > 0 && entry.bytes <= kMaxIconFileBytes) entry.icon = Decode(file);
  std::lock_guard<std::mutex> lock(mutex_);
  cache_[file] = entry;
  return entry.icon;
}

IconImage CListIconsWin32::Decode(const std::wstring& path) {
  // Not shared: the system never frees shared icons loaded from files, and the poll would keep
  // adding new ones as the files change.
  const HICON icon = static_cast<HICON>(
      LoadImageW(nullptr, path.c_str(), IMAGE_ICON, kRowIconSize, kRowIconSize, LR_LOADFROMFILE));
  if (icon) return std::make_shared<CListIcon>(icon);
  return fallback_ ? fallback_->LoadIconFile(FromWide(path), IconSize::Big) : nullptr;
}

HICON ListIconHandle(const IconImage& image) {
  if (!image) return nullptr;
  if (const auto* own = dynamic_cast<const CListIcon*>(image.get())) return own->handle();
  return IconHandleOf(image);
}

}  // namespace wisplets::win32
