// The shell seam's contract (platform/Shell.h) for starting this program again and opening
// addresses, as one typed test suite that runs against the shell of each back end: the Linux
// shell in the Linux tier, the Windows shell under Wine.
//
// A shell under test is a type with a default constructor, which also sets up whatever keeps
// the test away from the real user's session, and
//   IShell& shell();
// Each tier instantiates the suite:
//   INSTANTIATE_TYPED_TEST_SUITE_P(LinuxShellContract, ShellContract, CLinuxTestShell);
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Shell.h"

namespace wisplets::contract {

template <typename Shell>
class ShellContract : public ::testing::Test {
 protected:
  IShell& shell() { return shell_.shell(); }

  Shell shell_;
};

TYPED_TEST_SUITE_P(ShellContract);

TYPED_TEST_P(ShellContract, OnlyWebAndMailAddressesAreOpened) {
  // None of these may reach the user's handler: each would start a program, open a local file
  // or run script, or is not the address it seems to be.
  const std::vector<std::u16string> refused = {
      u"",
      u"/etc/passwd",
      u"C:\\windows\\notepad.exe",
      u"file:///etc/passwd",
      u"file:///C:/windows/notepad.exe",
      u"javascript:alert(1)",
      u"data:text/html,<b>x</b>",
      u"wisplets://example.test/x.wsp",
      u"ftp://example.test/",
      u"example.test",
      u" http://example.test/",
      u"httpx://example.test/",
      u"http\n://example.test/",
      u"http://example.test/\r\nnotepad.exe",
      u"http://example.test/\nsecond",
      std::u16string(u"http://example.test/\0.exe", 25),
  };
  for (const std::u16string& address : refused) {
    EXPECT_FALSE(this->shell().OpenAddress(address)) << Utf16ToUtf8(address);
  }
}

TYPED_TEST_P(ShellContract, LaunchSelfStartsThisProgramWithTheParametersAsOneArgument) {
  // The new process is this test program: GTEST_FILTER (which it inherits) lets it run no
  // test, and the one argument makes it write an empty report where the test can see it. The
  // report's name holds a blank and what would be a command of the program's own after it:
  // split, the report would go to "launched.xml" and the last argument would name a command.
  testing::CTempFolder folder;
  testing::CScopedEnv filter("GTEST_FILTER", std::string("NoSuchSuite.NoSuchTest"));
  const std::u16string report = folder.u16("launched.xml -RegServer");
  ASSERT_TRUE(this->shell().LaunchSelf(u"--gtest_output=xml:" + report));
  bool written = false;
  for (int i = 0; i < 300 && !written; ++i) {
    std::vector<uint8_t> bytes;
    written = platform::ReadFileBytes(report, bytes) &&
              std::string(bytes.begin(), bytes.end()).find("</testsuites>") != std::string::npos;
    if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(written);
  EXPECT_FALSE(platform::PathExists(folder.u16("launched.xml")));
}

TYPED_TEST_P(ShellContract, LaunchSelfRefusesParametersHoldingANul) {
  // A NUL would cut the parameters short and start the program with others.
  EXPECT_FALSE(this->shell().LaunchSelf(std::u16string(u"http://a/\0b", 11)));
}

REGISTER_TYPED_TEST_SUITE_P(ShellContract, OnlyWebAndMailAddressesAreOpened,
                            LaunchSelfStartsThisProgramWithTheParametersAsOneArgument,
                            LaunchSelfRefusesParametersHoldingANul);

}  // namespace wisplets::contract
