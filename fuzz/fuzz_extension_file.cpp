// The extension file reader: the metadata lines of any text, and a Wisplet's definition
// filled from them.
#include <cstdlib>

#include "FuzzText.h"
#include "model/ExtensionFile.h"
#include "model/WispletInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wisplets;
  const std::u16string script = fuzz::TextOf(data, size);
  const ExtensionMetadata metadata = ReadExtensionMetadata(script);
  // A value is a part of one line of the text: never longer than the text.
  for (const auto* value : {&metadata.url, &metadata.name, &metadata.icon}) {
    if (*value && (*value)->size() > script.size()) std::abort();
  }
  CWispletInfo info;
  info.script = script;
  info.ParseExtension();
  // A file without "include" lines applies everywhere.
  if (info.includes.empty()) std::abort();
  // The texts go into the store and the page as UTF-8.
  (void)Utf16ToUtf8(info.name);
  (void)Utf16ToUtf8(info.url);
  return 0;
}
