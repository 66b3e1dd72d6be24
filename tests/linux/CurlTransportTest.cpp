// The libcurl transport against a real HTTP(S) server on loopback, mostly through the core's
// transfer operations as the program uses them.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "LoopbackServer.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "linux/net/CurlTransport.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "net/Http.h"
#include "platform/Services.h"

namespace wisplets::testing {
namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The server's /bytes pattern: byte i is i % 251.
std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// Percent-encodes a query value for the test server's parameters.
std::string QueryValue(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
      encoded += static_cast<char>(c);
    } else {
      encoded += {'%', kHex[c >> 4], kHex[c & 0xF]};
    }
  }
  return encoded;
}

std::u16string U16(const std::string& text) {
  return Utf8ToUtf16(text);
}

Services With(ITransport& transport) {
  Services services;
  services.transport = &transport;
  return services;
}

// Keeps what the transport hands over and how it came.
class CCollectingSink : public IBodySink {
 public:
  explicit CCollectingSink(size_t stopAfter = SIZE_MAX) : stopAfter_(stopAfter) {}
  bool Write(const uint8_t* data, size_t size) override {
    ++chunks;
    largestChunk = std::max(largestChunk, size);
    body.append(reinterpret_cast<const char*>(data), size);
    return body.size() < stopAfter_;
  }
  std::string body;
  size_t chunks = 0;
  size_t largestChunk = 0;

 private:
  size_t stopAfter_;
};

HttpRequest PlainRequest(uint16_t port, const std::string& path) {
  HttpRequest request;
  request.host = u"127.0.0.1";
  request.port = port;
  request.path = U16(path);
  request.userAgent = kUserAgent;
  return request;
}

class CurlTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server_.running()) << CLoopbackServer::ScriptPath(); }

  size_t FilesInTemp() const {
    const std::filesystem::directory_iterator files(temp_.path());
    return static_cast<size_t>(std::distance(begin(files), end(files)));
  }
  std::u16string Url(const std::string& pathAndQuery) const { return server_.Url16(pathAndQuery); }

  // The order matters: the transport reads its time-out when it is made.
  CTempFolder temp_;
  CScopedEnv tmp_{"TMP", temp_.str()};
  CScopedEnv timeout_{"WISPLETS_HTTP_TIMEOUT_S", "10"};
  CLoopbackServer server_;
  CCurlTransport transport_;
  CScopedServices services_{With(transport_)};
};

TEST_F(CurlTransportTest, ErrorPagesAreRepliesLikeAnyOther) {
  struct Case {
    const char* path;
    const char* body;
  };
  for (const Case& c : {Case{"/status/404?body=missing", "missing"},
                        Case{"/status/500?body=broken%20server", "broken server"},
                        Case{"/status/403?body=", ""}, Case{"/status/200?body=fine", "fine"}}) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FetchUrlText(Url(c.path)), U16(c.body));
    const std::u16string out = temp_.u16("page");
    EXPECT_TRUE(DownloadUrlToFile(Url(c.path), out));
    EXPECT_EQ(ReadAll(temp_.path() / "page"), c.body);
  }
}

TEST_F(CurlTransportTest, ZeroByteEndsTheTextButNotTheFile) {
  EXPECT_EQ(FetchUrlText(Url("/zero")), u"before");
  EXPECT_TRUE(DownloadUrlToFile(Url("/zero"), temp_.u16("zero")));
  EXPECT_EQ(ReadAll(temp_.path() / "zero"), std::string("before\0after", 12));
}

