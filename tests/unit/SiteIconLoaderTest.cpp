// The site icon of a window: the page's icon, the service host's larger one, the icon cache
// file and the window's icons, through a site window with fake frame, transport, user
// interface and decoder. Icon files here are text: "ICON name" decodes as the icon "name"
// (with "@32" when asked for the big size), anything else is no image.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "SiteWindowFixture.h"
#include "model/IconCache.h"
#include "model/Md5.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "window/SiteIconLoader.h"

namespace wisplets {
namespace {

using testing::SiteWindowTest;

constexpr char16_t kSite[] = u"http://site.test/";
constexpr char16_t kIconA[] = u"http://site.test/a.ico";
constexpr char16_t kIconB[] = u"http://site.test/b.png";
constexpr char16_t kIconC[] = u"http://site.test/c.ico";
constexpr char16_t kBigA[] = u"http://big.test/a-48.png";
constexpr char16_t kBigB[] = u"http://big.test/b-48.png";

class CNamedIcon : public IIconImage {
 public:
  explicit CNamedIcon(std::string name) : name(std::move(name)) {}
  std::string name;
};

std::string NameOf(const IconImage& icon) {
  if (!icon) return "none";
  const auto* named = dynamic_cast<const CNamedIcon*>(icon.get());
  return named ? named->name : "?";
}

std::vector<std::string> NamesOf(const std::vector<IconImage>& icons) {
  std::vector<std::string> names;
  for (const IconImage& icon : icons) names.push_back(NameOf(icon));
  return names;
}

class CFakeIconDecoder : public IIconDecoder {
 public:
  IconImage LoadIconFile(const std::u16string& path, IconSize size) override {
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileBytes(path, bytes)) return nullptr;
    const std::string text(bytes.begin(), bytes.end());
    if (text.rfind("ICON ", 0) != 0) return nullptr;
    return std::make_shared<CNamedIcon>(text.substr(5) + (size == IconSize::Big ? "@32" : ""));
  }
};

// Keeps posted work until the test runs it, so that a test sees what runs at once.
class CHeldRunner : public ITaskRunner {
 public:
  void Post(std::function<void()> task) override {
    tasks.push_back(std::move(task));
    ++posted;
  }
  bool RunOne() {
    if (tasks.empty()) return false;
    std::function<void()> task = std::move(tasks.front());
    tasks.erase(tasks.begin());
    task();
    return true;
  }
  std::vector<std::function<void()>> tasks;
  int posted = 0;
};

// The transport's key of an address's request.
std::u16string KeyOf(const std::u16string& address) {
  std::u16string rest = address.substr(address.find(u"://") + 3);
  const size_t slash = rest.find(u'/');
  return rest.substr(0, slash) + u":80" + rest.substr(slash);
}

std::u16string HiresKeyOf(const std::u16string& iconAddress) {
  return u"svc.test:80/hires.favicon/get.php?url=" + iconAddress;
}

class SiteIconLoaderTest : public SiteWindowTest {
 protected:
  SiteIconLoaderTest() {
    // The application data folder on Windows, where the icon cache lives.
    std::filesystem::create_directories(temp_.path() / "appdata");
    Services services = Make();
    services.background = &runner_;
    scoped_ = std::make_unique<CScopedServices>(services);
  }
  ~SiteIconLoaderTest() override { dlg_.reset(); }

  CMainDlg& Open(const std::u16string& address = kSite, WindowKind kind = WindowKind::Main) {
    WindowEnvironment environment = Environment(address);
    environment.icons = decoder_;
    CMainDlg& dlg = StartWith(environment, kind);
    Settle();
    // Only what the icons cause counts from here on (the window's start asks for its menu).
    transport_.requests.clear();
    runner_.posted = 0;
    return dlg;
  }

  // Runs the background work and the results it hands to the window until nothing is left.
  void Settle() {
    while (runner_.RunOne() || ui_.RunOneLater()) {
    }
  }

  void SetIcon(const std::u16string& url) {
    Page().setIcon(url);
    Settle();
  }

  void ServeIcon(const std::u16string& address, const std::string& body) {
    transport_.Serve(KeyOf(address), body);
  }
  void ServeHires(const std::u16string& iconAddress, const std::string& reply) {
    transport_.Serve(HiresKeyOf(iconAddress), reply);
  }

  std::u16string CachePath() { return GetIconCachePath(KeyNameOf(kSite)); }
  std::string CacheFile() {
    std::vector<uint8_t> bytes;
    if (!platform::ReadFileBytes(CachePath(), bytes)) return "<no file>";
    return std::string(bytes.begin(), bytes.end());
  }

