/*
 * Builds a multipart form body from a page's values and dropped files and streams it into a sink.
 * WritePostBody lays the body out as pieces, with text in memory and files by path only, adds up
 * their sizes, and refuses a body over the maximum before it touches the sink. It then writes the
 * pieces in order and stops at the first status other than Built. Files are opened once to be
 * measured and again to be copied, so the writer keeps its own count of the bytes.
 */
#include "window/PostBody.h"

#include <algorithm>
#include <cinttypes>
#include <new>
#include <stdexcept>

#include "model/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Text.h"

namespace wisplets {
namespace {

constexpr char kCrLf[] = "\r\n";
// Files are copied through a buffer of this size: large enough that the copy runs at the
// speed of the disk, small enough to be nothing beside a body.
constexpr size_t kCopyChunkSize = 1024 * 1024;

// One stretch of the body: text already in the narrow code page, or a dropped file's bytes.
struct Piece {
  std::string text;
  // When set, `text` is not used. It points into the PostBodyContent being written, which must
  // therefore outlive the pieces.
  const std::u16string* file = nullptr;
};

std::string Narrow(const std::u16string& text) {
  return platform::ToNarrow(text);
}

std::vector<Piece> LayOut(const PostBodyContent& content, IPostBodyFiles& files) {
  const std::string delimiter = "--" + Narrow(kPostBodyBoundary) + kCrLf;
  const std::string disposition = "Content-Disposition: form-data; name=\"";
  std::vector<Piece> pieces;
  for (const auto& [name, value] : content.values) {
    pieces.push_back(
        {delimiter + disposition + Narrow(name) + "\"" + kCrLf + kCrLf + Narrow(value) + kCrLf});
  }
  // Names and files pair up by position and the surplus of either list is left out: three names
  // and two files give two file parts.
  const size_t fileParts = std::min(content.fileVarNames.size(), content.files.size());
  for (size_t k = 0; k < fileParts; ++k) {
    const std::u16string& path = content.files[k];
    // Only this system's separator ends a path component: on Linux a backslash is an
    // ordinary character of a file name.
    const std::u16string fileName = FileNameOfPath(path, PathSeparators::ThisSystem);
    pieces.push_back({delimiter + disposition + Narrow(content.fileVarNames[k]) +
                      "\"; filename=\"" + Narrow(fileName) + "\"" + kCrLf +
                      "Content-Type: " + Narrow(files.ContentTypeFor(fileName)) + kCrLf + kCrLf});
    // The file is a piece of its own, so its content is not loaded here. The line break after it
    // puts the next delimiter on a line of its own.
    pieces.push_back({std::string(), &path});
    pieces.push_back({kCrLf});
  }
  // Without any part there is no closing delimiter either, so the body is empty.
  if (!pieces.empty()) pieces.push_back({"--" + Narrow(kPostBodyBoundary) + "--" + kCrLf});
  return pieces;
}

// The size the body will have if no file changes before it is written. Saturates, so that a
// sum of huge sizes cannot wrap round below the maximum.
uint64_t ExpectedSize(const std::vector<Piece>& pieces, IPostBodyFiles& files) {
  uint64_t total = 0;
  for (const Piece& piece : pieces) {
    uint64_t size = piece.text.size();
    if (piece.file != nullptr) {
      const std::unique_ptr<IPostBodyFile> file = files.Open(*piece.file);
      // A file that cannot be opened counts as zero, which matches CBodyWriter::File writing no
      // content for it.
      size = file ? file->Size() : 0;
    }
    // Tests the room left, since the sum itself could wrap: with a total of UINT64_MAX - 5, a size
    // of 10 exceeds the 5 left and the result is UINT64_MAX.
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
  }
  return total;
}

// Passes text and file bytes to the sink through Bytes, which keeps the running total for the
// whole body; one writer must therefore serve all its pieces.
class CBodyWriter {
 public:
  CBodyWriter(IPostBodySink& sink, uint64_t maxSize) : sink_(sink), maxSize_(maxSize) {}

  PostBodyStatus Text(const std::string& text) {
    return Bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  }

  PostBodyStatus File(IPostBodyFiles& files, const std::u16string& path,
                      std::vector<uint8_t>& buffer) {
    const std::unique_ptr<IPostBodyFile> file = files.Open(path);
    // A file that cannot be opened (any more) keeps its part's headers, without content.
    if (!file) {
      Log(LogLevel::Debug, "post body: a dropped file cannot be opened; its part has no content");
      return PostBodyStatus::Built;
    }
    for (;;) {
      // The buffer must not be empty; WritePostBody sizes it before the first file. A read may
      // bring less than a full buffer, so only `got` bytes are passed on.
      const int64_t got = file->Read(buffer.data(), buffer.size());
      if (got == 0) return PostBodyStatus::Built;
      if (got < 0) {
        Log(LogLevel::Warning, "post body: a dropped file failed while it was read");
        return PostBodyStatus::ReadFailed;
      }
      const PostBodyStatus status = Bytes(buffer.data(), static_cast<size_t>(got));
      if (status != PostBodyStatus::Built) return status;
    }
  }

