// Which scripts a site page gets and in which order: the verify guard, the override folder,
// the built-in texts, and the extension script with the consent asked for downloaded ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "SiteWindowFixture.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "window/PageScripts.h"
#include "window/ScriptFolder.h"

namespace wisplets {
namespace {

using testing::kVerifyStatement;
using testing::SiteWindowTest;

constexpr char16_t kSite[] = u"http://mail.test/";
// The first real page differs from the Wisplet's own address, so the scripts cannot depend on the
// two being equal.
constexpr char16_t kPage[] = u"http://mail.test/inbox";

// Builds the expected text with the service address filled in, because the raw built-in text is
// not what the view receives. The index is the script's place in kPageScriptFileNames.
std::u16string BuiltIn(size_t index) {
  return WithServiceAddress(platform::FromNarrow(std::string(BuiltInPageScript(index))));
}

// The built-in texts of every script, in order, skipping those at `skipped`.
std::vector<std::u16string> BuiltInsExcept(std::vector<size_t> skipped = {}) {
  std::vector<std::u16string> texts;
  for (size_t i = 0; i < kPageScriptCount; ++i) {
    if (std::find(skipped.begin(), skipped.end(), i) == skipped.end()) texts.push_back(BuiltIn(i));
  }
  return texts;
}

// Counts whole statements equal to the text; one that merely contains it does not count.
size_t Count(const std::vector<std::u16string>& all, const std::u16string& text) {
  return static_cast<size_t>(std::count(all.begin(), all.end(), text));
}

// Tests set up folders, answers and held completions first and then call Open, since the scripts
// are injected while the page load is being handled. AfterVerify gives the statements that
// followed the latest verify statement, so it describes the last page that was checked.
class PageScriptTest : public SiteWindowTest {
 protected:
  // The program's folder exists, as it does for a real program.
  PageScriptTest() { std::filesystem::create_directories(temp_.path() / "bin"); }

  // Starts the window and brings it to its first real page.
  void Open(const std::u16string& address) {
    Start(address);
    // The blank start page comes first and gets no verify statement, so after Open the view has
    // seen exactly one, for kPage.
    Load(u"about:blank");
    Load(kPage);
  }

