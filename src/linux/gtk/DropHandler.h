// Files dropped on a site window. The web view is the drop target; this watches its drops
// without taking them from it (the page's own drop listeners still run), and hands the local
// files of each drop to the window's logic.
//
// What counts: every drop that brings at least one local file (a text/uri-list with file:
// URIs), also where a page element listens for drops, since WebKit gives pages no dropped files
// of their own. URIs of other schemes or of other hosts, and paths that are not UTF-8, are left
// out; a drop with no files left is the page's alone (a link or text dropped into a field).
// Folders are kept: their parts in a post body have no content, as for any file that cannot be
// read. Names with line breaks arrive percent-encoded and are decoded whole.
//
// A drop the page does not take makes WebKit open the first file in the window; that navigation
// (to a URI of the drop, shortly after it) is refused, so the page stays where it is.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

namespace wisplets {

class CDropHandler {
 public:
  using FilesDropped = std::function<void(std::vector<std::u16string> paths)>;

  // Watches `view` until destroyed (or the view is).
  CDropHandler(WebKitWebView* view, FilesDropped filesDropped);
  ~CDropHandler();
  CDropHandler(const CDropHandler&) = delete;
  CDropHandler& operator=(const CDropHandler&) = delete;

  // A drop whose data has arrived: the URIs of its text/uri-list, in the source's order.
  void OnDrop(const std::vector<std::string>& uris);

  // The local file paths among URIs, in their order.
  static std::vector<std::u16string> LocalPaths(const std::vector<std::string>& uris);

 private:
  static void OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                                 GtkSelectionData* data, guint, guint, gpointer self);
  static gboolean OnDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer self);
  static void OnViewGone(gpointer self, GObject*);
  void Forget();
  void TakeContext(GdkDragContext* context);

  WebKitWebView* view_;
  FilesDropped filesDropped_;
  // The drag whose data arrived last (referenced, so that a new drag at the same address is
  // never mistaken for it), its URIs, and whether it was dropped before its data came.
  GdkDragContext* context_ = nullptr;
  std::vector<std::string> uris_;
  bool dropWaitsForData_ = false;
  // The URIs of the last drop and until when WebKit's own opening of one of them is refused.
  std::vector<std::string> refuseOpening_;
  gint64 refuseUntil_ = 0;
};

}  // namespace wisplets
