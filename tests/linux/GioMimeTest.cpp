// The MIME type lookup through GIO and shared-mime-info.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linux/system/GioMimeDatabase.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

TEST(GioMimeTest, ExtensionGivesItsTypeWithoutRegardToCase) {
  struct Case {
    std::u16string extension;
    std::u16string type;
  };
  const std::vector<Case> cases = {
      {u".jpg", u"image/jpeg"},
      {u".JPG", u"image/jpeg"},
      {u".jPeG", u"image/jpeg"},
      {u".png", u"image/png"},
      {u".PNG", u"image/png"},
      {u".txt", u"text/plain"},
      // Two patterns fit ".html"; GIO calls that uncertain, yet the heavier one is the answer.
      {u".html", u"text/html"},
      {u".json", u"application/json"},
      // ".C" is a case-sensitive pattern of C++ sources; ignoring case makes it ".c".
      {u".C", u"text/x-csrc"},
      {u".zzqqxv", u""},
      {u"", u""},
      {u".", u""},
      {u"jpg", u""},
      {u".j/pg", u""},
      {u"../x.jpg", u""},
      {std::u16string(u".jp\0g", 5), u""},
      {u".jpg ", u""},
      {u".ÿpg", u""},
  };
  CGioMimeDatabase mime;
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.extension));
    EXPECT_EQ(mime.ContentTypeForExtension(c.extension), c.type);
  }
}

}  // namespace
}  // namespace wisplets
