// The loopback test server's request log, as the tests read it back.
#include <gtest/gtest.h>

#include "LoopbackServer.h"

namespace wisplets::testing {
namespace {

// Also covers what the reader refuses: an empty line, an object cut off inside its headers, and
// JSON that is no object.
TEST(LoopbackServerLogTest, ReadsTheLogLines) {
  LoggedRequest request;
  ASSERT_TRUE(ParseLoggedRequest(
      R"({"time": 1.5, "port": 8080, "tls": true, "method": "GET", "target": "/a\u00e9\"b",)"
      R"( "version": "HTTP/1.1", "headers": [["Host", "x:1"], ["X-A", "1\\2"], ["x-a", "3"]]})",
      request));
  EXPECT_EQ(request.target, "/a\xe9\"b");
  EXPECT_EQ(request.port, 8080);
  EXPECT_TRUE(request.tls);
  // The lookup ignores case and gives the first of X-A and x-a; both stay in the list, hence three
  // headers.
  EXPECT_EQ(request.Header("x-A"), "1\\2");
  EXPECT_EQ(request.headers.size(), 3u);
  EXPECT_FALSE(ParseLoggedRequest("", request));
  EXPECT_FALSE(ParseLoggedRequest(R"({"method": "GET", "target": "/", "headers": [)", request));
  EXPECT_FALSE(ParseLoggedRequest("[1, 2]", request));
}

}  // namespace
}  // namespace wisplets::testing