  // The requests for anything but the site menu, as keys.
  std::vector<std::u16string> IconRequests() const {
    std::vector<std::u16string> keys;
    for (const HttpRequest& request : transport_.requests) {
      const std::u16string key = testing::CFakeTransport::Key(request);
      if (key.find(u"get_site_menu") == std::u16string::npos) keys.push_back(key);
    }
    return keys;
  }

  // Downloads left in the temporary folder.
  std::vector<std::string> TempFilesLeft() const {
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(temp_.path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("wisplets-", 0) == 0) left.push_back(name);
    }
    return left;
  }

  testing::CScopedEnv appData_{"APPDATA", temp_.str("appdata")};
  CHeldRunner runner_;
  std::unique_ptr<CScopedServices> scoped_;
  std::shared_ptr<CFakeIconDecoder> decoder_ = std::make_shared<CFakeIconDecoder>();
};

// The first icon address of a window, with what the site and the service host answer.
struct FirstIconCase {
  const char* name;
  const char* pageIcon;  // nullptr: no answer at all
  const char* hiresReply;
  const char* bigIcon;  // served at kBigA; nullptr: no answer
  std::vector<std::string> small;
  std::vector<std::string> big;
  std::string cache;
  std::vector<std::u16string> requests;
};

TEST_F(SiteIconLoaderTest, FirstIconOfAWindow) {
  const std::u16string page = KeyOf(kIconA);
  const std::u16string hires = HiresKeyOf(kIconA);
  const std::u16string big = KeyOf(kBigA);
  const std::string bigReply = "http://big.test/a-48.png";
  const std::vector<FirstIconCase> cases = {
      {"page icon only", "ICON a", "", nullptr, {"a"}, {"a"}, "ICON a", {page, hires}},
      {"larger icon found",
       "ICON a",
       bigReply.c_str(),
       "ICON a48",
       {"a"},
       {"a48@32"},
       "ICON a48",
       {page, hires, big}},
      // A server that ends its reply with a line end still names the address.
      {"reply with line end",
       "ICON a",
       "  http://big.test/a-48.png\r\n",
       "ICON a48",
       {"a"},
       {"a48@32"},
       "ICON a48",
       {page, hires, big}},
      {"larger icon is no image",
       "ICON a",
       bigReply.c_str(),
       "<html>not found</html>",
       {"a"},
       {"a"},
       "ICON a",
       {page, hires, big}},
      {"larger icon unreachable",
       "ICON a",
       bigReply.c_str(),
       nullptr,
       {"a"},
       {"a"},
       "ICON a",
       {page, hires, big}},
      {"page icon is no image", "GIF89a junk", "", nullptr, {}, {}, "<no file>", {page, hires}},
      {"page icon is empty", "", "", nullptr, {}, {}, "<no file>", {page, hires}},
      {"page icon unreachable, larger icon found",
       nullptr,
       bigReply.c_str(),
       "ICON a48",
       {},
       {"a48@32"},
       "ICON a48",
       {page, hires, big}},
      // An error page or a message in place of an address is not fetched.
      {"reply is no address",
       "ICON a",
       "<html><body>404 Not Found</body></html>",
       nullptr,
       {"a"},
       {"a"},
       "ICON a",
       {page, hires}},
      {"reply of two lines",
       "ICON a",
       "http://big.test/a-48.png\nhttp://big.test/other.png",
       nullptr,
       {"a"},
       {"a"},
       "ICON a",
       {page, hires}},
      {"reply with another scheme",
       "ICON a",
       "file:///etc/passwd",
       nullptr,
       {"a"},
       {"a"},
       "ICON a",
       {page, hires}},
  };
  for (const FirstIconCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetWindow();
    platform::DeleteFilePath(CachePath());
    transport_.replies.clear();
    Open();
    if (c.pageIcon) ServeIcon(kIconA, c.pageIcon);
    ServeHires(kIconA, c.hiresReply);
    if (c.bigIcon) ServeIcon(kBigA, c.bigIcon);

    SetIcon(kIconA);

    EXPECT_EQ(NamesOf(frame_.smallIcons), c.small);
    EXPECT_EQ(NamesOf(frame_.bigIcons), c.big);
    EXPECT_EQ(CacheFile(), c.cache);
    EXPECT_EQ(IconRequests(), c.requests);
    EXPECT_EQ(TempFilesLeft(), std::vector<std::string>());
    EXPECT_EQ(NameOf(dlg_->iconLoader().smallIcon()), c.small.empty() ? "none" : c.small.back());
  }
}

