// Post bodies from real files on disk, read back by a real multipart parser (Python's `email`
// package, as a server would read them); and the shared memory file that carries a body too
// large for one page interface frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PostBodyCases.h"
#include "fakes/TempFolder.h"
#include "model/Utf.h"
#include "pageapi/GateProtocol.h"
#include "platform/MimeDatabase.h"
#include "platform/Services.h"
#include "platform/SharedMemory.h"
#include "window/PostBody.h"
#include "window/PostBodyBuffer.h"

namespace wisplets {
namespace {

using testing::CTempFolder;
using testing::PostBodyCase;
using testing::PostBodyCases;

// Takes content types from the same helper that ExpectedParts uses, so the result does not depend
// on the MIME database of the machine.
class CCaseMime : public IMimeDatabase {
 public:
  std::u16string ContentTypeForExtension(const std::u16string& extension) override {
    return testing::CaseContentType(extension);
  }
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, because a byte such as 0xC3 would be negative as a signed char and index ahead of
  // the digits; here it gives "c3".
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A JSON string of UTF-8 text, as Python's json.dump writes it (ASCII only, \u escapes).
std::string JsonText(const std::string& utf8) {
  std::string out = "\"";
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit >= 0x20 && unit < 0x7F) {
      out += static_cast<char>(unit);
    } else {
      // An escape takes six characters and the closing zero, so eight bytes are enough for any
      // unit.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(unit));
      out += escape;
    }
  }
  return out + "\"";
}

// What the parser prints for the case's parts.
std::string ExpectedParts(const PostBodyCase& c) {
  // Built as text in the parser's own key order and spacing, since the test compares strings and
  // not parsed JSON.
  std::vector<std::string> parts;
  std::vector<std::pair<std::u16string, std::u16string>> values(c.formVars.begin(),
                                                                c.formVars.end());
  // Form values are expected by name, in the order of their UTF-16 units, and ahead of the files.
  std::sort(values.begin(), values.end());
  for (const auto& [name, value] : values) {
    parts.push_back("{\"name\": " + JsonText(Utf16ToUtf8(name)) +
                    ", \"filename\": null, \"type\": null, \"hex\": \"" + Hex(Utf16ToUtf8(value)) +
                    "\"}");
  }
  // Names and files pair up by position, and what is left over in the longer list is expected to
  // give no part.
  for (size_t k = 0; k < c.fileVarNames.size() && k < c.files.size(); ++k) {
    const std::u16string& path = c.files[k].path;
    // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
    const std::u16string fileName = path.substr(path.rfind(u'/') + 1);
    const size_t dot = fileName.rfind(u'.');
    // The extension keeps its dot and is the last one: "a.tar.gz" asks for ".gz". A name without a
    // dot has an empty type.
    const std::u16string type =
        dot == std::u16string::npos ? u"" : testing::CaseContentType(fileName.substr(dot));
    parts.push_back("{\"name\": " + JsonText(Utf16ToUtf8(c.fileVarNames[k].second)) +
                    ", \"filename\": " + JsonText(Utf16ToUtf8(fileName)) +
                    ", \"type\": " + JsonText(Utf16ToUtf8(type)) + ", \"hex\": \"" +
                    Hex(c.files[k].openable ? c.files[k].bytes : "") + "\"}");
  }
  std::string out = "[";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? ", " : "") + parts[i];
  return out + "]";
}

// Runs the parser on the body; its output, or "failed".
std::string ParsedParts(const CTempFolder& temp, const std::string& body) {
  const std::string bodyPath = temp.str("body.bin");
  // The stream is a temporary, closed at the end of this statement, so the whole body is on disk
  // before the parser starts.
  std::ofstream(bodyPath, std::ios::binary) << body;
  const std::string command =
      "python3 '" WISPLETS_SOURCE_DIR "/tests/e2e/multipart.py' '" + bodyPath + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "failed";
  std::string out;
  char buffer[4096];
  size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  // pclose waits for the parser and gives its status. The prefix keeps a failed run from matching,
  // as an expected text starts with "[".
  return pclose(pipe) == 0 ? out : "failed: " + out;
}

class PostBodyLinuxTest : public ::testing::Test {
 protected:
  PostBodyLinuxTest() {
    // The services get a plain pointer to mime_, which the fixture owns; they stay installed as
    // long as scoped_ lives.
    Services services;
    services.mime = &mime_;
    scoped_ = std::make_unique<CScopedServices>(services);
  }

