#include <gtest/gtest.h>

#include <string>

#include "model/Utf.h"
#include "update/VersionReply.h"

namespace wisplets {
namespace {

std::optional<VersionReply> Parse(const std::string& utf8) {
  return ParseVersionReply(Utf8ToUtf16(utf8));
}

struct ReplyCase {
  const char* name;
  const char* reply;
  bool hasVersion;
  const char* cur;
  const char* message;
  const char* url;
};

class ReplyTextTest : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ReplyTextTest, ReadsTheTextsOfTheVersionElement) {
  const ReplyCase& c = GetParam();
  const std::optional<VersionReply> reply = Parse(c.reply);
  ASSERT_EQ(reply.has_value(), c.hasVersion);
  if (!reply) return;
  EXPECT_EQ(Utf16ToUtf8(reply->cur), c.cur);
  EXPECT_EQ(Utf16ToUtf8(reply->message), c.message);
  EXPECT_EQ(Utf16ToUtf8(reply->url), c.url);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyTextTest,
    ::testing::Values(
        ReplyCase{"whole",
                  "<version><cur>1.93b</cur><message>New!</message>"
                  "<url>http://h/x.exe</url></version>",
                  true, "1.93b", "New!", "http://h/x.exe"},
        ReplyCase{"empty", "", false, "", "", ""},
        ReplyCase{"not_xml", "status 404", false, "", "", ""},
        ReplyCase{"html_page", "<html><body>Not found</body></html>", false, "", "", ""},
        ReplyCase{"no_version", "<v><cur>9</cur></v>", false, "", "", ""},
        ReplyCase{"name_with_case", "<Version><cur>9</cur></Version>", false, "", "", ""},
        ReplyCase{"only_version", "<version/>", true, "", "", ""},
        // The version element is found anywhere, depth first; the first one counts.
        ReplyCase{"version_deeper", "<r><x/><a><version><cur>2</cur></version></a></r>", true, "2",
                  "", ""},
        ReplyCase{"first_version_counts",
                  "<r><version><cur>2</cur></version><version><cur>3</cur></version></r>", true,
                  "2", "", ""},
        // Texts are looked for below the version element only, at any depth.
        ReplyCase{"texts_deeper", "<version><a><b><cur>2</cur></b></a><url>u</url></version>", true,
                  "2", "", "u"},
        ReplyCase{"texts_outside_ignored", "<r><cur>9</cur><version><url>u</url></version></r>",
                  true, "", "", "u"},
        ReplyCase{"text_names_with_case", "<version><Cur>9</Cur><URL>u</URL></version>", true, "",
                  "", ""},
        // Exactly as sent: blanks and line ends stay.
        ReplyCase{"blanks_kept",
                  "<version><cur> 1.93\r\n</cur><message>\ta  b\t</message>"
                  "</version>",
                  true, " 1.93\r\n", "\ta  b\t", ""},
        ReplyCase{"blank_only_text", "<version><message>  </message></version>", true, "", "  ",
                  ""},
        // The first child decides: an element first gives the empty text, text first gives that
        // text alone.
        ReplyCase{"element_first", "<version><message><b>x</b>tail</message></version>", true, "",
                  "", ""},
        ReplyCase{"line_break_before_element",
                  "<version><message>\n<b>x</b>tail</message></version>", true, "", "\n", ""},
        ReplyCase{"text_then_element", "<version><message>see <b>x</b> more</message></version>",
                  true, "", "see ", ""},
        ReplyCase{"cdata", "<version><cur><![CDATA[1.93<b>]]></cur></version>", true, "1.93<b>", "",
                  ""},
        ReplyCase{"escapes", "<version><message>a &amp; b &lt;c&gt; &#233;</message></version>",
                  true, "", "a & b <c> \xC3\xA9", ""},
        ReplyCase{"non_ascii",
                  "<version><message>Gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x82\xAC</message></version>",
                  true, "",
                  "Gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x82\xAC",
                  ""},
        ReplyCase{"attributes_ignored",
                  "<version cur='9'><cur url='x'>1.93</cur><url href='y'>u</url></version>", true,
                  "1.93", "", "u"},
        ReplyCase{"declaration_and_comments",
                  "<?xml version=\"1.0\"?><!-- c --><version><!-- d --><cur>2</cur></version>",
                  true, "2", "", ""},
        // A reply that breaks off keeps what was read before the break.
        ReplyCase{"broken_off", "<version><cur>1.93</cur><url>http://h/</url><mess", true, "1.93",
                  "", "http://h/"},
        ReplyCase{"mismatched_close", "<version><cur>2</cur></wrong><url>u</url></version>", true,
                  "2", "", ""},
        // A DOCTYPE's entities are never expanded; the unknown reference stays as text.
        ReplyCase{"doctype_entity",
                  "<!DOCTYPE version [<!ENTITY x \"boom\">]><version><message>&x;!</message>"
                  "</version>",
                  true, "", "&x;!", ""},
        // Text the "<code>" regions protect.
        ReplyCase{"code_region",
                  "<version><message>see <code>a<b</code></message>"
                  "<url>http://h/</url></version>",
                  true, "", "see ", "http://h/"},
        ReplyCase{"code_region_first",
                  "<version><message><code>x<y</code> z</message>"
                  "<cur>2</cur></version>",
                  true, "2", "", ""},
        ReplyCase{"code_without_close",
                  "<version><message><code>x<url>u</url></message>"
                  "</version>",
                  true, "", "", "u"},
        ReplyCase{"code_case", "<version><CODE>x<url>u</url></CODE></version>", true, "", "", "u"}),
    [](const ::testing::TestParamInfo<ReplyCase>& info) { return std::string(info.param.name); });

struct ProtectCase {
  const char* name;
  const char16_t* reply;
  const char16_t* prepared;
};

class CodeRegionTest : public ::testing::TestWithParam<ProtectCase> {};

TEST_P(CodeRegionTest, WritesTheProtectedOpeningsAsText) {
  EXPECT_EQ(ProtectCodeRegions(GetParam().reply), GetParam().prepared);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CodeRegionTest,
    ::testing::Values(
        ProtectCase{"none", u"<a>b<c/></a>", u"<a>b<c/></a>"},
        ProtectCase{"one", u"see <code>a<b</code>", u"see <code>a&lt;b</code>"},
        ProtectCase{"several", u"<code>a<b<c</code>", u"<code>a&lt;b&lt;c</code>"},
        // A "<" right after the tag is markup; so is the "<" of "</code>".
        ProtectCase{"first_character", u"<code><b>x<y</b></code>",
                    u"<code><b>x&lt;y&lt;/b></code>"},
        ProtectCase{"only_a_bracket", u"<code><</code>", u"<code><</code>"},
        ProtectCase{"last_character", u"<code>a<</code>", u"<code>a&lt;</code>"},
        ProtectCase{"empty_region", u"<code></code><x>", u"<code></code><x>"},
        ProtectCase{"no_close", u"<code>a<b>", u"<code>a<b>"},
        ProtectCase{"close_before_open", u"</code><code>a<b", u"</code><code>a<b"},
        ProtectCase{"partial_close", u"<code>a<b</cod", u"<code>a<b</cod"},
        ProtectCase{"tag_at_end", u"x<code>", u"x<code>"},
        ProtectCase{"tag_case", u"<CODE>a<b</CODE>", u"<CODE>a<b</CODE>"},
        ProtectCase{"two_regions", u"<code>a<b</code><c><code>d<e</code>",
                    u"<code>a&lt;b</code><c><code>d&lt;e</code>"},
        // The next "<code>" is looked for inside the region just opened: the regions overlap
        // and both end at the first "</code>". A "<" inside any of them, after that region's
        // first character, is text; the first character of the inner region lies inside the
        // outer one.
        ProtectCase{"overlapping", u"<code>x<code><y</code><z", u"<code>x&lt;code>&lt;y</code><z"},
        ProtectCase{"inner_tag_first", u"<code><code>a<b</code>", u"<code><code>a&lt;b</code>"}),
    [](const ::testing::TestParamInfo<ProtectCase>& info) { return std::string(info.param.name); });

// Replies built to exhaust the parser or its reader: none may crash, hang or use the stack up.
TEST(HostileVersionReplyTest, DeepNestingIsReadWithoutRecursion) {
  const int levels = 100000;
  std::string reply;
  for (int i = 0; i < levels; ++i) reply += "<a>";
  reply += "<version><cur>2</cur></version>";
  for (int i = 0; i < levels; ++i) reply += "</a>";
  std::optional<VersionReply> parsed = Parse(reply);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->cur, u"2");

