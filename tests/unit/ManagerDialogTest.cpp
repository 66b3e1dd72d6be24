// The manager dialog's buttons: Create, the service host's pages, the feedback vote and the
// manual update check, with a view that records what the dialog's window was asked to do.
#include <gtest/gtest.h>

#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/PrivateHome.h"
#include "manager/MyWispletsDlg.h"
#include "model/Utf.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;
using testing::CFakeShell;
using testing::CFakeTransport;
using testing::CScopedEnv;

// Plays the dialog's window without showing one. Tests set the address and comment fields as a
// user would type them, then read back the messages, the closed flag and whether the comment box
// is still enabled.
class CRecordingView : public IManagerView {
 public:
  std::u16string AddressText() override { return address; }
  std::u16string CommentText() override { return comment; }
  void SetCommentText(const std::u16string& text) override { comment = text; }
  void DisableComment() override { commentEnabled = false; }
  void ShowMessage(const ManagerMessage& message) override { messages.push_back(message); }
  void Close() override { closed = true; }
  // Runs the work at once, and keeps `done` back until the test lets it run, as the window's
  // thread does once the transfer has ended.
  void RunHoldingInput(std::function<void()> work, std::function<void()> done) override {
    // Work finishes before the dialog's handler returns, so a test can check requests straight
    // after the call, while whatever the dialog does on completion waits in pending.
    work();
    pending.push_back(std::move(done));
  }
  // Runs the held completions in the order they were queued, then drops them so that a later call
  // cannot repeat them. A completion must not call RunHoldingInput itself: push_back could
  // reallocate the vector while this loop walks it.
  void Finish() {
    for (auto& done : pending) done();
    pending.clear();
  }

  std::u16string address;
  std::u16string comment;
  bool commentEnabled = true;
  bool closed = false;
  std::vector<ManagerMessage> messages;
  std::vector<std::function<void()>> pending;
};

class ManagerDialogTest : public ::testing::Test {
 protected:
  // Hands out pointers to the fixture's own fakes, so the fakes must outlive whatever uses the
  // result.
  Services Make() {
    Services services;
    services.registry = &registry_;
    services.shell = &shell_;
    services.transport = &transport_;
    return services;
  }

  testing::CPrivateHome home_;
  // Host and port are given as one string; the feedback test expects them split into svc.test and
  // 8080.
  CScopedEnv host_{"WISPLETS_SERVICE_HOST", std::string("svc.test:8080")};
  CFakeRegistry registry_;
  CFakeShell shell_;
  CFakeTransport transport_;
  // Members are built in declaration order and destroyed in reverse. Make() takes the addresses of
  // the three fakes, so this stays below them, and the dialog stays below the view it is built
  // with.
  CScopedServices services_{Make()};
  CRecordingView view_;
  CMyWispletsDlg dialog_{view_};
};

TEST_F(ManagerDialogTest, CreateStartsTheProgramWithTheTextUnchanged) {
  // Three spaces count as an address: only a box with no text at all is refused. Inner double
  // spaces, quotes and the non-ASCII letter must also arrive untouched.
  const std::u16string cases[] = {u"example.com", u"   ", u"a b  c", u"\"quoted\" -x",
                                  u"file with ümlaut.wspbox"};
  for (const std::u16string& text : cases) {
    view_.address = text;
    dialog_.OnCreate();
  }
  EXPECT_EQ(shell_.launches, std::vector<std::u16string>(std::begin(cases), std::end(cases)));
  EXPECT_TRUE(view_.messages.empty());
  // The box's buffer takes 1023 units.
  view_.address = std::u16string(2000, u'x');
  dialog_.OnCreate();
  EXPECT_EQ(shell_.launches.back(), std::u16string(1023, u'x'));
}

TEST_F(ManagerDialogTest, CreateWithAnEmptyBoxAsksForAnAddress) {
  // The view's address starts out empty, so no setup is needed.
  dialog_.OnCreate();
  EXPECT_TRUE(shell_.launches.empty());
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].text,
            u"Please enter an address of a web-site or a Wisplet extension (.wspbox) in the URL "
            u"box");
  EXPECT_EQ(view_.messages[0].icon, MessageIcon::Exclamation);
}

TEST_F(ManagerDialogTest, ServicePagesOpenInTheBrowser) {
  dialog_.OnGetMore();
  dialog_.OnAboutWisplets();
  EXPECT_EQ(shell_.opened, (std::vector<std::u16string>{u"http://svc.test:8080/scripts?src=client",
                                                        u"http://svc.test:8080/"}));
  // Shadows the fixture's host for the rest of the test. The two pages opened above stay recorded,
  // so a count still at 2 shows that neither later call opened anything.
  CScopedEnv off("WISPLETS_SERVICE_HOST", std::string());
  dialog_.OnGetMore();
  dialog_.OnAboutWisplets();
  EXPECT_EQ(shell_.opened.size(), 2u);
}

