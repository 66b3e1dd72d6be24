/* The floor for a site window: the least a GTK 3 program does to show one web page in a window
 * of its own, for bench/bench_window.py to set beside the program. It uses the web context the
 * program's windows use (src/linux/gtk/WebContext.cpp): persistent data and cache folders of
 * its own, cookies in SQLite, the document-browser cache model, and the same view settings
 * (no hardware acceleration, no page cache, no developer tools, pages may open windows). It
 * has no web process extension, no page scripts and no settings store: whatever the program
 * costs beyond this floor is the program's own.
 *
 *   bench_floor ADDRESS
 */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

/* The client size a new site window gets before it has a stored placement. */
enum { kFloorWidth = 600, kFloorHeight = 400 };

static WebKitWebContext* NewContext(void) {
  gchar* dataFolder = g_build_filename(g_get_user_data_dir(), "bench-floor", NULL);
  gchar* cacheFolder = g_build_filename(g_get_user_cache_dir(), "bench-floor", NULL);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", dataFolder, "base-cache-directory", cacheFolder, NULL);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  if (g_mkdir_with_parents(dataFolder, 0700) == 0) {
    gchar* cookieFile = g_build_filename(dataFolder, "cookies.sqlite", NULL);
    webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context),
                                                 cookieFile,
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_free(cookieFile);
  }
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  g_free(cacheFolder);
  g_free(dataFolder);
  return context;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    g_printerr("usage: %s ADDRESS\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);

  WebKitWebContext* context = NewContext();
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-page-cache", FALSE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", TRUE, NULL);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  GtkWidget* view =
      GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "settings", settings,
                              "user-content-manager", manager, NULL));
  g_object_unref(manager);
  g_object_unref(settings);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bench_floor");
  gtk_window_set_default_size(GTK_WINDOW(window), kFloorWidth, kFloorHeight);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), argv[1]);
  gtk_widget_show_all(window);
  gtk_main();

  g_object_unref(context);
  return 0;
}
