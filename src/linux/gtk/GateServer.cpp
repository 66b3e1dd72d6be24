#include "linux/gtk/GateServer.h"

#include <gio/gunixfdmessage.h>
#include <gio/gunixsocketaddress.h>
#include <glib/gstdio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "pageapi/GateDispatch.h"
#include "pageapi/GateProtocol.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets {

// What the server object, its connection threads and the calls queued on the main context
// share. It lives until the last of them lets go, so a thread that is still winding down after
// Stop() never touches freed memory.
struct CGateServer::SharedState {
  SharedState() : cancellable(g_cancellable_new()) {}
  ~SharedState() { g_object_unref(cancellable); }
  SharedState(const SharedState&) = delete;
  SharedState& operator=(const SharedState&) = delete;

  std::mutex mutex;
  std::condition_variable answered;  // a call finished, or the server stopped
  bool stopped = false;              // guarded by `mutex`
  // Cancelled by Stop(): ends every blocking read and write of the connection threads.
  GCancellable* cancellable;
  // The registered windows, and how many calls of each page are running (counted, as calls
  // of other pages can run inside a member's nested main loop). UI thread only.
  std::unordered_map<uint64_t, GateTarget> pages;
  std::unordered_map<uint64_t, int> answering;
  // Connections from their acceptance to the end of their thread, and whether the log has said
  // that more were refused since the count was last below the limit. Guarded by `mutex`.
  int connections = 0;
  bool refusing = false;
  // How long a request may take to arrive (CGateServer's constructor), in microseconds.
  gint64 frameTimeoutUs = 0;
};

namespace {

using SharedState = CGateServer::SharedState;

constexpr const char* kSocketName = "gate";

// One call on its way from a connection thread to the UI thread and back.
struct CallJob {
  std::shared_ptr<SharedState> state;
  GateRequest request;
  GateReply reply;
  bool done = false;  // guarded by state->mutex
};

// Runs on the UI thread (the default main context).
gboolean RunCall(gpointer data) {
  const std::shared_ptr<CallJob>& job = *static_cast<std::shared_ptr<CallJob>*>(data);
  SharedState& state = *job->state;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.stopped) return G_SOURCE_REMOVE;
  }
  const auto found = state.pages.find(job->request.pageId);
  const GateTarget target = found == state.pages.end() ? GateTarget{} : found->second;
  const uint64_t pageId = job->request.pageId;
  ++state.answering[pageId];
  GateReply reply = ExecuteGateRequest(target, job->request);
  if (--state.answering[pageId] == 0) state.answering.erase(pageId);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    job->reply = std::move(reply);
    job->done = true;
  }
  state.answered.notify_all();
  return G_SOURCE_REMOVE;
}

void DeleteCallJob(gpointer data) {
  delete static_cast<std::shared_ptr<CallJob>*>(data);
}

// Hands the call to the default main context and waits until the UI thread has answered it.
// False when the server stopped first.
bool AnswerOnUiThread(const std::shared_ptr<CallJob>& job) {
  // An explicit source, not g_main_context_invoke: that would run the call right here, on this
  // thread, whenever the UI thread happens not to own the context at that moment.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, RunCall, new std::shared_ptr<CallJob>(job), DeleteCallJob);
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);

  SharedState& state = *job->state;
  std::unique_lock<std::mutex> lock(state.mutex);
  state.answered.wait(lock, [&] { return job->done || state.stopped; });
  return job->done;
}

// Reads a request's bytes from a connection, with the deadline that applies to the request.
class CRequestReader {
 public:
  CRequestReader(GSocket* socket, GCancellable* cancellable, gint64 timeoutUs)
      : socket_(socket), cancellable_(cancellable), timeoutUs_(timeoutUs) {
    // Until its first whole request the connection is on the clock from its acceptance.
    deadline_ = g_get_monotonic_time() + timeoutUs_;
  }

