// The log on Linux: GLib's structured log with the domain "wisplets", so lines reach the
// journal where there is one and standard error otherwise, and debug lines show only with
// G_MESSAGES_DEBUG=wisplets (or =all), as in GNOME programs.
#include <glib.h>

#include "platform/Log.h"

namespace wisplets::platform {

void WriteLogLine(LogLevel level, const std::string& utf8Line) {
  // A warning, not GLib's "error" level: that one aborts the program.
  GLogLevelFlags flags = G_LOG_LEVEL_WARNING;
  if (level == LogLevel::Info) flags = G_LOG_LEVEL_INFO;
  if (level == LogLevel::Debug) flags = G_LOG_LEVEL_DEBUG;
  const GLogField fields[] = {
      {"GLIB_DOMAIN", "wisplets", -1},
      {"MESSAGE", utf8Line.c_str(), -1},
  };
  g_log_structured_array(flags, fields, G_N_ELEMENTS(fields));
}

}  // namespace wisplets::platform
