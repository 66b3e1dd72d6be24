// The program's end of the page interface: a Unix-domain socket on which the web processes'
// extension asks for `window.external` calls (GateProtocol.h), answered by the IBrowserGate2
// registered for the calling page.
//
// Each connection is served by a thread of its own, which reads a request and hands it to the
// default main context; the member runs there, on the UI thread, and the thread writes the
// reply. A post body too large for a frame is not copied into one: it stays in its sealed
// memory file, whose descriptor goes with the reply's first bytes (SCM_RIGHTS).
//
// Only this user's processes can connect, but a web process runs whatever its pages do, so the
// server trusts no peer with its memory or its threads: at most kMaxGateConnections
// connections are open at once (more are closed as they come, and the log says so once), a
// request may announce at most kMaxGateRequestSize bytes (GateProtocol.h; a larger one closes
// the connection at once), the buffer for a request grows with the bytes that arrive rather
// than with the length announced, and a connection that has not yet sent a whole request, or
// stops in the middle of one, is closed when the frame time-out passes. Between whole requests a
// connection may wait as long as it likes: the extension keeps one open for its web process. This
// server never makes the UI thread wait for a web process, and a call runs only when the UI thread
// iterates its main context (also inside nested loops, such as while it waits for a statement it
// ran in that page). WebKit itself does wait, up to half a second, when it first draws a newly
// shown view, which is why a popup is shown only once its first page has committed.
//
// Files: a private folder made for the life of the server (mode 0700, named "wisplets-XXXXXX"
// under $XDG_RUNTIME_DIR when that is usable (platform/linux/XdgPaths.h), else under the
// temporary folder of platform::GetTempFolder()) holding the socket "gate". Both are removed by
// Stop().
#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "notify/AlertGate.h"
#include "window/BrowserGate.h"

namespace wisplets {

class CGateServer {
 public:
  // The window's own web processes hold one connection each.
  static constexpr int kMaxGateConnections = 64;
  // As long as the extension waits for one write or read of a call.
  static constexpr std::chrono::milliseconds kDefaultFrameTimeout{30000};

  explicit CGateServer(std::chrono::milliseconds frameTimeout = kDefaultFrameTimeout);
  // Stops the server.
  ~CGateServer();
  CGateServer(const CGateServer&) = delete;
  CGateServer& operator=(const CGateServer&) = delete;

  // Makes the folder and listens on the socket. False when either fails (nothing is left
  // behind; the log says what failed where). Call on the UI thread, once.
  bool Start();
  // Stops listening, ends open connections (a web process waiting for a reply gets none and
  // reports the failure to its page) and removes the socket and folder. Safe to call twice.
  void Stop();

  // The socket's path, for the extension's initialisation data; empty until started.
  std::string socketPath() const;
  // The folder that holds the socket: the web processes' sandbox must be given access to it.
  std::string folder() const;

  // Which window answers calls from the page with this id (the web view's page id). UI thread
  // only. Calls for a page without a window are answered with NoSuchPage.
  void Register(uint64_t pageId, IBrowserGate2* gate);
  // The same for the page of a notification popup, whose `window.external` is IAlertGate.
  void Register(uint64_t pageId, IAlertGate* gate);
  // The same for a page that gets no `window.external`: the extension is told so, and every
  // call from it is answered with NoSuchPage.
  void RegisterWithoutInterface(uint64_t pageId);
  void Unregister(uint64_t pageId);

  // True while a member called by this page is running (UI thread only). That page's web
  // process is blocked until the member returns, so code that a member calls must not wait for
  // anything from it, such as the result of a statement run in the page: the wait would last
  // until the extension gives the call up. Start such work without waiting instead.
  bool IsAnswering(uint64_t pageId) const;

  struct SharedState;

 private:
  std::shared_ptr<SharedState> state_;
  GSocketService* service_ = nullptr;
  std::string folder_;
  std::string socketPath_;
};

// Whether a peer with these credentials may call the page interface: only processes of this
// program's own user. Null credentials (the peer could not be identified) are refused.
bool IsGatePeerAllowed(GCredentials* peer);

}  // namespace wisplets