  // The case's files written below the temporary folder (those that cannot be opened are not
  // there); the paths in the order of the drop.
  std::vector<std::u16string> WriteFiles(const PostBodyCase& c) {
    std::vector<std::u16string> paths;
    for (const auto& file : c.files) {
      // Each file gets a folder of its own (c0, c1 and so on), so two dropped files with the same
      // name do not overwrite each other. The root is stripped from the case's path because
      // joining an absolute path would replace the temporary folder and write outside it.
      const std::filesystem::path path = temp_.path() / ("c" + std::to_string(serial_++)) /
                                         std::filesystem::path(file.path).relative_path();
      std::filesystem::create_directories(path.parent_path());
      if (file.openable) std::ofstream(path, std::ios::binary) << file.bytes;
      paths.push_back(path.u16string());
    }
    return paths;
  }

  // Takes the path from values and dropped files to bytes, with real files read and a sink in
  // memory. The status is checked here; the bytes returned are whatever the sink received, even
  // when the build was refused.
  std::string Build(const CVariant& values, const CVariant& names,
                    const std::vector<std::u16string>& paths, PostBodyStatus expected) {
    CSystemPostBodyFiles files;
    CMemoryPostBodySink sink;
    EXPECT_EQ(WritePostBody(ReadPostBodyContent(values, names, paths), files, sink), expected);
    return std::string(sink.bytes().begin(), sink.bytes().end());
  }

  // Declared ahead of scoped_ and so destroyed after it: the installed services point here until
  // the end.
  CCaseMime mime_;
  std::unique_ptr<CScopedServices> scoped_;
  CTempFolder temp_;
  int serial_ = 0;
};

TEST_F(PostBodyLinuxTest, AParserReadsBackWhatEachBodyCarries) {
  for (const PostBodyCase& c : PostBodyCases()) {
    SCOPED_TRACE(c.name);
    const std::string body = Build(CVariant::Object(c.formVars), CVariant::Object(c.fileVarNames),
                                   WriteFiles(c), PostBodyStatus::Built);
    // The exact bytes come first; the parser then shows that another program understands them. It
    // is skipped for an empty body and for cases whose names it would not give back unchanged.
    EXPECT_EQ(body, c.expected);
    if (body.empty() || !c.parserReadsNamesBack) continue;
    EXPECT_EQ(ParsedParts(temp_, body), ExpectedParts(c));
  }
}

// Whatever sits at a dropped path, the body is built without waiting and without its bytes.
TEST_F(PostBodyLinuxTest, WhatIsNoRegularFileGivesAPartWithoutContent) {
  const std::string folder = temp_.str("folder");
  const std::string fifo = temp_.str("fifo");
  std::filesystem::create_directory(folder);
  // Opening a FIFO for reading normally blocks until a writer comes, and none does here, so a
  // build that opened it that way would hang the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::u16string unreadable = temp_.Write("secret.txt", "s");
  chmod(temp_.str("secret.txt").c_str(), 0);
  // Mode 0 does not stop root, so under root the file's "s" is expected in its part, otherwise
  // nothing.
  const bool rootReadsAnyway = geteuid() == 0;
  const std::vector<std::u16string> paths = {Utf8ToUtf16(folder), Utf8ToUtf16(fifo), unreadable};
  // The keys "0", "1" and "2" are positions in the list of paths, and the values are the field
  // names.
  const std::string body =
      Build(CVariant::Object(), CVariant::Object({{u"0", u"a"}, {u"1", u"b"}, {u"2", u"c"}}), paths,
            PostBodyStatus::Built);
  // The blank line is followed directly by the line break and dashes of the next boundary, which
  // proves the part is empty.
  EXPECT_NE(body.find("filename=\"folder\"\r\nContent-Type: \r\n\r\n\r\n--"), std::string::npos);
  EXPECT_NE(body.find("filename=\"fifo\"\r\nContent-Type: \r\n\r\n\r\n--"), std::string::npos);
  const std::string secret = rootReadsAnyway ? "s" : "";
  EXPECT_NE(
      body.find("filename=\"secret.txt\"\r\nContent-Type: text/plain\r\n\r\n" + secret + "\r\n--"),
      std::string::npos)
      << body;
}

// A backslash is part of a Linux file name, not a separator.
TEST_F(PostBodyLinuxTest, TheFileNameIsTheLastComponentOfThisSystemsPath) {
  const std::u16string path = temp_.Write("a\\b.txt", "x");
  const std::string body =
      Build(CVariant::Object(), CVariant::Object({{u"0", u"f"}}), {path}, PostBodyStatus::Built);
  EXPECT_NE(body.find("; filename=\"a\\b.txt\"\r\n"), std::string::npos) << body;
}

