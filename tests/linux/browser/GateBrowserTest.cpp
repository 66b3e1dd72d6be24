// The page interface end to end: a real web view loads pages from loopback servers, the real
// extension defines `window.external` in its web process, and a CGateServer answers the calls
// with a recording gate on this test's main loop. Runs under an X server (xvfb-run).
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "LoopbackServer.h"
#include "fakes/PrivateHome.h"
#include "fakes/RecordingGate.h"
#include "linux/gtk/GateServer.h"

namespace wisplets {
namespace {

using testing::CLoopbackServer;
using testing::CRecordingGate;
using testing::LoopbackServerOptions;

// An upper limit only: a wait ends as soon as its condition holds, so a passing test does not
// spend this time.
constexpr auto kPatience = std::chrono::seconds(60);

// Iterates the default main context, as the program's UI thread does, until `done` holds.
bool RunUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // A periodic source so that the loop wakes to check the deadline even when nothing happens.
  const guint tick = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // Checked before the first iteration, because an iteration may block, and a condition that
  // already holds needs no event.
  bool reached = done();
  while (!reached && std::chrono::steady_clock::now() < deadline) {
    // TRUE lets the call sleep until a source is ready. The tick wakes it after about 50 ms at the
    // latest, so the deadline is overrun by little unless a handler itself takes long.
    g_main_context_iteration(nullptr, TRUE);
    reached = done();
  }
  // Removed whether the condition held or the time ran out, so that repeated waits do not pile up
  // timers on the shared context.
  g_source_remove(tick);
  return reached;
}

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A web context with the extension and the gate server, and one web view in an offscreen
// window, as the program's window back end sets them up.
class CGateBrowser {
 public:
  CGateBrowser() {
    // When the server does not start, the view stays null and ready() returns false, which the
    // tests check before they use the browser.
    if (!server_.Start()) return;
    context_ = webkit_web_context_new();
    // The sandbox and its folders have to be set up before the context starts its first web
    // process. A sandboxed process sees only the folders it is given, so without these two it
    // could neither load the extension nor reach the socket.
    webkit_web_context_set_sandbox_enabled(context_, TRUE);
    webkit_web_context_add_path_to_sandbox(context_, WISPLETS_WEBEXT_DIR, TRUE);
    // Read-only is enough: connecting to a socket does not write to its file system.
    webkit_web_context_add_path_to_sandbox(context_, server_.folder().c_str(), TRUE);
    // Emitted when a web process is about to start, so it must be connected before the view can
    // cause one.
    g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(OnInitialize), this);

