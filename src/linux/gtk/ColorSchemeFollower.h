// Makes the program's windows, and with them the pages' `prefers-color-scheme`, follow the
// desktop's colour scheme: the settings portal's "color-scheme" where the portal answers (and
// whenever it changes), GTK's own dark-theme setting otherwise. WebKit takes the scheme from
// GTK's "gtk-application-prefer-dark-theme"; no page is recoloured.
#pragma once

#include <gio/gio.h>

namespace wisplets {

class CColorSchemeFollower {
 public:
  // Starts asking the portal; GTK must be initialised. Nothing waits for the answer.
  CColorSchemeFollower();
  ~CColorSchemeFollower();
  CColorSchemeFollower(const CColorSchemeFollower&) = delete;
  CColorSchemeFollower& operator=(const CColorSchemeFollower&) = delete;

 private:
  void Apply(GVariant* value);
  static void OnBus(GObject*, GAsyncResult* result, gpointer self);
  static void OnRead(GObject* bus, GAsyncResult* result, gpointer self);
  static void OnSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer self);

  GCancellable* cancel_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  // GTK's own setting as the program found it: what "no preference" means.
  gboolean gtkPrefersDark_ = FALSE;
};

}  // namespace wisplets