TEST_F(CurlTransportTest, RequestGoesToThePortWithThePathAndNothingElse) {
  FetchUrlText(Url("/some/path?x=1&y=%41"));
  FetchUrlText(U16("localhost:" + std::to_string(server_.port())));
  const std::vector<LoggedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  const LoggedRequest& request = requests[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/some/path?x=1&y=%41");
  EXPECT_EQ(request.port, server_.port());
  // HTTP wants the port in the Host header; the host itself went to the resolver without it.
  EXPECT_EQ(request.Header("Host"), server_.HostAndPort());
  EXPECT_EQ(request.Header("User-Agent"), "IE - Wisplets");
  EXPECT_EQ(request.Header("Cache-Control"), "no-cache");
  for (const char* absent : {"Cookie", "Authorization", "If-Modified-Since", "If-None-Match",
                             "Range", "Referer", "Accept-Encoding"}) {
    EXPECT_FALSE(request.HasHeader(absent)) << absent;
  }
  // An address without scheme and path is the server's root.
  EXPECT_EQ(requests[1].target, "/");
  EXPECT_EQ(requests[1].Header("Host"), "localhost:" + std::to_string(server_.port()));
}

TEST_F(CurlTransportTest, CookiesAreNeitherSentNorKept) {
  EXPECT_EQ(FetchUrlText(Url("/set-cookie?cookie=first%3D1")), u"cookie set");
  EXPECT_EQ(FetchUrlText(Url("/status/200?body=again")), u"again");
  // Within one transfer too: every step of the chain sets a cookie.
  EXPECT_EQ(FetchUrlText(Url("/redirect/3?cookie=chain%3D2")), u"end of redirects");
  const std::vector<LoggedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 6u);
  for (const LoggedRequest& request : requests) {
    EXPECT_FALSE(request.HasHeader("Cookie")) << request.target;
  }
}

TEST_F(CurlTransportTest, RedirectsAreFollowedAndOnlyTheLastBodyKept) {
  EXPECT_TRUE(DownloadUrlToFile(Url("/redirect/3"), temp_.u16("chain")));
  EXPECT_EQ(ReadAll(temp_.path() / "chain"), "end of redirects");
  const std::vector<LoggedRequest> chain = server_.RequestsTo("/redirect/");
  ASSERT_EQ(chain.size(), 4u);
  EXPECT_EQ(chain.back().target, "/redirect/0");

  // Direct to the transport: not one byte of the redirects' own bodies reaches the sink.
  CCollectingSink sink;
  EXPECT_TRUE(transport_.Get(PlainRequest(server_.port(), "redirect/2"), sink));
  EXPECT_EQ(sink.body, "end of redirects");

  for (const char* code : {"301", "303", "307", "308"}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(FetchUrlText(Url(std::string("/redirect-to?code=") + code +
                               "&url=" + QueryValue("/status/200?body=moved"))),
              u"moved");
  }
  // Not a redirect to follow: 300 is a choice for the reader, its page is the reply.
  EXPECT_EQ(FetchUrlText(Url("/redirect-to?code=300&url=%2Fstatus%2F200")),
            u"redirect to /status/200");
}

TEST_F(CurlTransportTest, RedirectToAnotherServerIsFollowed) {
  CLoopbackServer other;
  ASSERT_TRUE(other.running());
  EXPECT_EQ(FetchUrlText(Url("/redirect-to?url=" + QueryValue(other.Url("/status/200?body=x")))),
            u"x");
  const std::vector<LoggedRequest> there = other.requests();
  ASSERT_EQ(there.size(), 1u);
  EXPECT_EQ(there[0].Header("User-Agent"), "IE - Wisplets");
  EXPECT_FALSE(there[0].HasHeader("Referer"));
}

TEST_F(CurlTransportTest, RedirectChainsAreBounded) {
  EXPECT_EQ(FetchUrlText(Url("/redirect/10")), u"end of redirects");
  // One more than the bound, and a loop: no final answer is ever reached, which is a failure
  // and leaves no file.
  const std::u16string out = temp_.u16("out");
  EXPECT_FALSE(DownloadUrlToFile(Url("/redirect/11"), out));
  EXPECT_FALSE(DownloadUrlToFile(Url("/redirect-loop"), out));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "out"));
  EXPECT_EQ(server_.RequestsTo("/redirect-loop").size(),
            static_cast<size_t>(CCurlTransport::kMaxRedirects + 1));
  EXPECT_EQ(FetchUrlText(Url("/redirect-loop")), u"");
  EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(CurlTransportTest, AuthenticationIsNeverAnswered) {
  EXPECT_EQ(FetchUrlText(Url("/auth")), u"authentication required");
  // User information in the address is no host name: nothing is sent.
  const std::string port = std::to_string(server_.port());
  EXPECT_EQ(FetchUrlText(U16("http://user@127.0.0.1:" + port + "/auth")), u"");
  // Nor is it used when a redirect offers it.
  const std::string withUser = "http://user:secret@127.0.0.1:" + port + "/auth";
  EXPECT_FALSE(
      DownloadUrlToFile(Url("/redirect-to?url=" + QueryValue(withUser)), temp_.u16("out")));
  const std::vector<LoggedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u) << "the challenge, then the redirect; never the address with "
                                    "the user name";
  for (const LoggedRequest& request : requests) {
    EXPECT_FALSE(request.HasHeader("Authorization")) << request.target;
  }
}