  // The version element at the top, its texts a hundred thousand levels further down.
  reply = "<version>";
  for (int i = 0; i < levels; ++i) reply += "<a>";
  reply += "<url>u</url>";
  parsed = Parse(reply);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->url, u"u");

  std::string noVersion;
  for (int i = 0; i < levels; ++i) noVersion += "<version-not>";
  EXPECT_FALSE(Parse(noVersion));
}

TEST(HostileVersionReplyTest, AReplyLongerThanTheBoundIsRefusedWhole) {
  const std::u16string head = u"<version><cur>2</cur></version>";
  std::u16string atBound = head + std::u16string(kMaxVersionReplyUnits - head.size(), u' ');
  ASSERT_EQ(atBound.size(), kMaxVersionReplyUnits);
  ASSERT_TRUE(ParseVersionReply(atBound));
  EXPECT_EQ(ParseVersionReply(atBound)->cur, u"2");
  atBound += u' ';
  EXPECT_FALSE(ParseVersionReply(atBound));
}

TEST(HostileVersionReplyTest, ManyCodeTagsStayLinear) {
  // Each "<code>" opens a region that needs its own search for "</code>"; quadratic work would
  // take minutes here.
  std::u16string reply = u"<version><cur>2</cur><message>";
  for (int i = 0; i < 150000; ++i) reply += u"<code>";
  reply += u"</message></version>";
  EXPECT_EQ(ProtectCodeRegions(reply), reply) << "no region is closed";
  reply += u"</code>";
  const std::optional<VersionReply> parsed = ParseVersionReply(reply);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->cur, u"2");
}

