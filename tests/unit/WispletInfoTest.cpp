/*
 * Checks how an address becomes a Wisplet: Resolve settles the shown url, the name, the script and
 * the registry key, and the later reads and writes of name, placement and preferences go to that
 * key. The main fixture puts a fake registry and a fake transport behind the services, so the
 * tests look at stored values and recorded requests. Two further parts run an extension script in
 * a site window and hold a background request open on a real thread to show that Resolve does not
 * wait for it.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "SiteWindowFixture.h"
#include "fakes/FakeRegistry.h"
#include "fakes/FakeServices.h"
#include "fakes/ScopedEnv.h"
#include "fakes/TempFolder.h"
#include "model/Md5.h"
#include "model/Utf.h"
#include "model/WispletInfo.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;
using testing::CFakeTransport;
using testing::CScopedEnv;
using testing::CTempFolder;

// Ends in a backslash so that a Wisplet's key name can be appended directly.
constexpr char16_t kWisplets[] = u"Software\\Veltrix\\Wisplets\\Wisplets\\";

class WispletInfoTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.registry = &registry_;
    services.transport = &transport_;
    return services;
  }

  // Looks the value up under the key of the full address text, as handed to Resolve. Whether the
  // read succeeded is not checked, so a test sees only the text.
  std::u16string Stored(const std::u16string& address, const std::u16string& value) {
    std::u16string text;
    registry_.GetString(kWisplets + KeyNameOf(address), value, text);
    return text;
  }

  // The order of these members matters: the TMP setting needs the folder's path, and the services
  // point at the registry and the transport. Being last, the services are also destroyed first,
  // while both fakes still exist.
  CTempFolder temp_;
  CScopedEnv tmp_{"TMP", temp_.str()};
  CScopedEnv host_{"WISPLETS_SERVICE_HOST", std::string("svc.test")};
  CFakeRegistry registry_;
  CFakeTransport transport_;
  CScopedServices services_{Make()};
};

// The derived name is in lower case, loses the ".NET" ending and has "_" for the slash, while the
// url and the key keep the address exactly as given.
TEST_F(WispletInfoTest, PlainAddressIsNamedFromTheAddress) {
  CWispletInfo info;
  EXPECT_TRUE(info.Resolve(u"Mail.Example.NET/Inbox"));
  EXPECT_EQ(info.url, u"Mail.Example.NET/Inbox");
  EXPECT_EQ(info.name, u"mail.example_inbox");
  EXPECT_TRUE(info.nameFromTitle);
  EXPECT_TRUE(info.script.empty());
  EXPECT_EQ(info.keyName, KeyNameOf(u"Mail.Example.NET/Inbox"));
  EXPECT_EQ(Stored(u"Mail.Example.NET/Inbox", u"name"), u"mail.example_inbox");
  EXPECT_EQ(Stored(u"Mail.Example.NET/Inbox", u"url"), u"Mail.Example.NET/Inbox");
  // The site menu request carries the address unchanged.
  ASSERT_EQ(transport_.requests.size(), 1u);
  EXPECT_EQ(transport_.requests[0].host, u"svc.test");
  EXPECT_EQ(transport_.requests[0].path, u"client/get_site_menu.php?u=Mail.Example.NET/Inbox");
}

// The key name is computed from the address text without normalising it, so a single slash gives a
// separate entry with its own name, placement and preferences.
TEST_F(WispletInfoTest, TrailingSlashMakesAnotherWisplet) {
  CWispletInfo a, b;
  a.Resolve(u"http://site.test");
  b.Resolve(u"http://site.test/");
  EXPECT_NE(a.keyName, b.keyName);
}

// The prefix is recognised in any case and taken off the url, but the key is still made from the
// whole text, prefix included.
TEST_F(WispletInfoTest, SchemePrefixWithoutSuffixIsAPlainSite) {
  CWispletInfo info;
  info.Resolve(u"WISPLETS://site.test/page");
  EXPECT_EQ(info.url, u"site.test/page");
  EXPECT_EQ(info.keyName, KeyNameOf(u"WISPLETS://site.test/page"));
  EXPECT_EQ(transport_.requests.size(), 1u) << "only the site menu request";
}

TEST_F(WispletInfoTest, ExtensionFileOnTheWebIsDownloadedAndRead) {
  // The fake is keyed by host, port and path; the address names no port, so the download is
  // expected on port 80.
  transport_.Serve(u"ext.test:80/mail.WSP.js",
                   "// @url http://mail.test/\r\n// @name Mail\r\nSSB.go();\r\n");
  CWispletInfo info;
  info.Resolve(u"wisplets://ext.test/mail.WSP.js");
  EXPECT_EQ(info.url, u"http://mail.test/");
  EXPECT_EQ(info.name, u"Mail");
  EXPECT_FALSE(info.nameFromTitle);
  // The file has no @include line, and "*" stands in for the missing list.
  EXPECT_EQ(info.includes, std::vector<std::u16string>{u"*"});
  EXPECT_NE(info.script.find(u"SSB.go();"), std::u16string::npos);
  EXPECT_EQ(info.scriptAddress, u"ext.test/mail.WSP.js");
  // The entry stores the address the Wisplet was opened with, not the @url it shows, so that
  // opening it from the store leads to the extension again.
  EXPECT_EQ(Stored(u"wisplets://ext.test/mail.WSP.js", u"url"), u"wisplets://ext.test/mail.WSP.js");
  EXPECT_EQ(Stored(u"wisplets://ext.test/mail.WSP.js", u"name"), u"Mail");
}

// Nothing is served for this host, so the download fails and the address itself becomes the site
// to show.
TEST_F(WispletInfoTest, ExtensionThatCannotBeFetchedOpensAsPlainSite) {
  CWispletInfo info;
  info.Resolve(u"http://gone.test/x.wisplets");
  EXPECT_EQ(info.url, u"http://gone.test/x.wisplets");
  EXPECT_TRUE(info.nameFromTitle);
}

// The content of a download is not judged: a body that arrives counts as the extension. Without
// @url and @name both fields stay empty, and there is no fallback to the plain site as there is
// after a failed download.
TEST_F(WispletInfoTest, ErrorPageIsTakenAsExtensionWithoutMetadata) {
  transport_.Serve(u"ext.test:80/x.wspbox", "<html>404</html>");
  CWispletInfo info;
  info.Resolve(u"http://ext.test/x.wspbox");
  EXPECT_EQ(info.url, u"");
  EXPECT_EQ(info.name, u"");
  EXPECT_FALSE(info.nameFromTitle);
}

TEST_F(WispletInfoTest, LocalFileIsAnExtensionAndSendsNothing) {
  const std::u16string path =
      temp_.Write("demo.wsp", "// @name Demo\n// @url http://demo.test/\n// @include a\n");
  CWispletInfo info;
  info.Resolve(path);
  EXPECT_EQ(info.name, u"Demo");
  EXPECT_EQ(info.url, u"http://demo.test/");
  EXPECT_EQ(info.includes, std::vector<std::u16string>{u"a"});
  // Not even the site menu is asked for, unlike with a plain site.
  EXPECT_TRUE(transport_.requests.empty());
  EXPECT_EQ(info.scriptAddress, u"") << "a local file is no download";
  EXPECT_EQ(Stored(path, u"url"), path);
}

TEST_F(WispletInfoTest, OutdatedKeyOfTheShownAddressIsRemoved) {
  const std::u16string path = temp_.Write("m.wsp", "// @url http://m.test/\n");
  // An older entry keyed by the shown address, naming this file.
  registry_.SetString(kWisplets + KeyNameOf(u"http://m.test/"), u"url", path);
  CWispletInfo info;
  info.Resolve(path);
  EXPECT_FALSE(registry_.KeyExists(kWisplets + KeyNameOf(u"http://m.test/")));
  EXPECT_TRUE(registry_.KeyExists(kWisplets + KeyNameOf(path)));
}

// An entry under the shown address is removed only if its url names the file being resolved and it
// has no subkeys. Each half of the test breaks one of these conditions.
TEST_F(WispletInfoTest, KeysOfOtherAddressesOrWithSubkeysStay) {
  const std::u16string path = temp_.Write("m.wsp", "// @url http://m.test/\n");
  const std::u16string shown = kWisplets + KeyNameOf(u"http://m.test/");
  registry_.SetString(shown, u"url", u"http://m.test/");  // a Wisplet of its own
  CWispletInfo info;
  info.Resolve(path);
  EXPECT_TRUE(registry_.KeyExists(shown));

  // Now the entry does name this file, so only the subkey added next keeps it.
  registry_.SetString(shown, u"url", path);
  registry_.SetString(shown + u"\\child", u"x", u"y");
  info.Resolve(path);
  EXPECT_TRUE(registry_.KeyExists(shown)) << "a plain delete keeps a key with subkeys";
}

TEST_F(WispletInfoTest, BadAddressesNeverFail) {
  // The explicit length 16 keeps the text after the embedded null, where a plain literal would
  // end. The long case has 1 << 20 = 1048576 units.
  const std::u16string cases[] = {u"", u"wisplets://", std::u16string(1 << 20, u'a'),
                                  std::u16string(u"http://a\0b.test/", 16), u"\u65e5\u672c.test"};
  for (const auto& address : cases) {
    CWispletInfo info;
    EXPECT_TRUE(info.Resolve(address));
    EXPECT_EQ(info.keyName.size(), 32u);
  }
}

TEST_F(WispletInfoTest, ResolveSurvivesABrokenStore) {
  registry_.broken = true;
  CWispletInfo info;
  EXPECT_TRUE(info.Resolve(u"http://a.test/"));
  EXPECT_EQ(info.ReadPrefs(false), u"");
  bool max = true, min = true;
  Rect rect;
  EXPECT_FALSE(info.ReadPlacement(max, min, rect));
}

// The text is 50009 units long with a non-ASCII letter near its end, so a cut or a lossy
// conversion would show. Writing with true and reading with false reach the same value.
TEST_F(WispletInfoTest, PreferencesRoundTripWhole) {
  CWispletInfo info;
  info.Resolve(u"http://a.test/");
  EXPECT_EQ(info.ReadPrefs(false), u"");
  const std::u16string prefs = u"{\"k\":\"" + std::u16string(50000, u'v') + u"\u00e9\"}";
  info.WritePrefs(true, prefs);
  EXPECT_EQ(info.ReadPrefs(false), prefs);
  EXPECT_EQ(Stored(u"http://a.test/", u"values"), prefs);
}

TEST_F(WispletInfoTest, NameAndPlacementRoundTrip) {
  CWispletInfo info;
  info.Resolve(u"http://a.test/");
  info.name = u"Title";
  info.SaveName();
  EXPECT_EQ(Stored(u"http://a.test/", u"name"), u"Title");

  // The letter is x for maximised, m for minimised and - for neither, followed by left, top, right
  // and bottom. Negative and upside down edges are stored as they are, without being put in order.
  info.SavePlacement(true, false, Rect{-10, 20, 800, -600});
  EXPECT_EQ(Stored(u"http://a.test/", u"dim"), u"x,-10,20,800,-600");
  // Both flags start as the opposite of what is expected, so the checks prove that the read sets
  // them.
  bool max = false, min = true;
  Rect rect;
  ASSERT_TRUE(info.ReadPlacement(max, min, rect));
  EXPECT_TRUE(max);
  EXPECT_FALSE(min);
  EXPECT_EQ(rect.left, -10);
  EXPECT_EQ(rect.bottom, -600);

  info.SavePlacement(false, true, Rect{1, 2, 3, 4});
  EXPECT_EQ(Stored(u"http://a.test/", u"dim"), u"m,1,2,3,4");
  info.SavePlacement(false, false, Rect{1, 2, 3, 4});
  EXPECT_EQ(Stored(u"http://a.test/", u"dim"), u"-,1,2,3,4");

  // With one of the four edges missing the whole value is refused.
  registry_.SetString(kWisplets + info.keyName, u"dim", u"x,1,2,3");
  EXPECT_FALSE(info.ReadPlacement(max, min, rect));
}

// The extension file's @include and @exclude patterns are read and kept, but no page of the
// Wisplet is out of their scope: its extension script runs in every page, whatever the patterns
// say.
class WispletScopeTest : public testing::SiteWindowTest {};

TEST_F(WispletScopeTest, TheExtensionScriptRunsInEveryPageWhateverItsPatterns) {
  const std::string text =
      "// @url http://mail.test/\n// @include http://mail.test/inbox/*\n// @exclude *\n"
      "scoped();\n";
  Start(temp_.Write("scoped.wsp.js", text));
  Load(u"about:blank");
  for (const char16_t* page :
       {u"http://mail.test/inbox/1", u"http://mail.test/logout", u"http://other.test/x.pdf"}) {
    Load(page);
    const std::vector<std::u16string> injected = AfterVerify();
    // Also guards the call of back() below, which is undefined on an empty vector.
    ASSERT_FALSE(injected.empty()) << Utf16ToUtf8(page);
    // The extension comes last among the injected scripts and is passed whole, metadata lines
    // included.
    EXPECT_EQ(injected.back(), Utf8ToUtf16(text)) << Utf16ToUtf8(page);
  }
}

}  // namespace
}  // namespace wisplets

namespace wisplets {
namespace {

// A service host that answers only when the test lets it.
class CHeldTransport : public ITransport {
 public:
  // Runs on the background thread. Waiting gives the mutex up, so the test can read the path and
  // call Release meanwhile; the false at the end reports a request without an answer.
  bool Get(const HttpRequest& request, IBodySink&) override {
    std::unique_lock<std::mutex> lock(mutex_);
    path_ = request.path;
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    done_ = true;
    changed_.notify_all();
    return false;
  }
  void Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  // Waits (with a generous limit that only keeps a fault from hanging the suite).
  bool WaitFor(bool CHeldTransport::*flag) {
    // Takes a pointer to either public flag, so one function serves both stages. The flag is
    // tested before sleeping, so a change made earlier is not missed; false means the time ran
    // out.
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return this->*flag; });
  }
  std::u16string path() {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
  }

  bool arrived_ = false;
  bool done_ = false;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
  std::u16string path_;
};

TEST(WispletInfoBackgroundTest, SiteMenuRequestInTheBackgroundNeverHoldsUpResolve) {
  // Runs the background work on a thread the test joins, so nothing outlives the test.
  struct CJoinedRunner : ITaskRunner {
    // Holds one task at a time: assigning to a std::thread that is still joinable ends the
    // program.
    void Post(std::function<void()> task) override { thread = std::thread(std::move(task)); }
    // Covers a test that stops before its own join, since destroying a joinable std::thread ends
    // the program too.
    ~CJoinedRunner() override {
      if (thread.joinable()) thread.join();
    }
    std::thread thread;
  };
  testing::CFakeRegistry registry;
  CHeldTransport transport;
  // Declared after the registry and the transport, so it is destroyed, and its thread joined,
  // before they go.
  CJoinedRunner runner;
  Services services;
  services.registry = &registry;
  services.transport = &transport;
  services.background = &runner;
  CScopedServices scoped(services);
  testing::CScopedEnv host("WISPLETS_SERVICE_HOST", std::string("svc.test"));

  CWispletInfo info;
  // Returns although the service host has not answered yet.
  EXPECT_TRUE(info.Resolve(u"http://slow.test/", SiteMenuRequest::Background));
  EXPECT_EQ(info.url, u"http://slow.test/");
  // The path is set just before this flag, so it can be read only once the request has arrived.
  ASSERT_TRUE(transport.WaitFor(&CHeldTransport::arrived_));
  EXPECT_EQ(transport.path(), u"client/get_site_menu.php?u=http://slow.test/");
  transport.Release();
  ASSERT_TRUE(transport.WaitFor(&CHeldTransport::done_));
  runner.thread.join();
}

}  // namespace
}  // namespace wisplets