TEST_F(CurlTransportTest, BrokenTransferKeepsWhatArrived) {
  EXPECT_TRUE(DownloadUrlToFile(Url("/broken?size=100000&sent=40000"), temp_.u16("part")));
  EXPECT_EQ(ReadAll(temp_.path() / "part"), Pattern(40000));
  const std::u16string temp = DownloadToTempFile(Url("/broken?size=5000&sent=1234"));
  ASSERT_FALSE(temp.empty());
  EXPECT_EQ(ReadAll(std::filesystem::path(temp)), Pattern(1234));
}

TEST_F(CurlTransportTest, BodyArrivesChunkByChunkAndTheSinkMayStop) {
  constexpr size_t kSize = size_t{8} << 20;
  CCollectingSink sink;
  EXPECT_TRUE(transport_.Get(PlainRequest(server_.port(), "bytes/" + std::to_string(kSize)), sink));
  EXPECT_EQ(sink.body, Pattern(kSize));
  EXPECT_GT(sink.chunks, 1u);
  EXPECT_LE(sink.largestChunk, size_t{1} << 20) << "no whole-body buffering";

  CCollectingSink chunked;
  EXPECT_TRUE(transport_.Get(PlainRequest(server_.port(), "bytes/3000000?chunked=1"), chunked));
  EXPECT_EQ(chunked.body, Pattern(3000000));

  // A sink that wants no more ends a 4 GiB transfer at once; it was answered all the same.
  CCollectingSink stopping(1);
  EXPECT_TRUE(transport_.Get(PlainRequest(server_.port(), "bytes/4294967296"), stopping));
  EXPECT_EQ(stopping.chunks, 1u);
}

TEST_F(CurlTransportTest, FetchUrlTextTakesAtMost64MiB) {
  constexpr size_t kLimit = size_t{64} << 20;
  EXPECT_EQ(FetchUrlText(Url("/bytes/" + std::to_string(kLimit + 1) + "?fill=97")), u"");
  EXPECT_EQ(FilesInTemp(), 0u);
  EXPECT_EQ(FetchUrlText(Url("/bytes/1000?fill=97")), std::u16string(1000, u'a'));
  EXPECT_TRUE(DownloadUrlToFile(Url("/bytes/" + std::to_string(kLimit + 1)), temp_.u16("big")));
  EXPECT_EQ(std::filesystem::file_size(temp_.path() / "big"), kLimit + 1);
}

TEST_F(CurlTransportTest, RefusedConnectionIsNoAnswer) {
  const uint16_t port = UnusedLoopbackPort();
  ASSERT_NE(port, 0);
  const std::u16string address = U16("http://127.0.0.1:" + std::to_string(port) + "/x");
  EXPECT_EQ(FetchUrlText(address), u"");
  const std::u16string kept = temp_.Write("kept", "old content");
  EXPECT_FALSE(DownloadUrlToFile(address, kept));
  EXPECT_EQ(ReadAll(temp_.path() / "kept"), "old content");
  EXPECT_EQ(DownloadToTempFile(address), u"");
  EXPECT_EQ(FilesInTemp(), 1u);
}

TEST_F(CurlTransportTest, GarbageInsteadOfHttpIsNoAnswer) {
  EXPECT_FALSE(DownloadUrlToFile(Url("/garbage"), temp_.u16("out")));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "out"));
  EXPECT_EQ(FetchUrlText(Url("/garbage")), u"");
  EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(CurlTransportTest, FetchUrlTextLeavesNoTemporaryFile) {
  const std::string refused = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/";
  for (const std::string& address :
       {server_.Url("/status/200?body=ok"), server_.Url("/status/404"), server_.Url("/zero"),
        server_.Url("/status/204"), server_.Url("/redirect/2"), server_.Url("/redirect-loop"),
        server_.Url("/auth"), server_.Url("/broken?size=1000&sent=10"), server_.Url("/garbage"),
        server_.Url("/bytes/0"), server_.Url("/no/such/file"), refused}) {
    FetchUrlText(U16(address));
    EXPECT_EQ(FilesInTemp(), 0u) << address;
  }
}