// The cache file follows the best icon the window found; the small icon always follows the
// page; an address loaded before is never fetched again.
TEST_F(SiteIconLoaderTest, LaterAddressesOfAWindow) {
  Open();
  ServeIcon(kIconA, "ICON a");
  ServeHires(kIconA, "");
  ServeIcon(kIconB, "ICON b");
  ServeHires(kIconB, "http://big.test/b-48.png");
  ServeIcon(kBigB, "ICON b48");
  ServeIcon(kIconC, "ICON c");
  ServeHires(kIconC, "");

  SetIcon(kIconA);
  EXPECT_EQ(CacheFile(), "ICON a");

  // A larger icon found: cache and big window icon take it, the small icon is the page's.
  SetIcon(kIconB);
  EXPECT_EQ(CacheFile(), "ICON b48");
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(NamesOf(frame_.bigIcons), (std::vector<std::string>{"a", "b48@32"}));

  // No larger icon, and not the first: the cache and the big icon stay.
  SetIcon(kIconC);
  EXPECT_EQ(CacheFile(), "ICON b48");
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(NamesOf(frame_.bigIcons), (std::vector<std::string>{"a", "b48@32"}));

  // Back and forth: each address was downloaded once.
  transport_.requests.clear();
  SetIcon(kIconA);
  SetIcon(kIconB);
  SetIcon(kIconB);  // the same address again does nothing
  SetIcon(kIconA);
  EXPECT_EQ(IconRequests(), std::vector<std::u16string>());
  EXPECT_EQ(runner_.posted, 3);
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"a", "b", "c", "a", "b", "a"}));
  EXPECT_EQ(CacheFile(), "ICON b48");
}

TEST_F(SiteIconLoaderTest, AFailedAddressIsNotTriedAgainAndKeepsTheIconShown) {
  Open();
  ServeIcon(kIconA, "ICON a");
  ServeIcon(kIconC, "<html>not found</html>");
  // The window's first address fails: the first icon that loads is the window's first icon.
  SetIcon(kIconC);
  EXPECT_EQ(CacheFile(), "<no file>");
  SetIcon(kIconA);
  EXPECT_EQ(CacheFile(), "ICON a");
  EXPECT_EQ(NamesOf(frame_.bigIcons), (std::vector<std::string>{"a"}));
  SetIcon(kIconB);  // nobody answers
  SetIcon(kIconA);
  transport_.requests.clear();
  SetIcon(kIconB);
  EXPECT_EQ(IconRequests(), std::vector<std::u16string>());
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"a"}));
  EXPECT_EQ(NameOf(dlg_->iconLoader().smallIcon()), "a");
  ASSERT_TRUE(dlg_->iconLoader().Loaded(kIconB).has_value());
  EXPECT_FALSE(dlg_->iconLoader().Loaded(kIconB)->small);
}

// Thousands of new addresses while a load runs: one load at a time, and after it only the
// page's latest address.
TEST_F(SiteIconLoaderTest, ManyAddressesAtOnceLoadOneAfterAnother) {
  Open();
  ServeIcon(kIconA, "ICON a");
  ServeIcon(u"http://site.test/last.ico", "ICON last");
  Page().setIcon(kIconA);
  for (int i = 0; i < 5000; ++i) {
    Page().setIcon(u"http://site.test/n" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                   u"-" + Utf8ToUtf16(std::to_string(i)) + u".ico");
  }
  Page().setIcon(u"http://site.test/last.ico");
  EXPECT_EQ(runner_.posted, 1);
  Settle();
  EXPECT_EQ(runner_.posted, 2);
  // The first load finished after the page had moved on: its icon is not shown.
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"last"}));
  EXPECT_EQ(NamesOf(frame_.bigIcons), (std::vector<std::string>{"a"}));
  EXPECT_EQ(CacheFile(), "ICON a");
}

TEST_F(SiteIconLoaderTest, ReturningToAKnownAddressWhileALoadRuns) {
  Open();
  ServeIcon(kIconA, "ICON a");
  ServeIcon(kIconB, "ICON b");
  ServeIcon(kIconC, "ICON c");
  SetIcon(kIconA);
  Page().setIcon(kIconB);  // held in the runner
  Page().setIcon(kIconC);  // waits
  Page().setIcon(kIconA);  // known: shown at once, and C no longer waits
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"a"}));
  Settle();
  EXPECT_EQ(runner_.posted, 2);
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(dlg_->iconLoader().Loaded(kIconC).has_value());
  EXPECT_EQ(NameOf(dlg_->iconLoader().Loaded(kIconB)->small), "b");
}

