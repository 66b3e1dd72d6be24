// Completing addresses without a scheme: sites get "http://", local files "file://", and every
// address with a scheme stays exactly as it was.
#include <gtest/gtest.h>

#include <filesystem>

#include "fakes/TempFolder.h"
#include "model/AddressCompletion.h"
#include "platform/Files.h"

namespace wisplets {
namespace {

struct CompletionCase {
  const char16_t* address;
  const char16_t* completed;
};

class AddressCompletionTest : public ::testing::TestWithParam<CompletionCase> {};

TEST_P(AddressCompletionTest, CompletesLikeAnAddressBar) {
  EXPECT_EQ(CompleteAddress(GetParam().address), GetParam().completed);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AddressCompletionTest,
    ::testing::Values(
        // A host and port without a scheme is a web address.
        CompletionCase{u"localhost:8080/x", u"http://localhost:8080/x"},
        CompletionCase{u"127.0.0.1:8080/page.html", u"http://127.0.0.1:8080/page.html"},
        CompletionCase{u"localhost:8080", u"http://localhost:8080"},
        CompletionCase{u"host:80?q=1", u"http://host:80?q=1"},
        // No ":" before the first "/".
        CompletionCase{u"Mail.Example.NET/Inbox", u"http://Mail.Example.NET/Inbox"},
        CompletionCase{u"example.com", u"http://example.com"},
        CompletionCase{u"example.com/a:b", u"http://example.com/a:b"},
        // Addresses with a scheme stay as they are.
        CompletionCase{u"http://a.b/", u"http://a.b/"},
        CompletionCase{u"HTTPS://a.b/", u"HTTPS://a.b/"},
        CompletionCase{u"file:///tmp/x.html", u"file:///tmp/x.html"},
        CompletionCase{u"about:blank", u"about:blank"},
        CompletionCase{u"javascript:alert(1)", u"javascript:alert(1)"},
        CompletionCase{u"mailto:someone@example.com", u"mailto:someone@example.com"},
        CompletionCase{u"ab:1c", u"ab:1c"},
        // A colon that follows a character no scheme may hold is no scheme.
        CompletionCase{u"my_host:8080/x", u"http://my_host:8080/x"}, CompletionCase{u"", u""}));

TEST(AddressCompletionFileTest, AbsolutePathsBecomeFileAddresses) {
  const testing::CTempFolder folder;
  const std::u16string page = folder.Write("a page #1.html", "<p>x</p>");
  EXPECT_EQ(CompleteAddress(page), FileAddressOfPath(page));
  if (platform::kPathSeparator == u'/') {
    EXPECT_EQ(CompleteAddress(page), u"file://" + folder.u16() + u"/a%20page%20%231.html");
    EXPECT_EQ(CompleteAddress(u"/no/such/page.html"), u"file:///no/such/page.html");
    EXPECT_EQ(FileAddressOfPath(u"/t/\u00e9?%.html"), u"file:///t/%C3%A9%3F%25.html");
  } else {
    EXPECT_EQ(CompleteAddress(u"C:\\My Pages\\x.html"), u"file:///C:/My%20Pages/x.html");
    EXPECT_EQ(FileAddressOfPath(u"\\\\server\\share\\x.html"), u"file://server/share/x.html");
  }
}

// A relative path counts as a file only when the file is there; otherwise it is a site.
TEST(AddressCompletionFileTest, RelativePathsResolveAgainstTheCurrentFolder) {
  const testing::CTempFolder folder;
  folder.Write("page.html", "<p>x</p>");
  std::filesystem::create_directories(folder.path() / "example.com");
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  const std::u16string page = CompleteAddress(u"page.html");
  const std::u16string missing = CompleteAddress(u"missing.html");
  const std::u16string folderName = CompleteAddress(u"example.com");
  std::filesystem::current_path(saved);
  EXPECT_EQ(page, FileAddressOfPath(folder.u16("page.html")));
  EXPECT_EQ(missing, u"http://missing.html");
  EXPECT_EQ(folderName, u"http://example.com");
}

// A start made in another folder than the process's own names its relative paths against
// its own folder.
TEST(AddressCompletionFileTest, RelativePathsResolveAgainstTheGivenFolder) {
  const testing::CTempFolder folder;
  const testing::CTempFolder other;
  folder.Write("page.html", "<p>x</p>");
  EXPECT_EQ(CompleteAddress(u"page.html", folder.u16()),
            FileAddressOfPath(folder.u16("page.html")));
  EXPECT_EQ(CompleteAddress(u"page.html", other.u16()), u"http://page.html");
  EXPECT_EQ(CompleteAddress(u"http://a.b/", folder.u16()), u"http://a.b/");
  EXPECT_EQ(LocalPathIn(u"page.html", folder.u16()), folder.u16("page.html"));
  const std::u16string absolute = other.u16("x.html");
  EXPECT_EQ(LocalPathIn(absolute, folder.u16()), absolute);
  EXPECT_EQ(CompleteAddress(absolute, folder.u16()), FileAddressOfPath(absolute));
}

}  // namespace
}  // namespace wisplets
