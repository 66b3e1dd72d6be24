// The MIME type lookup on Linux: shared-mime-info's file name patterns, through GIO.
#pragma once

#include <string>

#include "platform/MimeDatabase.h"

namespace wisplets {

class CGioMimeDatabase : public IMimeDatabase {
 public:
  // Matches a file name made of the extension alone against the patterns; file contents are
  // never read. The extension is lower-cased (ASCII only) first, so ".JPG" gives the type of
  // ".jpg" even where a pattern is case-sensitive. Empty for an extension that is empty, has no
  // leading dot, holds a path separator or a NUL, or matches no pattern.
  std::u16string ContentTypeForExtension(const std::u16string& extension) override;
};

}  // namespace wisplets