// A window that goes while its icon loads: the load ends, nothing reaches the window.
TEST_F(SiteIconLoaderTest, AWindowThatGoesDropsTheResult) {
  for (const bool destroyFirst : {true, false}) {
    SCOPED_TRACE(destroyFirst ? "window destroyed" : "window's logic freed");
    ResetWindow();
    Open();
    ServeIcon(kIconA, "ICON a");
    Page().setIcon(kIconA);
    if (destroyFirst) {
      dlg_->OnDestroyed();
    } else {
      dlg_.reset();
    }
    while (runner_.RunOne()) {
    }
    EXPECT_TRUE(ui_.later.empty());
    EXPECT_TRUE(frame_.smallIcons.empty());
    EXPECT_TRUE(frame_.bigIcons.empty());
    EXPECT_EQ(TempFilesLeft(), std::vector<std::string>());
    // The load itself ran: the Wisplet's cache still gets its first icon.
    EXPECT_EQ(CacheFile(), "ICON a");
    platform::DeleteFilePath(CachePath());
  }
}

// A result already on its way to the window's thread when the window goes.
TEST_F(SiteIconLoaderTest, AResultPostedBeforeTheWindowWentIsDropped) {
  Open();
  ServeIcon(kIconA, "ICON a");
  Page().setIcon(kIconA);
  while (runner_.RunOne()) {
  }
  ASSERT_FALSE(ui_.later.empty());
  dlg_.reset();
  Settle();
  EXPECT_TRUE(frame_.smallIcons.empty());
}

TEST_F(SiteIconLoaderTest, PopupWindowsShowIconsButWriteNoCacheFile) {
  Open(kSite, WindowKind::Popup);
  ServeIcon(kIconA, "ICON a");
  SetIcon(kIconA);
  EXPECT_EQ(NamesOf(frame_.smallIcons), (std::vector<std::string>{"a"}));
  EXPECT_EQ(NamesOf(frame_.bigIcons), (std::vector<std::string>{"a"}));
  EXPECT_EQ(CacheFile(), "<no file>");
}

TEST_F(SiteIconLoaderTest, WithoutServiceHostNothingIsAskedOfIt) {
  testing::CScopedEnv noHost("WISPLETS_SERVICE_HOST", std::string());
  Open();
  ServeIcon(kIconA, "ICON a");
  SetIcon(kIconA);
  EXPECT_EQ(IconRequests(), std::vector<std::u16string>{KeyOf(kIconA)});
  EXPECT_EQ(CacheFile(), "ICON a");
}

// Icons larger than any icon are not downloaded whole, and leave no file behind.
TEST_F(SiteIconLoaderTest, AHugeIconIsRefused) {
  Open();
  transport_.chunkSize = 1 << 20;
  ServeIcon(kIconA, "ICON " + std::string(kMaxIconFileBytes, 'x'));
  SetIcon(kIconA);
  EXPECT_TRUE(frame_.smallIcons.empty());
  EXPECT_EQ(CacheFile(), "<no file>");
  EXPECT_EQ(TempFilesLeft(), std::vector<std::string>());
}

TEST_F(SiteIconLoaderTest, AnAddressLongerThanAnyIconsIsNotFetched) {
  Open();
  SetIcon(u"http://site.test/" + std::u16string(10 << 20, u'a'));
  EXPECT_TRUE(IconRequests().empty());
  EXPECT_TRUE(frame_.smallIcons.empty());
}

TEST_F(SiteIconLoaderTest, WithoutDecoderNothingIsLoaded) {
  decoder_.reset();
  Open();
  ServeIcon(kIconA, "ICON a");
  SetIcon(kIconA);
  EXPECT_EQ(runner_.posted, 0);
  EXPECT_TRUE(IconRequests().empty());
}

TEST(HiresIconAddressTest, TakesOneAddressOnly) {
  const struct {
    std::u16string reply;
    std::u16string address;
  } cases[] = {
      {u"http://big.test/a.png", u"http://big.test/a.png"},
      {u"HTTPS://big.test/a.png", u"HTTPS://big.test/a.png"},
      {u"\r\n http://big.test/a.png \n", u"http://big.test/a.png"},
      {u"big.test/a.png", u"big.test/a.png"},  // no scheme: read as host and path
      {u"127.0.0.1:8080/a.png", u"127.0.0.1:8080/a.png"},
      {u"", u""},
      {u" \r\n\t", u""},
      {u"not found", u""},
      {u"http://big.test/a b.png", u""},
      {u"http://big.test/a.png\nhttp://other.test/", u""},
      {u"ftp://big.test/a.png", u""},
      {u"file:///etc/passwd", u""},
      {u"http://big.test/a" + std::u16string(1, u'\0') + u".png", u""},
      {u"http://big.test/" + std::u16string(2100, u'a'), u""},
      {u"http://big.test/" + std::u16string(2000, u'a'),
       u"http://big.test/" + std::u16string(2000, u'a')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HiresIconAddress(c.reply), c.address) << Utf16ToUtf8(c.reply.substr(0, 60));
  }
}

}  // namespace
}  // namespace wisplets