// A sparse file that says it holds more than a body may is refused before anything is read.
TEST_F(PostBodyLinuxTest, ABodyAboveTheMaximumIsRefusedAtOnce) {
  const std::string huge = temp_.str("huge.bin");
  { std::ofstream(huge, std::ios::binary) << ""; }
  // Sets the length without writing data. The file alone is exactly the maximum, and the part's
  // headers and boundaries come on top.
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(kMaxPostBodySize)), 0);
  Build(CVariant::Object(), CVariant::Object({{u"0", u"f"}}), {Utf8ToUtf16(huge)},
        PostBodyStatus::TooLarge);
}

std::string SharedText(const platform::CSharedMemoryFile& file) {
  std::string out(file.Size(), '\0');
  if (!out.empty()) {
    // pread starts at offset 0 whatever the file position is, which the writes before have left at
    // the end.
    EXPECT_EQ(pread(static_cast<int>(file.handle()), out.data(), out.size(), 0),
              static_cast<ssize_t>(out.size()));
  }
  return out;
}

TEST(PostBodyBufferTest, ABodyPastTheInlineLimitMovesToASealedSharedFile) {
  struct Case {
    const char* name;
    uint64_t expected;  // the size the body was measured at
    std::vector<std::string> writes;
    bool shared;
  };
  // The limit is 10 bytes. The first body ends at 4 + 4 = 8 and stays inline; the second is
  // measured at 20 from the start; the third is measured at 4 but reaches 16 with its second
  // write, so the 4 bytes already taken must move along.
  const Case cases[] = {
      {"within the limit", 8, {"abcd", "efgh"}, false},
      {"measured above the limit", 20, {"abcdefghij", "klmnopqrst"}, true},
      // Measured small, but the file grew while it was read.
      {"grows past the limit", 4, {"abcd", "efghijklmnop"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPostBodyBuffer buffer(10);
    ASSERT_TRUE(buffer.Begin(c.expected));
    std::string all;
    for (const std::string& w : c.writes) {
      ASSERT_TRUE(buffer.Write(reinterpret_cast<const uint8_t*>(w.data()), w.size()));
      all += w;
    }
    ASSERT_EQ(buffer.isShared(), c.shared);
    if (!c.shared) {
      EXPECT_EQ(std::string(buffer.bytes().begin(), buffer.bytes().end()), all);
      continue;
    }
    const std::shared_ptr<platform::CSharedMemoryFile> shared = buffer.TakeShared();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(SharedText(*shared), all);
    // Sealed: the receiver can trust the size it maps.
    EXPECT_EQ(ftruncate(static_cast<int>(shared->handle()), 1), -1);
    EXPECT_EQ(write(static_cast<int>(shared->handle()), "x", 1), -1);
  }
}

TEST(PostBodyBufferTest, OnlyASealedMemoryFileIsAdopted) {
  platform::CSharedMemoryFile file;
  // Sealing is allowed but not done, so the refusal is about the missing seals and not about the
  // kind of file.
  const int unsealed = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  ASSERT_GE(unsealed, 0);
  EXPECT_FALSE(file.Adopt(unsealed));  // and closed
  EXPECT_EQ(fcntl(unsealed, F_GETFD), -1);

  platform::CSharedMemoryFile sealed;
  ASSERT_TRUE(sealed.Create());
  ASSERT_TRUE(sealed.Write(reinterpret_cast<const uint8_t*>("body"), 4));
  ASSERT_TRUE(sealed.Seal());
  platform::CSharedMemoryFile received;
  // Adopt gets a duplicate, so the descriptor that `sealed` holds is not handed to a second owner.
  ASSERT_TRUE(received.Adopt(dup(static_cast<int>(sealed.handle()))));
  EXPECT_EQ(received.Size(), 4u);
}

TEST(PostBodyBufferTest, ASharedReplyAnnouncesItsLength) {
  GateReply reply;
  reply.resultKind = GateReply::ResultKind::SharedBytes;
  // Left unsealed on purpose of the test's scope: encoding succeeds without seals.
  reply.shared = std::make_shared<platform::CSharedMemoryFile>();
  ASSERT_TRUE(reply.shared->Create());
  ASSERT_TRUE(reply.shared->Write(reinterpret_cast<const uint8_t*>("12345"), 5));
  std::vector<uint8_t> frame;
  ASSERT_TRUE(EncodeGateReply(reply, frame));
  GateReply decoded;
  // The decoder takes the payload alone, so the frame header is skipped and its size taken off the
  // length.
  ASSERT_TRUE(DecodeGateReply(frame.data() + kGateFrameHeaderSize,
                              frame.size() - kGateFrameHeaderSize, decoded));
  EXPECT_EQ(decoded.resultKind, GateReply::ResultKind::SharedBytes);
  EXPECT_EQ(decoded.sharedSize, 5u);
  // The file itself travels beside the frame, never in it.
  EXPECT_EQ(decoded.shared, nullptr);
  EXPECT_LT(frame.size(), 32u);
}

}  // namespace
}  // namespace wisplets
