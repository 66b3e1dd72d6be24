// HTTP transfers: one GET per call, synchronous, failures as return values.
#pragma once

#include <cstdint>
#include <string>

namespace wisplets {

inline constexpr char16_t kUserAgent[] = u"IE - Wisplets";

// Fetches the address and writes the body (of any status) to the file. True when a request
// was sent and answered, also when the body broke off; false when none could be sent.
bool DownloadUrlToFile(const std::u16string& address, const std::u16string& filePath);
// Fetches into a new temporary file and returns its path, or empty. The file is the caller's.
std::u16string DownloadToTempFile(const std::u16string& address);
// As DownloadToTempFile, but empty (and no file left) when the body is larger than `maxBytes`
// or the transfer has not finished after `deadlineSeconds` (0: no deadline).
std::u16string DownloadToTempFileBounded(const std::u16string& address, uint64_t maxBytes,
                                         uint32_t deadlineSeconds);
// The body as text up to its first zero byte, or empty; leaves no file behind. A body larger
// than 64 MiB gives the empty text (its callers read small texts), and so does a transfer
// that has not finished after kTextDeadlineSeconds: a server that trickles its reply must not
// hold up whoever waits for the text.
inline constexpr uint32_t kTextDeadlineSeconds = 60;
std::u16string FetchUrlText(const std::u16string& address);

}  // namespace wisplets
