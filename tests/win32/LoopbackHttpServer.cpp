/*
 * Listens on a loopback port picked by the system and serves connections one at a time on a single
 * worker thread. The constructor binds, listens and starts that thread; Serve accepts a connection
 * and hands it to Answer, which reads one request head, stores the request and then sends the
 * steps the handler returns for it. Stored requests are shared with callers through a copy made
 * under the same mutex. The destructor's stop flag and its closing of the listener bring the
 * thread to an end, and it is joined before the members go.
 */
#include "LoopbackHttpServer.h"

#include <ws2tcpip.h>

#include <cctype>

namespace wisplets::testing {
namespace {

bool EqualsNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts keep bytes from 0x80 up from turning negative, for which tolower is undefined.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Parses the request head (up to the blank line).
CapturedRequest ParseHead(const std::string& head) {
  CapturedRequest request;
  size_t lineEnd = head.find("\r\n");
  const std::string first = head.substr(0, lineEnd);
  const size_t space1 = first.find(' ');
  const size_t space2 = first.find(' ', space1 == std::string::npos ? 0 : space1 + 1);
  if (space1 != std::string::npos) {
    request.method = first.substr(0, space1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4,
    // "/a". Without a second space it runs to the end of the line.
    request.target = first.substr(
        space1 + 1, space2 == std::string::npos ? std::string::npos : space2 - space1 - 1);
  }
  while (lineEnd != std::string::npos) {
    const size_t start = lineEnd + 2;
    // The caller cuts the head before the blank line, so the last header has no CR LF: the search
    // fails, the line takes the rest and the loop ends.
    lineEnd = head.find("\r\n", start);
    const std::string line =
        head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
    const size_t colon = line.find(':');
    if (line.empty() || colon == std::string::npos) continue;
    size_t valueStart = colon + 1;
    while (valueStart < line.size() && line[valueStart] == ' ') ++valueStart;
    request.headers.emplace_back(line.substr(0, colon), line.substr(valueStart));
  }
  return request;
}

}  // namespace

// A missing header and one with an empty value both give an empty string; HasHeader tells them
// apart.
std::string CapturedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCase(key, name)) return value;
  }
  return {};
}

bool CapturedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (EqualsNoCase(header.first, name)) return true;
  }
  return false;
}

Reply SimpleReply(const std::string& status, const std::string& body,
                  const std::string& extraHeaders) {
  // One step without a pause. The blank line comes right after extraHeaders, so a last extra line
  // without its CR LF would swallow it.
  return {{"HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nContent-Type: text/plain\r\nConnection: close\r\n" + extraHeaders + "\r\n" + body}};
}

CLoopbackHttpServer::CLoopbackHttpServer(ReplyHandler handler) : handler_(std::move(handler)) {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (listener_ == INVALID_SOCKET) return;
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
  address.sin_port = 0;
  int length = sizeof(address);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    closesocket(listener_);
    listener_ = INVALID_SOCKET;
    return;
  }
  // Set only once the socket listens, so running() stays false after any failure above.
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

CLoopbackHttpServer::~CLoopbackHttpServer() {
  // The flag comes first so that a reply in a pause gives up; closing the listener then wakes a
  // blocked accept.
  stopping_ = true;
  if (listener_ != INVALID_SOCKET) closesocket(listener_);
  if (thread_.joinable()) thread_.join();
  WSACleanup();
}

std::u16string CLoopbackHttpServer::HostAndPort() const {
  const std::string text = "127.0.0.1:" + std::to_string(port_);
  return std::u16string(text.begin(), text.end());
}

std::vector<CapturedRequest> CLoopbackHttpServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

bool CLoopbackHttpServer::Pause(DWORD ms) const {
  // Sleeps in slices of 20 ms to notice a stop soon, which rounds up: 50 ms becomes three slices,
  // 60 ms.
  for (DWORD waited = 0; waited < ms && !stopping_; waited += 20) Sleep(20);
  return !stopping_;
}

void CLoopbackHttpServer::Serve() {
  while (!stopping_) {
    const SOCKET connection = accept(listener_, nullptr, nullptr);
    if (connection == INVALID_SOCKET) return;
    // Counted before anything is read, so a client that connects and sends nothing counts here but
    // leaves no stored request.
    ++connections_;
    Answer(connection);
    closesocket(connection);
  }
}

void CLoopbackHttpServer::Answer(SOCKET connection) {
  DWORD timeoutMs = 5000;
  setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeoutMs),
             sizeof(timeoutMs));
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
    const int got = recv(connection, buffer, sizeof(buffer), 0);
    if (got <= 0) break;
    head.append(buffer, static_cast<size_t>(got));
    // A TLS client speaks first with a handshake record, never with a request line.
    if (head[0] == '\x16') break;
  }
  if (head.empty()) return;
  CapturedRequest request;
  if (head[0] == '\x16') {
    request.tls = true;
  } else {
    // If the blank line never came, find gives npos and whatever was received is parsed.
    request = ParseHead(head.substr(0, head.find("\r\n\r\n")));
  }
  {
    // Stored before the reply starts, so a client that has its answer finds its request here. The
    // lock is released before the handler and its pauses.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
  }
  if (request.tls) return;
  for (const ReplyStep& step : handler_(request)) {
    if (!Pause(step.pauseMs)) return;
    if (send(connection, step.bytes.data(), static_cast<int>(step.bytes.size()), 0) < 0) return;
  }
  shutdown(connection, SD_SEND);
}

}  // namespace wisplets::testing
