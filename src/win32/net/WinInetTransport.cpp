#include "win32/net/WinInetTransport.h"

#include <windows.h>
#include <wininet.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Log.h"
#include "platform/win32/WideText.h"

namespace wisplets {
namespace {

static_assert(CWinInetTransport::kRequestFlags ==
                  (INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES |
                   INTERNET_FLAG_NO_AUTH | INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP |
                   INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTPS | INTERNET_FLAG_NO_UI),
              "the request flags are WinINet's flags of that name");

// Closes one WinINet handle when it goes; handles are declared in the order they are opened,
// so they close newest first.
class CInternetHandle {
 public:
  explicit CInternetHandle(HINTERNET handle) : handle_(handle) {}
  ~CInternetHandle() {
    if (handle_) InternetCloseHandle(handle_);
  }
  CInternetHandle(const CInternetHandle&) = delete;
  CInternetHandle& operator=(const CInternetHandle&) = delete;
  HINTERNET get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }

 private:
  HINTERNET handle_;
};

// Measures the transfer against its deadline.
class CDeadline {
 public:
  explicit CDeadline(uint32_t seconds)
      : limitMs_(static_cast<int64_t>(seconds) * 1000), started_(Clock::now()) {}

  bool Bounded() const { return limitMs_ > 0; }
  bool Passed() const { return Bounded() && RemainingMs() <= 0; }
  // What is left, in milliseconds; only meaningful when Bounded().
  int64_t RemainingMs() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
    return limitMs_ - elapsed;
  }

  // Sets the handle's connect, send and receive time-outs: kIdleTimeoutMs, cut to what is
  // left of the deadline, so a server that falls silent cannot hold the transfer past it.
  void Apply(HINTERNET handle) const {
    DWORD timeoutMs = CWinInetTransport::kIdleTimeoutMs;
    if (Bounded()) {
      const int64_t remaining = RemainingMs();
      if (remaining < static_cast<int64_t>(timeoutMs)) {
        timeoutMs = remaining < 1 ? 1 : static_cast<DWORD>(remaining);
      }
    }
    for (const DWORD option : {INTERNET_OPTION_CONNECT_TIMEOUT, INTERNET_OPTION_SEND_TIMEOUT,
                               INTERNET_OPTION_RECEIVE_TIMEOUT}) {
      InternetSetOptionW(handle, option, &timeoutMs, sizeof(timeoutMs));
    }
  }

 private:
  using Clock = std::chrono::steady_clock;
  int64_t limitMs_;
  Clock::time_point started_;
};

// Reads the raw reply headers, only so that WinINet has taken them in before the body is
// read; they are not used. The buffer starts small and grows to what WinINet asks for.
void ReadAndDropHeaders(HINTERNET request) {
  std::vector<uint8_t> buffer(11);
  for (;;) {
    DWORD size = static_cast<DWORD>(buffer.size());
    if (HttpQueryInfoW(request, HTTP_QUERY_RAW_HEADERS_CRLF, buffer.data(), &size, nullptr)) {
      return;
    }
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size < buffer.size()) return;
    buffer.resize(static_cast<size_t>(size) + 1);
  }
}

void LogFailure(const char* step, const std::u16string& host) {
  const DWORD error = GetLastError();
  Log(LogLevel::Warning, "transfer from %s failed at %s (error %lu)",
      std::string(host.begin(), host.end()).c_str(), step, static_cast<unsigned long>(error));
}

}  // namespace

uint32_t CWinInetTransport::RequestFlagsFor(const HttpRequest& request) {
  uint32_t flags = kRequestFlags;
  if (request.secure) {
    // A secure address stays secure: WinINet then refuses a redirect to plain HTTP.
    flags |= INTERNET_FLAG_SECURE;
    flags &= ~static_cast<uint32_t>(INTERNET_FLAG_IGNORE_REDIRECT_TO_HTTP);
  }
  return flags;
}

bool CWinInetTransport::Get(const HttpRequest& request, IBodySink& sink) {
  std::wstring host;
  std::wstring object;
  std::wstring agent;
  if (request.host.empty() || !win32::ToWideName(request.host, host) ||
      !win32::ToWideName(u"/" + request.path, object) ||
      !win32::ToWideName(request.userAgent, agent)) {
    return false;
  }
  const CDeadline deadline(request.deadlineSeconds);

  const CInternetHandle root(
      InternetOpenW(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0));
  if (!root) {
    LogFailure("open", request.host);
    return false;
  }
  deadline.Apply(root.get());
  // Port 0 lets WinINet take the scheme's default port.
  const CInternetHandle connection(InternetConnectW(root.get(), host.c_str(),
                                                    static_cast<INTERNET_PORT>(request.port),
                                                    nullptr, nullptr, INTERNET_SERVICE_HTTP, 0, 0));
  if (!connection) {
    LogFailure("connect", request.host);
    return false;
  }
  const CInternetHandle get(HttpOpenRequestW(connection.get(), L"GET", object.c_str(), nullptr,
                                             nullptr, nullptr, RequestFlagsFor(request), 0));
  if (!get) {
    LogFailure("request", request.host);
    return false;
  }
  deadline.Apply(get.get());
  if (!HttpSendRequestW(get.get(), nullptr, 0, nullptr, 0)) {
    LogFailure("send", request.host);
    return false;
  }
  ReadAndDropHeaders(get.get());

  for (;;) {
    if (deadline.Passed()) {
      Log(LogLevel::Warning, "transfer from %s failed: not finished within %u s",
          std::string(request.host.begin(), request.host.end()).c_str(),
          static_cast<unsigned>(request.deadlineSeconds));
      return false;
    }
    deadline.Apply(get.get());
    DWORD ready = 0;
    if (!InternetQueryDataAvailable(get.get(), &ready, 0, 0)) break;
    if (ready == 0) {
      // Nothing ready and no error: the body has ended. A read confirms it (it returns 0
      // bytes at the end), so a server that is merely slow is not cut off here.
      ready = 1;
    }
    std::vector<uint8_t> chunk(static_cast<size_t>(ready) + 1);
    DWORD read = 0;
    if (!InternetReadFile(get.get(), chunk.data(), ready, &read) || read == 0) break;
    if (!sink.Write(chunk.data(), read)) break;
  }
  // A body the deadline cut short has no answer that counts, however much of it arrived.
  if (deadline.Passed()) return false;
  return true;
}

}  // namespace wisplets
