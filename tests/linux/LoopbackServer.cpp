/*
 * Runs a Python HTTP(S) server as a child process and turns its request log into LoggedRequest
 * values. The constructor spawns the script with file paths in a temporary folder and waits until
 * the port file has text; from then on the URL helpers use that port. The log is read from disk
 * again on each query and parsed line by line with a small JSON reader. The process id links
 * starting and stopping: it is positive only while there is a child to end, and is reset once that
 * child has been reaped.
 */
#include "LoopbackServer.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "model/Utf.h"

// Handed to posix_spawnp so that the child inherits this process's environment.
extern char** environ;

namespace wisplets::testing {
namespace {

// A JSON value of the log's shape. The log is written by our own server, so this reader
// only needs to be exact for well-formed input; anything else makes it give up.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object };
  Kind kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;   // Array
  std::vector<std::string> keys;  // Object, with `values` in step
  std::vector<JsonValue> values;

  // Gives the first match if a key is repeated. The pointer leads into this object, so it is valid
  // only while the object lives and `values` does not grow.
  const JsonValue* Member(const std::string& key) const {
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] == key) return &values[i];
    }
    return nullptr;
  }
};

// A recursive descent parser with one position, at_, that moves forward as text is accepted. A
// failed read leaves the position and the value half done, so a reader serves for one document.
class CJsonReader {
 public:
  explicit CJsonReader(const std::string& text) : text_(text) {}

  // Blanks may follow the value, but nothing else: "{} x" is refused.
  bool ReadDocument(JsonValue& value) {
    if (!ReadValue(value, 0)) return false;
    SkipBlanks();
    return at_ == text_.size();
  }

 private:
  // Bounds the recursion, and with it the stack. The outermost value has depth 0, so a value at
  // depth 32 is still read and one at 33 fails the document.
  static constexpr int kMaxDepth = 32;

  void SkipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n')) {
      ++at_;
    }
  }

  bool Take(char c) {
    SkipBlanks();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  // Leaves at_ alone on a mismatch, so ReadValue can try one word after another at the same place.
  bool TakeWord(const char* word) {
    const std::string w(word);
    if (text_.compare(at_, w.size(), w) != 0) return false;
    at_ += w.size();
    return true;
  }

  bool ReadValue(JsonValue& value, int depth) {
    if (depth > kMaxDepth) return false;
    SkipBlanks();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') {
      value.kind = JsonValue::Kind::String;
      return ReadString(value.text);
    }
    if (c == '[') {
      ++at_;
      value.kind = JsonValue::Kind::Array;
      // The empty array is settled first because the loop below demands a value on each pass. For
      // the same reason "[1,]" is refused: after the comma, "]" does not start a value.
      if (Take(']')) return true;
      do {
        value.items.emplace_back();
        // The element is filled in place. The nested call adds only to the element's own lists, so
        // the reference from back() stays valid.
        if (!ReadValue(value.items.back(), depth + 1)) return false;
      } while (Take(','));
      return Take(']');
    }
    if (c == '{') {
      ++at_;
      value.kind = JsonValue::Kind::Object;
      if (Take('}')) return true;
      do {
        // ReadString expects the quote right at at_, so blanks before a key are skipped here.
        SkipBlanks();
        value.keys.emplace_back();
        if (!ReadString(value.keys.back()) || !Take(':')) return false;
        value.values.emplace_back();
        if (!ReadValue(value.values.back(), depth + 1)) return false;
      } while (Take(','));
      return Take('}');
    }
    if (TakeWord("true") || TakeWord("false")) {
      value.kind = JsonValue::Kind::Bool;
      // c was taken before TakeWord moved on, so it is still the word's first letter.
      value.boolean = c == 't';
      return true;
    }
    if (TakeWord("null")) return true;
    const char* start = text_.c_str() + at_;
    char* end = nullptr;
    // strtod finds the end of the number itself and stops at the terminating zero at the latest.
    // For "-12.5," it stops at the comma and at_ advances by 5; if nothing was converted, end
    // equals start.
    value.number = std::strtod(start, &end);
    if (end == start) return false;
    value.kind = JsonValue::Kind::Number;
    at_ += static_cast<size_t>(end - start);
    return true;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The server writes each received byte as one character, so a \u00XX escape stands for the
  // byte XX. Anything larger is kept as its UTF-8 form.
  bool ReadString(std::string& out) {
    if (at_ >= text_.size() || text_[at_] != '"') return false;
    ++at_;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escaped = text_[at_++];
      switch (escaped) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          // The four digits are checked for together, so the loop can read them without testing
          // the end each time.
          if (at_ + 4 > text_.size()) return false;
          unsigned code = 0;
          for (int i = 0; i < 4; ++i) {
            const int digit = HexDigit(text_[at_++]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<unsigned>(digit);
          }
          if (code <= 0xFF) {
            out += static_cast<char>(code);
          } else {
            out += Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
          }
          break;
        }
        default:
          out += escaped;
          break;  // \" \\ \/
      }
    }
    return false;
  }

  // A reference, not a copy: the text must outlive the reader.
  const std::string& text_;
  size_t at_ = 0;
};

bool EqualsNoCaseAscii(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Changes only A to Z, whatever the locale: 'H' (72) becomes 'h' (104), while bytes above 127
    // must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// A file that cannot be opened gives an empty text, the same as an empty file. Start relies on
// this while the port file does not exist yet.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

std::string LoggedRequest::Header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsNoCaseAscii(key, name)) return value;
  }
  return {};
}

