// Icon files decoded to HICONs: ICO files through the system's icon loader, and the PNG, GIF,
// JPEG and BMP favicons sites serve as well through the Windows Imaging Component. Each
// IconImage owns its HICON and destroys it when the last reference goes.
#pragma once

#include <windows.h>

#include "core/platform/IconImage.h"

namespace wisplets::win32 {

class CIconDecoderWin32 : public IIconDecoder {
 public:
  IconImage LoadIconFile(const std::u16string& path, IconSize size) override;
};

// The icon an image of CIconDecoderWin32 holds; nullptr for a null image or one of another
// decoder. The image keeps ownership: the handle is valid while the image is.
HICON IconHandleOf(const IconImage& image);

// An image that owns `icon` and destroys it when its last reference goes; null for nullptr.
IconImage WrapIconHandle(HICON icon);

// The program's own icon (resource IDI_WISPLETS of `resources`, this executable's for
// nullptr) at the system's small-icon size (Natural) or its big-icon size (Big). Shared by the
// system: never destroy it.
HICON ProgramIcon(IconSize size, HINSTANCE resources = nullptr);

}  // namespace wisplets::win32