  // The next request's payload. False when the peer closed the connection, sent a length above
  // kMaxGateRequestSize, let the deadline pass or the server stopped.
  bool ReadRequest(std::vector<uint8_t>& payload) {
    uint8_t header[kGateFrameHeaderSize];
    uint32_t size = 0;
    if (!ReadExactly(header, sizeof header, Start::WaitForIt)) return false;
    if (!ReadGateFrameHeader(header, size, kMaxGateRequestSize)) return false;
    // The buffer grows with what arrives, never by what the header announces: a peer that
    // announces the largest request and sends nothing more costs a chunk, not the whole size.
    payload.clear();
    while (payload.size() < size) {
      const size_t at = payload.size();
      payload.resize(at + std::min<size_t>(size - at, kChunkSize));
      gssize got = 0;
      if (!ReadSome(payload.data() + at, payload.size() - at, got)) return false;
      payload.resize(at + static_cast<size_t>(got));
    }
    // A connection that has carried a whole request belongs to a web process: it may wait for
    // its next call as long as it likes.
    deadline_ = -1;
    return true;
  }

 private:
  static constexpr size_t kChunkSize = 64 * 1024;

  enum class Start { WaitForIt, Begun };

  bool ReadExactly(uint8_t* data, size_t size, Start start) {
    while (size > 0) {
      gssize got = 0;
      if (!ReadSome(data, size, got)) return false;
      // Once a request has begun it must arrive whole within the time-out.
      if (start == Start::WaitForIt && deadline_ < 0) {
        deadline_ = g_get_monotonic_time() + timeoutUs_;
      }
      start = Start::Begun;
      data += got;
      size -= static_cast<size_t>(got);
    }
    return true;
  }

  // Reads what has arrived, up to `size` bytes (at least one), waiting until the deadline.
  bool ReadSome(uint8_t* data, size_t size, gssize& got) {
    for (;;) {
      gint64 wait = -1;
      if (deadline_ >= 0) {
        wait = deadline_ - g_get_monotonic_time();
        if (wait <= 0) return TimedOut();
      }
      GError* error = nullptr;
      if (!g_socket_condition_timed_wait(socket_, G_IO_IN, wait, cancellable_, &error)) {
        const bool timedOut = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
        g_error_free(error);
        return timedOut ? TimedOut() : false;
      }
      got = g_socket_receive_with_blocking(socket_, reinterpret_cast<gchar*>(data), size, FALSE,
                                           cancellable_, &error);
      if (got > 0) return true;
      const bool again = got < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK);
      g_clear_error(&error);
      if (!again) return false;  // closed by the peer, or failed
    }
  }

  static bool TimedOut() {
    Log(LogLevel::Debug, "page interface: closed a connection whose request did not arrive");
    return false;
  }

  GSocket* socket_;
  GCancellable* cancellable_;
  const gint64 timeoutUs_;
  gint64 deadline_;  // monotonic microseconds; -1 while the connection waits between requests
};

// Writes a reply frame; a shared memory file that holds the result goes with its first bytes.
bool WriteReply(GSocketConnection* connection, GOutputStream* out,
                const std::vector<uint8_t>& frame, const platform::CSharedMemoryFile* shared,
                GCancellable* cancellable) {
  size_t at = 0;
  if (shared != nullptr) {
    GError* error = nullptr;
    GUnixFDList* fds = g_unix_fd_list_new();
    const bool added = g_unix_fd_list_append(fds, static_cast<int>(shared->handle()), &error) >= 0;
    GSocketControlMessage* message = added ? g_unix_fd_message_new_with_fd_list(fds) : nullptr;
    g_object_unref(fds);
    if (message == nullptr) {
      Log(LogLevel::Warning, "page interface: cannot pass a result's memory file: %s",
          error != nullptr ? error->message : "unknown error");
      g_clear_error(&error);
      return false;
    }
    GOutputVector vector{frame.data(), frame.size()};
    const gssize sent =
        g_socket_send_message(g_socket_connection_get_socket(connection), nullptr, &vector, 1,
                              &message, 1, G_SOCKET_MSG_NONE, cancellable, &error);
    g_object_unref(message);
    if (sent <= 0) {
      g_clear_error(&error);
      return false;
    }
    at = static_cast<size_t>(sent);
  }
  gsize written = 0;
  return at == frame.size() || g_output_stream_write_all(out, frame.data() + at, frame.size() - at,
                                                         &written, cancellable, nullptr);
}

