// The WinINet transport against a scripted server on 127.0.0.1: what reaches the server, which
// replies count as answers, and how bodies, breaks and deadlines come out.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "net/Http.h"
#include "platform/Services.h"
#include "win32/net/WinInetTransport.h"

namespace wisplets {
namespace {

using testing::CapturedRequest;
using testing::CLoopbackHttpServer;
using testing::Reply;
using testing::ReplyStep;
using testing::SimpleReply;

class CCollectingSink : public IBodySink {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    body.append(reinterpret_cast<const char*>(data), size);
    ++chunks;
    return true;
  }
  std::string body;
  int chunks = 0;
};

HttpRequest RequestTo(const CLoopbackHttpServer& server, const std::u16string& path) {
  HttpRequest request;
  request.host = u"127.0.0.1";
  request.port = server.port();
  request.path = path;
  request.userAgent = kUserAgent;
  return request;
}

// A port on which nothing listens: one a server had a moment ago.
uint16_t ClosedPort() {
  CLoopbackHttpServer server([](const CapturedRequest&) { return Reply{}; });
  return server.port();
}

TEST(WinInetTransportTest, SendsOneGetWithTheAgentAndPathToTheGivenPort) {
  CLoopbackHttpServer server([](const CapturedRequest&) { return SimpleReply("200 OK", "hi"); });
  ASSERT_TRUE(server.running());
  CWinInetTransport transport;
  CCollectingSink sink;
  ASSERT_TRUE(transport.Get(RequestTo(server, u"client/onoff.php?a=on&m=x"), sink));
  EXPECT_EQ(sink.body, "hi");
  const std::vector<CapturedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/client/onoff.php?a=on&m=x");
  EXPECT_EQ(requests[0].Header("User-Agent"), "IE - Wisplets");
  EXPECT_FALSE(requests[0].HasHeader("Authorization"));
}

TEST(WinInetTransportTest, AnEmptyPathAsksForTheRoot) {
  CLoopbackHttpServer server([](const CapturedRequest&) { return SimpleReply("200 OK", "x"); });
  CWinInetTransport transport;
  CCollectingSink sink;
  ASSERT_TRUE(transport.Get(RequestTo(server, u""), sink));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].target, "/");
}

// The status is never looked at: an error page is an answer with a body like any other.
TEST(WinInetTransportTest, ErrorStatusesAreAnswersWithTheirBodies) {
  struct Case {
    const char* status;
    const char* body;
  };
  for (const Case& c : {Case{"200 OK", "fine"}, Case{"404 Not Found", "no such page"},
                        Case{"500 Internal Server Error", "broken"}, Case{"204 No Content", ""}}) {
    SCOPED_TRACE(c.status);
    CLoopbackHttpServer server(
        [&c](const CapturedRequest&) { return SimpleReply(c.status, c.body); });
    CWinInetTransport transport;
    CCollectingSink sink;
    EXPECT_TRUE(transport.Get(RequestTo(server, u"page"), sink));
    EXPECT_EQ(sink.body, c.body);
  }
}

TEST(WinInetTransportTest, CookiesAreNeitherSentNorKept) {
  CLoopbackHttpServer server([](const CapturedRequest&) {
    return SimpleReply("200 OK", "c", "Set-Cookie: session=abc; Path=/\r\n");
  });
  CWinInetTransport transport;
  for (int i = 0; i < 2; ++i) {
    CCollectingSink sink;
    ASSERT_TRUE(transport.Get(RequestTo(server, u"cookie"), sink));
  }
  const std::vector<CapturedRequest> requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const CapturedRequest& request : requests) EXPECT_FALSE(request.HasHeader("Cookie"));
}

// No credentials dialog and no second try with credentials: the challenge is just a reply.
TEST(WinInetTransportTest, AnAuthenticationChallengeIsDeliveredAsTheBody) {
  CLoopbackHttpServer server([](const CapturedRequest&) {
    return SimpleReply("401 Unauthorized", "who are you",
                       "WWW-Authenticate: Basic realm=\"test\"\r\n");
  });
  CWinInetTransport transport;
  CCollectingSink sink;
  ASSERT_TRUE(transport.Get(RequestTo(server, u"private"), sink));
  EXPECT_EQ(sink.body, "who are you");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_FALSE(server.requests()[0].HasHeader("Authorization"));
}

TEST(WinInetTransportTest, FollowsARedirectOnTheSameServer) {
  CLoopbackHttpServer server([](const CapturedRequest& request) {
    if (request.target == "/old") return SimpleReply("302 Found", "", "Location: /new\r\n");
    return SimpleReply("200 OK", "moved here");
  });
  CWinInetTransport transport;
  CCollectingSink sink;
  ASSERT_TRUE(transport.Get(RequestTo(server, u"old"), sink));
  EXPECT_EQ(sink.body, "moved here");
}

TEST(WinInetTransportTest, ABodyThatBreaksOffIsAnAnswerWithWhatArrived) {
  CLoopbackHttpServer server([](const CapturedRequest&) {
    return Reply{{"HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789"}};
  });
  CWinInetTransport transport;
  CCollectingSink sink;
  EXPECT_TRUE(transport.Get(RequestTo(server, u"cut"), sink));
  EXPECT_EQ(sink.body, "0123456789");
}