// Calls FeedbackPath directly, so it needs neither the fixture nor a host. A Yes vote becomes
// src=ilike and a No vote src=menolike, and an empty comment still keeps its comment= parameter.
TEST(ManagerFeedbackTest, RequestCarriesTheVoteAndTheEncodedComment) {
  struct Case {
    FeedbackVote vote;
    std::u16string comment;
    std::u16string path;
  };
  // Reserved characters become percent escapes with lowercase hex, so a comment cannot add
  // parameters of its own: in x=1&src=menolike# the = turns into %3d, the & into %26 and the #
  // into %23, and the vote stays ilike.
  const Case cases[] = {
      {FeedbackVote::Yes, u"a b&c", u"/feedback/feedback.php?src=ilike&comment=a%20b%26c"},
      {FeedbackVote::No, u"", u"/feedback/feedback.php?src=menolike&comment="},
      {FeedbackVote::No, u"Thank You!",
       u"/feedback/feedback.php?src=menolike&comment=Thank%20You%21"},
      {FeedbackVote::Yes, u"x=1&src=menolike#",
       u"/feedback/feedback.php?src=ilike&comment=x%3d1%26src%3dmenolike%23"},
      // The comment box's buffer takes 259 units.
      {FeedbackVote::Yes, std::u16string(300, u'z'),
       u"/feedback/feedback.php?src=ilike&comment=" + std::u16string(259, u'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(FeedbackPath(c.vote, c.comment), c.path);
}

TEST_F(ManagerDialogTest, FeedbackIsSentThenThankedForAndTheBoxDisabled) {
  view_.comment = u"a b&c";
  dialog_.OnFeedback(FeedbackVote::Yes);
  ASSERT_EQ(transport_.requests.size(), 1u);
  EXPECT_EQ(transport_.requests[0].host, u"svc.test");
  EXPECT_EQ(transport_.requests[0].port, 8080);
  // The transport gets the path without the leading slash that FeedbackPath returns.
  EXPECT_EQ(transport_.requests[0].path, u"feedback/feedback.php?src=ilike&comment=a%20b%26c");
  // Until the transfer has ended the box keeps its text.
  EXPECT_EQ(view_.comment, u"a b&c");
  EXPECT_TRUE(view_.commentEnabled);
  // Only the completion swaps the comment for the thanks and disables the box.
  view_.Finish();
  EXPECT_EQ(view_.comment, u"Thank You!");
  EXPECT_FALSE(view_.commentEnabled);

  // A second vote sends the text the disabled box holds.
  dialog_.OnFeedback(FeedbackVote::No);
  view_.Finish();
  ASSERT_EQ(transport_.requests.size(), 2u);
  EXPECT_EQ(transport_.requests[1].path,
            u"feedback/feedback.php?src=menolike&comment=Thank%20You%21");
  EXPECT_EQ(view_.comment, u"Thank You!");
  // Thanks appear in the comment box itself, not as a message.
  EXPECT_TRUE(view_.messages.empty());
}

TEST_F(ManagerDialogTest, FeedbackWithoutServiceHostSendsNothingAndStillThanks) {
  CScopedEnv off("WISPLETS_SERVICE_HOST", std::string());
  view_.comment = u"hello";
  dialog_.OnFeedback(FeedbackVote::Yes);
  // The thanks and the disabled box do not depend on a request having been sent.
  view_.Finish();
  EXPECT_TRUE(transport_.requests.empty());
  EXPECT_EQ(view_.comment, u"Thank You!");
  EXPECT_FALSE(view_.commentEnabled);
}

TEST(ManagerUpdateMessageTest, EachResultTellsItsOwnMessage) {
  const std::optional<ManagerMessage> error = UpdateResultMessage(UpdateError);
  // Stops the test here if there is no message, since the lines below dereference the optional.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text, u"Error checking for updates, please try again later");
  EXPECT_EQ(error->icon, MessageIcon::Error);
  const std::optional<ManagerMessage> latest = UpdateResultMessage(UpdateLatest);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->text, u"You are running the latest version of Wisplets, yeeha!");
  EXPECT_EQ(latest->icon, MessageIcon::Information);
  // An available update yields no message at all, unlike the other results.
  EXPECT_FALSE(UpdateResultMessage(UpdateAvailable));
  // A result of 0, forced in by the cast, is reported as an error too.
  EXPECT_EQ(UpdateResultMessage(static_cast<UpdateCheckResult>(0))->icon, MessageIcon::Error);
}

TEST_F(ManagerDialogTest, CheckForUpdatesShowsItsMessageOnceTheCheckHasEnded) {
  // No service host answers here: the check fails.
  dialog_.OnCheckForUpdates();
  // The check itself has already run by now; its message waits for the completion that Finish
  // runs.
  EXPECT_TRUE(view_.messages.empty());
  view_.Finish();
  ASSERT_EQ(view_.messages.size(), 1u);
  EXPECT_EQ(view_.messages[0].text, kUpdateErrorText);
}

TEST_F(ManagerDialogTest, CloseClosesTheWindow) {
  dialog_.OnClose();
  EXPECT_TRUE(view_.closed);
}

}  // namespace
}  // namespace wisplets
