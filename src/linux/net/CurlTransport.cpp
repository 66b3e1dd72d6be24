#include "linux/net/CurlTransport.h"

#include <curl/curl.h>
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

// libcurl reads at most this much per call of the body callback. Larger reads mean fewer
// writes to the file; the buffer is the transfer's only one, so memory stays flat.
constexpr long kReceiveBufferBytes = 128 * 1024;

// Hosts that are always reached directly. libcurl resolves "localhost" and every name below
// it to the loopback addresses itself; a proxy from the environment has no business there.
constexpr char kLoopbackHosts[] = "localhost,127.0.0.0/8,::1";

bool InitCurlOnce() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

long TimeoutFromEnvironment() {
  // Tests shorten the waits; nothing can lengthen them beyond the default.
  const char* text = std::getenv("WISPLETS_HTTP_TIMEOUT_S");
  if (text == nullptr || *text == '\0') return CCurlTransport::kDefaultTimeoutSeconds;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > CCurlTransport::kDefaultTimeoutSeconds) {
    return CCurlTransport::kDefaultTimeoutSeconds;
  }
  return value;
}

// The environment's no-proxy list with the loopback hosts added. libcurl takes the option in
// place of the environment's list, so the user's own entries are carried over; a lone "*"
// (no proxy for anything) only means that alone.
std::string NoProxyList() {
  const char* own = std::getenv("no_proxy");
  if (own == nullptr || *own == '\0') own = std::getenv("NO_PROXY");
  if (own == nullptr || *own == '\0') return kLoopbackHosts;
  if (std::strcmp(own, "*") == 0) return "*";
  return std::string(own) + "," + kLoopbackHosts;
}

bool IsAsciiNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

// The host in the ASCII form a URL and the resolver take: letters, digits, "-", "." and "_".
// Anything else would change what the address means ("@" would make the text before it a
// user name, "?" or "#" would end the host early) or names no host, and gives the empty
// text. An international name (UTF-8) is converted to its ASCII form here rather than by
// libcurl, whose conversion depends on the process's locale.
std::string AsciiHost(const std::string& host) {
  if (host.empty()) return {};
  bool international = false;
  for (const unsigned char c : host) {
    if (c >= 0x80) {
      international = true;
    } else if (!IsAsciiNameChar(c)) {
      return {};
    }
  }
  std::string ascii = host;
  if (international) {
    gchar* converted = g_hostname_to_ascii(host.c_str());
    if (converted == nullptr) return {};
    ascii = converted;
    g_free(converted);
  }
  for (const unsigned char c : ascii) {
    if (!IsAsciiNameChar(c)) return {};
  }
  // A name must hold something besides dots.
  if (ascii.find_first_not_of('.') == std::string::npos) return {};
  return ascii;
}

// Percent-encodes the bytes for which `encode` holds, with upper-case hexadecimal digits.
template <typename Predicate>
std::string PercentEncode(const std::string& text, Predicate encode) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(text.size());
  for (const unsigned char c : text) {
    if (encode(c)) {
      encoded += {'%', kHex[c >> 4], kHex[c & 0xF]};
    } else {
      encoded += static_cast<char>(c);
    }
  }
  return encoded;
}

bool IsBlankControlOrNonAscii(unsigned char c) {
  return c <= 0x20 || c >= 0x7F;
}

// The path is the caller's raw text. Bytes that cannot stand in a request line are
// percent-encoded: blanks and control characters, the bytes of non-ASCII characters (of the
// UTF-8 form), and "#", which would otherwise start a fragment that is never sent. Encoding
// it keeps every character the caller wrote in the request; the program appends addresses to
// its service requests unencoded, and cutting there would lose their ends. Everything else,
// "%" included, is sent as it is, so escapes the caller already made stay as they are.
std::string EncodePath(const std::string& path) {
  return PercentEncode(path,
                       [](unsigned char c) { return IsBlankControlOrNonAscii(c) || c == '#'; });
}

// Header values must stay on one line: control characters are dropped.
std::string OneLine(const std::string& text) {
  std::string line;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c != 0x7F) line += static_cast<char>(c);
  }
  return line;
}

bool StartsWithNoCase(const char* data, size_t length, const char* prefix) {
  const size_t prefixLength = std::strlen(prefix);
  if (length < prefixLength) return false;
  for (size_t i = 0; i < prefixLength; ++i) {
    const char c = data[i];
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) return false;
  }
  return true;
}

// True when the address starts with `scheme` and "://", ignoring ASCII case.
bool HasScheme(const std::string& url, const char* scheme) {
  return StartsWithNoCase(url.data(), url.size(), (std::string(scheme) + "://").c_str());
}