    // The context of a view can be given only at construction, hence g_object_new with the
    // property and not a setter afterwards.
    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
    window_ = gtk_offscreen_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), 400, 300);
    // The container takes over the view's floating reference, so destroying the window later
    // releases the view too.
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view_, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view_, "create", G_CALLBACK(OnCreate), this);
    // The page id comes from the view, so this has to follow its creation. It comes before any
    // load, so a page that calls during parsing already finds its gate.
    server_.Register(pageId(), &gate_);
  }

  ~CGateBrowser() {
    server_.Unregister(pageId());
    // The id is read from the popup's view, so it must be unregistered before its window, and the
    // view with it, is destroyed.
    if (popup_ != nullptr) server_.Unregister(webkit_web_view_get_page_id(popup_));
    if (popupWindow_ != nullptr) gtk_widget_destroy(popupWindow_);
    if (window_ != nullptr) gtk_widget_destroy(window_);
    if (context_ != nullptr) g_object_unref(context_);
    server_.Stop();
  }

  bool ready() const { return view_ != nullptr; }
  uint64_t pageId() const { return webkit_web_view_get_page_id(view_); }
  CRecordingGate& gate() { return gate_; }
  CGateServer& server() { return server_; }
  // A window the page opened (one at most), a view related to the main one and so served by
  // the same web process, with a window of its own.
  WebKitWebView* popup() const { return popup_; }
  bool popupLoaded() const { return popupFinished_; }
  CRecordingGate& popupGate() { return popupGate_; }

  // Loads the address and waits until the page has finished loading.
  bool Load(const std::string& url) {
    // Both flags are cleared before the load starts; otherwise the end of an earlier load would
    // satisfy the wait at once.
    finished_ = false;
    failed_ = false;
    webkit_web_view_load_uri(view_, url.c_str());
    // WebKit reports a failed load first through load-failed and then still as finished. Waiting
    // for the finish alone therefore covers both outcomes, and failed_ is already set when it is
    // read.
    return RunUntil([&] { return finished_; }) && !failed_;
  }

  // Runs a statement in the page's main frame and returns its value as text ("exception: ..."
  // when it threw).
  std::string Evaluate(const std::string& script) { return EvaluateIn(view_, script); }

  static std::string EvaluateIn(WebKitWebView* view, const std::string& script) {
    struct Outcome {
      bool done = false;
      std::string text;
    } outcome;
    // The length -1 means that the script ends at its NUL, and the null world name selects the
    // page's own script world, where window.external is seen as the page sees it.
    webkit_web_view_evaluate_javascript(
        view, script.c_str(), -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
          // A script that throws yields no value but an error, which is turned into text so that
          // callers can compare it like any other result.
          if (value == nullptr) {
            out->text = std::string("exception: ") + (error != nullptr ? error->message : "");
            g_clear_error(&error);
          } else {
            // The text is a new allocation and the value is a reference owned by this callback, so
            // both are released after the copy.
            char* text = jsc_value_to_string(value);
            out->text = text != nullptr ? text : "";
            g_free(text);
            g_object_unref(value);
          }
          out->done = true;
        },
        &outcome);
    // Waiting runs the main loop and does not just block. The callback arrives through that loop,
    // and so do the gate calls that the script makes: the script cannot finish until this thread
    // has answered them.
    if (!RunUntil([&] { return outcome.done; })) return "timeout";
    return outcome.text;
  }

 private:
  static void OnInitialize(WebKitWebContext* context, gpointer data) {
    auto* self = static_cast<CGateBrowser*>(data);
    webkit_web_context_set_web_extensions_directory(context, WISPLETS_WEBEXT_DIR);
    // The socket path travels to the extension as its initialization data; this is how the code in
    // the web process learns where the gate server listens.
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new_string(self->server_.socketPath().c_str()));
  }
  static void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // The event also comes for the start, redirects and the commit of a load; only the last stage
    // counts.
    if (event == WEBKIT_LOAD_FINISHED) static_cast<CGateBrowser*>(data)->finished_ = true;
  }
  static GtkWidget* OnCreate(WebKitWebView* view, WebKitNavigationAction*, gpointer data) {
    auto* self = static_cast<CGateBrowser*>(data);
    // Returning null refuses the window, so a second window.open gets none and popup_ keeps its
    // first view.
    if (self->popup_ != nullptr) return nullptr;
    // A related view shares the web process of its opener, which is what makes two pages use one
    // extension connection.
    self->popup_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_related_view(view));
    self->popupWindow_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(self->popupWindow_), GTK_WIDGET(self->popup_));
    gtk_widget_show_all(self->popupWindow_);
    g_signal_connect(self->popup_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer me) {
                       if (event == WEBKIT_LOAD_FINISHED) {
                         static_cast<CGateBrowser*>(me)->popupFinished_ = true;
                       }
                     }),
                     self);
    // Registered before the view is handed back to WebKit, so the first call from the new page
    // already finds its own gate.
    self->server_.Register(webkit_web_view_get_page_id(self->popup_), &self->popupGate_);
    return GTK_WIDGET(self->popup_);
  }
  static gboolean OnLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer data) {
    static_cast<CGateBrowser*>(data)->failed_ = true;
    // FALSE lets the default handling of the failure go on; this handler only takes note of it.
    return FALSE;
  }

  // The gates are declared before the server that holds pointers to them, so they are destroyed
  // after it.
  CRecordingGate gate_;
  CRecordingGate popupGate_;
  CGateServer server_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* popup_ = nullptr;
  GtkWidget* popupWindow_ = nullptr;
  bool popupFinished_ = false;
  bool finished_ = false;
  bool failed_ = false;
};

