// The real wisplets.exe under Wine: the jobs without a window, chosen by the command scan on
// the process's own command line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "ProgramRunnerWin32.h"

namespace wisplets {
namespace {

using testing::CapturedRequest;
using testing::CLoopbackHttpServer;
using testing::ProgramPath;
using testing::ProgramRun;
using testing::RunProgram;
using testing::SimpleReply;

constexpr wchar_t kAppIdKey[] = L"AppID\\{796C3ECD-F908-483D-BFEB-FBDE876D0ED5}";
constexpr wchar_t kAppIdExeKey[] = L"AppID\\Wisplets.EXE";
constexpr wchar_t kTypeLibKey[] = L"TypeLib\\{F6DBB6F3-C91F-4179-A848-6507F2AE9A89}";

// The text value of a key under HKEY_CLASSES_ROOT; false when the key or value is missing.
bool ReadClassesText(const std::wstring& key, const wchar_t* value, std::wstring& text) {
  wchar_t buffer[1024] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), value, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
      ERROR_SUCCESS) {
    return false;
  }
  text = buffer;
  return true;
}

bool ClassesKeyExists(const std::wstring& key) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(handle);
  return true;
}

std::vector<std::pair<std::wstring, std::wstring>> QuietEnvironment(
    const std::u16string& serviceHost = u"") {
  // The service host is the test's own server or none, never the real one.
  return {{L"WISPLETS_SERVICE_HOST", std::wstring(serviceHost.begin(), serviceHost.end())}};
}

ProgramRun RunQuietly(const std::wstring& arguments) {
  return RunProgram(arguments, QuietEnvironment());
}

void ExpectNotRegistered() {
  EXPECT_FALSE(ClassesKeyExists(kAppIdKey));
  EXPECT_FALSE(ClassesKeyExists(kAppIdExeKey));
  EXPECT_FALSE(ClassesKeyExists(kTypeLibKey));
  // The AppID key itself belongs to the system and stays.
  EXPECT_TRUE(ClassesKeyExists(L"AppID"));
}

class ProgramRegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override { RunQuietly(L"-UnregServer"); }
  void TearDown() override { RunQuietly(L"-UnregServer"); }
};

TEST_F(ProgramRegistrationTest, RegisterWritesTheAppIdAndTypeLibraryAndUnregisterRemovesThem) {
  for (const wchar_t* word : {L"/RegServer", L"-regserver"}) {
    SCOPED_TRACE(std::string(word, word + wcslen(word)));
    const ProgramRun registered = RunQuietly(word);
    ASSERT_TRUE(registered.ended);
    EXPECT_EQ(registered.exitCode, 0u);

    std::wstring text;
    ASSERT_TRUE(ReadClassesText(kAppIdKey, nullptr, text));
    EXPECT_EQ(text, L"Wisplets");
    ASSERT_TRUE(ReadClassesText(kAppIdExeKey, L"AppID", text));
    EXPECT_EQ(text, L"{796C3ECD-F908-483D-BFEB-FBDE876D0ED5}");
    ASSERT_TRUE(ReadClassesText(std::wstring(kTypeLibKey) + L"\\1.0", nullptr, text));
    EXPECT_EQ(text, L"Wisplets 1.0 Type Library");
    ASSERT_TRUE(ReadClassesText(std::wstring(kTypeLibKey) + L"\\1.0\\0\\win32", nullptr, text));
    EXPECT_EQ(CompareStringOrdinal(text.c_str(), -1, ProgramPath().c_str(), -1, TRUE), CSTR_EQUAL)
        << std::string(text.begin(), text.end());

    const ProgramRun unregistered = RunQuietly(L"-UnregServer");
    ASSERT_TRUE(unregistered.ended);
    EXPECT_EQ(unregistered.exitCode, 0u);
    ExpectNotRegistered();
  }
}

// With nothing registered, the type-library step fails and its result is the exit code.
TEST_F(ProgramRegistrationTest, UnregisterWithNothingRegisteredEndsWithTheFailure) {
  const ProgramRun run = RunQuietly(L"/UnregServer");
  ASSERT_TRUE(run.ended);
  EXPECT_NE(run.exitCode, 0u);
  EXPECT_TRUE(FAILED(static_cast<HRESULT>(run.exitCode)));
  ExpectNotRegistered();
}

