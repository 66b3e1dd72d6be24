#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "fakes/FakeServices.h"
#include "fakes/RecordingUpdateDialogs.h"
#include "update/UpdateDialog.h"

namespace wisplets {
namespace {

using testing::CFakeShell;
using testing::CRecordingUpdateDialogs;

TEST(UpdateDialogTest, TheHeadingCarriesTheFullVersion) {
  CFakeShell shell;
  const CUpdateDlg dlg(UpdateOffer{u"m", u"1.93b (beta)", u"http://h/"}, &shell);
  EXPECT_EQ(dlg.Heading(), u"An update is available - 1.93b (beta)");
  EXPECT_EQ(dlg.Message(), u"m");
  EXPECT_EQ(CUpdateDlg(UpdateOffer{}, &shell).Heading(), u"An update is available - ");
}

struct InstallCase {
  const char* name;
  const char16_t* url;
  bool opened;
};

class UpdateInstallTest : public ::testing::TestWithParam<InstallCase> {};

// The address came over plain HTTP: only a web address reaches the shell.
TEST_P(UpdateInstallTest, OpensOnlyWebAddresses) {
  CFakeShell shell;
  CUpdateDlg dlg(UpdateOffer{u"m", u"2", GetParam().url}, &shell);
  dlg.Install();
  if (GetParam().opened) {
    ASSERT_EQ(shell.opened.size(), 1u);
    EXPECT_EQ(shell.opened[0], GetParam().url);
  } else {
    EXPECT_TRUE(shell.opened.empty());
  }
  EXPECT_TRUE(shell.launches.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, UpdateInstallTest,
    ::testing::Values(InstallCase{"page", u"http://svc.test/download", true},
                      InstallCase{"secure", u"https://svc.test/download?a=b#c", true},
                      InstallCase{"capitals", u"HTTP://SVC.TEST/", true},
                      // On Linux an installer's address goes to the browser too.
                      InstallCase{"installer", u"http://svc.test/Setup.EXE", true},
                      InstallCase{"empty", u"", false},
                      InstallCase{"file", u"file:///etc/passwd", false},
                      InstallCase{"path", u"/usr/bin/xterm", false},
                      InstallCase{"script", u"javascript:alert(1)", false},
                      InstallCase{"own_links", u"wisplets://svc.test/x.js", false},
                      InstallCase{"mail", u"mailto:a@b.test", false},
                      InstallCase{"scheme_lookalike", u"httpx://svc.test/", false},
                      InstallCase{"no_slashes", u"http:svc.test", false},
                      InstallCase{"leading_blank", u" http://svc.test/", false},
                      InstallCase{"leading_line_break", u"\nhttp://svc.test/", false}),
    [](const ::testing::TestParamInfo<InstallCase>& info) { return std::string(info.param.name); });

TEST(UpdateDialogTest, InstallWithoutAShellDoesNothing) {
  CUpdateDlg dlg(UpdateOffer{u"m", u"2", u"http://svc.test/"}, nullptr);
  dlg.Install();  // must not crash
}

TEST(ShowUpdateDialogTest, HandsTheOfferToThePresenterFromAnyThread) {
  CRecordingUpdateDialogs dialogs;
  CScopedUpdateDialogPresenter scoped(&dialogs);
  std::thread worker([] { ShowUpdateDialog(u"why\nnew", u"1.93b", u"http://h/"); });
  worker.join();
  const auto offers = dialogs.offers();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].message, u"why\nnew");
  EXPECT_EQ(offers[0].version, u"1.93b");
  EXPECT_EQ(offers[0].url, u"http://h/");
}

TEST(ShowUpdateDialogTest, APresenterThatWentAwayGetsNothing) {
  CRecordingUpdateDialogs dialogs;
  { CScopedUpdateDialogPresenter scoped(&dialogs); }
  ShowUpdateDialog(u"m", u"2", u"http://h/");
  EXPECT_TRUE(dialogs.offers().empty());
}

}  // namespace
}  // namespace wisplets