// The page that calls every member while it is being parsed and keeps what it saw in
// `results` (as JSON in `report`).
constexpr const char* kMembersPage = R"(<!DOCTYPE html>
<html><head><title>members</title><script>
var results = {};
function attempt(f) {
  try { return 'returned ' + f(); } catch (e) { return 'threw ' + e.name + ': ' + e.message; }
}
var ext = window.external;
results.type = typeof ext;
results.version = ext.version;
results.visibleType = typeof ext.visible;
results.visible = ext.visible;
results.visibleIsAccessor = typeof Object.getOwnPropertyDescriptor(ext, 'visible').get;
results.methodType = typeof ext.getValue;
ext.setValue(1, 'x'); results.sameLine = ext.getValue(0);
var unicode = 'caf\u00e9 \u20ac \ud83d\ude00 nul:\u0000:end';
ext.setValue(0, unicode); results.unicode = ext.getValue(0) === unicode;
ext.setValue(0, 'a\ud800b'); results.lone = ext.getValue(0) === 'a\ufffdb';
results.missingSetValue = attempt(function () { return ext.setValue(0); });
results.missingGetValue = attempt(function () { return ext.getValue(); });
results.missingNotify = attempt(function () { return ext.notify('c', 1, 2, 3); });
results.nullIcon = attempt(function () { return ext.setIcon(null); });
results.throwingText = attempt(function () {
  return ext.setIcon({toString: function () { throw new RangeError('from the page'); }});
});
results.notObjects = attempt(function () { return ext.getPostBody('x', {}); });
results.extraArguments = attempt(function () { return ext.clearMenuItems(1, 2); });
window.external = 1; results.afterAssign = typeof window.external;
delete window.external; results.afterDelete = typeof window.external;
ext.getValue = null; results.memberAfterAssign = typeof ext.getValue;
ext.setIcon('http://example.invalid/icon.ico');
ext.addMenuItem('-', '', true);
ext.addMenuItem('Title', 'wispletsMenu.action(101)', 0);
ext.notify('<b>hi</b>', '200', 100.7, '5', true);
ext.navigate('javascript:void(0)');
ext.ensureVisible();
ext.verify(typeof SSB == 'object');
ext.verify(1);
ext.verify(2.5);
ext.verify(null);
ext.verify({a: 'b'});
var body = ext.getPostBody({b: '2', a: '1', n: 5}, ['f1', 'f2']);
results.body = Object.prototype.toString.call(body) + ':' + body.length + ':' + body[0] + ',' +
    body[body.length - 1];
results.done = true;
var report = JSON.stringify(results);
</script></head><body>members</body></html>)";

// A frame that reports to its parent whether it sees the interface.
constexpr const char* kChildPage = R"(<!DOCTYPE html>
<html><head><script>
var seen = typeof window.external;
var value = 'none';
try { value = window.external.getValue(0); } catch (e) { value = 'threw'; }
var report = location.search.substring(1) + ':' + seen + ':' + value;
parent.postMessage(report, '*');
// Also to the frame's own server, for parents that listen to nothing.
new Image().src = '/report?' + report;
</script></head><body>child</body></html>)";

// Another port makes another origin, so the second frame is foreign although it shows the same
// page. The third is sandboxed without allow-same-origin and so has an opaque origin despite its
// address. The listener is installed before the frames are parsed, so no report can arrive too
// early. The last frame is made by script, has no address and is inspected directly.
std::string FramesPage(uint16_t otherPort) {
  return R"(<!DOCTYPE html>
<html><head><script>
var reports = [];
window.addEventListener('message', function (e) { reports.push(e.data); });
</script></head><body>
<iframe src="/child.html?same"></iframe>
<iframe src="http://127.0.0.1:)" +
         std::to_string(otherPort) + R"(/child.html?cross"></iframe>
<iframe sandbox="allow-scripts" src="/child.html?sandboxed"></iframe>
<script>
var blank = document.createElement('iframe');
document.body.appendChild(blank);
var blankSees = typeof blank.contentWindow.external;
</script>
</body></html>)";
}

// Gives the whole program a private home before GTK and WebKit start (WebKit keeps caches and
// data below it: never the user's), and opens the display.
class CBrowserEnvironment : public ::testing::Environment {
 public:
  // googletest runs this once, before the suites set themselves up, so SetUpTestSuite can rely on
  // `root` and `displayed`.
  void SetUp() override {
    home = std::make_unique<testing::CPrivateHome>();
    root = home->folder().path();
    std::filesystem::create_directories(root / "site");
    // Unlike gtk_init, this returns FALSE without a display and does not end the program, so the
    // tests can be skipped.
    displayed = gtk_init_check(nullptr, nullptr);
  }
  void TearDown() override { home.reset(); }