// Another user of the temporary folder may plant a link or a FIFO at the names the program
// will use next: a transfer takes a name of its own and never writes through, or waits on,
// what it finds.
TEST_F(CurlTransportTest, WhatIsPlantedAtTemporaryNamesIsNeverUsed) {
  const std::filesystem::path precious = temp_.path() / "precious";
  std::ofstream(precious) << "keep";
  const std::u16string first = MakeTempFileName();
  const size_t cut = first.rfind(u'-') + 1;
  const std::string base = Utf16ToUtf8(first.substr(0, cut));
  const unsigned long long number = std::stoull(Utf16ToUtf8(first.substr(cut)));
  const std::vector<std::string> planted = {base + std::to_string(number + 1),
                                            base + std::to_string(number + 2),
                                            base + std::to_string(number + 3)};
  ASSERT_EQ(symlink(precious.c_str(), planted[0].c_str()), 0);
  ASSERT_EQ(symlink((temp_.path() / "nowhere").c_str(), planted[1].c_str()), 0);
  ASSERT_EQ(mkfifo(planted[2].c_str(), 0600), 0);

  const std::u16string saved = DownloadToTempFile(Url("/status/200?body=fresh"));
  ASSERT_FALSE(saved.empty());
  EXPECT_TRUE(
      std::filesystem::is_regular_file(std::filesystem::symlink_status(Utf16ToUtf8(saved))));
  EXPECT_EQ(ReadAll(Utf16ToUtf8(saved)), "fresh");
  EXPECT_EQ(FetchUrlText(Url("/status/200?body=text")), u"text");
  EXPECT_EQ(ReadAll(precious), "keep");
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "nowhere"));
  EXPECT_TRUE(std::filesystem::is_fifo(planted[2]));
}

TEST_F(CurlTransportTest, AwkwardPathsAreSentAsWritten) {
  struct Case {
    std::u16string path;
    const char* target;
  };
  const std::vector<Case> cases = {
      // Blanks, "#", control characters and non-ASCII characters (as UTF-8) are encoded; the
      // rest, existing escapes included, is sent as written.
      {u"a b#c?d \u00e9\t", "/a%20b%23c?d%20%C3%A9%09"},
      {u"%41%2F/x?q=%20&r=[]{}|", "/%41%2F/x?q=%20&r=[]{}|"},
      {std::u16string(u"x\0y", 3), "/x%00y"},
      {u"\u20ac\U0001F600", "/%E2%82%AC%F0%9F%98%80"},
      {std::u16string(1, char16_t{0xD800}), "/%EF%BF%BD"},  // a lone surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    HttpRequest request = PlainRequest(server_.port(), "");
    request.path = c.path;
    CCollectingSink sink;
    EXPECT_TRUE(transport_.Get(request, sink));
  }
  const std::vector<LoggedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(requests[i].target, cases[i].target);
}

TEST_F(CurlTransportTest, InternationalHostNameIsConverted) {
  const std::string port = std::to_string(server_.port());
  // libcurl answers every name below "localhost" with the loopback address itself.
  EXPECT_EQ(FetchUrlText(U16("http://b\u00fccher.localhost:" + port + "/status/200?body=idn")),
            u"idn");
  const std::vector<LoggedRequest> requests = server_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Header("Host"), "xn--bcher-kva.localhost:" + port);
}

