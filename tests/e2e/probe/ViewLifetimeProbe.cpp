// A library the end-to-end tests preload into the program (LD_PRELOAD) to see, from outside,
// whether every web view and every window around one is freed once it has gone. It stands in
// for gtk_container_add, through which the program puts each of its web views into its window
// (directly, or in a holder that then goes into the window), marks both objects and counts them as
// they are made and as they are finalized (data attached to an object is dropped only when the
// object is freed, unlike a weak reference, which goes as soon as the object is destroyed while
// others may still hold it).
//
// The figures go to the file named by WISPLETS_VIEW_PROBE_FILE, rewritten whole (a temporary
// file renamed over it) at every change, as one line:
//   views-made views-alive windows-made windows-alive
// Everything here runs on the UI thread, the only one that touches widgets.
#include <dlfcn.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Counts {
  int made = 0;
  int alive = 0;
};

Counts g_views;
Counts g_windows;

void WriteCounts() {
  const char* path = std::getenv("WISPLETS_VIEW_PROBE_FILE");
  if (path == nullptr || *path == '\0') return;
  const std::string temporary = std::string(path) + ".new";
  FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return;
  std::fprintf(file, "%d %d %d %d\n", g_views.made, g_views.alive, g_windows.made, g_windows.alive);
  std::fclose(file);
  std::rename(temporary.c_str(), path);
}

void OnFinalized(gpointer counts) {
  static_cast<Counts*>(counts)->alive -= 1;
  WriteCounts();
}

void Track(GObject* object, Counts& counts) {
  static const GQuark mark = g_quark_from_static_string("wisplets-view-probe");
  if (g_object_get_qdata(object, mark) != nullptr) return;
  counts.made += 1;
  counts.alive += 1;
  g_object_set_qdata_full(object, mark, &counts, OnFinalized);
}

using ContainerAdd = void (*)(GtkContainer*, GtkWidget*);

ContainerAdd RealContainerAdd() {
  static ContainerAdd real = nullptr;
  if (real == nullptr) real = reinterpret_cast<ContainerAdd>(dlsym(RTLD_NEXT, "gtk_container_add"));
  // GTK may come with the window module, loaded after this library and outside the global
  // scope that RTLD_NEXT searches.
  if (real == nullptr) {
    void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (gtk != nullptr) real = reinterpret_cast<ContainerAdd>(dlsym(gtk, "gtk_container_add"));
  }
  return real;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void gtk_container_add(GtkContainer* container,
                                                                         GtkWidget* widget) {
  // A view may sit in a holder (a site window's overlay, under its find bar) that goes into the
  // window afterwards; its window is counted then.
  static const char kHoldsView[] = "view-lifetime-probe-holds-view";
  if (widget != nullptr && std::strcmp(G_OBJECT_TYPE_NAME(widget), "WebKitWebView") == 0) {
    Track(G_OBJECT(widget), g_views);
    if (GTK_IS_WINDOW(container)) {
      Track(G_OBJECT(container), g_windows);
      // Once for both, so that a reader never sees the view without its window.
      WriteCounts();
    } else {
      g_object_set_data(G_OBJECT(container), kHoldsView, GINT_TO_POINTER(1));
    }
  } else if (widget != nullptr && GTK_IS_WINDOW(container) &&
             g_object_get_data(G_OBJECT(widget), kHoldsView) != nullptr) {
    Track(G_OBJECT(container), g_windows);
    WriteCounts();
  }
  if (ContainerAdd real = RealContainerAdd()) real(container, widget);
}
