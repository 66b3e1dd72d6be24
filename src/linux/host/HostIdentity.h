// Which running program a start of the program hands its command line to: the one serving the
// same settings store on the same display, and no other.
#pragma once

#include <string>

namespace wisplets {

// The session bus name of the program that shows the Wisplets of every start made for the
// store at `storePath` on the display `display`: "com.veltrix.Wisplets.H" and the first 16
// hexadecimal digits of the MD5 of the store path, a line break and the display name. A start
// with another store (another XDG_CONFIG_HOME or HOME) or another display gets another name,
// so it never lands in a program whose windows or settings are not its own.
std::string HostApplicationId(const std::string& storePath, const std::string& display);

}  // namespace wisplets
