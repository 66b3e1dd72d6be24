// The seam to the system's MIME type database.
#pragma once

#include <string>

namespace wisplets {

class IMimeDatabase {
 public:
  virtual ~IMimeDatabase() = default;
  // The content type registered for a file-name extension (".jpg", dot included; matched
  // without regard to ASCII case), or the empty text when none is known.
  virtual std::u16string ContentTypeForExtension(const std::u16string& extension) = 0;
};

}  // namespace wisplets
