// The texts of the page scripts as the build embeds them (cmake/EmbedScripts.cmake writes
// their definitions), for PageScripts.cpp only: everything else asks BuiltInPageScript and
// BuiltInPopupScript, which check the index.
#pragma once

#include <string_view>

#include "window/PageScripts.h"

namespace wisplets {

// The texts in the order of kPageScriptFileNames, each the whole file.
extern const std::string_view kEmbeddedPageScripts[kPageScriptCount];

// The popup window's script.
extern const std::string_view kEmbeddedPopupScript;

}  // namespace wisplets