// Tells a header sent with an empty value from one not sent at all; Header returns an empty text
// for both.
bool LoggedRequest::HasHeader(const std::string& name) const {
  for (const auto& header : headers) {
    if (EqualsNoCaseAscii(header.first, name)) return true;
  }
  return false;
}

// Method, target and headers are required; version, port and tls keep their defaults when absent.
// The request is filled along the way, so after false it may hold part of an entry and should be
// dropped, as requests() does.
bool ParseLoggedRequest(const std::string& line, LoggedRequest& request) {
  JsonValue root;
  if (!CJsonReader(line).ReadDocument(root) || root.kind != JsonValue::Kind::Object) return false;
  auto text = [&root](const char* key, std::string& out) {
    const JsonValue* value = root.Member(key);
    if (!value || value->kind != JsonValue::Kind::String) return false;
    out = value->text;
    return true;
  };
  if (!text("method", request.method) || !text("target", request.target)) return false;
  text("version", request.version);
  if (const JsonValue* port = root.Member("port")) request.port = static_cast<int>(port->number);
  if (const JsonValue* tls = root.Member("tls")) request.tls = tls->boolean;
  const JsonValue* headers = root.Member("headers");
  if (!headers || headers->kind != JsonValue::Kind::Array) return false;
  for (const JsonValue& pair : headers->items) {
    if (pair.kind != JsonValue::Kind::Array || pair.items.size() != 2) return false;
    request.headers.emplace_back(pair.items[0].text, pair.items[1].text);
  }
  return true;
}

// A failed start is not reported here. port_ then stays 0, which running() shows.
CLoopbackServer::CLoopbackServer(LoopbackServerOptions options) : options_(std::move(options)) {
  Start();
}

CLoopbackServer::~CLoopbackServer() {
  Stop();
}

// __FILE__ is fixed at compile time, so the source tree must still be where it was when the test
// was built.
std::string CLoopbackServer::ScriptPath() {
  // This file sits in tests/linux; the script in tests/fixtures beside it.
  return (std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
          "http_server.py")
      .string();
}

bool CLoopbackServer::Start() {
  if (folder_.path().empty()) return false;
  logFile_ = folder_.str("requests.jsonl");
  const std::string portFile = folder_.str("port");
  std::vector<std::string> args = {"python3", ScriptPath(),  "--log",
                                   logFile_,  "--port-file", portFile};
  if (options_.scheme == LoopbackServerOptions::Scheme::Https) {
    certFile_ = folder_.str("cert.pem");
    args.insert(args.end(), {"--tls", "--cert-file", certFile_});
  }
  if (!options_.root.empty()) args.insert(args.end(), {"--root", options_.root});

  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, so `args` must be complete before this loop
  // and stay untouched until the spawn. The list ends with a null pointer, as posix_spawnp
  // requires.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // The server's standard output (its port) is not needed: the port file says the same.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    pid_ = -1;
    return false;
  }

  // The script writes the port file whole once it listens.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string text = ReadWholeFile(portFile);
    if (!text.empty()) {
      port_ = static_cast<uint16_t>(std::atoi(text.c_str()));
      return port_ != 0;
    }
    int status = 0;
    // Notices a child that ended before giving a port, instead of waiting out the 20 seconds. This
    // call has also reaped it, so pid_ is cleared to keep Stop from signalling a number the system
    // may reuse.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  Stop();
  return false;
}

// Can be called again at no cost: once the child is reaped pid_ is -1, so the destructor does
// nothing after an explicit call.
void CLoopbackServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Allows 250 waits of 20 ms, about 5 seconds, for an orderly end before the child is killed.
  for (int i = 0; i < 250; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  // Can block without a time limit because SIGKILL cannot be caught or ignored. Without this wait
  // the child would remain as a zombie.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string CLoopbackServer::Url(const std::string& pathAndQuery) const {
  const char* scheme =
      options_.scheme == LoopbackServerOptions::Scheme::Https ? "https://" : "http://";
  return scheme + HostAndPort() + pathAndQuery;
}

std::u16string CLoopbackServer::Url16(const std::string& pathAndQuery) const {
  return Utf8ToUtf16(Url(pathAndQuery));
}

std::string CLoopbackServer::HostAndPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<LoggedRequest> CLoopbackServer::requests() const {
  std::vector<LoggedRequest> all;
  std::istringstream lines(ReadWholeFile(logFile_));
  std::string line;
  while (std::getline(lines, line)) {
    LoggedRequest request;
    // A line still being written when the file is read has no closing brace, so it fails to parse
    // and is left out; a later call finds it whole.
    if (ParseLoggedRequest(line, request)) all.push_back(std::move(request));
  }
  return all;
}

std::vector<LoggedRequest> CLoopbackServer::RequestsTo(const std::string& prefix) const {
  std::vector<LoggedRequest> matching;
  for (LoggedRequest& request : requests()) {
    // Compares plain text, not path segments: "/a" matches "/a?x=1" and also "/ab".
    if (request.target.compare(0, prefix.size(), prefix) == 0) {
      matching.push_back(std::move(request));
    }
  }
  return matching;
}

uint16_t UnusedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the system choose a free port, and getsockname then tells which. The socket never
  // listens and is closed before the return, so the port is not reserved for the caller. The
  // result is 0 if a step fails.
  address.sin_port = 0;
  socklen_t length = sizeof(address);
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  close(fd);
  return port;
}

}  // namespace wisplets::testing
