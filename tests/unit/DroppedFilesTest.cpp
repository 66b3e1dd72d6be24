// Files dropped on the site window: what the window keeps of them, when the page hears of
// them, and the bodies the page builds from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SiteWindowFixture.h"
#include "fakes/TempFolder.h"
#include "window/PostBody.h"

namespace wisplets {
namespace {

using testing::SiteWindowTest;

constexpr char16_t kSite[] = u"http://mail.test/";
constexpr char16_t kDropStatement[] =
    u"try{ if (typeof SSB == 'object') SSB.dragDrop.ondrop(); } catch(e){}";

std::string BodyText(CPageInterface& page, const CVariant& values, const CVariant& names) {
  CMemoryPostBodySink sink;
  if (page.getPostBody(values, names, sink) != PostBodyStatus::Built) return "(failed)";
  return std::string(sink.bytes().begin(), sink.bytes().end());
}

TEST_F(SiteWindowTest, ADropReplacesTheFilesOfTheLastAndTellsThePage) {
  CMainDlg& dlg = Start(kSite);
  Load(kSite);
  view_.statements.clear();

  dlg.OnFilesDropped({u"/a/1.txt", u"/a/2.txt"});
  dlg.OnFilesDropped({u"/b/3.txt"});
  EXPECT_EQ(dlg.droppedFiles(), std::vector<std::u16string>{u"/b/3.txt"});
  EXPECT_EQ(view_.statements, (std::vector<std::u16string>{kDropStatement, kDropStatement}));

  // A drop without files empties the list and does not disturb the page.
  view_.statements.clear();
  dlg.OnFilesDropped({});
  EXPECT_TRUE(dlg.droppedFiles().empty());
  EXPECT_TRUE(view_.statements.empty());
}

TEST_F(SiteWindowTest, TheNextPageSeesNoFilesDroppedOnTheLast) {
  CMainDlg& dlg = Start(kSite);
  Load(kSite);
  const std::u16string file = temp_.Write("note.txt", "N");
  dlg.OnFilesDropped({file});
  const CVariant names = CVariant::Object({{u"0", u"f"}});
  EXPECT_NE(BodyText(Page(), CVariant::Object(), names), "");
  // getPostBody reads the files anew each time and does not use them up.
  EXPECT_EQ(BodyText(Page(), CVariant::Object(), names),
            BodyText(Page(), CVariant::Object(), names));

  Load(u"http://mail.test/other");
  EXPECT_TRUE(dlg.droppedFiles().empty());
  EXPECT_EQ(BodyText(Page(), CVariant::Object(), names), "");
}

TEST_F(SiteWindowTest, TheBodyReadsTheDroppedFilesFromDisk) {
  CMainDlg& dlg = Start(kSite);
  Load(kSite);
  const std::u16string kept = temp_.Write("kept.bin", std::string("\x00\x01", 2));
  dlg.OnFilesDropped({kept, temp_.u16("missing.bin")});
  const std::string body =
      BodyText(Page(), CVariant::Object(), CVariant::Object({{u"0", u"a"}, {u"1", u"b"}}));
  EXPECT_NE(body.find("filename=\"kept.bin\"\r\nContent-Type: \r\n\r\n" +
                      std::string("\x00\x01", 2) + "\r\n"),
            std::string::npos)
      << body;
  // A file that is not there (any more) keeps its headers, without content.
  EXPECT_NE(body.find("filename=\"missing.bin\"\r\nContent-Type: \r\n\r\n\r\n--"),
            std::string::npos)
      << body;
}

}  // namespace
}  // namespace wisplets
