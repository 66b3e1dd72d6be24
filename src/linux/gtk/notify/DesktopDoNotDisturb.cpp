/*
 * The constructor looks the schema up once and keeps a settings object only if the key exists;
 * otherwise IsOn answers false.
 */
#include "linux/gtk/notify/DesktopDoNotDisturb.h"

namespace wisplets {
namespace {

constexpr char kSchema[] = "org.gnome.desktop.notifications";
constexpr char kShowBanners[] = "show-banners";

}  // namespace

CDesktopDoNotDisturb::CDesktopDoNotDisturb() {
  // g_settings_new aborts the process for a schema that is not installed; look first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (!source) return;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (!schema) return;
  // Reading a key the schema lacks would also abort.
  if (g_settings_schema_has_key(schema, kShowBanners)) {
    settings_ = g_settings_new_full(schema, nullptr, nullptr);
  }
  // The lookup's own reference; a created settings object holds another.
  g_settings_schema_unref(schema);
}

CDesktopDoNotDisturb::~CDesktopDoNotDisturb() {
  if (settings_) g_object_unref(settings_);
}

bool CDesktopDoNotDisturb::IsOn() const {
  // Inverted: show-banners true gives false.
  return settings_ && !g_settings_get_boolean(settings_, kShowBanners);
}

}  // namespace wisplets