// Serves one connection until the peer closes it, sends something malformed or too slowly, or
// the server stops. Runs on a thread of the service.
void ServeConnection(GSocketConnection* connection, const std::shared_ptr<SharedState>& state) {
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  CRequestReader reader(g_socket_connection_get_socket(connection), state->cancellable,
                        state->frameTimeoutUs);
  std::vector<uint8_t> payload;
  for (;;) {
    if (!reader.ReadRequest(payload)) return;

    auto job = std::make_shared<CallJob>();
    job->state = state;
    // A peer that speaks something else gets no answer at all: the connection is closed.
    if (!DecodeGateRequest(payload.data(), payload.size(), job->request)) return;
    std::vector<uint8_t>().swap(payload);  // do not keep a large request's memory around

    if (!AnswerOnUiThread(job)) return;
    std::vector<uint8_t> frame;
    if (!EncodeGateReply(job->reply, frame)) {
      // A result too large to send (a post body of huge files) fails the call in the page.
      GateReply refusal;
      refusal.status = GateStatus::InvalidArgument;
      if (!EncodeGateReply(refusal, frame)) return;
    }
    if (!WriteReply(connection, out, frame, job->reply.shared.get(), state->cancellable)) return;
  }
}

gboolean OnRun(GThreadedSocketService*, GSocketConnection* connection, GObject*,
               gpointer userData) {
  const std::shared_ptr<SharedState> state = *static_cast<std::shared_ptr<SharedState>*>(userData);
  GSocket* socket = g_socket_connection_get_socket(connection);
  GCredentials* peer = g_socket_get_credentials(socket, nullptr);
  const bool allowed = IsGatePeerAllowed(peer);
  if (peer != nullptr) g_object_unref(peer);
  // Do not serve other users' processes: the page interface changes this user's settings and
  // windows. The folder's mode already keeps them out; this holds even if it were not so.
  if (allowed) ServeConnection(connection, state);
  std::lock_guard<std::mutex> lock(state->mutex);
  if (--state->connections < CGateServer::kMaxGateConnections) state->refusing = false;
  return TRUE;
}

// Runs where the service listens (the UI thread) for every connection, before the service
// gives it a thread: beyond the limit the connection is closed instead. True stops the
// service from handling it.
gboolean OnIncoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer userData) {
  SharedState& state = **static_cast<std::shared_ptr<SharedState>*>(userData);
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.connections < CGateServer::kMaxGateConnections) {
      ++state.connections;
      return FALSE;
    }
    if (!state.refusing) {
      Log(LogLevel::Warning, "page interface: %d connections are open; refusing more",
          CGateServer::kMaxGateConnections);
    }
    state.refusing = true;
  }
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  return TRUE;
}

void DeleteStateRef(gpointer data, GClosure*) {
  delete static_cast<std::shared_ptr<SharedState>*>(data);
}

}  // namespace

bool IsGatePeerAllowed(GCredentials* peer) {
  if (peer == nullptr) return false;
  GError* error = nullptr;
  const uid_t uid = g_credentials_get_unix_user(peer, &error);
  if (error != nullptr) {
    g_error_free(error);
    return false;
  }
  return uid == geteuid();
}

CGateServer::CGateServer(std::chrono::milliseconds frameTimeout)
    : state_(std::make_shared<SharedState>()) {
  state_->frameTimeoutUs = static_cast<gint64>(frameTimeout.count()) * 1000;
}

CGateServer::~CGateServer() {
  Stop();
}

