// Shared memory files on Linux: sealed memfds.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/SharedMemory.h"

namespace wisplets::platform {

CSharedMemoryFile::~CSharedMemoryFile() {
  Close();
}

void CSharedMemoryFile::Close() {
  if (handle_ >= 0) close(static_cast<int>(handle_));
  handle_ = -1;
  size_ = 0;
}

bool CSharedMemoryFile::Create() {
  Close();
  const int fd = memfd_create("wisplets-body", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return false;
  handle_ = fd;
  return true;
}

bool CSharedMemoryFile::Write(const uint8_t* data, size_t size) {
  if (handle_ < 0) return false;
  while (size > 0) {
    const ssize_t written = write(static_cast<int>(handle_), data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;  // ENOSPC or ENOMEM: the memory is exhausted
    data += written;
    size -= static_cast<size_t>(written);
    size_ += static_cast<uint64_t>(written);
  }
  return true;
}

bool CSharedMemoryFile::Seal() {
  if (handle_ < 0) return false;
  // Without the seals a process that maps the file could be killed by SIGBUS when the file
  // shrank under it.
  return fcntl(static_cast<int>(handle_), F_ADD_SEALS,
               F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

bool CSharedMemoryFile::Adopt(intptr_t handle) {
  Close();
  if (handle < 0) return false;
  handle_ = handle;
  struct stat info {};
  // Only a sealed memory file is trusted not to shrink while it is mapped.
  const int seals = fcntl(static_cast<int>(handle), F_GET_SEALS);
  if (fstat(static_cast<int>(handle), &info) != 0 || !S_ISREG(info.st_mode) || seals < 0 ||
      (seals & F_SEAL_SHRINK) == 0 || info.st_size < 0) {
    Close();
    return false;
  }
  size_ = static_cast<uint64_t>(info.st_size);
  return true;
}

}  // namespace wisplets::platform
