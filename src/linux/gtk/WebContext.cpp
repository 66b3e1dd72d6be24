#include "linux/gtk/WebContext.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "linux/gtk/ScriptErrorHook.h"
#include "linux/gtk/download/DownloadTracker.h"
#include "model/SpellLanguages.h"
#include "platform/Log.h"
#include "platform/linux/ProgramFiles.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets {
namespace {

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ParentFolder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

void OnDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
  RouteDownload(download);
}

void AddToSandbox(WebKitWebContext* context, const std::string& folder) {
  // The sandbox only accepts folders that exist; a missing one is simply not reachable.
  if (!folder.empty() && g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR)) {
    webkit_web_context_add_path_to_sandbox(context, folder.c_str(), TRUE);
  }
}

WebKitSettings* NewSettings() {
  // Chosen for a small, fast site window: no hardware acceleration (no GL context and its
  // memory in the web process; Xvfb has no GPU anyway), no back/forward page cache (a site
  // window seldom goes back, and cached pages stay in memory), no developer tools. Pages may
  // open windows without a user gesture, as they could in the browser control this program
  // was made around; where those windows go is the window's new-window rule.
  return webkit_settings_new_with_settings(
      "hardware-acceleration-policy", WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
      "enable-page-cache", FALSE, "enable-developer-extras", FALSE,
      "javascript-can-open-windows-automatically", TRUE, nullptr);
}

// Text fields are checked in the languages of the user's locale, with suggestions in the page's
// context menu (WebKit's spell checker through Enchant; a language without a dictionary is
// left out by it).
void EnableSpellChecking(WebKitWebContext* context) {
  std::vector<std::string> localeNames;
  for (const gchar* const* name = g_get_language_names(); name && *name; ++name)
    localeNames.emplace_back(*name);
  const std::vector<std::string> languages = SpellLanguagesOf(localeNames);
  std::vector<const gchar*> list;
  for (const std::string& language : languages) list.push_back(language.c_str());
  list.push_back(nullptr);
  webkit_web_context_set_spell_checking_enabled(context, TRUE);
  webkit_web_context_set_spell_checking_languages(context, list.data());
}

// Creates the folder (and those above it) and leaves it, and the "wisplets" folder holding it,
// to the user alone: a folder from an earlier run may have been made with the umask's rights.
bool MakePrivateFolder(const std::string& folder) {
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    Log(LogLevel::Warning, "Cannot create the web view's folder %s: %s", folder.c_str(),
        g_strerror(errno));
    return false;
  }
  std::vector<std::string> paths{folder};
  if (FileNameOf(ParentFolder(folder)) == "wisplets") paths.push_back(ParentFolder(folder));
  for (const std::string& path : paths) {
    if (g_chmod(path.c_str(), 0700) != 0) {
      Log(LogLevel::Warning, "Cannot make the web view's folder %s private: %s", path.c_str(),
          g_strerror(errno));
      return false;
    }
  }
  return true;
}

}  // namespace

void PrepareWebKitEnvironment() {
  // The views draw without hardware acceleration (NewSettings), yet WebKit's UI process still
  // starts its DMA-BUF renderer, with an EGL display and Mesa's software rasteriser threads,
  // to receive their frames. Without it the frames come through shared memory as they would
  // anyway: the same load time, about 6 MB and 33 threads less in the program. A user who set
  // the variable keeps the choice.
  g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

CWebContext::CWebContext(const WebContextOptions& options) {
  // Sites keep their log-ins from one run to the next in the storage's own folders; nobody
  // else on the machine may look into them.
  const std::string& dataFolder = options.dataFolder;
  const std::string& cacheFolder = options.cacheFolder;
  bool keep = !dataFolder.empty() && !cacheFolder.empty() && MakePrivateFolder(dataFolder) &&
              MakePrivateFolder(cacheFolder);
  if (keep && !LockStorage(dataFolder)) {
    // One process per storage: two network processes on one set of databases and caches can
    // spoil them. This happens only where every start hosts itself (no session bus).
    Log(LogLevel::Warning,
        "Another process of this program uses the Wisplet's storage: this window keeps no "
        "cookies or data");
    keep = false;
  } else if (!keep) {
    Log(LogLevel::Warning, "The web view keeps no cookies or data: it has no folder for them");
  }
  WebKitWebsiteDataManager* data = nullptr;
  if (!keep) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    data = webkit_website_data_manager_new("base-data-directory", dataFolder.c_str(),
                                           "base-cache-directory", cacheFolder.c_str(), nullptr);
  }
  // The memory-pressure settings can only be given when the context is made.
  WebKitMemoryPressureSettings* memory = webkit_memory_pressure_settings_new();
  if (options.memoryLimitMb > 0) {
    webkit_memory_pressure_settings_set_memory_limit(memory, options.memoryLimitMb);
  }
  context_ = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data,
                                             "memory-pressure-settings", memory, nullptr));
  webkit_memory_pressure_settings_free(memory);
  g_object_unref(data);
  WebKitCookieManager* cookies = webkit_web_context_get_cookie_manager(context_);
  if (cookies && keep) {
    const std::string cookieFile = platform::xdg::JoinFolder(dataFolder, "cookies.sqlite");
    webkit_cookie_manager_set_persistent_storage(cookies, cookieFile.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    sessionCookieFile_ = platform::xdg::JoinFolder(dataFolder, "session-cookies.txt");
  }

  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  EnableSpellChecking(context_);
  // Every download goes where its site window puts it (download/DownloadTracker.h); WebKit's
  // own choice would overwrite a file of the same name.
  g_signal_connect(context_, "download-started", G_CALLBACK(OnDownloadStarted), nullptr);
  if (!options.extensionsFolder.empty()) {
    webkit_web_context_set_web_extensions_directory(context_, options.extensionsFolder.c_str());
    AddToSandbox(context_, options.extensionsFolder);
  }
  AddToSandbox(context_, options.gateFolder);
  webkit_web_context_set_web_extensions_initialization_user_data(
      context_, g_variant_new_string(options.gateSocketPath.c_str()));
  settings_ = NewSettings();
}

CWebContext::~CWebContext() {
  g_clear_object(&settings_);
  g_clear_object(&context_);
  if (storageLock_ >= 0) ::close(storageLock_);
}

bool CWebContext::LockStorage(const std::string& dataFolder) {
  const std::string path = platform::xdg::JoinFolder(dataFolder, "lock");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  // A storage that cannot be locked (a file system without locks) is used as it is.
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return !busy;
  }
  storageLock_ = fd;
  return true;
}

WebKitUserContentManager* CWebContext::NewContentManager() {
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  AddScriptErrorReporter(manager);
  return manager;
}

WebKitWebView* CWebContext::CreateView() {
  WebKitUserContentManager* manager = NewContentManager();
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "settings",
                                   settings_, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  return view;
}

WebKitWebView* CWebContext::CreateRelatedView(WebKitWebView* opener) {
  WebKitUserContentManager* manager = NewContentManager();
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", opener, "settings",
                                   settings_, "user-content-manager", manager, nullptr));
  g_object_unref(manager);
  return view;
}

std::string ProgramExtensionsFolder() {
  return platform::ProgramLibraryFile("web-extensions");
}

}  // namespace wisplets
