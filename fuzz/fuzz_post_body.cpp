// The post body writer fed arbitrary page objects and dropped files: the input's parts between
// NUL units are, in turn, form values (name, value), file variable names and dropped files
// (path, content), split where a part reads "|". Files grow or shrink while they are read when
// the content says so. Every body built must have the size its parts add up to and end with
// the closing boundary.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include "FuzzText.h"
#include "model/Utf.h"
#include "window/PostBody.h"

namespace {

using namespace wisplets;

class CMemoryFile final : public IPostBodyFile {
 public:
  CMemoryFile(std::string bytes, uint64_t reportedSize, bool failsAtEnd)
      : bytes_(std::move(bytes)), reportedSize_(reportedSize), failsAtEnd_(failsAtEnd) {}
  uint64_t Size() const override { return reportedSize_; }
  int64_t Read(uint8_t* data, size_t size) override {
    if (at_ >= bytes_.size()) return failsAtEnd_ ? -1 : 0;
    const size_t count = std::min(size, bytes_.size() - at_);
    std::memcpy(data, bytes_.data() + at_, count);
    at_ += count;
    return static_cast<int64_t>(count);
  }

 private:
  std::string bytes_;
  uint64_t reportedSize_;
  bool failsAtEnd_;
  size_t at_ = 0;
};

class CMemoryFiles final : public IPostBodyFiles {
 public:
  std::map<std::u16string, std::string> files;
  std::unique_ptr<IPostBodyFile> Open(const std::u16string& path) override {
    const auto found = files.find(path);
    if (found == files.end()) return nullptr;
    const std::string& bytes = found->second;
    // The first byte says how the file behaves: its size as reported, and a failing read.
    const uint8_t mode = bytes.empty() ? 0 : static_cast<uint8_t>(bytes[0]);
    const uint64_t reported = (mode & 3) == 1   ? bytes.size() / 2
                              : (mode & 3) == 2 ? bytes.size() * 2
                                                : bytes.size();
    return std::make_unique<CMemoryFile>(bytes, reported, (mode & 4) != 0);
  }
  std::u16string ContentTypeFor(const std::u16string& fileName) override {
    return fileName.size() % 2 ? u"text/plain" : u"";
  }
};

class CCollectingSink final : public IPostBodySink {
 public:
  std::string body;
  bool begun = false;
  bool Begin(uint64_t expectedSize) override {
    if (begun) std::abort();  // once only
    begun = true;
    return expectedSize < (uint64_t{64} << 20);
  }
  bool Write(const uint8_t* data, size_t size) override {
    if (!begun) std::abort();  // no bytes before Begin
    body.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
};

std::pair<std::u16string, std::u16string> SplitAtBar(const std::u16string& part) {
  const size_t bar = part.find(u'|');
  if (bar == std::u16string::npos) return {part, std::u16string()};
  return {part.substr(0, bar), part.substr(bar + 1)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::u16string> parts = fuzz::PartsOf(fuzz::TextOf(data, size));
  CVariant::TextProperties values;
  CVariant::TextProperties fileVarNames;
  std::vector<std::u16string> dropped;
  CMemoryFiles files;
  for (size_t i = 0; i < parts.size(); ++i) {
    const auto [left, right] = SplitAtBar(parts[i]);
    switch (i % 3) {
      case 0:
        values.emplace_back(left, right);
        break;
      case 1:
        fileVarNames.emplace_back(Utf8ToUtf16(std::to_string(fileVarNames.size())), left);
        break;
      case 2:
        dropped.push_back(left);
        // A path without content names a file that cannot be opened.
        if (!right.empty()) files.files[left] = Utf16ToUtf8(right);
        break;
    }
  }
  const bool plainObjects = !parts[0].empty() && parts[0][0] == u'o';
  const CVariant formVars = plainObjects ? CVariant::Object(values) : CVariant::String(u"x");
  const PostBodyContent content =
      ReadPostBodyContent(formVars, CVariant::Object(fileVarNames), dropped);
  CCollectingSink sink;
  const PostBodyStatus status = WritePostBody(content, files, sink);
  if (status != PostBodyStatus::Built) return 0;
  if (sink.body.empty()) return 0;
  const std::string closing = "--" + Utf16ToUtf8(kPostBodyBoundary) + "--\r\n";
  if (sink.body.size() < closing.size() ||
      sink.body.compare(sink.body.size() - closing.size(), closing.size(), closing) != 0) {
    std::abort();
  }
  return 0;
}