TEST_F(CurlTransportTest, HostileAddressesFailWithoutSendingAnything) {
  const std::string port = std::to_string(server_.port());
  for (const std::u16string& address : std::vector<std::u16string>{
           u"", u"http://", u"http:///x", u"://", U16("http://:" + port + "/x"),
           U16("http://127.0.0.1 :" + port + "/x"), U16("http://user@127.0.0.1:" + port),
           U16("http://127.0.0.1?x:" + port + "/"), U16("http://127.0.0.1#x:" + port + "/"),
           U16("http://[::1]:" + port + "/"),
           std::u16string(u"http://127.0.0.1\0:", 18) + U16(port),
           // Not a name the international form allows.
           U16("http://\xef\xbf\xbd.localhost:" + port + "/"),
           std::u16string(u"http://") + char16_t{0xDC00} + U16(".localhost:" + port + "/")}) {
    EXPECT_EQ(FetchUrlText(address), u"");
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(FilesInTemp(), 0u);

  EXPECT_EQ(CCurlTransport::BuildUrl(PlainRequest(0, "x")), "http://127.0.0.1/x");
  HttpRequest hostless = PlainRequest(80, "x");
  hostless.host = u"";
  EXPECT_EQ(CCurlTransport::BuildUrl(hostless), "");
}

TEST_F(CurlTransportTest, OversizedAddressesNeverCrash) {
  // A port beyond 16 bits wraps (99999 is 34463): whatever listens there or not, no crash.
  FetchUrlText(u"http://127.0.0.1:99999/x");
  // Longer request lines than the server takes give its error page; longer addresses than
  // libcurl takes give nothing.
  EXPECT_TRUE(DownloadUrlToFile(Url("/" + std::string(100000, 'a')), temp_.u16("long")));
  EXPECT_FALSE(DownloadUrlToFile(Url("/" + std::string(9 << 20, 'a')), temp_.u16("longer")));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "longer"));
}

TEST_F(CurlTransportTest, LoopbackIsReachedDirectlyWhateverTheProxySettings) {
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  CScopedEnv http("http_proxy", nowhere);
  CScopedEnv https("https_proxy", nowhere);
  CScopedEnv all("ALL_PROXY", nowhere);
  CScopedEnv none("no_proxy", "example.test");
  CCurlTransport transport;
  CScopedServices services(With(transport));
  const std::string port = std::to_string(server_.port());
  EXPECT_EQ(FetchUrlText(Url("/status/200?body=direct")), u"direct");
  EXPECT_EQ(FetchUrlText(U16("http://localhost:" + port + "/status/200?body=direct")), u"direct");
  EXPECT_EQ(FetchUrlText(U16("http://app.localhost:" + port + "/status/200?body=direct")),
            u"direct");
}

// The program fetches from several threads at once (icons, the update check, the main
// thread): no call may see another's body or temporary file.
TEST_F(CurlTransportTest, ThreadsFetchAtTheSameTime) {
  constexpr int kThreads = 8;
  constexpr int kRounds = 5;
  std::vector<std::vector<std::u16string>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t, &seen] {
      for (int round = 0; round < kRounds; ++round) {
        seen[t].push_back(FetchUrlText(Url("/status/200?body=thread" + std::to_string(t))));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (const std::u16string& text : seen[t]) EXPECT_EQ(text, U16("thread" + std::to_string(t)));
  }
  EXPECT_EQ(server_.requests().size(), static_cast<size_t>(kThreads * kRounds));
  EXPECT_EQ(FilesInTemp(), 0u);
}

class CurlTransportTlsTest : public CurlTransportTest {
 protected:
  void SetUp() override {
    CurlTransportTest::SetUp();
    ASSERT_TRUE(secure_.running());
  }
  std::u16string SecureUrl(const std::string& host, const std::string& pathAndQuery) const {
    return U16("https://" + host + ":" + std::to_string(secure_.port()) + pathAndQuery);
  }

  CLoopbackServer secure_{{LoopbackServerOptions::Scheme::Https, ""}};
};

