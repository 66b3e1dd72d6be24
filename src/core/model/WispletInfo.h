// The definition of one Wisplet, and the window's door to its stored name, preferences and
// placement.
#pragma once

#include <string>
#include <vector>

#include "model/Placement.h"
#include "platform/Registry.h"

namespace wisplets {

// Whether Resolve waits for the site menu request to the service host (whose reply is never
// used) or hands it to the background runner of the services, so that a slow or unreachable
// service host never delays a window.
enum class SiteMenuRequest { Wait, Background };

class CWispletInfo {
 public:
  std::u16string url;          // what the window shows after its start page; empty: stay blank
  std::u16string keyName;      // MD5 key name of the command-line address
  bool nameFromTitle = false;  // the name came from the address; the first title replaces it
  bool nameTaken = false;      // the first title has replaced the name
  std::u16string name;
  std::vector<std::u16string> includes;
  std::vector<std::u16string> excludes;
  std::u16string icon;
  std::u16string script;  // the whole extension file; empty for a plain address
  // Where `script` was downloaded from; empty when it came from a local file (or there is
  // none). A downloaded script is code from the web and runs only with the user's consent.
  std::u16string scriptAddress;

  // Fills the definition from the command-line address and writes "name" and "url". A relative
  // path is read against `workingFolder` (the current folder when it is empty). Always returns
  // true.
  bool Resolve(const std::u16string& address,
               SiteMenuRequest siteMenuRequest = SiteMenuRequest::Wait,
               const std::u16string& workingFolder = std::u16string());
  // Reads the metadata lines of `script`.
  void ParseExtension();
  // Whether the extension script applies to a page at `address`: every address.
  bool IsInScope(const std::u16string& address) const;

  // The Wisplet's key, created when missing.
  CRegKey OpenWispletKey() const;
  void SaveName() const;
  void WritePrefs(bool isSession, const std::u16string& text) const;
  std::u16string ReadPrefs(bool isSession) const;
  bool ReadPlacement(bool& maximised, bool& minimised, Rect& rect) const;
  void SavePlacement(bool maximised, bool minimised, const Rect& rect) const;
};

// The six extension file suffixes, in the order they are tested.
extern const char16_t* const kExtensionSuffixes[6];

}  // namespace wisplets
