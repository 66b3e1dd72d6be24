// The small find bar of a site window: a search field over the page's top right corner with
// "previous" and "next" buttons and the number of matches, driven by WebKit's find controller.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace wisplets {

class CFindBar {
 public:
  // Adds the bar, hidden, to `overlay`, which shows `view`.
  CFindBar(GtkOverlay* overlay, WebKitWebView* view);
  ~CFindBar();
  CFindBar(const CFindBar&) = delete;
  CFindBar& operator=(const CFindBar&) = delete;

  // Shows the bar with its text selected and gives it the focus.
  void Open();
  // Hides the bar, clears the page's highlighting and gives the page the focus back.
  void Close();
  bool IsOpen() const;

 private:
  enum class Direction { Next, Previous };
  void Search();
  void Step(Direction direction);
  void ShowCount(guint matches);

  static void OnChanged(GtkEditable*, gpointer self);
  static void OnActivate(GtkEntry*, gpointer self);
  static gboolean OnEntryKey(GtkWidget*, GdkEventKey* event, gpointer self);
  static void OnNextClicked(GtkButton*, gpointer self);
  static void OnPreviousClicked(GtkButton*, gpointer self);
  static void OnFound(WebKitFindController*, guint matches, gpointer self);
  static void OnCounted(WebKitFindController*, guint matches, gpointer self);
  static void OnFailed(WebKitFindController*, gpointer self);

  WebKitWebView* view_;
  WebKitFindController* finder_;
  GtkWidget* bar_ = nullptr;
  GtkWidget* entry_ = nullptr;
  GtkWidget* count_ = nullptr;
};

}  // namespace wisplets
