// The MIME type database of Windows: the content types registered under HKEY_CLASSES_ROOT.
#pragma once

#include "platform/MimeDatabase.h"

namespace wisplets {

// Walks "MIME\Database\Content Type" on every call and returns the first content type whose
// "Extension" value matches; nothing is cached, so newly registered types are seen at once.
class CWin32MimeDatabase : public IMimeDatabase {
 public:
  std::u16string ContentTypeForExtension(const std::u16string& extension) override;
};

}  // namespace wisplets
