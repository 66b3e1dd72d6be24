// The lines the libcurl transport writes to the program's log, against a real loopback
// server: a failed transfer is a warning naming the host and libcurl's reason, a refused
// redirect a debug line, and no line ever holds a request's path or query.
#include <glib.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "LoopbackServer.h"
#include "fakes/ScopedEnv.h"
#include "linux/net/CurlTransport.h"
#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets::testing {
namespace {

struct LogLine {
  GLogLevelFlags level;
  std::string message;
};

// Keeps the lines of the "wisplets" log domain while a recorder exists. GLib takes one
// writer per process, so the writer is installed once and stays; other domains go on to
// GLib's own writer.
class CLogRecorder {
 public:
  CLogRecorder() {
    static std::once_flag installed;
    std::call_once(installed,
                   [] { g_log_set_writer_func(&CLogRecorder::Write, nullptr, nullptr); });
    std::lock_guard<std::mutex> lock(Mutex());
    Lines().clear();
    Active() = true;
  }
  ~CLogRecorder() {
    std::lock_guard<std::mutex> lock(Mutex());
    Active() = false;
  }
  CLogRecorder(const CLogRecorder&) = delete;
  CLogRecorder& operator=(const CLogRecorder&) = delete;

  std::vector<LogLine> lines() const {
    std::lock_guard<std::mutex> lock(Mutex());
    return Lines();
  }

 private:
  static GLogWriterOutput Write(GLogLevelFlags level, const GLogField* fields, gsize count,
                                gpointer data) {
    std::string domain;
    std::string message;
    for (gsize i = 0; i < count; ++i) {
      const std::string key = fields[i].key;
      const char* value = static_cast<const char*>(fields[i].value);
      if (key == "GLIB_DOMAIN") domain = value;
      if (key == "MESSAGE") message = value;
    }
    {
      std::lock_guard<std::mutex> lock(Mutex());
      if (Active() && domain == "wisplets") {
        Lines().push_back({static_cast<GLogLevelFlags>(level & G_LOG_LEVEL_MASK), message});
        return G_LOG_WRITER_HANDLED;
      }
    }
    return g_log_writer_default(level, fields, count, data);
  }
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<LogLine>& Lines() {
    static std::vector<LogLine> lines;
    return lines;
  }
  static bool& Active() {
    static bool active = false;
    return active;
  }
};

// Takes every byte, or none at all (the way a reader that has enough ends a transfer).
class CSink : public IBodySink {
 public:
  enum class Wants { Everything, Nothing };
  explicit CSink(Wants wants) : wants_(wants) {}
  bool Write(const uint8_t*, size_t) override { return wants_ == Wants::Everything; }

 private:
  Wants wants_;
};

// Every request carries this in its path or query; no log line may show it.
constexpr char kSecret[] = "hunter2";

TEST(CurlTransportLogTest, FailuresAreLoggedWithTheHostAndNeverThePath) {
  CScopedEnv timeout("WISPLETS_HTTP_TIMEOUT_S", std::string("10"));
  CLoopbackServer server;
  ASSERT_TRUE(server.running());
  const uint16_t unused = UnusedLoopbackPort();
  ASSERT_NE(unused, 0);

  enum class Port { Server, Unused };
  using Wants = CSink::Wants;
  struct Case {
    const char* what;
    Port port;
    std::string path;
    uint32_t deadlineSeconds;
    Wants wants;
    bool answered;
    // The one line expected, by its level and a word of it; no line when `words` is empty.
    GLogLevelFlags level;
    std::string words;
  };
  const std::string secret = kSecret;
  const Case cases[] = {
      {"an answer", Port::Server, "status/200?body=" + secret, 0, Wants::Everything, true,
       G_LOG_LEVEL_WARNING, ""},
      {"an error page is an answer", Port::Server, "status/500?t=" + secret, 0, Wants::Everything,
       true, G_LOG_LEVEL_WARNING, ""},
      {"a sink that wants no more", Port::Server, "bytes/100000?t=" + secret, 0, Wants::Nothing,
       true, G_LOG_LEVEL_WARNING, ""},
      {"refused connection", Port::Unused, secret + "/path?t=" + secret, 0, Wants::Everything,
       false, G_LOG_LEVEL_WARNING, "failed"},
      {"not HTTP", Port::Server, "garbage?t=" + secret, 0, Wants::Everything, false,
       G_LOG_LEVEL_WARNING, "failed"},
      {"redirect loop", Port::Server, "redirect-loop?t=" + secret, 0, Wants::Everything, false,
       G_LOG_LEVEL_WARNING, "redirects"},
      {"deadline", Port::Server, "trickle?size=50&ms=200&t=" + secret, 1, Wants::Everything, false,
       G_LOG_LEVEL_WARNING, "within 1 s"},
      {"redirect to another scheme", Port::Server,
       "redirect-to?url=ftp%3A%2F%2F127.0.0.1%2F" + secret, 0, Wants::Everything, false,
       G_LOG_LEVEL_DEBUG, "refused"},
      {"reply cut short", Port::Server, "broken?size=1000&sent=10&t=" + secret, 0,
       Wants::Everything, true, G_LOG_LEVEL_INFO, "cut short"},
  };
  CCurlTransport transport;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint16_t port = c.port == Port::Server ? server.port() : unused;
    HttpRequest request;
    request.host = u"127.0.0.1";
    request.port = port;
    request.path = Utf8ToUtf16(c.path);
    request.deadlineSeconds = c.deadlineSeconds;
    CLogRecorder recorder;
    CSink sink(c.wants);
    EXPECT_EQ(transport.Get(request, sink), c.answered);

    const std::vector<LogLine> lines = recorder.lines();
    for (const LogLine& line : lines) {
      EXPECT_EQ(line.message.find(kSecret), std::string::npos) << line.message;
    }
    if (c.words.empty()) {
      EXPECT_TRUE(lines.empty()) << lines.front().message;
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, c.level) << lines[0].message;
    EXPECT_NE(lines[0].message.find("127.0.0.1:" + std::to_string(port)), std::string::npos)
        << lines[0].message;
    EXPECT_NE(lines[0].message.find(c.words), std::string::npos) << lines[0].message;
  }
}

TEST(CurlTransportLogTest, AddressWithoutAValidHostIsLoggedWithoutIt) {
  CLogRecorder recorder;
  CCurlTransport transport;
  HttpRequest request;
  request.host = Utf8ToUtf16(std::string(kSecret) + "@evil.test");
  CSink sink(CSink::Wants::Everything);
  EXPECT_FALSE(transport.Get(request, sink));
  const std::vector<LogLine> lines = recorder.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, G_LOG_LEVEL_WARNING);
  EXPECT_EQ(lines[0].message.find(kSecret), std::string::npos) << lines[0].message;
  EXPECT_EQ(lines[0].message.find("evil"), std::string::npos) << lines[0].message;
}

}  // namespace
}  // namespace wisplets::testing
