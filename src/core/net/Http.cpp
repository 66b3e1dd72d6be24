#include "net/Http.h"

#include <cstdint>

#include "model/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Services.h"
#include "platform/Transport.h"

namespace wisplets {
namespace {

// Reads a port like the C library's integer conversion: optional white space and sign, then
// digits up to the first non-digit, cut to 16 bits. Text that is no number gives 0, which
// leaves the choice of port to the transport (the scheme's default).
uint16_t ParsePort(const std::u16string& text) {
  size_t at = 0;
  while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r'))) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == u'+' || text[at] == u'-')) negative = text[at++] == u'-';
  uint32_t value = 0;
  for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at) {
    value = value * 10 + static_cast<uint32_t>(text[at] - u'0');
    value &= 0xFFFFu;  // only the low 16 bits survive the cut, so keep just those
  }
  if (negative) value = (0x10000u - value) & 0xFFFFu;
  return static_cast<uint16_t>(value);
}

HttpRequest RequestFor(const std::u16string& address) {
  HttpRequest request;
  // The secure web scheme is kept secure: fetched over TLS, never downgraded to plain HTTP.
  request.secure = StartsWithNoCase(address, u"https://");
  const SplitAddress split = SplitUrl(address);
  // An address with user information ("user:password@host") is not fetched: the program
  // never sends credentials, and without this check the first ":" would make "user" the host
  // and the password the port.
  std::u16string host = split.host;
  if (host.find(u'@') != std::u16string::npos) host.clear();
  request.host = host;
  request.path = split.path;
  request.port = request.secure ? 443 : 80;
  const size_t colon = host.find(u':');
  if (colon != std::u16string::npos) {
    request.port = ParsePort(host.substr(colon + 1));
    request.host = host.substr(0, colon);
  }
  request.userAgent = kUserAgent;
  return request;
}

// FetchUrlText holds the whole body in memory (twice, as bytes and as text), so it takes at
// most this much; a larger body gives the empty text. Files have no limit.
constexpr uint64_t kMaxTextBytes = kMaxTextFileBytes;

enum class Outcome { NoAnswer, Saved, WriteFailed, TooLarge };

// Copies the body to the file chunk by chunk; the file is created with the first chunk, or
// after the reply when the body is empty, so that a transfer that never got an answer leaves
// no file behind (and never truncates an existing one).
class CFileSink : public IBodySink {
 public:
  CFileSink(const std::u16string& path, platform::CFileWriter::Mode mode, uint64_t maxBytes)
      : path_(path), mode_(mode), maxBytes_(maxBytes) {}

  bool Write(const uint8_t* data, size_t size) override {
    if (size > maxBytes_ - written_) {
      tooLarge_ = true;  // refused whole: nothing past the limit is written
      return false;
    }
    if (!EnsureOpen()) return false;
    if (!writer_.Write(data, size)) failed_ = true;
    written_ += size;
    return !failed_;
  }

  // Ends an answered transfer.
  Outcome Finish() {
    const bool ok = EnsureOpen();
    const bool closed = writer_.Close();
    if (tooLarge_) return Outcome::TooLarge;
    return closed && ok && !failed_ ? Outcome::Saved : Outcome::WriteFailed;
  }

  // Ends a transfer that got no answer, or one whose file is not wanted, removing whatever
  // this sink created (never a file that was there before it).
  void Abandon() {
    writer_.Close();
    if (created_) platform::DeleteFilePath(path_);
    created_ = false;
  }

 private:
  bool EnsureOpen() {
    if (writer_.IsOpen()) return true;
    if (failed_) return false;
    failed_ = !writer_.Open(path_, mode_);
    // A new file is this sink's own; a replaced one was the caller's to begin with.
    created_ = !failed_ && mode_ == platform::CFileWriter::Mode::CreateNew;
    return !failed_;
  }

  std::u16string path_;
  platform::CFileWriter::Mode mode_;
  uint64_t maxBytes_;
  uint64_t written_ = 0;
  platform::CFileWriter writer_;
  bool failed_ = false;
  bool tooLarge_ = false;
  bool created_ = false;
};

Outcome DownloadTo(const std::u16string& address, const std::u16string& filePath,
                   platform::CFileWriter::Mode mode, uint64_t maxBytes, uint32_t deadlineSeconds) {
  ITransport* transport = CurrentServices().transport;
  if (!transport || filePath.empty()) return Outcome::NoAnswer;
  HttpRequest request = RequestFor(address);
  if (request.host.empty()) return Outcome::NoAnswer;
  request.deadlineSeconds = deadlineSeconds;
  CFileSink sink(filePath, mode, maxBytes);
  if (!transport->Get(request, sink)) {
    sink.Abandon();
    return Outcome::NoAnswer;
  }
  const Outcome outcome = sink.Finish();
  // A temporary file that does not hold the whole reply is of no use to anyone.
  if (outcome != Outcome::Saved) sink.Abandon();
  return outcome;
}

// Fetches into a new temporary file (created exclusively: a file or link someone else
// prepared under that name is never written through). Empty unless the whole body is there.
std::u16string DownloadToNewTempFile(const std::u16string& address, uint64_t maxBytes,
                                     uint32_t deadlineSeconds) {
  const std::u16string path = MakeTempFileName();
  if (DownloadTo(address, path, platform::CFileWriter::Mode::CreateNew, maxBytes,
                 deadlineSeconds) != Outcome::Saved) {
    return {};
  }
  return path;
}

}  // namespace

bool DownloadUrlToFile(const std::u16string& address, const std::u16string& filePath) {
  return DownloadTo(address, filePath, platform::CFileWriter::Mode::Replace, UINT64_MAX,
                    /*deadlineSeconds=*/0) == Outcome::Saved;
}

std::u16string DownloadToTempFile(const std::u16string& address) {
  return DownloadToNewTempFile(address, UINT64_MAX, /*deadlineSeconds=*/0);
}

std::u16string DownloadToTempFileBounded(const std::u16string& address, uint64_t maxBytes,
                                         uint32_t deadlineSeconds) {
  return DownloadToNewTempFile(address, maxBytes, deadlineSeconds);
}

std::u16string FetchUrlText(const std::u16string& address) {
  const std::u16string path = DownloadToNewTempFile(address, kMaxTextBytes, kTextDeadlineSeconds);
  if (path.empty()) return {};
  std::u16string text = ReadFileText(path);
  platform::DeleteFilePath(path);
  return text;
}

}  // namespace wisplets
