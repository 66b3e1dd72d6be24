/*
 * Turns a command-line address into a Wisplet definition and keeps its name, preferences and
 * placement in the registry. Resolve looks for an extension script locally, then on the web, and
 * treats the address as a plain page when neither yields text. It must run before the methods that
 * read or write stored values, because they build their key path from the keyName it sets.
 */
#include "model/WispletInfo.h"

#include "model/AddressCompletion.h"
#include "model/AppStore.h"
#include "model/ExtensionFile.h"
#include "model/Md5.h"
#include "model/TextHelpers.h"
#include "net/Http.h"
#include "net/ServiceHost.h"
#include "platform/Services.h"

namespace wisplets {

const char16_t* const kExtensionSuffixes[6] = {u".wisplets",  u".wisplets.js", u".wspbox",
                                               u".wspbox.js", u".wsp",         u".wsp.js"};

namespace {

constexpr char16_t kSchemePrefix[] = u"wisplets://";

bool HasExtensionSuffix(const std::u16string& address) {
  for (const char16_t* suffix : kExtensionSuffixes) {
    if (EndsWithNoCase(address, suffix)) return true;
  }
  return false;
}

std::u16string WispletKeyPath(const std::u16string& keyName) {
  return std::u16string(kWispletsSubKey) + u"\\" + keyName;
}

// An older program keyed a Wisplet by the address it shows rather than the one it was opened
// with. Such a key is removed when it holds nothing below it and names this very address.
void RemoveOutdatedKey(const std::u16string& givenAddress, const std::u16string& url,
                       const std::u16string& keyName) {
  const std::u16string urlKeyName = KeyNameOf(url);
  // Both names agree when the page address equals the given one, and the key is then the one in
  // use.
  if (urlKeyName == keyName) return;
  const CRegKey appKey = OpenAppKey();
  const CRegKey outdated = appKey.Open(WispletKeyPath(urlKeyName));
  if (!outdated.IsOpen()) return;
  std::u16string storedUrl;
  // The key may belong to a Wisplet opened directly with the page address; its stored "url" then
  // differs from the given address and it is kept.
  if (!outdated.QueryString(u"url", storedUrl) || storedUrl != givenAddress) return;
  appKey.Open(kWispletsSubKey).DeleteSubKey(urlKeyName);
}

}  // namespace

bool CWispletInfo::Resolve(const std::u16string& address, SiteMenuRequest siteMenuRequest,
                           const std::u16string& workingFolder) {
  // Only this copy loses its scheme prefix; the key name and the stored "url" need the address
  // exactly as given.
  std::u16string working = address;
  script = ReadFileText(workingFolder.empty() ? address : LocalPathIn(address, workingFolder));
  if (script.empty()) {
    const std::u16string request = u"/client/get_site_menu.php?u=" + address;
    ITaskRunner* background = CurrentServices().background;
    if (siteMenuRequest == SiteMenuRequest::Background && background) {
      // The request is captured by value because the task may run after Resolve has returned.
      background->Post([request] { PingServiceHost(request); });
    } else {
      PingServiceHost(request);
    }
    if (StartsWithNoCase(working, kSchemePrefix)) {
      working.erase(0, std::char_traits<char16_t>::length(kSchemePrefix));
    }
    if (HasExtensionSuffix(working)) {
      script = FetchUrlText(working);
      // Set only for downloaded text, since a non-empty scriptAddress marks the script as code
      // from the web.
      if (!script.empty()) scriptAddress = working;
    }
  }
  // A failed download also ends here, so an address with an extension suffix is then opened as a
  // plain page.
  if (script.empty()) {
    url = working;
    name = UrlToName(working);
    nameFromTitle = true;
  } else {
    ParseExtension();
  }
  keyName = KeyNameOf(address);
  // Needs the final url and keyName, so it follows both branches above.
  RemoveOutdatedKey(address, url, keyName);
  const CRegKey key = OpenWispletKey();
  key.SetString(u"name", name);
  key.SetString(u"url", address);
  return true;
}

void CWispletInfo::ParseExtension() {
  ExtensionMetadata metadata = ReadExtensionMetadata(script);
  // A field missing from the metadata leaves the member as it was; without a url line a fresh
  // definition keeps an empty url.
  if (metadata.url) url = *metadata.url;
  if (metadata.name) name = *metadata.name;
  if (metadata.icon) icon = *metadata.icon;
  for (auto& pattern : metadata.includes) includes.push_back(std::move(pattern));
  for (auto& pattern : metadata.excludes) excludes.push_back(std::move(pattern));
  // A script that names no pages gets the match-everything pattern, so includes is not empty after
  // parsing.
  if (includes.empty()) includes.push_back(u"*");
}

bool CWispletInfo::IsInScope(const std::u16string&) const {
  return true;
}

CRegKey CWispletInfo::OpenWispletKey() const {
  return OpenAppKey().Create(WispletKeyPath(keyName));
}

void CWispletInfo::SaveName() const {
  OpenWispletKey().SetString(u"name", name);
}

void CWispletInfo::WritePrefs(bool, const std::u16string& text) const {
  OpenWispletKey().SetString(u"values", text);
}

std::u16string CWispletInfo::ReadPrefs(bool) const {
  return ReadRegString(OpenWispletKey(), u"values");
}

bool CWispletInfo::ReadPlacement(bool& maximised, bool& minimised, Rect& rect) const {
  const std::u16string text = ReadRegString(OpenWispletKey(), u"dim");
  if (text.empty()) return false;
  // Parsed into a local first, so that the caller's values stay untouched when the text is missing
  // or malformed.
  Placement placement;
  if (!ParsePlacement(text, placement)) return false;
  maximised = placement.maximised;
  minimised = placement.minimised;
  rect = placement.rect;
  return true;
}

void CWispletInfo::SavePlacement(bool maximised, bool minimised, const Rect& rect) const {
  OpenWispletKey().SetString(u"dim", FormatPlacement(Placement{maximised, minimised, rect}));
}

}  // namespace wisplets
