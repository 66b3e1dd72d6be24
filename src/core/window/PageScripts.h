// The seven page scripts every site page gets, in the order they are run, under the file
// names that override them from the "javascripts" folder beside the program.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wisplets {

inline constexpr size_t kPageScriptCount = 7;

inline constexpr const char16_t* kPageScriptFileNames[kPageScriptCount] = {
    u"json2.js",       u"prefs.js", u"contextMenu.js",   u"prefsPane.js",
    u"wispletsbug.js", u"ssb.js",   u"faviconFinder.js",
};

// The built-in text of the script at `index` (the order of kPageScriptFileNames) as bytes in
// the narrow code page; empty past the last script.
std::string_view BuiltInPageScript(size_t index);

// The popup's one-statement SSB, as bytes in the narrow code page.
std::string_view BuiltInPopupScript();

// `text` with every "__SERVICE_ADDRESS__" replaced by "http://" and the service host, or by
// the empty text when the setting is empty or not a plain host with an optional port.
std::u16string WithServiceAddress(std::u16string text);

}  // namespace wisplets