 private:
  // `written_` grows only by sizes that passed the check, so it stays at or below `maxSize_` and
  // the subtraction cannot wrap. With a maximum of 100 and 90 written, 10 more bytes pass and 11
  // are refused.
  PostBodyStatus Bytes(const uint8_t* data, size_t size) {
    // A file that grew after the body was measured still cannot carry it past the maximum.
    if (size > maxSize_ - written_) {
      Log(LogLevel::Warning, "post body: larger than the %" PRIu64 " bytes allowed", maxSize_);
      return PostBodyStatus::TooLarge;
    }
    if (size > 0 && !sink_.Write(data, size)) {
      Log(LogLevel::Warning, "post body: no memory for %" PRIu64 " bytes more",
          static_cast<uint64_t>(size));
      return PostBodyStatus::StoreFailed;
    }
    written_ += size;
    return PostBodyStatus::Built;
  }

  IPostBodySink& sink_;
  const uint64_t maxSize_;
  uint64_t written_ = 0;
};

class CSystemPostBodyFile : public IPostBodyFile {
 public:
  bool Open(const std::u16string& path) { return reader_.Open(path); }
  uint64_t Size() const override { return reader_.Size(); }
  int64_t Read(uint8_t* data, size_t size) override { return reader_.Read(data, size); }

 private:
  platform::CFileReader reader_;
};

}  // namespace

PostBodyContent ReadPostBodyContent(const CVariant& formVars, const CVariant& fileVarNames,
                                    const std::vector<std::u16string>& droppedFiles) {
  PostBodyContent content;
  // A variant of another kind gives no values. A name that occurs twice keeps its last value.
  if (formVars.kind() == CVariant::Kind::Object) {
    for (const auto& [name, value] : formVars.textProperties()) content.values[name] = value;
  }
  if (fileVarNames.kind() == CVariant::Kind::Object) {
    for (const auto& property : fileVarNames.textProperties()) {
      // The property's value serves as the form field's name; the property's own name is dropped.
      content.fileVarNames.push_back(property.second);
    }
  }
  content.files = droppedFiles;
  return content;
}

PostBodyStatus WritePostBody(const PostBodyContent& content, IPostBodyFiles& files,
                             IPostBodySink& sink, uint64_t maxSize) {
  try {
    const std::vector<Piece> pieces = LayOut(content, files);
    const uint64_t expected = ExpectedSize(pieces, files);
    if (expected > maxSize) {
      Log(LogLevel::Warning, "post body: %" PRIu64 " bytes are more than the %" PRIu64 " allowed",
          expected, maxSize);
      return PostBodyStatus::TooLarge;
    }
    // Called for an expected size of 0 too, so a sink that clears itself here, as
    // CMemoryPostBodySink does, holds no earlier body.
    if (!sink.Begin(expected)) {
      Log(LogLevel::Warning, "post body: no store for %" PRIu64 " bytes", expected);
      return PostBodyStatus::StoreFailed;
    }
    CBodyWriter writer(sink, maxSize);
    std::vector<uint8_t> buffer;
    for (const Piece& piece : pieces) {
      PostBodyStatus status = PostBodyStatus::Built;
      if (piece.file != nullptr) {
        // Allocated at the first file and reused for the rest, so a body of text alone needs no
        // copy buffer.
        if (buffer.empty()) buffer.resize(kCopyChunkSize);
        status = writer.File(files, *piece.file, buffer);
      } else {
        status = writer.Text(piece.text);
      }
      // Nothing is taken back from the sink on a failure midway; the status is what tells the
      // caller that the body is incomplete.
      if (status != PostBodyStatus::Built) return status;
    }
    return PostBodyStatus::Built;
  } catch (const std::bad_alloc&) {
    Log(LogLevel::Warning, "post body: out of memory while laying it out");
    return PostBodyStatus::StoreFailed;
  }
}

std::unique_ptr<IPostBodyFile> CSystemPostBodyFiles::Open(const std::u16string& path) {
  auto file = std::make_unique<CSystemPostBodyFile>();
  // Null is how ExpectedSize and CBodyWriter::File recognise a file that cannot be opened.
  if (!file->Open(path)) return nullptr;
  return file;
}

std::u16string CSystemPostBodyFiles::ContentTypeFor(const std::u16string& fileName) {
  return MimeTypeForFile(fileName);
}

bool CMemoryPostBodySink::Begin(uint64_t expectedSize) {
  // Cleared before the size is checked, so a refused Begin leaves no bytes of an earlier body.
  bytes_.clear();
  // Checked before the cast below, which would cut off the upper bits where size_t is narrower
  // than 64 bits.
  if (expectedSize > bytes_.max_size()) return false;
  try {
    bytes_.reserve(static_cast<size_t>(expectedSize));
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

// The vector can still grow here when more arrives than Begin reserved, so allocation failures are
// caught again and reported as false.
bool CMemoryPostBodySink::Write(const uint8_t* data, size_t size) {
  try {
    bytes_.insert(bytes_.end(), data, data + size);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

}  // namespace wisplets
