#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "SiteWindowFixture.h"
#include "app/ServerModule.h"
#include "app/WispletHost.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/Md5.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Services.h"
#include "window/Commands.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;
using testing::CFakeShell;
using testing::CFakeTransport;
using testing::CFakeUserInterface;
using testing::CScopedEnv;
using testing::CTempFolder;

constexpr char16_t kWisplets[] = u"Software\\Veltrix\\Wisplets\\Wisplets\\";
constexpr uint32_t kPauseMs = 500;

// A reporter of the start that handed its command line over: what it was told.
class CRecordingReporter : public IReporter {
 public:
  void Report(const std::u16string& text) override { reports.push_back(text); }
  void ReportError(const std::u16string& text) override { errors.push_back(text); }
  std::vector<std::u16string> reports;
  std::vector<std::u16string> errors;
};

class WispletHostTest : public ::testing::Test {
 protected:
  WispletHostTest() : services_(Make()) {}

  Services Make() {
    Services services;
    services.registry = &registry_;
    services.shell = &shell_;
    services.transport = &transport_;
    services.ui = &ui_;
    return services;
  }

  // A start made in `folder` with these arguments, as a later start hands it over.
  static ProgramStart StartOf(std::vector<std::u16string> arguments,
                              const std::u16string& folder = u"/somewhere") {
    ProgramStart start = ProgramStartOf(u"/usr/bin/wisplets", arguments);
    start.workingFolder = folder;
    return start;
  }

  void MarkForStartup(const std::u16string& key, const std::u16string& url,
                      const char16_t* startup = u"yes") {
    registry_.SetString(kWisplets + key, u"url", url);
    registry_.SetString(kWisplets + key, u"startup", startup);
  }

  std::vector<std::u16string> OpenedAddresses() const {
    std::vector<std::u16string> addresses;
    for (const WispletStart& start : ui_.opened) addresses.push_back(start.address);
    return addresses;
  }

  CFakeRegistry registry_;
  CFakeShell shell_;
  CFakeTransport transport_;
  CScopedEnv serviceHost_{"WISPLETS_SERVICE_HOST", std::string()};
  CFakeUserInterface ui_;
  CScopedServices services_;
  CServerModule module_;
  CWispletHost host_{ui_, module_, kPauseMs};
  CRecordingReporter reporter_;
};

TEST_F(WispletHostTest, AStartOpensItsWispletWithItsFolderAndStartupId) {
  ProgramStart start = StartOf({u"http://site.test/a b"}, u"/home/user/here");
  start.startupId = u"launcher-42";
  EXPECT_EQ(host_.Take(start, reporter_), 0);
  ASSERT_EQ(ui_.opened.size(), 1u);
  EXPECT_EQ(ui_.opened[0].address, u"http://site.test/a b");
  EXPECT_EQ(ui_.opened[0].workingFolder, u"/home/user/here");
  EXPECT_EQ(ui_.opened[0].startupId, u"launcher-42");
  EXPECT_EQ(ui_.opened[0].showCommand, 1);
  EXPECT_TRUE(reporter_.errors.empty());
}