  static inline std::unique_ptr<testing::CPrivateHome> home;
  static inline std::filesystem::path root;
  static inline bool displayed = false;
};

::testing::Environment* const kBrowserEnvironment =
    ::testing::AddGlobalTestEnvironment(new CBrowserEnvironment);

// A main page without any script of its own, so that its frames are judged before its
// document ever had a script context.
std::string QuietFramesPage(uint16_t otherPort) {
  return R"(<!DOCTYPE html>
<html><body>
<iframe src="/child.html?quiet-same"></iframe>
<iframe src="http://127.0.0.1:)" +
         std::to_string(otherPort) + R"(/child.html?quiet-cross"></iframe>
</body></html>)";
}

class GateBrowserTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path site = CBrowserEnvironment::root / "site";
    WriteFile(site / "members.html", kMembersPage);
    WriteFile(site / "child.html", kChildPage);
    WriteFile(site / "blank.html", "<!DOCTYPE html><title>blank</title>");
    // Both servers serve the same folder on different ports: the same files under two origins.
    LoopbackServerOptions options;
    options.root = site.string();
    site_ = new CLoopbackServer(options);
    otherSite_ = new CLoopbackServer(options);
    // The two frame pages contain the second server's port, so they can be written only once that
    // server exists.
    WriteFile(site / "frames.html", FramesPage(otherSite_->port()));
    WriteFile(site / "quiet.html", QuietFramesPage(otherSite_->port()));
    // One browser serves the whole suite, so the gate's settings, an opened popup and the loaded
    // page carry over from one test to the next. Without a display it stays null.
    if (CBrowserEnvironment::displayed) browser_ = new CGateBrowser();
  }

  static void TearDownTestSuite() {
    delete browser_;
    delete site_;
    delete otherSite_;
  }

  void SetUp() override {
    // This check must come first: without a display browser_ is null, and the line that asks
    // whether it is ready would dereference it.
    if (!CBrowserEnvironment::displayed) GTEST_SKIP() << "no display: run under xvfb-run";
    ASSERT_TRUE(site_->running() && otherSite_->running());
    ASSERT_TRUE(browser_->ready());
    // Clears only the recorded calls of the main gate. Values such as `stored` and `isVisible`
    // survive from earlier tests, so a test sets those it depends on.
    browser_->gate().calls.clear();
  }

  static CGateBrowser& browser() { return *browser_; }
  static CLoopbackServer& site() { return *site_; }

  static inline CLoopbackServer* site_ = nullptr;
  static inline CLoopbackServer* otherSite_ = nullptr;
  static inline CGateBrowser* browser_ = nullptr;
};