// A command word counts only as the whole last argument: with more after it, the start is an
// interactive one and registers nothing.
TEST_F(ProgramRegistrationTest, ACommandWordWithMoreAfterItRegistersNothing) {
  const ProgramRun run = RunQuietly(L"-RegServer now");
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0u);
  ExpectNotRegistered();
}

std::vector<CapturedRequest> PingsOf(const CLoopbackHttpServer& server) {
  std::vector<CapturedRequest> pings;
  for (const CapturedRequest& request : server.requests()) {
    if (request.target.rfind("/client/onoff.php", 0) == 0) pings.push_back(request);
  }
  return pings;
}

bool IsMachineIdText(const std::string& text) {
  if (text.size() != 32) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TEST(ProgramPingTest, InstallAndUninstallReachTheServiceHost) {
  CLoopbackHttpServer server([](const CapturedRequest&) { return SimpleReply("200 OK", "ok"); });
  ASSERT_TRUE(server.running());
  const auto environment = QuietEnvironment(server.HostAndPort());
  const ProgramRun install = RunProgram(L"-install", environment);
  ASSERT_TRUE(install.ended);
  EXPECT_EQ(install.exitCode, 0u);
  const ProgramRun uninstall = RunProgram(L"/UNINSTALL", environment);
  ASSERT_TRUE(uninstall.ended);
  EXPECT_EQ(uninstall.exitCode, 0u);

  const std::vector<CapturedRequest> pings = PingsOf(server);
  ASSERT_EQ(pings.size(), 2u);
  const std::string on = "/client/onoff.php?a=on&v=1.92b&m=";
  const std::string off = "/client/onoff.php?a=off&v=1.92b&m=";
  ASSERT_EQ(pings[0].target.rfind(on, 0), 0u) << pings[0].target;
  ASSERT_EQ(pings[1].target.rfind(off, 0), 0u) << pings[1].target;
  // The install job made the machine id, and both name the same one.
  const std::string id = pings[0].target.substr(on.size());
  EXPECT_TRUE(IsMachineIdText(id)) << id;
  EXPECT_EQ(pings[1].target.substr(off.size()), id);
  EXPECT_EQ(pings[0].Header("User-Agent"), "IE - Wisplets");
}

// A ping that gets no answer is silent and still ends the job with 0.
TEST(ProgramPingTest, APingWithoutAServiceHostEndsWithZero) {
  uint16_t port = 0;
  {
    CLoopbackHttpServer gone([](const CapturedRequest&) { return testing::Reply{}; });
    port = gone.port();
  }
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const ProgramRun run =
      RunProgram(L"-install", QuietEnvironment(std::u16string(host.begin(), host.end())));
  ASSERT_TRUE(run.ended);
  EXPECT_EQ(run.exitCode, 0u);
}

// The command scan on the real GetCommandLineW: which command lines send the install ping.
TEST(ProgramPingTest, OnlyTheWholeLastArgumentNamesTheJob) {
  CLoopbackHttpServer server([](const CapturedRequest&) { return SimpleReply("200 OK", ""); });
  const std::string address = "http://127.0.0.1:" + std::to_string(server.port());
  struct Case {
    std::wstring arguments;
    bool pings;
  };
  const Case cases[] = {
      {L"/install", true},
      {L"-InStAlL", true},
      {L"  -install", true},
      {L"-install x", false},
      {L"\"-install\"", false},
      // A page's link that ends in a command word is an address, never a command.
      {std::wstring(address.begin(), address.end()) + L"/install", false},
      {std::wstring(address.begin(), address.end()) + L"/x-install", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.arguments.begin(), c.arguments.end()));
    const size_t before = PingsOf(server).size();
    const ProgramRun run = RunProgram(c.arguments, QuietEnvironment(server.HostAndPort()));
    ASSERT_TRUE(run.ended);
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_EQ(PingsOf(server).size() - before, c.pings ? 1u : 0u);
  }
}

}  // namespace
}  // namespace wisplets
