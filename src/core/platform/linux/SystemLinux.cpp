// Process and environment services on Linux.
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "platform/System.h"
#include "platform/Text.h"

namespace wisplets::platform {
namespace {

// Fills the buffer from the kernel's random source; false when none can be read.
bool ReadRandomBytes(uint8_t* buffer, size_t size) {
  const int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    size_t done = 0;
    while (done < size) {
      const ssize_t got = read(fd, buffer + done, size - done);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += static_cast<size_t>(got);
    }
    close(fd);
    if (done == size) return true;
  }
  // Without /dev (a chroot, say) the system call still reaches the same source.
  size_t done = 0;
  while (done < size) {
    const ssize_t got = getrandom(buffer + done, size - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

std::u16string GetExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::u16string();
    if (static_cast<size_t>(length) < buffer.size()) {
      return FromNarrow(std::string(buffer.data(), static_cast<size_t>(length)));
    }
    // The link may have been cut to the buffer's size; try again with more room.
    if (buffer.size() >= (1u << 20)) return std::u16string();
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::u16string> GetEnv(const std::u16string& name) {
  const std::string narrow = ToNarrow(name);
  // getenv reads a C string: a name holding NUL or "=" could only match another variable.
  if (narrow.empty() || narrow.find('\0') != std::string::npos ||
      narrow.find('=') != std::string::npos) {
    return std::nullopt;
  }
  const char* value = std::getenv(narrow.c_str());
  if (value == nullptr) return std::nullopt;
  return FromNarrow(value);
}

uint32_t GetProcessId() {
  return static_cast<uint32_t>(getpid());
}

uint32_t GetMainThreadId() {
  return static_cast<uint32_t>(getpid());
}

std::u16string NewGuidText() {
  uint8_t bytes[16];
  if (!ReadRandomBytes(bytes, sizeof bytes)) return std::u16string();
  // RFC 4122 version 4 (random) with the variant bits 10.
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  static const char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string text = u"{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += u'-';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0xF];
  }
  text += u'}';
  return text;
}

void SleepMilliseconds(uint32_t ms) {
  timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
}

}  // namespace wisplets::platform
