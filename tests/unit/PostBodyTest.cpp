// The multipart body of getPostBody, byte for byte, over files in memory; and what stops a body.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PostBodyCases.h"
#include "window/PostBody.h"

namespace wisplets {
namespace {

using testing::PostBodyCase;
using testing::PostBodyCases;

// A file in memory that can report a size other than its content's, and fail after some bytes.
struct FakeFile {
  std::string bytes;
  bool openable = true;
  uint64_t reportedSize = UINT64_MAX;  // UINT64_MAX: the content's size
  size_t failAfter = SIZE_MAX;         // a read at or past this offset fails
};

class CFakeFiles : public IPostBodyFiles {
 public:
  std::map<std::u16string, FakeFile> files;
  int opens = 0;

  std::unique_ptr<IPostBodyFile> Open(const std::u16string& path) override {
    ++opens;
    const auto found = files.find(path);
    if (found == files.end() || !found->second.openable) return nullptr;
    return std::make_unique<CFile>(found->second);
  }
  std::u16string ContentTypeFor(const std::u16string& fileName) override {
    const size_t dot = fileName.rfind(u'.');
    return dot == std::u16string::npos ? u"" : testing::CaseContentType(fileName.substr(dot));
  }

 private:
  class CFile : public IPostBodyFile {
   public:
    explicit CFile(const FakeFile& file) : file_(file) {}
    uint64_t Size() const override {
      return file_.reportedSize == UINT64_MAX ? file_.bytes.size() : file_.reportedSize;
    }
    int64_t Read(uint8_t* data, size_t size) override {
      if (at_ >= file_.failAfter) return -1;
      // Small pieces, so that a file spans several reads.
      const size_t n = std::min({size, file_.bytes.size() - at_, size_t{7}});
      std::copy_n(file_.bytes.data() + at_, n, data);
      at_ += n;
      return static_cast<int64_t>(n);
    }

   private:
    const FakeFile& file_;
    size_t at_ = 0;
  };
};

class CRecordingSink : public CMemoryPostBodySink {
 public:
  bool Begin(uint64_t expectedSize) override {
    ++begins;
    expected = expectedSize;
    return CMemoryPostBodySink::Begin(expectedSize);
  }
  bool Write(const uint8_t* data, size_t size) override {
    if (bytes().size() + size > refuseBeyond) return false;
    return CMemoryPostBodySink::Write(data, size);
  }
  std::string text() { return std::string(bytes().begin(), bytes().end()); }

