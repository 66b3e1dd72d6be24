// A web context: every site window's web view whose browser data lives in the same folders
// belongs to one, so they share one network process, the cookie store and the page interface's
// extension; WebKit gives the views of different sites web processes of their own.
//
// Files: the browser's data (cookies in cookies.sqlite, local storage, IndexedDB, service
// workers, HSTS) in the storage's data folder and its caches in its cache folder
// (platform/Folders.h: $XDG_DATA_HOME/wisplets/<key name> and $XDG_CACHE_HOME/wisplets/<key
// name>, or the shared pair without the key name), each made 0700.
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <string>

namespace wisplets {

struct WebContextOptions {
  // The folder holding the web process extension (may not exist: pages then get no
  // window.external, everything else works).
  std::string extensionsFolder;
  // Handed to the extension as its initialisation data: where the page interface's requests go.
  std::string gateSocketPath;
  // Folders the web process must reach inside its sandbox.
  std::string gateFolder;
  // Where the browser's data and caches are kept; either one empty: nothing is kept, the
  // sites work and forget everything at exit.
  std::string dataFolder;
  std::string cacheFolder;
  // The web processes' memory limit in megabytes: above it WebKit frees caches and collects
  // garbage; 0 leaves WebKit's own limit (MemoryLimit.h).
  uint32_t memoryLimitMb = 0;
};

class CWebContext {
 public:
  explicit CWebContext(const WebContextOptions& options);
  // Releases the context, which ends its web processes.
  ~CWebContext();
  CWebContext(const CWebContext&) = delete;
  CWebContext& operator=(const CWebContext&) = delete;

  // A new top-level web view with a user content manager of its own (the script error
  // reporter included), so that messages from its pages name their window.
  WebKitWebView* CreateView();
  // A view for a window `opener`'s page asked for: same web process, own content manager.
  WebKitWebView* CreateRelatedView(WebKitWebView* opener);

  WebKitWebContext* get() const { return context_; }
  // The file the storage's session cookies are kept in between runs (SessionCookieKeeper.h);
  // empty when the context keeps nothing.
  const std::string& sessionCookieFile() const { return sessionCookieFile_; }

 private:
  WebKitUserContentManager* NewContentManager();

  WebKitWebContext* context_ = nullptr;
  // Holds the storage's lock file (<data folder>/lock) for the context's life, so that no
  // other process of the program opens the same storage; false when another one holds it.
  bool LockStorage(const std::string& dataFolder);

  WebKitSettings* settings_ = nullptr;
  std::string sessionCookieFile_;
  int storageLock_ = -1;
};

// Sets the environment WebKit reads when it starts in this process; call before the first web
// context is made.
void PrepareWebKitEnvironment();

// The extensions folder of this program: <program folder>/../lib/wisplets/web-extensions, the
// same relative place in the build tree and in an installed copy.
std::string ProgramExtensionsFolder();

}  // namespace wisplets
