// The web process extension's entry point. WebKit loads it into every web process of the
// program's web context and passes the gate socket's path as initialisation data (a GVariant
// of type "s"). It then puts `window.external` into every new document of the default script
// world whose frame may have it: the main frame, and frames of the main frame's origin. A
// frame from another site must not reach the window's settings, menu or navigation.
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "linux/webext/GateClient.h"
#include "linux/webext/PageInterface.h"

namespace wisplets {
namespace {

// For the life of the web process; one connection serves all its pages.
CGateClient* gClient = nullptr;

// Each page's main frame origin, as its main frame's latest document reported it when its
// script context was made, before page script could change what it reports.
std::unordered_map<uint64_t, std::string>& MainOrigins() {
  static std::unordered_map<uint64_t, std::string> origins;
  return origins;
}

// The origin of an address as `self.origin` serialises it, for the tuple origins of network
// schemes; "null" for anything else. WebKit hands out addresses in normalised form (lower-case
// scheme and host, no default port), so this needs no normalising of its own.
std::string AddressOrigin(const char* address) {
  if (address == nullptr) return "null";
  GUri* uri = g_uri_parse(address, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return "null";
  const std::string scheme = g_uri_get_scheme(uri) != nullptr ? g_uri_get_scheme(uri) : "";
  const char* host = g_uri_get_host(uri);
  std::string origin = "null";
  if ((scheme == "http" || scheme == "https") && host != nullptr && host[0] != '\0') {
    const std::string name = host;
    origin = scheme + "://" + (name.find(':') != std::string::npos ? "[" + name + "]" : name);
    const int port = g_uri_get_port(uri);
    const int defaultPort = scheme == "http" ? 80 : 443;
    if (port > 0 && port != defaultPort) origin += ":" + std::to_string(port);
  }
  g_uri_unref(uri);
  return origin;
}

// The main frame's origin. A web address says it outright, and page script cannot change it;
// other main frames (a popup the opener wrote into, a file) take it from the document.
std::string MainFrameOrigin(WebKitWebPage* page) {
  const std::string fromAddress = AddressOrigin(webkit_web_page_get_uri(page));
  if (fromAddress != "null") return fromAddress;
  const auto found = MainOrigins().find(webkit_web_page_get_id(page));
  return found != MainOrigins().end() ? found->second : "null";
}

// Which interface each page gets, once the program has said; a page's kind never changes.
std::unordered_map<uint64_t, PageInterfaceKind>& PageKinds() {
  static std::unordered_map<uint64_t, PageInterfaceKind> kinds;
  return kinds;
}

// A notification popup's page gets IAlertGate, a popup of a site kept inside a Wisplet none,
// every other page the site window's interface. The program is asked once per page; until it
// answers, a page counts as a site window's.
PageInterfaceKind KindOfPage(uint64_t pageId) {
  const auto known = PageKinds().find(pageId);
  if (known != PageKinds().end()) return known->second;
  const std::optional<PageInterfaceKind> kind = AskPageInterfaceKind(pageId, *gClient);
  if (!kind) return PageInterfaceKind::Browser;
  PageKinds()[pageId] = *kind;
  return *kind;
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                           gpointer) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  if (context == nullptr) return;
  const uint64_t pageId = webkit_web_page_get_id(page);
  const std::string origin = ScriptOrigin(context);
  bool allowed = true;
  if (webkit_frame_is_main_frame(frame)) {
    MainOrigins()[pageId] = origin;
  } else {
    allowed = IsSameOrigin(origin, MainFrameOrigin(page));
  }
  if (allowed) DefinePageInterface(context, pageId, *gClient, KindOfPage(pageId));
  g_object_unref(context);
}

void OnPageGone(gpointer data, GObject*) {
  auto* pageId = static_cast<uint64_t*>(data);
  MainOrigins().erase(*pageId);
  PageKinds().erase(*pageId);
  delete pageId;
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_object_weak_ref(G_OBJECT(page), OnPageGone, new uint64_t(webkit_web_page_get_id(page)));
}

}  // namespace
}  // namespace wisplets

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* userData) {
  using namespace wisplets;
  std::string socketPath;
  auto* data = const_cast<GVariant*>(userData);
  if (data != nullptr && g_variant_is_of_type(data, G_VARIANT_TYPE_STRING)) {
    socketPath = g_variant_get_string(data, nullptr);
  }
  // Without a path every call but `version` throws in the page: better than no interface,
  // which pages would take for another browser.
  gClient = new CGateClient(socketPath);
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}