// A large body comes whole and in order, over many chunks; a zero byte in it is data.
TEST(WinInetTransportTest, DeliversALargeBodyWholeAndKeepsZeroBytes) {
  std::string body;
  for (int i = 0; body.size() < 1 << 20; ++i) body += std::to_string(i) + '\0';
  CLoopbackHttpServer server([&body](const CapturedRequest&) {
    // Sent in parts, with pauses, so that the body arrives over many reads.
    Reply reply = SimpleReply("200 OK", body.substr(0, 1000));
    reply[0].bytes.replace(reply[0].bytes.find("Content-Length: 1000"), 20,
                           "Content-Length: " + std::to_string(body.size()));
    for (size_t at = 1000; at < body.size(); at += 256 * 1024) {
      reply.push_back(ReplyStep{body.substr(at, 256 * 1024), 20});
    }
    return reply;
  });
  CWinInetTransport transport;
  CCollectingSink sink;
  ASSERT_TRUE(transport.Get(RequestTo(server, u"big"), sink));
  EXPECT_EQ(sink.body.size(), body.size());
  EXPECT_TRUE(sink.body == body);
  EXPECT_GT(sink.chunks, 1);
}

TEST(WinInetTransportTest, NoAnswerWhenNothingListens) {
  HttpRequest request;
  request.host = u"127.0.0.1";
  request.port = ClosedPort();
  request.userAgent = kUserAgent;
  CWinInetTransport transport;
  CCollectingSink sink;
  EXPECT_FALSE(transport.Get(request, sink));
  EXPECT_TRUE(sink.body.empty());
}

// A secure request speaks TLS on the request's own port: the plain server there sees a TLS
// handshake instead of a request, and nothing is fetched over plain HTTP instead.
TEST(WinInetTransportTest, ASecureRequestSpeaksTlsOnItsOwnPort) {
  CLoopbackHttpServer server([](const CapturedRequest&) { return SimpleReply("200 OK", "x"); });
  HttpRequest request = RequestTo(server, u"secret");
  request.secure = true;
  CWinInetTransport transport;
  CCollectingSink sink;
  EXPECT_FALSE(transport.Get(request, sink));
  EXPECT_TRUE(sink.body.empty());
  const std::vector<CapturedRequest> requests = server.requests();
  ASSERT_FALSE(requests.empty());
  for (const CapturedRequest& seen : requests) EXPECT_TRUE(seen.tls);
}

// A server that trickles its reply or falls silent cannot hold a transfer past its deadline;
// without a deadline, a slow reply is read to its end.
TEST(WinInetTransportTest, TheDeadlineEndsSlowAndSilentTransfers) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 40\r\nConnection: close\r\n\r\n";
  struct Case {
    const char* name;
    uint32_t deadlineSeconds;
    Reply reply;
    bool answered;
  };
  Reply trickle{{head}};
  for (int i = 0; i < 40; ++i) trickle.push_back(ReplyStep{"x", 100});
  Reply silent{{head + "x"}, {"", 8000}};
  Reply slowButShort{{head}};
  for (int i = 0; i < 40; ++i) slowButShort.push_back(ReplyStep{"x", 10});
  const Case cases[] = {
      {"trickle", 1, trickle, false},
      {"silent", 1, silent, false},
      {"slow, no deadline", 0, slowButShort, true},
      {"slow, within the deadline", 30, slowButShort, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CLoopbackHttpServer server([&c](const CapturedRequest&) { return c.reply; });
    HttpRequest request = RequestTo(server, u"slow");
    request.deadlineSeconds = c.deadlineSeconds;
    CWinInetTransport transport;
    CCollectingSink sink;
    EXPECT_EQ(transport.Get(request, sink), c.answered);
    if (c.answered) {
      EXPECT_EQ(sink.body, std::string(40, 'x'));
    }
  }
}

// Through the core's operations: the scheme-less address form, the port rule, and the zero
// byte that only the text fetch cuts.
TEST(WinInetTransportTest, TheCoreFetchesThroughIt) {
  CLoopbackHttpServer server([](const CapturedRequest&) {
    return SimpleReply("404 Not Found", std::string("ab\0cd", 5));
  });
  CWinInetTransport transport;
  Services services = CurrentServices();
  services.transport = &transport;
  CScopedServices scoped(services);
  const std::u16string address = server.HostAndPort() + u"/x/y?z=1";
  EXPECT_EQ(FetchUrlText(address), u"ab");
  EXPECT_EQ(FetchUrlText(u"http://" + address), u"ab");
  const std::u16string file = DownloadToTempFile(address);
  ASSERT_FALSE(file.empty());
  HANDLE handle = CreateFileW(std::wstring(file.begin(), file.end()).c_str(), GENERIC_READ, 0,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  char buffer[16] = {};
  DWORD read = 0;
  ReadFile(handle, buffer, sizeof(buffer), &read, nullptr);
  CloseHandle(handle);
  DeleteFileW(std::wstring(file.begin(), file.end()).c_str());
  EXPECT_EQ(std::string(buffer, read), std::string("ab\0cd", 5));
  for (const CapturedRequest& request : server.requests()) EXPECT_EQ(request.target, "/x/y?z=1");
}

}  // namespace
}  // namespace wisplets
