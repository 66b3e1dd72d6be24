// The metadata lines of an extension file: "// @key value" comment lines anywhere in the text.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace wisplets {

struct ExtensionMetadata {
  std::optional<std::u16string> url;     // the last "url" line
  std::optional<std::u16string> name;    // the last "name" line
  std::optional<std::u16string> icon;    // the last "icon" line
  std::vector<std::u16string> includes;  // every "include" line, in file order
  std::vector<std::u16string> excludes;  // every "exclude" line, in file order
};

// Reads the metadata lines of an extension script. Never fails: text that does not follow the
// format is ignored. `includes` is left empty when no "include" line exists.
ExtensionMetadata ReadExtensionMetadata(const std::u16string& script);

}  // namespace wisplets
