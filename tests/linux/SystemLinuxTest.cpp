// The Linux back end's process and environment services.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "fakes/ScopedEnv.h"
#include "platform/System.h"
#include "platform/Text.h"

namespace wisplets::platform {
namespace {

namespace fs = std::filesystem;
using testing::CScopedEnv;

// Checks the process facts against the system's own answers, and GetEnv against variables that
// each exist for one test, with U8 turning the UTF-16 results into narrow text for the filesystem
// calls.
std::string U8(const std::u16string& text) {
  return ToNarrow(text);
}

TEST(SystemLinuxTest, ProcessFacts) {
  EXPECT_EQ(GetProcessId(), static_cast<uint32_t>(getpid()));
  // On Linux the main thread's id equals the process id.
  EXPECT_EQ(GetMainThreadId(), GetProcessId());
  const std::u16string exe = GetExecutablePath();
  EXPECT_EQ(fs::path(U8(exe)).filename(), "wisplets_linux_tests");
  EXPECT_TRUE(fs::equivalent(U8(exe), "/proc/self/exe"));
}

TEST(SystemLinuxTest, EnvironmentVariables) {
  CScopedEnv set("WISPLETS_TEST_VALUE", "caf\xc3\xa9");
  CScopedEnv empty("WISPLETS_TEST_EMPTY", "");
  CScopedEnv unset("WISPLETS_TEST_UNSET", std::nullopt);
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_VALUE"), u"caf\u00e9");
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_EMPTY"), u"");
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(GetEnv(u""), std::nullopt);
  EXPECT_EQ(GetEnv(u"WISPLETS_TEST_VALUE=x"), std::nullopt);
  // The length 21 counts the name's 19 characters, the NUL and the x. A lookup that stopped at the
  // NUL would find the variable set above.
  EXPECT_EQ(GetEnv(std::u16string(u"WISPLETS_TEST_VALUE\0x", 21)), std::nullopt);
}

}  // namespace
}  // namespace wisplets::platform
