/*
 * Turns the web view's drag signals into one list of local paths per drop, and afterwards stops
 * the view from navigating to a dropped file. The data and the drop signal may come in either
 * order, so whichever completes the pair passes the URIs to OnDrop. The context, its URIs and the
 * waiting flag describe a single drag and are reset together by Forget. The refusal list and its
 * deadline outlive the drag, because OnDecidePolicy needs them once the drop is over.
 */
#include "linux/gtk/DropHandler.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

// WebKit opens an untaken drop right after it; a page's own navigation much later to a file
// that was dropped once is the page's business.
constexpr gint64 kRefuseOpeningUs = 5 * G_USEC_PER_SEC;

bool IsThisHost(const char* hostname) {
  return hostname == nullptr || *hostname == '\0' || std::strcmp(hostname, "localhost") == 0 ||
         std::strcmp(hostname, g_get_host_name()) == 0;
}

}  // namespace

CDropHandler::CDropHandler(WebKitWebView* view, FilesDropped filesDropped)
    : view_(view), filesDropped_(std::move(filesDropped)) {
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(OnDragDataReceived), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(OnDragDrop), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
  // The handler holds no reference to the view, so this is how it learns that the view went first;
  // the destructor then leaves the dead pointer alone.
  g_object_weak_ref(G_OBJECT(view_), OnViewGone, this);
}

CDropHandler::~CDropHandler() {
  if (view_ != nullptr) {
    // The view may live on, and its signals carry this object as their data, so the handlers and
    // the weak reference must both go.
    g_signal_handlers_disconnect_by_data(view_, this);
    g_object_weak_unref(G_OBJECT(view_), OnViewGone, this);
  }
  Forget();
}

void CDropHandler::OnViewGone(gpointer self, GObject*) {
  static_cast<CDropHandler*>(self)->view_ = nullptr;
}

// Leaves the refusal list alone: that has to work after the drag's own state is gone.
void CDropHandler::Forget() {
  if (context_ != nullptr) g_object_unref(context_);
  context_ = nullptr;
  uris_.clear();
  dropWaitsForData_ = false;
}

void CDropHandler::TakeContext(GdkDragContext* context) {
  // Further signals of the same drag keep the URIs and the waiting flag; another drag starts from
  // nothing.
  if (context == context_) return;
  Forget();
  context_ = GDK_DRAG_CONTEXT(g_object_ref(context));
}

std::vector<std::u16string> CDropHandler::LocalPaths(const std::vector<std::string>& uris) {
  std::vector<std::u16string> paths;
  for (const std::string& uri : uris) {
    gchar* hostname = nullptr;
    // Gives null for a URI that is not a file URI, which leaves it out below.
    gchar* path = g_filename_from_uri(uri.c_str(), &hostname, nullptr);
    const bool local = path != nullptr && IsThisHost(hostname);
    // The program's paths are UTF-16; a name in another encoding could not be opened again.
    if (local && g_utf8_validate(path, -1, nullptr)) {
      paths.push_back(Utf8ToUtf16(path));
    } else if (local) {
      Log(LogLevel::Debug, "drop: left out a file whose name is not UTF-8");
    }
    g_free(hostname);
    g_free(path);
  }
  return paths;
}

void CDropHandler::OnDrop(const std::vector<std::string>& uris) {
  std::vector<std::u16string> paths = LocalPaths(uris);
  if (paths.empty()) return;
  // The whole list is kept as the source spelled it, since OnDecidePolicy compares strings. It is
  // set before the callback runs, so the refusal is already in force by then.
  refuseOpening_ = uris;
  refuseUntil_ = g_get_monotonic_time() + kRefuseOpeningUs;
  if (filesDropped_) filesDropped_(std::move(paths));
}

void CDropHandler::OnDragDataReceived(GtkWidget*, GdkDragContext* context, gint, gint,
                                      GtkSelectionData* data, guint, guint, gpointer self) {
  auto* handler = static_cast<CDropHandler*>(self);
  // WebKit asks for the data as soon as the drag enters, and again when it is dropped.
  handler->TakeContext(context);
  // Each delivery replaces the list, so the second one of a drag does not double the files.
  handler->uris_.clear();
  if (gchar** uris = data != nullptr ? gtk_selection_data_get_uris(data) : nullptr) {
    for (gchar** uri = uris; *uri != nullptr; ++uri) handler->uris_.emplace_back(*uri);
    g_strfreev(uris);
  }
  // Without a drop so far, the URIs just wait for OnDragDrop. An empty delivery leaves the flag
  // set, so later data can still complete the drop.
  if (!handler->dropWaitsForData_ || handler->uris_.empty()) return;
  handler->dropWaitsForData_ = false;
  // The URIs are moved out before Forget clears them, and the drag's state is reset before the
  // callback can run.
  const std::vector<std::string> dropped = std::move(handler->uris_);
  handler->Forget();
  handler->OnDrop(dropped);
}

gboolean CDropHandler::OnDragDrop(GtkWidget*, GdkDragContext* context, gint, gint, guint,
                                  gpointer self) {
  auto* handler = static_cast<CDropHandler*>(self);
  if (context == handler->context_ && !handler->uris_.empty()) {
    const std::vector<std::string> dropped = std::move(handler->uris_);
    handler->Forget();
    handler->OnDrop(dropped);
  } else {
    handler->TakeContext(context);
    // Must follow TakeContext, which clears the flag when the drag is a new one.
    handler->dropWaitsForData_ = true;
  }
  return FALSE;  // the view goes on with the drop: the page's listeners see it too
}

gboolean CDropHandler::OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* handler = static_cast<CDropHandler*>(self);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION || handler->refuseOpening_.empty()) {
    return FALSE;
  }
  // A drop at second 10 is guarded up to second 15; after that its URIs open like any others.
  if (g_get_monotonic_time() > handler->refuseUntil_) {
    handler->refuseOpening_.clear();
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  const auto& refused = handler->refuseOpening_;
  if (uri == nullptr || std::find(refused.begin(), refused.end(), uri) == refused.end()) {
    return FALSE;
  }
  // One refusal uses up the list, so a second navigation to the same file goes through.
  handler->refuseOpening_.clear();
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace wisplets