bool CGateServer::Start() {
  if (service_ != nullptr || state_->stopped) return false;
  // The runtime folder when the user has one that is what the XDG Base Directory Specification
  // promises (platform/linux/XdgPaths.h checks that), else the temporary folder; the folder
  // made below is private either way.
  std::vector<std::string> bases;
  const std::string runtime = platform::xdg::FindRuntimeFolder();
  if (!runtime.empty()) bases.push_back(runtime);
  bases.push_back(platform::ToNarrow(platform::GetTempFolder()));

  for (const std::string& base : bases) {
    std::string folder = platform::xdg::JoinFolder(base, "wisplets-XXXXXX");
    // sockaddr_un holds a path of limited length, with its terminator.
    if (folder.size() + 1 + std::strlen(kSocketName) >= sizeof(sockaddr_un{}.sun_path)) {
      Log(LogLevel::Warning, "page interface: the socket path in %s would be too long",
          base.c_str());
      continue;
    }
    if (g_mkdtemp_full(folder.data(), 0700) == nullptr) {
      Log(LogLevel::Warning, "page interface: cannot create a folder in %s: %s", base.c_str(),
          g_strerror(errno));
      continue;
    }
    const std::string path = platform::xdg::JoinFolder(folder, kSocketName);

    // OnIncoming bounds the connections, and with them the threads. The service's own bound on
    // threads would not refuse connections beyond it: it stops accepting, and they wait
    // unanswered in the socket's backlog.
    GSocketService* service = g_threaded_socket_service_new(-1);
    GSocketAddress* address = g_unix_socket_address_new(path.c_str());
    GError* error = nullptr;
    const gboolean listening =
        g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                      G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error);
    g_object_unref(address);
    if (!listening) {
      Log(LogLevel::Warning, "page interface: cannot listen on %s: %s", path.c_str(),
          error != nullptr ? error->message : "unknown error");
      g_clear_error(&error);
      g_object_unref(service);
      g_unlink(path.c_str());
      g_rmdir(folder.c_str());
      continue;
    }
    g_signal_connect_data(service, "incoming", G_CALLBACK(OnIncoming),
                          new std::shared_ptr<SharedState>(state_), DeleteStateRef,
                          GConnectFlags(0));
    g_signal_connect_data(service, "run", G_CALLBACK(OnRun),
                          new std::shared_ptr<SharedState>(state_), DeleteStateRef,
                          GConnectFlags(0));
    g_socket_service_start(service);
    service_ = service;
    folder_ = folder;
    socketPath_ = path;
    return true;
  }
  return false;
}

void CGateServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->stopped = true;
  }
  state_->answered.notify_all();
  g_cancellable_cancel(state_->cancellable);
  if (service_ != nullptr) {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    // Connection threads still winding down hold their own references to the service.
    g_object_unref(service_);
    service_ = nullptr;
  }
  if (!socketPath_.empty()) g_unlink(socketPath_.c_str());
  if (!folder_.empty()) g_rmdir(folder_.c_str());
  socketPath_.clear();
  folder_.clear();
}

std::string CGateServer::socketPath() const {
  return socketPath_;
}

std::string CGateServer::folder() const {
  return folder_;
}

void CGateServer::Register(uint64_t pageId, IBrowserGate2* gate) {
  if (gate == nullptr) {
    Unregister(pageId);
    return;
  }
  state_->pages[pageId] = GateTarget{gate, nullptr};
}

void CGateServer::Register(uint64_t pageId, IAlertGate* gate) {
  if (gate == nullptr) {
    Unregister(pageId);
    return;
  }
  state_->pages[pageId] = GateTarget{nullptr, gate};
}

void CGateServer::RegisterWithoutInterface(uint64_t pageId) {
  state_->pages[pageId] = GateTarget{nullptr, nullptr, true};
}

void CGateServer::Unregister(uint64_t pageId) {
  state_->pages.erase(pageId);
}

bool CGateServer::IsAnswering(uint64_t pageId) const {
  return state_->answering.count(pageId) != 0;
}

}  // namespace wisplets