bool IsFollowedStatus(long code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The address a Location header leads to, made absolute against the address it came from;
// empty when it is none. Blanks, control characters and non-ASCII bytes that some servers
// put there are percent-encoded first, as browsers do; a fragment is dropped when sent.
std::string ResolveLocation(const std::string& base, const std::string& location) {
  const std::string encoded = PercentEncode(location, IsBlankControlOrNonAscii);
  CURLU* url = curl_url();
  if (url == nullptr) return {};
  std::string resolved;
  char* text = nullptr;
  // A second address set on the handle is taken relative to the first.
  if (curl_url_set(url, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
      curl_url_set(url, CURLUPART_URL, encoded.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK) {
    resolved = text;
  }
  curl_free(text);
  curl_url_cleanup(url);
  return resolved;
}

// The host of an address, with its port when it names one, for the log. Never the path or
// the query: they may carry a page's data or the user's.
std::string LogHostOf(const std::string& url) {
  CURLU* parsed = curl_url();
  if (parsed == nullptr) return "(unknown host)";
  std::string host = "(unknown host)";
  char* name = nullptr;
  char* port = nullptr;
  if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_get(parsed, CURLUPART_HOST, &name, 0) == CURLUE_OK) {
    host = name;
    if (curl_url_get(parsed, CURLUPART_PORT, &port, 0) == CURLUE_OK)
      host += std::string(":") + port;
  }
  curl_free(name);
  curl_free(port);
  curl_url_cleanup(parsed);
  return host;
}

// libcurl's words for a failed step: the detail it wrote into `errors`, or the text of the
// code. libcurl's details name hosts and ports, not paths; should one ever hold the request's
// path or query, the code's fixed text is logged instead.
std::string FailureText(CURLcode result, const char* errors, const std::string& url) {
  std::string detail = errors;
  const size_t hostEnd = url.find('/', url.find("://") + 3);
  const std::string pathAndQuery = hostEnd == std::string::npos ? "" : url.substr(hostEnd + 1);
  if (detail.empty() || (!pathAndQuery.empty() && detail.find(pathAndQuery) != std::string::npos)) {
    detail = curl_easy_strerror(result);
  }
  return detail;
}

// One request and its reply: decides, once the reply's headers are complete, whether the
// reply is a redirect to follow (whose body is not wanted) or the answer (whose body goes to
// the sink as it arrives).
class CExchange {
 public:
  CExchange(CURL* curl, IBodySink& sink) : curl_(curl), sink_(sink) {}

  void Attach() {
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &CExchange::OnHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &CExchange::OnBody);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
  }

  bool redirect() const { return redirect_; }
  const std::string& location() const { return location_; }

 private:
  static size_t OnHeader(char* data, size_t size, size_t count, void* self) {
    static_cast<CExchange*>(self)->Header(data, size * count);
    return size * count;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* self) {
    return static_cast<CExchange*>(self)->Body(reinterpret_cast<const uint8_t*>(data),
                                               size * count);
  }

  void Header(const char* data, size_t length) {
    // Trailers after the body are of no interest.
    if (headersDone_) return;
    while (length > 0 && (data[length - 1] == '\r' || data[length - 1] == '\n')) --length;
    if (StartsWithNoCase(data, length, "http/")) {
      location_.clear();  // a new block of headers (after an informational one)
      return;
    }
    if (StartsWithNoCase(data, length, "location:")) {
      if (!location_.empty()) return;  // the first one counts
      size_t at = std::strlen("location:");
      while (at < length && (data[at] == ' ' || data[at] == '\t')) ++at;
      size_t end = length;
      while (end > at && (data[end - 1] == ' ' || data[end - 1] == '\t')) --end;
      location_.assign(data + at, end - at);
      return;
    }
    if (length != 0) return;
    // A blank line ends a block. Informational (1xx) blocks come before the real one.
    long code = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) return;
    headersDone_ = true;
    redirect_ = IsFollowedStatus(code) && !location_.empty();
  }

  size_t Body(const uint8_t* data, size_t length) {
    // A redirect's own body is never the answer: stop reading it at once.
    if (redirect_) return 0;
    if (length == 0) return 0;
    return sink_.Write(data, length) ? length : 0;
  }

  CURL* curl_;
  IBodySink& sink_;
  bool headersDone_ = false;
  bool redirect_ = false;
  std::string location_;
};

}  // namespace

CCurlTransport::CCurlTransport() : CCurlTransport(Options()) {}

CCurlTransport::CCurlTransport(Options options)
    : options_(std::move(options)), timeoutSeconds_(TimeoutFromEnvironment()) {}

std::string CCurlTransport::BuildUrl(const HttpRequest& request) {
  const std::string host = AsciiHost(Utf16ToUtf8(request.host));
  if (host.empty()) return {};
  std::string url = request.secure ? "https://" : "http://";
  url += host;
  if (request.port != 0) url += ":" + std::to_string(request.port);
  url += "/";
  url += EncodePath(Utf16ToUtf8(request.path));
  return url;
}