  // An override folder beside the program (the program is <temp>/bin/wisplets).
  std::u16string MakeOverrideFolder(const std::string& where) {
    std::filesystem::create_directories(temp_.path() / where);
    return temp_.u16(where);
  }
};

// The verify statement must come before the scripts, as its answer decides whether they run at
// all.
TEST_F(PageScriptTest, PlainSiteGetsTheSevenBuiltInScriptsInOrder) {
  Open(kSite);
  ASSERT_FALSE(view_.statements.empty());
  EXPECT_EQ(view_.statements[0], kVerifyStatement);
  EXPECT_EQ(AfterVerify(), BuiltInsExcept());
}

TEST_F(PageScriptTest, FileNamesAreTheSevenScriptsInInjectionOrder) {
  const std::vector<std::u16string> names(kPageScriptFileNames,
                                          kPageScriptFileNames + kPageScriptCount);
  // Other tests refer to scripts by their place in this list: 1 is prefs.js, 5 is ssb.js and 6 is
  // faviconFinder.js. A change of order has to be carried over to them.
  EXPECT_EQ(names, (std::vector<std::u16string>{u"json2.js", u"prefs.js", u"contextMenu.js",
                                                u"prefsPane.js", u"wispletsbug.js", u"ssb.js",
                                                u"faviconFinder.js"}));
  // An index one past the end gives an empty text instead of reading beyond the table.
  EXPECT_TRUE(BuiltInPageScript(kPageScriptCount).empty());
}

// The answer counts as true when its low 16 bits are not zero, or when it is a text. 65536 is
// 0x10000, whose low 16 bits are 0, so the scripts are injected although the number itself is not
// zero.
TEST_F(PageScriptTest, PageThatHasSsbGetsNothing) {
  struct Case {
    const char* name;
    CVariant answer;
    bool injected;
  } cases[] = {
      {"true", CVariant::Bool(true), false},
      {"the number 1", CVariant::Int32(1), false},
      {"a text", CVariant::String(u"yes"), false},
      {"false", CVariant::Bool(false), true},
      {"0", CVariant::Int32(0), true},
      {"65536 (low 16 bits are 0)", CVariant::Int32(65536), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh window for each case keeps the previous answer and the earlier statements out of the
    // result.
    ResetWindow();
    const CVariant answer = c.answer;
    // The handler plays the page's part: it calls verify while the statement is running, so the
    // answer is there when the window decides. It has to be in place before Open, and it holds its
    // own copy of the answer because it stays in the view after this round.
    view_.onStatement = [this, answer](const std::u16string& statement) {
      if (statement == kVerifyStatement) Page().verify(answer);
    };
    Open(kSite);
    EXPECT_EQ(AfterVerify().size(), c.injected ? kPageScriptCount : 0u);
  }
}

TEST_F(PageScriptTest, UnansweredVerifyKeepsThePreviousAnswer) {
  Open(kSite);
  pageHasSsb_ = true;
  Load(u"http://mail.test/page2");  // answers true
  EXPECT_TRUE(AfterVerify().empty());
  answerVerify_ = false;  // the next page cannot run the statement
  Load(u"http://mail.test/page3");
  EXPECT_TRUE(AfterVerify().empty()) << "the last answer, true, still decides";
  // One each for kPage, page2 and page3: the unanswered statement was still sent.
  EXPECT_EQ(Count(view_.statements, kVerifyStatement), 3u);
}

TEST_F(PageScriptTest, EveryCompletedPageGetsTheScriptsAgain) {
  Open(kSite);
  Load(u"http://other.test/");  // navigating away stays in the Wisplet
  EXPECT_EQ(Count(view_.statements, kVerifyStatement), 2u);
  EXPECT_EQ(AfterVerify(), BuiltInsExcept());
}

TEST_F(PageScriptTest, OverrideFolderWithOnlySsbRunsItFirst) {
  const std::u16string folder = MakeOverrideFolder("javascripts");
  temp_.Write("javascripts/ssb.js", "var SSB = {own: true};");
  Open(kSite);
  // Every override file is read and run (missing ones as empty texts), then the built-in
  // texts of the scripts no file replaced.
  std::vector<std::u16string> expected{u"", u"", u"", u"", u"", u"var SSB = {own: true};", u""};
  // Seven override texts are followed by the six built-in ones other than ssb.js (index 5), 13
  // statements in all.
  for (const auto& text : BuiltInsExcept({5})) expected.push_back(text);
  EXPECT_EQ(AfterVerify(), expected);
}

TEST_F(PageScriptTest, EmptyOverrideFileDoesNotReplaceTheBuiltInText) {
  MakeOverrideFolder("javascripts");
  temp_.Write("javascripts/json2.js", "");
  temp_.Write("javascripts/prefs.js", "prefs();");
  // The explicit length of 13 keeps the zero byte and "junk" in the file; a plain literal would
  // end after the 8 characters of "icons();".
  temp_.Write("javascripts/faviconFinder.js", std::string("icons();\0junk", 13));
  Open(kSite);
  std::vector<std::u16string> expected{u"", u"prefs();", u"", u"", u"", u"", u"icons();"};
  // Only 1 and 6 had a text, so five built-in scripts follow the seven override texts.
  for (const auto& text : BuiltInsExcept({1, 6})) expected.push_back(text);
  EXPECT_EQ(AfterVerify(), expected) << "json2.js stays built in; a zero byte ends a text";
}

// The folder beside the program is created first and the one above second, so the last lookup
// finds both and shows that the one above wins. Its path keeps the ".." unresolved, as in
// bin/../javascripts.
TEST_F(PageScriptTest, OverrideFolderIsLookedForAboveThenBesideTheProgram) {
  const std::u16string program = temp_.u16("bin/wisplets");
  EXPECT_EQ(OverrideScriptsFolder(program), u"") << "neither folder exists";
  MakeOverrideFolder("bin/javascripts");
  EXPECT_EQ(OverrideScriptsFolder(program), platform::JoinPath(temp_.u16("bin"), u"javascripts"));
  MakeOverrideFolder("javascripts");
  EXPECT_EQ(OverrideScriptsFolder(program),
            platform::JoinPath(platform::JoinPath(temp_.u16("bin"), u".."), u"javascripts"));

  EXPECT_EQ(OverrideScriptsFolder(u""), u"");
  EXPECT_EQ(OverrideScriptsFolder(u"wisplets"), u"") << "no folder in the path";
}

TEST_F(PageScriptTest, OverrideFolderBesideTheProgramIsUsed) {
  MakeOverrideFolder("bin/javascripts");
  temp_.Write("bin/javascripts/json2.js", "json();");
  Open(kSite);
  const std::vector<std::u16string> injected = AfterVerify();
  ASSERT_FALSE(injected.empty());
  EXPECT_EQ(injected[0], u"json();");
}

// The Wisplet is started from the script file's path, and the file's @url line names the site.
// Being local, the script needs no consent.
TEST_F(PageScriptTest, LocalExtensionScriptRunsLastWithoutAQuestion) {
  const std::string text = "// @url http://mail.test/\n// @name Mail\nmailExtension();\n";
  const std::u16string file = temp_.Write("mail.wsp.js", text);
  Open(file);
  std::vector<std::u16string> expected = BuiltInsExcept();
  expected.push_back(Utf8ToUtf16(text));
  EXPECT_EQ(AfterVerify(), expected);
  EXPECT_TRUE(frame_.questions.empty());
}

// The verify answer guards the extension script together with the built-in ones, so a true answer
// leaves nothing to run.
TEST_F(PageScriptTest, PageWithSsbGetsNoExtensionScriptEither) {
  const std::u16string file = temp_.Write("mail.wsp.js", "// @url http://mail.test/\nx();\n");
  pageHasSsb_ = true;
  Open(file);
  EXPECT_TRUE(AfterVerify().empty());
}

// --- Downloaded extension scripts ---

class DownloadedScriptTest : public PageScriptTest {
 protected:
  static constexpr char16_t kAddress[] = u"wisplets://ext.test/mail.wsp.js";
  const std::string kText = "// @url http://mail.test/\n// @name Mail\nfromTheWeb();\n";

  void SetUp() override { transport_.Serve(u"ext.test:80/mail.wsp.js", kText); }

  size_t ExtensionRuns() const { return Count(view_.statements, Utf8ToUtf16(kText)); }
  std::u16string StoredConsent() { return Stored(kAddress, u"script_consent"); }
  // Consent is stored as the MD5 hex of the script's bytes, so it holds for one exact text. Hex
  // digits are ASCII, so widening them one by one is enough.
  static std::u16string Digest(const std::string& text) {
    const std::string hex = Md5Hex(text);
    return std::u16string(hex.begin(), hex.end());
  }
};

// Follows one consent through its life: asked at the first page, reused for the second page of the
// window, then found in the store by a new window.
TEST_F(DownloadedScriptTest, AgreementRunsTheScriptAndIsRemembered) {
  frame_.consent = true;
  Open(kAddress);
  ASSERT_EQ(frame_.questions.size(), 1u);
  EXPECT_EQ(frame_.questions[0].name, u"Mail");
  EXPECT_EQ(frame_.questions[0].address, u"http://mail.test/");
  EXPECT_EQ(frame_.questions[0].host, u"ext.test");
  EXPECT_EQ(AfterVerify().back(), Utf8ToUtf16(kText)) << "after the page scripts";
  EXPECT_EQ(StoredConsent(), Digest(kText));

  Load(u"http://mail.test/page2");
  EXPECT_EQ(frame_.questions.size(), 1u) << "asked once per window";
  EXPECT_EQ(ExtensionRuns(), 2u);

  // The next start finds the consent in the store.
  ResetWindow();
  // A question would now be refused, so the run counted below can come only from the stored
  // consent.
  frame_.consent = false;
  Open(kAddress);
  EXPECT_TRUE(frame_.questions.empty());
  EXPECT_EQ(ExtensionRuns(), 1u);
}

// A refusal is remembered by the window alone. Nothing is written to the store, so the next window
// has no answer to find.
TEST_F(DownloadedScriptTest, RefusalRunsNothingAndIsNotStored) {
  frame_.consent = false;
  Open(kAddress);
  Load(u"http://mail.test/page2");
  EXPECT_EQ(frame_.questions.size(), 1u) << "not asked again in this window";
  EXPECT_EQ(ExtensionRuns(), 0u);
  EXPECT_EQ(AfterVerify(), BuiltInsExcept()) << "the page scripts still run";
  EXPECT_EQ(StoredConsent(), u"");

  ResetWindow();
  Open(kAddress);
  EXPECT_EQ(frame_.questions.size(), 1u) << "the next start asks again";
}

// The stored digest belongs to another text and does not match the downloaded one, so the old
// consent is void. Agreeing replaces it with the new digest.
TEST_F(DownloadedScriptTest, ChangedScriptAsksAgain) {
  Store(kAddress, u"script_consent", Digest("// an older text\n"));
  frame_.consent = true;
  Open(kAddress);
  EXPECT_EQ(frame_.questions.size(), 1u);
  EXPECT_EQ(ExtensionRuns(), 1u);
  EXPECT_EQ(StoredConsent(), Digest(kText));
}

// The first page is still waiting for the answer when the second one arrives. The second must not
// open another question, and after the answer the script belongs in the second page alone, hence
// one question and one run.
TEST_F(DownloadedScriptTest, PageLoadedWhileTheQuestionIsOpenGetsTheScriptOnce) {
  frame_.consent = true;
  bool reloaded = false;
  frame_.onQuestion = [&] {
    // The dialog's nested loop delivers the next page before the user answers.
    if (reloaded) return;
    // Set before the nested Load, so that a second question could not start a further load from
    // inside this one.
    reloaded = true;
    Load(u"http://mail.test/page2");
  };
  Open(kAddress);
  EXPECT_EQ(frame_.questions.size(), 1u);
  EXPECT_EQ(ExtensionRuns(), 1u);
  EXPECT_EQ(view_.statements.back(), Utf8ToUtf16(kText));
}

// The window is freed while its own call is waiting for the answer. Even though the user agrees,
// the code after the question must notice this before it touches the window.
TEST_F(DownloadedScriptTest, WindowGoneWhileTheQuestionIsOpenRunsNothing) {
  frame_.consent = true;
  frame_.onQuestion = [this] { dlg_.reset(); };
  Open(kAddress);
  EXPECT_EQ(ExtensionRuns(), 0u);
}

// --- Statements that finish later ---

TEST_F(PageScriptTest, ScriptsGoOnlyIntoTheLatestPage) {
  Start(kSite);
  Load(u"about:blank");
  // Held back only after the blank page, so what waits from here on is the verify statements of
  // pages a and b.
  view_.holdDone = true;
  Load(u"http://mail.test/a");
  Load(u"http://mail.test/b");
  // Both completions arrive now. The one for page a finds that a newer page has replaced it and
  // must inject nothing; otherwise there would be two sets.
  view_.FinishPending();
  EXPECT_EQ(Count(view_.statements, kVerifyStatement), 2u);
  EXPECT_EQ(AfterVerify(), BuiltInsExcept()) << "one set, after the second page's verify";

  // A return to the start page meanwhile leaves the blank page without scripts.
  Load(u"http://mail.test/c");
  Load(u"about:blank");
  // Taken after page c's verify statement was sent, so any growth would be scripts put into the
  // blank page.
  const size_t before = view_.statements.size();
  view_.FinishPending();
  EXPECT_EQ(view_.statements.size(), before);
}

TEST_F(PageScriptTest, NothingRunsWhenTheWindowEndsBeforeTheStatementIsDone) {
  Start(kSite);
  Load(u"about:blank");
  view_.holdDone = true;
  Load(kPage);
  // The window object still exists here but has ended; the second half of the test frees it
  // instead. A late completion must be harmless in both states.
  dlg_->OnDestroyed();
  view_.FinishPending();
  EXPECT_EQ(view_.statements, std::vector<std::u16string>{kVerifyStatement});

  Start(kSite);
  Load(u"about:blank");
  Load(kPage);
  dlg_.reset();  // the back end freed the window
  view_.FinishPending();
  // The view keeps its statements from the first half, so there is one verify statement for each
  // window and nothing after the second.
  EXPECT_EQ(Count(view_.statements, kVerifyStatement), 2u);
  EXPECT_EQ(view_.statements.back(), kVerifyStatement);
}

}  // namespace
}  // namespace wisplets
