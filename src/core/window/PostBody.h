// The multipart/form-data body that a page asks for with getPostBody: its own text values and
// the files last dropped on the window. B is kPostBodyBoundary; every text is written in the
// narrow code page (UTF-8 on Linux), file contents byte for byte, line ends are CR LF, and names
// and values go in as they are (no quoting or escaping):
//
//   per text value, by name in ordinal UTF-16 order:
//     "--" B CRLF
//     "Content-Disposition: form-data; name="<name>"" CRLF CRLF
//     <value> CRLF
//   per file k while k is below both the number of file names and of dropped files:
//     "--" B CRLF
//     "Content-Disposition: form-data; name="<file name k>"; filename="<last path component>""
//     CRLF "Content-Type: " <type of the extension, or nothing> CRLF CRLF
//     <the file's bytes> CRLF
//   "--" B "--" CRLF, only when at least one part was written: a body without parts is empty.
//
// A file that cannot be opened when the body is written gives its part without content bytes.
// A file that fails while it is read fails the whole body: a body is never cut short silently.
// Files are copied through in pieces, so the writer never holds more than one piece of one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Variant.h"

namespace wisplets {

// The boundary; SSB.dragDrop.getContentType() returns the same text.
inline constexpr char16_t kPostBodyBoundary[] =
    u"----------------{8C4D2E7A1F9B3E5D6A0C4B8F2E7D1A9C5B3F}--";

// The largest body built, 2 GiB: beyond it the page gets an error. The web process holds a body
// twice while it becomes the page's byte array, and a typed array of a page is not much larger.
inline constexpr uint64_t kMaxPostBodySize = uint64_t{2} << 30;

enum class PostBodyStatus {
  Built,
  TooLarge,     // the body would pass the maximum
  ReadFailed,   // a file failed in the middle of being read
  StoreFailed,  // the body's store refused the bytes (memory exhausted)
};

// What a body is made of, read from the page's two objects and the window's dropped files.
struct PostBodyContent {
  // Text values by name; std::u16string orders by UTF-16 code unit, case-sensitively.
  std::map<std::u16string, std::u16string> values;
  std::vector<std::u16string> fileVarNames;
  std::vector<std::u16string> files;  // full paths, in the order of the drop
};

// Only the text properties of the objects count; `fileVarNames` keeps its order (an array's
// elements in index order). Arguments that are not objects contribute nothing.
PostBodyContent ReadPostBodyContent(const CVariant& formVars, const CVariant& fileVarNames,
                                    const std::vector<std::u16string>& droppedFiles);

// One dropped file while the body is written.
class IPostBodyFile {
 public:
  virtual ~IPostBodyFile() = default;
  // The size the file reports now; it may still change.
  virtual uint64_t Size() const = 0;
  // Up to `size` bytes: the count read, 0 at the end, -1 on failure.
  virtual int64_t Read(uint8_t* data, size_t size) = 0;
};

// Where the writer finds the dropped files and their content types.
class IPostBodyFiles {
 public:
  virtual ~IPostBodyFiles() = default;
  // nullptr when the file cannot be opened (gone, a folder, unreadable).
  virtual std::unique_ptr<IPostBodyFile> Open(const std::u16string& path) = 0;
  // The content type registered for the file name's extension, or the empty text.
  virtual std::u16string ContentTypeFor(const std::u16string& fileName) = 0;
};

// The system's files and MIME database.
class CSystemPostBodyFiles : public IPostBodyFiles {
 public:
  std::unique_ptr<IPostBodyFile> Open(const std::u16string& path) override;
  std::u16string ContentTypeFor(const std::u16string& fileName) override;
};

// Where the body's bytes go.
class IPostBodySink {
 public:
  virtual ~IPostBodySink() = default;
  // Called once, before any bytes, with the size the body will have if no file changes in the
  // meantime: lets the sink pick its store and reserve it. False refuses the body.
  virtual bool Begin(uint64_t expectedSize) = 0;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
};

// Writes the body into `sink`. Anything but Built leaves the sink's content unusable; the log
// says why.
PostBodyStatus WritePostBody(const PostBodyContent& content, IPostBodyFiles& files,
                             IPostBodySink& sink, uint64_t maxSize = kMaxPostBodySize);

// A sink into memory, for bodies that stay within one process.
class CMemoryPostBodySink : public IPostBodySink {
 public:
  bool Begin(uint64_t expectedSize) override;
  bool Write(const uint8_t* data, size_t size) override;
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace wisplets
