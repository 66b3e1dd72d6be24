// The one rule for "javascript:" addresses, and the browser view's Navigate that applies it
// (and the completion of addresses without a scheme) to every address a back end is asked to
// load.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fakes/FakeSiteWindow.h"
#include "model/AddressCompletion.h"
#include "window/AddressPolicy.h"

namespace wisplets {
namespace {

using testing::CFakeBrowserView;

struct JavascriptCase {
  const char* name;
  std::u16string url;
  std::optional<std::u16string> code;  // nothing: not a "javascript:" address
};

const JavascriptCase kJavascriptCases[] = {
    {"plain", u"javascript:a()", u"a()"},
    // Leading blanks and control characters are skipped, as browsers do.
    {"a leading blank", u" javascript:a()", u"a()"},
    {"leading tab, line feed and blank", u"\t\n javascript:a()", u"a()"},
    {"leading NUL and unit separator", std::u16string(u"\0\x1f javascript:a()", 17), u"a()"},
    {"a leading no-break space is no blank", u"\u00a0javascript:a()", std::nullopt},
    // The scheme in any case, but only ASCII letters fold.
    {"capitals", u"JAVASCRIPT:a()", u"a()"},
    {"mixed case", u"JavaScript:a()", u"a()"},
    {"a dotted capital I", u"javascr\u0130pt:a()", std::nullopt},
    // Tabs and line breaks inside the scheme are dropped, as the web view's own parser does;
    // any other character breaks it.
    {"tab inside the scheme", u"java\tscript:a()", u"a()"},
    {"line breaks inside the scheme", u"java\nscr\ript:a()", u"a()"},
    {"line feed before the colon", u"javascript\n:a()", u"a()"},
    {"blank inside the scheme", u"java script:a()", std::nullopt},
    {"blank before the colon", u"javascript :a()", std::nullopt},
    {"an escape never makes the scheme", u"java%73cript:a()", std::nullopt},
    // The code is percent-decoded as UTF-8.
    {"escaped quotes and UTF-8", u"javascript:f(%27%C3%A9%27)", u"f('\u00e9')"},
    {"an escaped letter", u"javascript:%61lert(1)", u"alert(1)"},
    {"lower-case hexadecimal digits", u"javascript:%c3%a9", u"\u00e9"},
    {"one digit at the end", u"javascript:x%2", u"x%2"},
    {"not hexadecimal", u"javascript:x%zz", u"x%zz"},
    {"a percent sign at the end", u"javascript:100%", u"100%"},
    {"only a percent sign", u"javascript:%", u"%"},
    {"a percent sign before an escape", u"javascript:%%41", u"%A"},
    {"a byte that is no UTF-8", u"javascript:%FF", u"\uFFFD"},
    {"an escaped NUL", u"javascript:%00", std::u16string(1, u'\0')},
    {"characters beyond ASCII as they are", u"javascript:\u4e2d", u"\u4e2d"},
    // The code keeps its own blanks and line breaks.
    {"blanks around the code", u"javascript: a() ", u" a() "},
    {"a line break in the code", u"javascript:a()\nb()", u"a()\nb()"},
    // Empty code.
    {"empty code", u"javascript:", u""},
    {"empty code after blanks", u"  JavaScript:", u""},
    // Other addresses.
    {"no colon", u"javascript", std::nullopt},
    {"one letter short", u"javascrip:a()", std::nullopt},
    {"another script scheme", u"vbscript:a()", std::nullopt},
    {"inside a web address", u"http://x.test/javascript:a()", std::nullopt},
    {"empty", u"", std::nullopt},
    {"only blanks", u"   ", std::nullopt},
};

TEST(JavascriptAddressTest, OneRuleForTheCodeOfJavascriptAddresses) {
  for (const JavascriptCase& c : kJavascriptCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JavascriptAddressCode(c.url), c.code);
  }
}

TEST(JavascriptAddressTest, NavigateRunsTheCodeAsThePagesAndLoadsEverythingElse) {
  // Whatever the back end is asked to load goes through the rule first: LoadAddress never
  // sees an address the rule takes for code.
  for (const JavascriptCase& c : kJavascriptCases) {
    SCOPED_TRACE(c.name);
    CFakeBrowserView view;
    IBrowserView& seam = view;
    seam.Navigate(c.url);
    if (c.code) {
      EXPECT_TRUE(view.navigations.empty());
      EXPECT_EQ(view.statements, std::vector<std::u16string>{*c.code});
      EXPECT_EQ(view.sources, std::vector<ScriptSource>{ScriptSource::Page});
    } else {
      EXPECT_EQ(view.navigations, std::vector<std::u16string>{CompleteAddress(c.url)});
      EXPECT_TRUE(view.statements.empty());
    }
  }
}

TEST(JavascriptAddressTest, NavigateCompletesAddressesWithoutAScheme) {
  struct Case {
    const char16_t* address;
    const char16_t* loaded;
  } cases[] = {
      {u"127.0.0.1:8080/page.html", u"http://127.0.0.1:8080/page.html"},
      {u"localhost:8080", u"http://localhost:8080"},
      {u"Mail.Example.NET/Inbox", u"http://Mail.Example.NET/Inbox"},
      {u"http://mail.test/", u"http://mail.test/"},
      {u"about:blank", u"about:blank"},
      {u"file:///x.html", u"file:///x.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.address)));
    CFakeBrowserView view;
    IBrowserView& seam = view;
    seam.Navigate(c.address);
    EXPECT_EQ(view.navigations, std::vector<std::u16string>{c.loaded});
  }
}

}  // namespace
}  // namespace wisplets