TEST(HostileVersionReplyTest, EntityExpansionDoesNotHappen) {
  std::string reply = "<!DOCTYPE version [<!ENTITY a \"aaaaaaaaaa\">";
  for (char c = 'b'; c <= 'j'; ++c) {
    reply += std::string("<!ENTITY ") + c + " \"";
    for (int i = 0; i < 10; ++i) reply += std::string("&") + static_cast<char>(c - 1) + ";";
    reply += "\">";
  }
  reply += "]><version><message>&j;</message><cur>2</cur></version>";
  const std::optional<VersionReply> parsed = Parse(reply);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->message, u"&j;");
  EXPECT_EQ(parsed->cur, u"2");
}

TEST(HostileVersionReplyTest, BrokenTextAndControlCharactersDoNotBreakTheReader) {
  std::u16string reply = u"<version><message>";
  reply += static_cast<char16_t>(0xD800);  // an unpaired surrogate
  reply += u"\x01\x7f";
  reply += u"</message><cur>2</cur></version>";
  const std::optional<VersionReply> parsed = ParseVersionReply(reply);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->cur, u"2");
  EXPECT_FALSE(ParseVersionReply(u"<!DOCTYPE [[[[[[<!<!<!<!"));
  EXPECT_FALSE(ParseVersionReply(u"<![CDATA[<version>"));
}

}  // namespace
}  // namespace wisplets
