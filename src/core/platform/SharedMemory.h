// A file that lives in memory only and can be handed to another process of this user: how a
// result too large for one page interface frame reaches the web process. Linux makes it a
// memfd, passed over the gate socket; Windows has no such boundary (the page interface is
// called in-process there), so Create() fails on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wisplets::platform {

class CSharedMemoryFile {
 public:
  CSharedMemoryFile() = default;
  ~CSharedMemoryFile();
  CSharedMemoryFile(const CSharedMemoryFile&) = delete;
  CSharedMemoryFile& operator=(const CSharedMemoryFile&) = delete;

  // A new, empty file open for appending. False when the system has none to give.
  bool Create();
  // Appends the bytes; false when the memory is exhausted or the file is sealed.
  bool Write(const uint8_t* data, size_t size);
  // Bytes written so far (or, for an adopted file, its size).
  uint64_t Size() const { return size_; }
  // Forbids every further change, so that a process that maps it may trust its size.
  bool Seal();

  // The system handle (a file descriptor on Linux), owned by this object; -1 when none.
  intptr_t handle() const { return handle_; }
  // Takes ownership of a handle received from another process and reads its size. False
  // (and the handle closed) when it is not such a file.
  bool Adopt(intptr_t handle);

 private:
  void Close();

  intptr_t handle_ = -1;
  uint64_t size_ = 0;
};

}  // namespace wisplets::platform