  int begins = 0;
  uint64_t expected = 0;
  size_t refuseBeyond = SIZE_MAX;
};

PostBodyContent ContentOf(const PostBodyCase& c, CFakeFiles& files) {
  std::vector<std::u16string> paths;
  for (const auto& file : c.files) {
    paths.push_back(file.path);
    files.files[file.path] = FakeFile{file.bytes, file.openable};
  }
  return ReadPostBodyContent(CVariant::Object(c.formVars), CVariant::Object(c.fileVarNames), paths);
}

TEST(PostBodyTest, BodiesAreLaidOutByteForByte) {
  for (const PostBodyCase& c : PostBodyCases()) {
    SCOPED_TRACE(c.name);
    CFakeFiles files;
    CRecordingSink sink;
    ASSERT_EQ(WritePostBody(ContentOf(c, files), files, sink), PostBodyStatus::Built);
    EXPECT_EQ(sink.text(), c.expected);
    // The measured size is the body's, so a store sized by it never grows.
    EXPECT_EQ(sink.expected, c.expected.size());
  }
}

TEST(PostBodyTest, TheBoundaryIsTheOneThePageScriptsAnnounce) {
  // 16 hyphens, 36 letters and digits in braces, two hyphens: 56 characters.
  const std::u16string b = kPostBodyBoundary;
  EXPECT_EQ(b.size(), 56u);
  EXPECT_EQ(b, std::u16string(16, u'-') + u"{8C4D2E7A1F9B3E5D6A0C4B8F2E7D1A9C5B3F}--");
}

TEST(PostBodyTest, OnlyObjectsContributeAndFileNamesKeepTheirOrder) {
  const std::vector<std::u16string> dropped = {u"/d/a"};
  const PostBodyContent none =
      ReadPostBodyContent(CVariant::String(u"x"), CVariant::Int32(3), dropped);
  EXPECT_TRUE(none.values.empty());
  EXPECT_TRUE(none.fileVarNames.empty());

  const PostBodyContent content = ReadPostBodyContent(
      CVariant::Object({{u"k", u"v"}}), CVariant::Object({{u"0", u"z"}, {u"1", u"a"}}), dropped);
  EXPECT_EQ(content.fileVarNames, (std::vector<std::u16string>{u"z", u"a"}));
  EXPECT_EQ(content.values.at(u"k"), u"v");
  EXPECT_EQ(content.files, dropped);
}

// Every way a body can fail: none of them hands out a part of it.
TEST(PostBodyTest, ABodyIsNeverCutShortSilently) {
  struct Case {
    const char* name;
    FakeFile file;
    uint64_t maxSize;
    size_t refuseBeyond;
    PostBodyStatus expected;
    bool begins;  // the sink was given the body at all
  };
  const std::string content(100, 'x');
  const Case cases[] = {
      {"a read fails in the middle",
       {content, true, UINT64_MAX, 50},
       kMaxPostBodySize,
       SIZE_MAX,
       PostBodyStatus::ReadFailed,
       true},
      {"a read fails at once",
       {content, true, UINT64_MAX, 0},
       kMaxPostBodySize,
       SIZE_MAX,
       PostBodyStatus::ReadFailed,
       true},
      {"the measured body is larger than allowed",
       {content},
       150,
       SIZE_MAX,
       PostBodyStatus::TooLarge,
       false},
      {"a file reports a size no body can have",
       {content, true, UINT64_MAX - 1},
       kMaxPostBodySize,
       SIZE_MAX,
       PostBodyStatus::TooLarge,
       false},
      // It said 0 bytes when it was measured and holds 100 when it is read.
      {"a file grows past the maximum",
       {content, true, 0},
       350,
       SIZE_MAX,
       PostBodyStatus::TooLarge,
       true},
      {"the store runs out of memory",
       {content},
       kMaxPostBodySize,
       120,
       PostBodyStatus::StoreFailed,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFakeFiles files;
    files.files[u"/d/f"] = c.file;
    CRecordingSink sink;
    sink.refuseBeyond = c.refuseBeyond;
    const PostBodyContent body = ReadPostBodyContent(CVariant::Object({{u"v", u"1"}}),
                                                     CVariant::Object({{u"0", u"f"}}), {u"/d/f"});
    EXPECT_EQ(WritePostBody(body, files, sink, c.maxSize), c.expected);
    EXPECT_EQ(sink.begins, c.begins ? 1 : 0);
  }
}

TEST(PostBodyTest, TheMaximumItselfIsAllowed) {
  const std::vector<PostBodyCase> all = PostBodyCases();
  const auto it = std::find_if(all.begin(), all.end(), [](const PostBodyCase& c) {
    return std::string(c.name) == "ValuesAreSortedByName";
  });
  ASSERT_NE(it, all.end());
  const PostBodyCase& c = *it;
  CFakeFiles files;
  CRecordingSink sink;
  EXPECT_EQ(WritePostBody(ContentOf(c, files), files, sink, c.expected.size()),
            PostBodyStatus::Built);
  EXPECT_EQ(WritePostBody(ContentOf(c, files), files, sink, c.expected.size() - 1),
            PostBodyStatus::TooLarge);
}

TEST(PostBodyTest, OnlyTheFilesWithANameAreOpened) {
  CFakeFiles files;
  std::vector<std::u16string> dropped;
  for (int i = 0; i < 10000; ++i) dropped.push_back(u"/d/a.txt");
  const PostBodyContent content =
      ReadPostBodyContent(CVariant::Object(), CVariant::Object({{u"0", u"f"}}), dropped);
  CRecordingSink sink;
  EXPECT_EQ(WritePostBody(content, files, sink), PostBodyStatus::Built);
  // Measured once and written once.
  EXPECT_EQ(files.opens, 2);
}

}  // namespace
}  // namespace wisplets
