/*
 * Turns a saved file's path into a link carrying a random token, and later turns such a link back
 * into a desktop launch. MakeDownloadLink records the token and path in one process-wide table
 * that drops its oldest entries, and OpenDownloadLink looks the token up there. Opening then goes
 * to the default application or over the session bus to the file manager, with the containing
 * folder as the fallback.
 */
#include "linux/gtk/download/DownloadLinks.h"

#include <gio/gio.h>

#include <deque>
#include <map>
#include <utility>

#include "platform/Log.h"

namespace wisplets {
namespace {

constexpr char kScheme[] = "wisplets-download:";
constexpr char kOpen[] = "open/";
constexpr char kFolder[] = "folder/";
// Popups go within seconds; only the links of the latest downloads need to work.
constexpr size_t kKeptLinks = 256;

// Both members hold the same tokens: the map is sorted by token and cannot tell age, so the queue
// does. Add and remove in both together.
struct Links {
  std::map<std::string, std::string> paths;  // token -> file
  std::deque<std::string> order;             // tokens, oldest first
};

Links& TheLinks() {
  static Links links;
  return links;
}

// A text shorter than the prefix compares unequal, so no length check is needed first.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

void OnLaunched(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri_finish(result, &error)) {
    Log(LogLevel::Warning, "Cannot open the downloaded file: %s", error->message);
    g_error_free(error);
  }
}

void LaunchDefault(const std::string& uri) {
  g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, OnLaunched, nullptr);
}

// Carries the fallback folder across the asynchronous call; whoever ends the request deletes it,
// OnShowItems or the branch without a bus.
struct FolderRequest {
  std::string folderUri;
};

void OnShowItems(GObject* bus, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<FolderRequest*>(data);
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (reply) {
    g_variant_unref(reply);
  } else {
    // No file manager answers the call: the folder itself opens in the default one.
    Log(LogLevel::Info, "The file manager did not show the download (%s): opening its folder",
        error->message);
    g_error_free(error);
    LaunchDefault(request->folderUri);
  }
  delete request;
}

void ShowInFolder(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GFile* parent = g_file_get_parent(file);
  char* fileUri = g_file_get_uri(file);
  // The root has no parent, so its own URI serves as the folder.
  char* folderUri = parent ? g_file_get_uri(parent) : g_file_get_uri(file);
  auto* request = new FolderRequest{folderUri};
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus) {
    // The freedesktop file manager interface selects the file in its folder.
    const char* items[] = {fileUri, nullptr};
    // The variant copies the strings, so fileUri can be freed below while the call is still
    // pending. No answer within 5000 ms counts as an error and leads to the folder fallback.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems",
                           g_variant_new("(^ass)", items, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           5000, nullptr, OnShowItems, request);
    g_object_unref(bus);
  } else {
    LaunchDefault(request->folderUri);
    delete request;
  }
  g_free(fileUri);
  g_free(folderUri);
  if (parent) g_object_unref(parent);
  g_object_unref(file);
}

}  // namespace

std::string MakeDownloadLink(const std::string& path, DownloadLinkAction action) {
  Links& links = TheLinks();
  char* random = g_uuid_string_random();
  const std::string token = random;
  g_free(random);
  links.paths[token] = path;
  links.order.push_back(token);
  // A finished download makes two links, so 256 links cover the latest 128 downloads.
  while (links.order.size() > kKeptLinks) {
    links.paths.erase(links.order.front());
    links.order.pop_front();
  }
  return std::string(kScheme) + (action == DownloadLinkAction::Open ? kOpen : kFolder) + token;
}

bool OpenDownloadLink(const std::string& uri) {
  if (!StartsWith(uri, kScheme)) return false;
  // sizeof counts the closing null, hence the minus one: "wisplets-download:open/T" leaves
  // "open/T" here and "T" as the token.
  const std::string rest = uri.substr(sizeof(kScheme) - 1);
  const bool open = StartsWith(rest, kOpen);
  // An unknown action or a dropped token still returns true, so the popup does not try to navigate
  // to it.
  if (!open && !StartsWith(rest, kFolder)) return true;
  const std::string token = rest.substr(open ? sizeof(kOpen) - 1 : sizeof(kFolder) - 1);
  const auto found = TheLinks().paths.find(token);
  if (found == TheLinks().paths.end()) return true;
  const std::string& path = found->second;
  if (open) {
    char* fileUri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (fileUri) LaunchDefault(fileUri);
    g_free(fileUri);
  } else {
    ShowInFolder(path);
  }
  return true;
}

}  // namespace wisplets