bool CCurlTransport::Get(const HttpRequest& request, IBodySink& sink) {
  std::string url = BuildUrl(request);
  // The host is not named: it is no host name, and it may be anything a page wrote.
  if (url.empty()) {
    Log(LogLevel::Warning, "transfer not started: the address names no valid host");
    return false;
  }
  std::unique_ptr<CURL, CurlDeleter> curl(InitCurlOnce() ? curl_easy_init() : nullptr);
  if (!curl) {
    Log(LogLevel::Warning, "transfer to %s not started: libcurl could not be set up",
        LogHostOf(url).c_str());
    return false;
  }
  CURL* handle = curl.get();
  char errors[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, errors);

  const std::string userAgent = OneLine(Utf16ToUtf8(request.userAgent));
  const std::string noProxy = NoProxyList();
  // Always from the network: no cache on the way may answer for the server.
  std::unique_ptr<curl_slist, HeaderListDeleter> headers(
      curl_slist_append(nullptr, "Cache-Control: no-cache"));
  if (!headers || curl_slist_append(headers.get(), "Pragma: no-cache") == nullptr) {
    Log(LogLevel::Warning, "transfer to %s not started: out of memory", LogHostOf(url).c_str());
    return false;
  }

  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  curl_easy_setopt(handle, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, timeoutSeconds_);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, timeoutSeconds_);
  // Redirects are followed here, one request at a time, so that each step can be checked
  // and only the final reply's body is delivered.
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
  // Do not send credentials of any kind: none are set, .netrc is never read, and an address
  // with a user name (in a redirect, say) is refused. With none to offer, libcurl answers no
  // authentication challenge; the challenge's page is the reply.
  curl_easy_setopt(handle, CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));
  curl_easy_setopt(handle, CURLOPT_DISALLOW_USERNAME_IN_URL, 1L);
  // No cookie engine is switched on (no CURLOPT_COOKIEFILE or COOKIEJAR): cookies are neither
  // sent nor kept, not even between the steps of a redirect chain.
  //
  // Do not turn off the peer or host check: a secure address is only worth its name when
  // the certificate is valid for the host.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (!options_.caFile.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, options_.caFile.c_str());

  // The whole transfer's deadline, every redirect step included; the shortened time-out of
  // the tests shortens it too.
  const auto started = std::chrono::steady_clock::now();
  const long deadlineMs =
      request.deadlineSeconds > 0
          ? std::min<long>(static_cast<long>(request.deadlineSeconds), timeoutSeconds_) * 1000
          : 0;
  const auto elapsedMs = [started] {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - started)
                                 .count());
  };

  for (long redirects = 0;; ++redirects) {
    if (deadlineMs > 0) {
      const long remainingMs = deadlineMs - elapsedMs();
      if (remainingMs <= 0) {
        Log(LogLevel::Warning, "transfer to %s failed: not finished within %ld s",
            LogHostOf(url).c_str(), deadlineMs / 1000);
        return false;
      }
      curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, remainingMs);
    }
    // Once a step is secure, every later one must be too: a redirect never downgrades. A
    // plain request may move up to TLS.
    const bool secure = HasScheme(url, "https");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, secure ? "https" : "http,https");
    const CURLcode set = curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    if (set != CURLE_OK) {
      Log(LogLevel::Warning, "transfer to %s failed: %s", LogHostOf(url).c_str(),
          curl_easy_strerror(set));
      return false;
    }

    CExchange exchange(handle, sink);
    exchange.Attach();
    errors[0] = '\0';
    const CURLcode result = curl_easy_perform(handle);

    if (exchange.redirect()) {
      // A loop or an overlong chain never reaches an answer, and its steps' bodies are not
      // one: that is a failure, not an empty reply.
      if (redirects >= kMaxRedirects) {
        Log(LogLevel::Warning, "transfer to %s failed: more than %ld redirects",
            LogHostOf(url).c_str(), kMaxRedirects);
        return false;
      }
      std::string next = ResolveLocation(url, exchange.location());
      const bool allowed = HasScheme(next, "https") || (!secure && HasScheme(next, "http"));
      if (!allowed) {
        // Where it led is not logged: a refused address may hold anything.
        Log(LogLevel::Debug, "redirect from %s refused: %s", LogHostOf(url).c_str(),
            next.empty()              ? "its location is no address"
            : HasScheme(next, "http") ? "it leads from https down to http"
                                      : "it leads to neither http nor https");
        return false;
      }
      url = std::move(next);
      continue;
    }
    if (result == CURLE_OK) return true;
    // A transfer the deadline ended has no answer that counts, however much of it arrived.
    // With a deadline, every other time-out of libcurl (connect, idle) is at least as long, so
    // a time-out is the deadline's; libcurl's own clock may call it a little before ours does.
    if (result == CURLE_OPERATION_TIMEDOUT && deadlineMs > 0) {
      Log(LogLevel::Warning, "transfer to %s failed: not finished within %ld s",
          LogHostOf(url).c_str(), deadlineMs / 1000);
      return false;
    }
    // Answered but cut short (the connection broke, the server fell silent, or the sink
    // wanted no more): what arrived has been delivered, and that counts as an answer. No
    // status at all means no answer: refused, not found, timed out, not HTTP.
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200) {
      Log(LogLevel::Warning, "transfer to %s failed: %s", LogHostOf(url).c_str(),
          FailureText(result, errors, url).c_str());
      return false;
    }
    // A sink that wants no more ends the transfer on purpose; anything else is worth a line.
    if (result != CURLE_WRITE_ERROR) {
      Log(LogLevel::Info, "reply from %s cut short: %s", LogHostOf(url).c_str(),
          FailureText(result, errors, url).c_str());
    }
    return true;
  }
}

}  // namespace wisplets
