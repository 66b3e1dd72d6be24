/* What a web view leaves behind in the program once it is gone, without any of the program's
 * code: the least a GTK 3 program does to open windows with a web view each and close them
 * again, as the program's site popups and notification popups do. It prints the heap in use
 * (glibc's malloc, where GLib, GTK and WebKit's GTK side allocate) and the resident memory
 * after a warm-up and after the measured views, and what each measured view added. A figure
 * that stays well above zero however many views are measured is memory WebKitGTK or GTK keeps
 * for every view it ever made (with WebKitGTK 2.50 about 10 to 20 KiB: the key-binding text
 * view each view makes, with its buffer and Pango contexts). The program's soak
 * (bench/soak.py) grows by about this much for every popup it opens.
 *
 *   bench_view_churn [views|popups] [COUNT]
 *
 * "views": COUNT views of their own, each loading a small page in a window of its own, which
 * is then destroyed (a notification popup's life). "popups": one page opens COUNT popups with
 * window.open, each closed by its opener (a site popup's life). Run it under a display (Xvfb).
 */
#include <gtk/gtk.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <webkit2/webkit2.h>

enum { kWarmUp = 10 };

static GMainLoop* loop;
static WebKitSettings* settings;
static int made;
static int wanted;

static long ResidentKiB(void) {
  long kib = 0;
  FILE* status = fopen("/proc/self/status", "r");
  char line[256];
  while (status && fgets(line, sizeof line, status)) {
    if (strncmp(line, "VmRSS:", 6) == 0) kib = strtol(line + 6, NULL, 10);
  }
  if (status) fclose(status);
  return kib;
}

static size_t HeapInUse(void) {
  malloc_trim(0);
  return mallinfo2().uordblks;
}

static gboolean Quit(gpointer unused) {
  (void)unused;
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

/* Runs the main loop for `ms` milliseconds. */
static void Spin(guint ms) {
  g_timeout_add(ms, Quit, NULL);
  g_main_loop_run(loop);
}

static void OpenAndCloseView(void) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  webkit_web_view_load_html(view, "<p>churn</p>", "http://127.0.0.1/");
  Spin(150);
  gtk_widget_destroy(window);
  Spin(50);
}

static void OnPopupClose(WebKitWebView* view, gpointer window) {
  (void)view;
  gtk_widget_destroy(GTK_WIDGET(window));
}

static void OnPopupReady(WebKitWebView* view, gpointer window) {
  (void)view;
  gtk_widget_show_all(GTK_WIDGET(window));
}

static GtkWidget* OnCreate(WebKitWebView* opener, WebKitNavigationAction* action, gpointer unused) {
  (void)action;
  (void)unused;
  WebKitWebView* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(opener));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  g_signal_connect(view, "close", G_CALLBACK(OnPopupClose), window);
  g_signal_connect(view, "ready-to-show", G_CALLBACK(OnPopupReady), window);
  if (++made == wanted) g_timeout_add(1000, Quit, NULL);
  return GTK_WIDGET(view);
}

/* A page that opens `count` popups, one after another, and closes each soon after. */
static void OpenAndClosePopups(WebKitWebView* opener, int count) {
  made = 0;
  wanted = count;
  gchar* page = g_strdup_printf(
      "<script>var n = 0, popup = null; function step() { n++;"
      " if (n %% 2) popup = window.open('about:blank', '_blank', 'width=200,height=150');"
      " else if (popup) { popup.close(); popup = null; }"
      " if (n < %d) setTimeout(step, 100); } setTimeout(step, 100);</script>",
      2 * count);
  webkit_web_view_load_html(opener, page, "http://127.0.0.1/");
  g_free(page);
  g_main_loop_run(loop);
}

int main(int argc, char** argv) {
  const int popups = argc > 1 && strcmp(argv[1], "popups") == 0;
  const int count = argc > 2 ? atoi(argv[2]) : 100;
  gtk_init(&argc, &argv);
  loop = g_main_loop_new(NULL, FALSE);
  settings = webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-page-cache", FALSE, "javascript-can-open-windows-automatically", TRUE, NULL);
  WebKitWebView* opener = NULL;
  if (popups) {
    opener = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings));
    g_signal_connect(opener, "create", G_CALLBACK(OnCreate), NULL);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(opener));
    gtk_widget_show_all(window);
    OpenAndClosePopups(opener, kWarmUp);
  } else {
    for (int i = 0; i < kWarmUp; ++i) OpenAndCloseView();
  }
  Spin(500);
  const size_t heapBefore = HeapInUse();
  const long residentBefore = ResidentKiB();
  if (popups) {
    OpenAndClosePopups(opener, count);
  } else {
    for (int i = 0; i < count; ++i) OpenAndCloseView();
  }
  Spin(500);
  const size_t heapAfter = HeapInUse();
  const long residentAfter = ResidentKiB();
  printf("%s: %d measured after %d warm-up\n", popups ? "popups" : "views", count, kWarmUp);
  printf("heap in use (KiB)     %8.1f -> %8.1f   per view %+7.2f\n", heapBefore / 1024.0,
         heapAfter / 1024.0, ((double)heapAfter - (double)heapBefore) / 1024.0 / count);
  printf("resident memory (KiB) %8ld -> %8ld   per view %+7.2f\n", residentBefore, residentAfter,
         (double)(residentAfter - residentBefore) / count);
  return 0;
}
