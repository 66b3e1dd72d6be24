// Keeps a web context's session cookies (those without an expiry date, which WebKit's cookie
// database drops) in a file of the storage between runs (SessionCookieFile.h), written 0600 as
// WebKit's own cookie database beside it is. Cookie names and values never reach the log.
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace wisplets {

// Writes the context's session cookies to `path`, or removes the file when there are none,
// then runs `done`: always once, also when the cookies could not be had within 3 seconds.
void SaveSessionCookies(WebKitWebContext* context, const std::string& path,
                        std::function<void()> done);

// Adds the cookies kept in `path` that the context's jar does not hold yet (same domain, path
// and name), then runs `done`, always once. A file that is too large, cut short or not one of
// these is left out, with a log line.
void RestoreSessionCookies(WebKitWebContext* context, const std::string& path,
                           std::function<void()> done);

}  // namespace wisplets