TEST_F(CurlTransportTlsTest, UntrustedCertificateIsRefused) {
  EXPECT_EQ(FetchUrlText(SecureUrl("127.0.0.1", "/status/200?body=secret")), u"");
  EXPECT_FALSE(DownloadUrlToFile(SecureUrl("localhost", "/status/200"), temp_.u16("out")));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "out"));
  EXPECT_TRUE(secure_.requests().empty()) << "no request goes over an unchecked connection";
  EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(CurlTransportTlsTest, TrustedCertificateIsCheckedForTheHost) {
  CCurlTransport trusting(CCurlTransport::Options{secure_.certFile()});
  CScopedServices services(With(trusting));
  EXPECT_EQ(FetchUrlText(SecureUrl("127.0.0.1", "/status/200?body=secure")), u"secure");
  EXPECT_EQ(FetchUrlText(SecureUrl("localhost", "/status/404?body=secure%20404")), u"secure 404");
  // The certificate names localhost and 127.0.0.1 only.
  EXPECT_EQ(FetchUrlText(SecureUrl("other.localhost", "/status/200?body=secure")), u"");
  const std::vector<LoggedRequest> requests = secure_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].tls);
  EXPECT_EQ(requests[0].port, secure_.port());
  EXPECT_EQ(requests[0].Header("User-Agent"), "IE - Wisplets");
}

TEST_F(CurlTransportTlsTest, RedirectsMayGoUpToTlsButNeverDown) {
  CCurlTransport trusting(CCurlTransport::Options{secure_.certFile()});
  CScopedServices services(With(trusting));
  const std::string up =
      "https://localhost:" + std::to_string(secure_.port()) + "/status/200?body=upgraded";
  EXPECT_EQ(FetchUrlText(Url("/redirect-to?url=" + QueryValue(up))), u"upgraded");

  const std::string down = server_.Url("/status/200?body=downgraded");
  EXPECT_EQ(FetchUrlText(SecureUrl("localhost", "/redirect-to?url=" + QueryValue(down))), u"");
  EXPECT_TRUE(server_.RequestsTo("/status/").empty()) << "the plain server is never asked";
  // Not through a plain step in the middle of a chain either.
  const std::string downAgain = "https://localhost:" + std::to_string(secure_.port()) +
                                "/redirect-to?url=" + QueryValue(down);
  EXPECT_EQ(FetchUrlText(Url("/redirect-to?url=" + QueryValue(downAgain))), u"");
  EXPECT_TRUE(server_.RequestsTo("/status/").empty());
}

// Waits are bounded by WISPLETS_HTTP_TIMEOUT_S; the default (60 s) would outlast the test.
class CurlTransportTimeoutTest : public CurlTransportTest {
 protected:
  CScopedEnv shortTimeout_{"WISPLETS_HTTP_TIMEOUT_S", "2"};
  CCurlTransport quick_;
  CScopedServices quickServices_{With(quick_)};
};

TEST_F(CurlTransportTimeoutTest, SilentServerEndsTheTransfer) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchUrlText(Url("/stall")), u"");
  EXPECT_EQ(FilesInTemp(), 0u);
  EXPECT_FALSE(DownloadUrlToFile(Url("/stall"), temp_.u16("none")));
  EXPECT_FALSE(std::filesystem::exists(temp_.path() / "none"));
  // Answered, then silent: what came is kept.
  EXPECT_TRUE(DownloadUrlToFile(Url("/stall-body?size=1000&sent=10"), temp_.u16("some")));
  EXPECT_EQ(ReadAll(temp_.path() / "some"), Pattern(10));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  // Without the shortened time-out this would take minutes.
  EXPECT_LT(seconds, 40) << "the shortened time-out did not apply";
}

TEST_F(CurlTransportTimeoutTest, SlowButSteadyTransferIsNotCut) {
  // Five bytes over about three seconds, longer than the time-out: only silence ends it.
  EXPECT_TRUE(DownloadUrlToFile(Url("/trickle?size=5&ms=700"), temp_.u16("slow")));
  EXPECT_EQ(ReadAll(temp_.path() / "slow"), Pattern(5));
}

// A text (an extension file, say) has an overall deadline: a server that trickles it never
// holds its reader for longer, and what arrived until then is no text.
TEST_F(CurlTransportTimeoutTest, TrickledTextEndsAtTheDeadline) {
  EXPECT_EQ(FetchUrlText(Url("/trickle?size=40&ms=250")), u"");
  EXPECT_EQ(FilesInTemp(), 0u);
  // A text that arrives in time is read as before.
  EXPECT_EQ(FetchUrlText(Url("/bytes/3?fill=65")), u"AAA");
}

}  // namespace
}  // namespace wisplets::testing