TEST_F(WispletHostTest, AWispletThatIsOpenIsBroughtForwardInsteadOfOpenedAgain) {
  struct Case {
    const char16_t* second;
    bool sameWisplet;
  };
  const Case cases[] = {
      {u"http://site.test/", true},
      // Another text is another Wisplet, however close (key names are digests of the text).
      {u"http://site.test", false},
      {u"HTTP://site.test/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.second));
    CFakeUserInterface ui;
    CWispletHost host(ui, module_, kPauseMs);
    EXPECT_EQ(host.Take(StartOf({u"http://site.test/"}), reporter_), 0);
    EXPECT_EQ(host.Take(StartOf({c.second}, u"/elsewhere"), reporter_), 0);
    EXPECT_EQ(ui.opened.size(), c.sameWisplet ? 1u : 2u);
    EXPECT_EQ(ui.broughtForward, c.sameWisplet ? std::vector<std::u16string>{KeyNameOf(c.second)}
                                               : std::vector<std::u16string>{});
  }
}

TEST_F(WispletHostTest, ATooLargeFileIsReadAgainstTheStartsFolderAndOpensNothing) {
  CTempFolder folder;
  { std::ofstream(folder.str("huge.wsp")).flush(); }
  std::filesystem::resize_file(folder.path() / "huge.wsp", kMaxTextFileBytes + 1);
  EXPECT_EQ(host_.Take(StartOf({u"huge.wsp"}, folder.u16()), reporter_), 1);
  EXPECT_TRUE(ui_.opened.empty());
  ASSERT_EQ(reporter_.errors.size(), 1u);
  EXPECT_NE(reporter_.errors[0].find(u"huge.wsp holds more than 64 MiB"), std::u16string::npos);
  // The start is told, not the host's own terminal.
  EXPECT_TRUE(ui_.errors.empty());

  // The same name read against another folder is no file there: it opens (as a plain site).
  EXPECT_EQ(host_.Take(StartOf({u"huge.wsp"}, u"/nonexistent-folder"), reporter_), 0);
  EXPECT_EQ(ui_.opened.size(), 1u);
}

TEST_F(WispletHostTest, AWindowThatCannotBeMadeFailsTheStart) {
  ui_.canOpen = false;
  EXPECT_EQ(host_.Take(StartOf({u"http://site.test/"}), reporter_), 1);
  EXPECT_EQ(reporter_.errors, std::vector<std::u16string>{u"no windows here"});
}

TEST_F(WispletHostTest, NoArgumentsShowTheManagerAndWindowlessJobsAreRefused) {
  EXPECT_EQ(host_.Take(StartOf({}), reporter_), 0);
  EXPECT_EQ(ui_.managerRuns, 1);
  for (const char16_t* command :
       {u"-RegServer", u"-UnregServer", u"-install", u"-uninstall", u"-Embedding"}) {
    SCOPED_TRACE(Utf16ToUtf8(command));
    reporter_.errors.clear();
    EXPECT_EQ(host_.Take(StartOf({command}), reporter_), 1);
    EXPECT_EQ(reporter_.errors.size(), 1u);
  }
  EXPECT_TRUE(ui_.opened.empty());
}

TEST_F(WispletHostTest, StartupOpensTheMarkedWispletsInOrderOnePerPause) {
  MarkForStartup(u"a1", u"http://one.test/");
  MarkForStartup(u"b2", u"http://two.test/", u"no");
  MarkForStartup(u"c3", u"three.wsp", u"YES");
  MarkForStartup(u"d4", u"http://four.test/");
  EXPECT_EQ(host_.Take(StartOf({u"-startup"}, u"/logon"), reporter_), 0);
  // The first at once; the queue keeps the host alive while the others wait.
  EXPECT_EQ(OpenedAddresses(), std::vector<std::u16string>{u"http://one.test/"});
  EXPECT_EQ(module_.LockCount(), 1);
  ASSERT_EQ(ui_.later.size(), 1u);
  EXPECT_EQ(ui_.later[0].first, kPauseMs);
  ASSERT_TRUE(ui_.RunOneLater());
  EXPECT_EQ(OpenedAddresses(), (std::vector<std::u16string>{u"http://one.test/", u"three.wsp"}));
  EXPECT_EQ(ui_.opened[1].workingFolder, u"/logon");
  EXPECT_EQ(module_.LockCount(), 1);
  ASSERT_TRUE(ui_.RunOneLater());
  EXPECT_EQ(OpenedAddresses(),
            (std::vector<std::u16string>{u"http://one.test/", u"three.wsp", u"http://four.test/"}));
  // The last one opened: nothing waits and the queue's lock is given back.
  EXPECT_TRUE(ui_.later.empty());
  EXPECT_EQ(module_.LockCount(), 0);
}

TEST_F(WispletHostTest, StartupBringsOpenWispletsForwardAndOpensNothingWhenNoneIsMarked) {
  EXPECT_EQ(host_.Take(StartOf({u"-startup"}), reporter_), 0);
  EXPECT_TRUE(ui_.opened.empty());
  EXPECT_EQ(module_.LockCount(), 0);

  MarkForStartup(u"a1", u"http://one.test/");
  EXPECT_EQ(host_.Take(StartOf({u"http://one.test/"}), reporter_), 0);
  EXPECT_EQ(host_.Take(StartOf({u"-startup"}), reporter_), 0);
  EXPECT_EQ(ui_.opened.size(), 1u);
  EXPECT_EQ(ui_.broughtForward, std::vector<std::u16string>{KeyNameOf(u"http://one.test/")});
  EXPECT_EQ(module_.LockCount(), 0);
}

TEST_F(WispletHostTest, ExitAllDropsTheWaitingWispletsAndEndsTheLoop) {
  MarkForStartup(u"a1", u"http://one.test/");
  MarkForStartup(u"b2", u"http://two.test/");
  host_.Take(StartOf({u"-startup"}), reporter_);
  ASSERT_EQ(module_.LockCount(), 1);
  host_.ExitAll();
  EXPECT_EQ(ui_.exitAllCalls, 1);
  EXPECT_EQ(module_.LockCount(), 0);
  // Nothing holds the host: the loop ends at once.
  EXPECT_EQ(ui_.quitCodes, std::vector<int>{0});
  // The pause that was pending opens nothing any more.
  while (ui_.RunOneLater()) {
  }
  EXPECT_EQ(OpenedAddresses(), std::vector<std::u16string>{u"http://one.test/"});
}

TEST_F(WispletHostTest, ExitAllExitsEveryWispletAndEndsTheLoopOnceTheirWindowsHaveGone) {
  module_.Lock();  // a window that is open, and closes on "Exit"
  ui_.onExitWisplets = [this] { module_.Unlock(); };
  host_.ExitAll();
  EXPECT_EQ(ui_.exitAllCalls, 1);
  EXPECT_EQ(module_.LockCount(), 0);
  EXPECT_EQ(ui_.quitCodes, std::vector<int>{0});
}

TEST_F(WispletHostTest, ExitAllLeavesAWindowThatStaysToTheShutdownMonitor) {
  module_.Lock();  // a window that does not close at once
  host_.ExitAll();
  EXPECT_EQ(ui_.exitAllCalls, 1);
  EXPECT_TRUE(ui_.quitCodes.empty());
}

TEST_F(WispletHostTest, RunWithNothingOpenReturnsTheOwnStatusWithoutALoop) {
  ui_.canOpen = false;
  const int own = host_.Take(StartOf({u"http://site.test/"}), ui_);
  EXPECT_EQ(own, 1);
  EXPECT_EQ(host_.Run(own), 1);
  EXPECT_EQ(ui_.loopRuns, 0);
}

TEST_F(WispletHostTest, RunEndsWithTheExitCodeOnceTheLastWindowHasGone) {
  ASSERT_EQ(host_.Take(StartOf({u"http://site.test/"}), ui_), 0);
  module_.Lock();  // the window's lock
  // The first loop ends while a second window still holds the host; the next ends for good.
  int loops = 0;
  ui_.onRunLoop = [this, &loops] {
    if (++loops < 2) return;
    // The last window tells the module it is the last, as the window's logic does.
    module_.EndWithoutDelay();
    module_.Unlock();
  };
  EXPECT_EQ(host_.Run(0), kExitCode);
  EXPECT_EQ(ui_.loopRuns, 2);
}

// The host checks for updates once, at the first interactive start it takes; the start-up job
// and every later start leave it at that.
TEST_F(WispletHostTest, TheFirstInteractiveStartStartsTheUpdateCheckOnce) {
  class CRecordingRunner : public ITaskRunner {
   public:
    void Post(std::function<void()>) override { ++posts; }
    int posts = 0;
  } runner;
  Services services = Make();
  services.background = &runner;
  CScopedServices scoped(services);
  MarkForStartup(u"0123456789abcdef0123456789abcdef", u"http://site.test/s");

  EXPECT_EQ(host_.Take(StartOf({u"-startup"}), reporter_), 0);
  EXPECT_EQ(runner.posts, 0) << "the start-up job does not check";
  EXPECT_EQ(host_.Take(StartOf({u"http://site.test/a"}), reporter_), 0);
  EXPECT_EQ(runner.posts, 1);
  EXPECT_EQ(host_.Take(StartOf({u"http://site.test/b"}), reporter_), 0);
  host_.Take(StartOf({}), reporter_);
  EXPECT_EQ(runner.posts, 1) << "later starts handed over do not check again";
}

}  // namespace
}  // namespace wisplets
