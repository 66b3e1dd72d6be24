// The desktop's do-not-disturb switch, as GNOME keeps it: org.gnome.desktop.notifications
// "show-banners" false. A desktop without that schema has no switch to honour.
#pragma once

#include <gio/gio.h>

namespace wisplets {

class CDesktopDoNotDisturb {
 public:
  CDesktopDoNotDisturb();
  ~CDesktopDoNotDisturb();
  CDesktopDoNotDisturb(const CDesktopDoNotDisturb&) = delete;
  CDesktopDoNotDisturb& operator=(const CDesktopDoNotDisturb&) = delete;

  // Read anew each time: GSettings keeps the value current while the main loop runs.
  bool IsOn() const;

 private:
  GSettings* settings_ = nullptr;
};

}  // namespace wisplets