TEST_F(GateBrowserTest, PageScriptCallsEveryMemberSynchronously) {
  CRecordingGate& gate = browser().gate();
  // Set before the load because the page reads `visible` while it is being parsed. It is put back
  // afterwards since the suite shares the gate.
  gate.isVisible = false;
  gate.postBody = {0x00, 0x7F, 0xFF};
  ASSERT_TRUE(browser().Load(site().Url("/members.html")));
  gate.isVisible = true;

  // Each result is fetched by a script of its own after the load; String() turns booleans into
  // text for the comparison.
  auto result = [&](const std::string& name) {
    return browser().Evaluate("String(results." + name + ")");
  };
  EXPECT_EQ(result("done"), "true");
  EXPECT_EQ(result("type"), "object");
  EXPECT_EQ(result("version"), "1.92b");
  EXPECT_EQ(result("visibleType"), "boolean");
  EXPECT_EQ(result("visible"), "false");
  EXPECT_EQ(result("visibleIsAccessor"), "function");
  EXPECT_EQ(result("methodType"), "function");
  // The page sets "x" at index 1 and reads index 0 on the same line. Getting "x" back shows that
  // the set had arrived before the next statement ran, and that the recording gate ignores the
  // index.
  EXPECT_EQ(result("sameLine"), "x");
  EXPECT_EQ(result("unicode"), "true");
  EXPECT_EQ(result("lone"), "true");
  EXPECT_EQ(result("missingSetValue"), "threw TypeError: external.setValue: argument not optional");
  EXPECT_EQ(result("missingGetValue"), "threw TypeError: external.getValue: argument not optional");
  EXPECT_EQ(result("missingNotify"), "threw TypeError: external.notify: argument not optional");
  EXPECT_EQ(result("nullIcon"), "threw TypeError: external.setIcon: type mismatch in argument 1");
  // The exception thrown by the argument's own toString reaches the page unchanged, not wrapped in
  // a TypeError from the interface.
  EXPECT_EQ(result("throwingText"), "threw RangeError: from the page");
  EXPECT_EQ(result("notObjects"), "threw TypeError: external.getPostBody: invalid argument");
  EXPECT_EQ(result("extraArguments"), "returned undefined");
  // Neither assigning to window.external nor deleting it has an effect, and the same goes for
  // replacing one of its members.
  EXPECT_EQ(result("afterAssign"), "object");
  EXPECT_EQ(result("afterDelete"), "object");
  EXPECT_EQ(result("memberAfterAssign"), "function");
  // The gate returned the bytes 00, 7F and FF; the page sees length 3, first 0 and last 255. The
  // leading zero does not end the body, and FF is not treated as text.
  EXPECT_EQ(result("body"), "[object Uint8Array]:3:0,255");

  // What reached the window, converted to the declared types.
  ASSERT_EQ(gate.CallsTo("setValue").size(), 3u);
  EXPECT_EQ(gate.CallsTo("setValue")[0].args[0].int32Value(), 1);
  // The length is given because the text contains a NUL, at which the plain literal would end. It
  // counts UTF-16 units: the emoji takes two, which makes 19.
  EXPECT_EQ(gate.CallsTo("setValue")[1].args[1].stringValue(),
            std::u16string(u"caf\u00e9 \u20ac \U0001F600 nul:\0:end", 19));
  ASSERT_EQ(gate.CallsTo("setIcon").size(), 1u);  // the refused ones never arrived
  EXPECT_EQ(gate.CallsTo("setIcon")[0].args[0].stringValue(), u"http://example.invalid/icon.ico");
  const auto menu = gate.CallsTo("addMenuItem");
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].args[0].stringValue(), u"-");
  // For an integer parameter, true arrives as -1 and not as 1; the second item passes 0, which
  // stays 0.
  EXPECT_EQ(menu[0].args[2].int32Value(), -1);
  EXPECT_EQ(menu[1].args[1].stringValue(), u"wispletsMenu.action(101)");
  EXPECT_EQ(menu[1].args[2].int32Value(), 0);
  EXPECT_EQ(gate.CallsTo("clearMenuItems").size(), 1u);
  const auto notify = gate.CallsTo("notify");
  ASSERT_EQ(notify.size(), 1u);
  EXPECT_EQ(notify[0].args[0].stringValue(), u"<b>hi</b>");
  // The page passes '200', 100.7 and '5'. Text is converted to the number it spells, and 100.7
  // becomes 100, so the fraction is cut off and not rounded. The final true keeps its own type.
  EXPECT_EQ(notify[0].args[1].int32Value(), 200);
  EXPECT_EQ(notify[0].args[2].int32Value(), 100);
  EXPECT_EQ(notify[0].args[3].doubleValue(), 5.0);
  EXPECT_EQ(notify[0].args[4].kind(), CVariant::Kind::Bool);
  EXPECT_EQ(gate.CallsTo("navigate")[0].args[0].stringValue(), u"javascript:void(0)");
  EXPECT_EQ(gate.CallsTo("ensureVisible").size(), 1u);
  const auto verify = gate.CallsTo("verify");
  ASSERT_EQ(verify.size(), 5u);
  EXPECT_EQ(verify[0].args[0].kind(), CVariant::Kind::Bool);
  // The page never defines SSB, so the typeof comparison yields false. The value arrives as a real
  // boolean, and the next four keep the types that script gave them: 1 is an Int32 while 2.5 is a
  // Double.
  EXPECT_FALSE(verify[0].args[0].boolValue());
  EXPECT_EQ(verify[1].args[0].kind(), CVariant::Kind::Int32);
  EXPECT_EQ(verify[2].args[0].kind(), CVariant::Kind::Double);
  EXPECT_EQ(verify[3].args[0].kind(), CVariant::Kind::Null);
  EXPECT_EQ(verify[4].args[0].kind(), CVariant::Kind::Object);
  const auto post = gate.CallsTo("getPostBody");
  ASSERT_EQ(post.size(), 1u);
  // The properties keep the page's order, b before a, and the number n: 5 is left out because only
  // text properties count. An array arrives the same way, with its indexes "0" and "1" as names.
  EXPECT_EQ(post[0].args[0].textProperties(),
            (CVariant::TextProperties{{u"b", u"2"}, {u"a", u"1"}}));
  EXPECT_EQ(post[0].args[1].textProperties(),
            (CVariant::TextProperties{{u"0", u"f1"}, {u"1", u"f2"}}));
}

