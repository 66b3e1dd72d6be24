// The address and text helpers: completion of addresses without a scheme, the split and the
// name of an address, percent-encoding, the case-blind searches and the file name of a path.
#include <cstdlib>

#include "FuzzText.h"
#include "model/AddressCompletion.h"
#include "model/TextHelpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace wisplets;
  const std::vector<std::u16string> parts = fuzz::PartsOf(fuzz::TextOf(data, size));
  const std::u16string& address = parts[0];
  const std::u16string other = parts.size() > 1 ? parts[1] : std::u16string();

  // A folder that does not exist: no fuzzed path names a real file.
  const std::u16string folder = u"/nonexistent-wisplets-fuzz";
  const std::u16string completed = CompleteAddress(address, folder);
  if (address.empty() != completed.empty()) std::abort();
  (void)LocalPathIn(address, folder);
  if (!address.empty() && address[0] == u'/') (void)FileAddressOfPath(address);

  const SplitAddress split = SplitUrl(address);
  if (split.host.size() + split.path.size() > address.size()) std::abort();
  const std::u16string name = UrlToName(address);
  for (const char16_t c : name) {
    const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u' ' ||
                         c == u'-' || c == u'_' || c == u'.';
    if (!allowed) std::abort();
  }
  const std::u16string encoded = UrlEncode(address);
  for (const char16_t c : encoded) {
    if (c > 0x7F) std::abort();
  }

  const long found = FindNoCase(address, other);
  if (found >= 0 && static_cast<size_t>(found) + other.size() > address.size() + other.size()) {
    std::abort();
  }
  (void)StartsWithNoCase(address, other);
  (void)EndsWithNoCase(address, other);
  if (EqualsNoCaseAscii(address, other) != EqualsNoCaseAscii(other, address)) std::abort();
  for (const PathSeparators separators :
       {PathSeparators::SlashOrBackslash, PathSeparators::ThisSystem}) {
    if (FileNameOfPath(address, separators).size() > address.size()) std::abort();
  }
  return 0;
}
