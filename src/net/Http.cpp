#include "net/Http.h"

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
  request.host = split.host;
  request.path = split.path;
  request.port = request.secure ? 443 : 80;
  const size_t colon = split.host.find(u':');
  if (colon != std::u16string::npos) {
    request.port = ParsePort(split.host.substr(colon + 1));
    request.host = split.host.substr(0, colon);
  }
  request.userAgent = kUserAgent;
  return request;
}

// Copies the body to the file chunk by chunk; the file is created with the first chunk, or
// after the reply when the body is empty, so that a transfer that never got an answer leaves
// no file behind (and never truncates an existing one).
class CFileSink : public IBodySink {
 public:
  CFileSink(const std::u16string& path, platform::CFileWriter::Mode mode)
      : path_(path), mode_(mode) {}

  bool Write(const uint8_t* data, size_t size) override {
    if (!EnsureOpen()) return false;
    if (!writer_.Write(data, size)) failed_ = true;
    return !failed_;
  }

  // Ends an answered transfer: true when the whole body that arrived is in the file.
  bool Finish() {
    const bool ok = EnsureOpen();
    return writer_.Close() && ok && !failed_;
  }

  // Ends a transfer that got no answer, removing whatever this sink created.
  void Abandon() {
    if (!writer_.IsOpen()) return;
    writer_.Close();
    platform::DeleteFilePath(path_);
  }

 private:
  bool EnsureOpen() {
    if (writer_.IsOpen()) return true;
    if (failed_) return false;
    failed_ = !writer_.Open(path_, mode_);
    return !failed_;
  }

  std::u16string path_;
  platform::CFileWriter::Mode mode_;
  platform::CFileWriter writer_;
  bool failed_ = false;
};

bool DownloadTo(const std::u16string& address, const std::u16string& filePath,
                platform::CFileWriter::Mode mode) {
  ITransport* transport = CurrentServices().transport;
  if (!transport || filePath.empty()) return false;
  const HttpRequest request = RequestFor(address);
  if (request.host.empty()) return false;
  CFileSink sink(filePath, mode);
  if (!transport->Get(request, sink)) {
    sink.Abandon();
    return false;
  }
  return sink.Finish();
}

}  // namespace

bool DownloadUrlToFile(const std::u16string& address, const std::u16string& filePath) {
  return DownloadTo(address, filePath, platform::CFileWriter::Mode::Replace);
}

std::u16string DownloadToTempFile(const std::u16string& address) {
  const std::u16string path = MakeTempFileName();
  // The temporary name is created exclusively: a file or link someone else prepared under
  // that name is never written through.
  if (!DownloadTo(address, path, platform::CFileWriter::Mode::CreateNew)) return {};
  return path;
}

std::u16string FetchUrlText(const std::u16string& address) {
  const std::u16string path = DownloadToTempFile(address);
  if (path.empty()) return {};
  std::u16string text = ReadFileText(path);
  platform::DeleteFilePath(path);
  return text;
}

}  // namespace wisplets