TEST_F(GateBrowserTest, OnlyFramesOfTheMainFramesOriginSeeTheInterface) {
  browser().gate().stored = u"stored";
  ASSERT_TRUE(browser().Load(site().Url("/frames.html")));
  // The frames report by message, which may come after the load has finished, so the page is
  // polled. Each poll is itself an Evaluate that runs the main loop and so lets the frames' calls
  // be answered in the meantime.
  ASSERT_TRUE(RunUntil([&] { return browser().Evaluate("String(reports.length)") == "3"; }));
  // The frames finish in no fixed order, so the reports are sorted. Where external is undefined,
  // reading getValue from it throws, hence "undefined:threw"; the accepted frame reads the stored
  // text.
  const std::string reports = browser().Evaluate("reports.slice().sort().join('|')");
  EXPECT_EQ(reports, "cross:undefined:threw|same:object:stored|sandboxed:undefined:threw");
  // A frame without an address of its own has its creator's origin.
  EXPECT_EQ(browser().Evaluate("blankSees"), "object");
}

TEST_F(GateBrowserTest, FramesOfAPageWithoutScriptAreJudgedToo) {
  browser().gate().stored = u"stored";
  ASSERT_TRUE(browser().Load(site().Url("/quiet.html")));
  const auto reports = [](CLoopbackServer& server) {
    std::string found;
    // The page listens to nothing, so the reports are taken from the image requests that each
    // frame sends to its own server. The prefix "quiet-" keeps out the requests that the frames of
    // the other page sent to the same servers.
    for (const auto& request : server.RequestsTo("/report?quiet-")) found += request.target + "|";
    return found;
  };
  ASSERT_TRUE(RunUntil([&] { return !reports(site()).empty() && !reports(*otherSite_).empty(); }));
  // The exact text, with a single closing bar, also shows that the frame reported once.
  EXPECT_EQ(reports(site()), "/report?quiet-same:object:stored|");
  EXPECT_EQ(reports(*otherSite_), "/report?quiet-cross:undefined:threw|");
}

// Each page's calls reach its own window, also in a window it opened, which shares its web
// process (and so the extension's one connection).
TEST_F(GateBrowserTest, APopupWindowsCallsReachThePopup) {
  ASSERT_TRUE(browser().Load(site().Url("/blank.html")));
  // The two gates hold different texts, so each answer tells which gate it came from.
  browser().gate().stored = u"main";
  browser().popupGate().stored = u"popup";
  // The final 'opened' is the value of the script, so Evaluate converts a plain text and not the
  // new window object.
  EXPECT_EQ(browser().Evaluate("window.popup = window.open('/blank.html', '_blank'); 'opened'"),
            "opened");
  ASSERT_TRUE(RunUntil([&] { return browser().popupLoaded(); }));
  EXPECT_EQ(CGateBrowser::EvaluateIn(browser().popup(),
                                     "window.external.setIcon('popup.ico');"
                                     "window.external.getValue(0)"),
            "popup");
  // Asked after the popup has made its calls: the shared connection must still lead this page to
  // its own gate.
  EXPECT_EQ(browser().Evaluate("window.external.getValue(0)"), "main");
  ASSERT_EQ(browser().popupGate().CallsTo("setIcon").size(), 1u);
  EXPECT_TRUE(browser().gate().CallsTo("setIcon").empty());
}

