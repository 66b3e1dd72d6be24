// Which entries of a dropped text/uri-list become the window's dropped files.
#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/gtk/DropHandler.h"

namespace wisplets {
namespace {

TEST(DropPathsTest, OnlyLocalFilesWithUtf8NamesAreTaken) {
  // The machine's name is looked up at run time, so the case holds wherever the test runs.
  const std::string thisHost = std::string("file://") + g_get_host_name() + "/h/own";
  struct Case {
    const char* name;
    std::vector<std::string> uris;
    std::vector<std::u16string> paths;
  };
  // "%C3%BC" is the two UTF-8 bytes of one character, U+00FC, and "%0A" is a line break that stays
  // part of the name. The byte FF never occurs in UTF-8, so that entry is left out while "/ok"
  // after it is still taken. A list without a local file gives an empty result and not a failure.
  const Case cases[] = {
      {"files in their order", {"file:///b/2", "file:///a/1"}, {u"/b/2", u"/a/1"}},
      {"percent-encoded names are decoded whole",
       {"file:///d/line%0Abreak.txt", "file:///d/sp%20ace%C3%BC"},
       {u"/d/line\nbreak.txt", u"/d/sp ace\u00FC"}},
      {"this host by name", {"file://localhost/h/x", thisHost}, {u"/h/x", u"/h/own"}},
      {"other schemes and hosts are no files",
       {"http://example.test/a.txt", "file://elsewhere.test/a.txt", "mailto:x@y", "notauri"},
       {}},
      {"a name that is not UTF-8 cannot be opened again",
       {"file:///d/%FF.txt", "file:///ok"},
       {u"/ok"}},
      {"folders stay", {"file:///home/u/Documents/"}, {u"/home/u/Documents/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CDropHandler::LocalPaths(c.uris), c.paths);
  }
}

TEST(DropPathsTest, TenThousandFilesAreTakenInOrder) {
  std::vector<std::string> uris;
  // Numbers 0 to 9999, so the size and the two ends below would show a lost entry or a reversed
  // list.
  for (int i = 0; i < 10000; ++i) uris.push_back("file:///d/f" + std::to_string(i));
  const std::vector<std::u16string> paths = CDropHandler::LocalPaths(uris);
  ASSERT_EQ(paths.size(), 10000u);
  EXPECT_EQ(paths.front(), u"/d/f0");
  EXPECT_EQ(paths.back(), u"/d/f9999");
}

}  // namespace
}  // namespace wisplets
