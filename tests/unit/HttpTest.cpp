#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fakes/FakeServices.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "net/Http.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeTransport;
using testing::CScopedEnv;
using testing::CTempFolder;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class HttpTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.transport = &transport_;
    return services;
  }
  size_t FilesInTemp() const {
    const std::filesystem::directory_iterator files(temp_.path());
    return static_cast<size_t>(std::distance(begin(files), end(files)));
  }

  CTempFolder temp_;
  CScopedEnv tmp_{"TMP", temp_.str()};
  CFakeTransport transport_;
  CScopedServices services_{Make()};
};

struct RequestCase {
  const char16_t* address;
  bool secure;
  const char16_t* host;
  uint16_t port;
  const char16_t* path;
};

class RequestShapeTest : public HttpTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(RequestShapeTest, SplitsTheAddressIntoTheRequest) {
  FetchUrlText(GetParam().address);
  ASSERT_EQ(transport_.requests.size(), 1u);
  const HttpRequest& request = transport_.requests[0];
  EXPECT_EQ(request.secure, GetParam().secure);
  EXPECT_EQ(request.host, GetParam().host);
  EXPECT_EQ(request.port, GetParam().port);
  EXPECT_EQ(request.path, GetParam().path);
  EXPECT_EQ(request.userAgent, u"IE - Wisplets");
}

INSTANTIATE_TEST_SUITE_P(
    Table, RequestShapeTest,
    ::testing::Values(RequestCase{u"http://a.test/x/y?z=1#f", false, u"a.test", 80, u"x/y?z=1#f"},
                      RequestCase{u"a.test/x", false, u"a.test", 80, u"x"},
                      RequestCase{u"a.test", false, u"a.test", 80, u""},
                      RequestCase{u"http://a.test:8080/x", false, u"a.test", 8080, u"x"},
                      RequestCase{u"https://a.test/x", true, u"a.test", 443, u"x"},
                      RequestCase{u"HTTPS://a.test:8443/", true, u"a.test", 8443, u""},
                      // The port is read like a C integer and cut to 16 bits; no number gives 0,
                      // which leaves the port to the transport.
                      RequestCase{u"http://a.test:abc/x", false, u"a.test", 0, u"x"},
                      RequestCase{u"http://a.test: 81z/x", false, u"a.test", 81, u"x"},
                      RequestCase{u"http://a.test:65617/x", false, u"a.test", 81, u"x"},
                      RequestCase{u"http://a.test:-1/x", false, u"a.test", 65535, u"x"},
                      RequestCase{u"http://a.test:1:2/x", false, u"a.test", 1, u"x"},
                      RequestCase{u"ftp://a.test/x", false, u"a.test", 80, u"x"}));

TEST_F(HttpTest, AddressWithoutHostSendsNothing) {
  for (const char16_t* address :
       {u"", u"http://", u"http:///x", u":80/x", u"http://user:pw@a.test/", u"a@a.test"}) {
    EXPECT_EQ(FetchUrlText(address), u"") << std::filesystem::path(address).string();
    EXPECT_FALSE(DownloadUrlToFile(address, temp_.u16("out")));
  }
  EXPECT_TRUE(transport_.requests.empty());
  EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(HttpTest, FetchUrlTextCutsAtZeroByteAndLeavesNoFile) {
  transport_.Serve(u"a.test:80/z", std::string("ab\0cd", 5));
  EXPECT_EQ(FetchUrlText(u"http://a.test/z"), u"ab");
  EXPECT_EQ(FilesInTemp(), 0u);
}

TEST_F(HttpTest, DownloadUrlToFileKeepsEveryByte) {
  std::string body;
  for (int i = 0; i < 5000; ++i) body += static_cast<char>(i % 256);
  transport_.Serve(u"a.test:80/bin", body);
  const std::u16string out = temp_.u16("out.bin");
  EXPECT_TRUE(DownloadUrlToFile(u"http://a.test/bin", out));
  EXPECT_EQ(ReadAll(temp_.path() / "out.bin"), body);
}

TEST_F(HttpTest, EmptyBodyGivesAnEmptyFile) {
  transport_.Serve(u"a.test:80/empty", "");
  const std::u16string out = temp_.Write("old", "previous content");
  EXPECT_TRUE(DownloadUrlToFile(u"a.test/empty", out));
  EXPECT_EQ(ReadAll(temp_.path() / "old"), "");
}

TEST_F(HttpTest, NoAnswerLeavesAnExistingFileAlone) {
  const std::u16string out = temp_.Write("old", "previous content");
  EXPECT_FALSE(DownloadUrlToFile(u"http://nobody.test/", out));
  EXPECT_EQ(ReadAll(temp_.path() / "old"), "previous content");
}

TEST_F(HttpTest, DownloadToTempFileNamesANewFileTheCallerOwns) {
  transport_.Serve(u"a.test:80/t", "text");
  const std::u16string first = DownloadToTempFile(u"http://a.test/t");
  const std::u16string second = DownloadToTempFile(u"http://a.test/t");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  EXPECT_EQ(ReadAll(std::filesystem::path(first)), "text");
  EXPECT_EQ(std::filesystem::path(first).parent_path(), temp_.path());
  EXPECT_EQ(FilesInTemp(), 2u);
  EXPECT_EQ(DownloadToTempFile(u"http://nobody.test/"), u"");
  EXPECT_EQ(FilesInTemp(), 2u) << "a failed transfer leaves no file";
}

TEST_F(HttpTest, UnwritableTargetFails) {
  transport_.Serve(u"a.test:80/t", "text");
  EXPECT_FALSE(DownloadUrlToFile(u"http://a.test/t", temp_.u16("no-such-folder/out")));
  EXPECT_FALSE(DownloadUrlToFile(u"http://a.test/t", u""));
}

TEST_F(HttpTest, WithoutTransportEverythingFails) {
  CScopedServices none{Services()};
  EXPECT_FALSE(DownloadUrlToFile(u"http://a.test/t", temp_.u16("out")));
  EXPECT_EQ(DownloadToTempFile(u"http://a.test/t"), u"");
  EXPECT_EQ(FetchUrlText(u"http://a.test/t"), u"");
}

// FetchUrlText holds the whole body in memory, so it takes at most 64 MiB; files have no
// such limit.
TEST_F(HttpTest, FetchUrlTextRefusesABodyOverItsLimit) {
  constexpr size_t kLimit = size_t{64} << 20;
  transport_.chunkSize = size_t{1} << 20;
  transport_.Serve(u"a.test:80/limit", std::string(kLimit, 'a'));
  // One byte more, arriving in the middle of a chunk.
  transport_.Serve(u"a.test:80/over", std::string(kLimit + 1, 'b'));

  EXPECT_EQ(FetchUrlText(u"http://a.test/limit").size(), kLimit);
  EXPECT_EQ(FetchUrlText(u"http://a.test/over"), u"");
  EXPECT_EQ(FilesInTemp(), 0u) << "the refused body's file is gone";

  const std::u16string whole = DownloadToTempFile(u"http://a.test/over");
  ASSERT_FALSE(whole.empty());
  EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(whole)), kLimit + 1);
  const std::u16string out = temp_.u16("out.bin");
  EXPECT_TRUE(DownloadUrlToFile(u"http://a.test/over", out));
  EXPECT_EQ(std::filesystem::file_size(temp_.path() / "out.bin"), kLimit + 1);
}

}  // namespace
}  // namespace wisplets