TEST_F(GateBrowserTest, StatementsRunByTheWindowReadValuesBack) {
  ASSERT_TRUE(browser().Load(site().Url("/blank.html")));
  browser().gate().stored = u"from the window";
  // Here the program runs the script, not the page, and the synchronous call back into the program
  // must still be answered while it waits for the result.
  EXPECT_EQ(browser().Evaluate("window.external.getValue(0)"), "from the window");
  browser().Evaluate("window.external.verify(typeof SSB == 'object')");
  ASSERT_EQ(browser().gate().CallsTo("verify").size(), 1u);
  EXPECT_EQ(browser().gate().CallsTo("verify")[0].args[0].Low16(), 0);
}

TEST_F(GateBrowserTest, ASynchronousCallRunsNoOtherPageWork) {
  ASSERT_TRUE(browser().Load(site().Url("/blank.html")));
  // The timer is due at once but queued before the call. If the page's event loop ran while
  // getValue waits for its answer, the result would be "timer,after call".
  EXPECT_EQ(browser().Evaluate("var order = [];"
                               "setTimeout(function () { order.push('timer'); }, 0);"
                               "window.external.getValue(0); order.push('after call');"
                               "order.join()"),
            "after call");
}

TEST_F(GateBrowserTest, TenMegabyteTextsRoundTrip) {
  ASSERT_TRUE(browser().Load(site().Url("/blank.html")));
  // Joining n + 1 empty elements yields n copies of the separator: 10 * 1024 * 1024 = 10485760
  // characters, and with 'end' 10485763. The character lies outside ASCII, so its encoding is
  // exercised too.
  const std::string answer = browser().Evaluate(
      "var big = new Array(10 * 1024 * 1024 + 1).join('\\u00e9') + 'end';"
      "window.external.setValue(0, big);"
      "var back = window.external.getValue(0);"
      "(back === big) + ':' + back.length");
  EXPECT_EQ(answer, "true:10485763");
  EXPECT_EQ(browser().gate().stored.size(), 10485763u);
}

TEST_F(GateBrowserTest, APageWithoutAWindowGetsHarmlessDefaults) {
  ASSERT_TRUE(browser().Load(site().Url("/blank.html")));
  // The page stays loaded and only its registration goes, as for a page whose window has closed.
  browser().server().Unregister(browser().pageId());
  const std::string answer = browser().Evaluate(
      "var e = window.external;"
      "[e.version, e.visible, JSON.stringify(e.getValue(0)), typeof e.setValue(0, 'lost'),"
      " e.getPostBody({}, []).length].join()");
  // Registered again before the checks, because later tests use the same browser.
  browser().server().Register(browser().pageId(), &browser().gate());
  // In order: the version, visible as true, an empty text shown as two quotes by JSON.stringify,
  // nothing from setValue, and a post body of length 0. None of the calls threw.
  EXPECT_EQ(answer, "1.92b,true,\"\",undefined,0");
  EXPECT_TRUE(browser().gate().calls.empty());
}

// A program that no longer answers: the members throw instead of hanging the page, except
// `version`, which the extension knows itself.
TEST(GateBrowserStoppedTest, MembersThrowWhenTheProgramIsGone) {
  if (!CBrowserEnvironment::displayed) GTEST_SKIP() << "no display: run under xvfb-run";
  // This test stops the server, so it uses a browser of its own and leaves the suite's shared one
  // alone.
  CGateBrowser browser;
  ASSERT_TRUE(browser.ready());
  ASSERT_TRUE(browser.Load("about:blank"));
  // A call that succeeds first proves that the connection worked, so the error below comes from
  // stopping the server and not from a missing interface.
  EXPECT_EQ(browser.Evaluate("typeof window.external.getValue(0)"), "string");
  browser.server().Stop();
  // The script catches the error itself and can therefore go on to read `version`, which must
  // still be available after the failed call.
  EXPECT_EQ(browser.Evaluate("var answer;"
                             "try { window.external.getValue(0); answer = 'answered'; }"
                             "catch (e) { answer = e.name + ': ' + e.message; }"
                             "answer + '|' + window.external.version"),
            "Error: external.getValue: the program does not answer|1.92b");
}

}  // namespace
}  // namespace wisplets
