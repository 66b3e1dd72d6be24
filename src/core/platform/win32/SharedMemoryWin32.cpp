// Windows calls the page interface in-process: no result has to cross to another process, so
// there is no shared memory file to make.
#include "platform/SharedMemory.h"

namespace wisplets::platform {

CSharedMemoryFile::~CSharedMemoryFile() {
  Close();
}

void CSharedMemoryFile::Close() {
  handle_ = -1;
  size_ = 0;
}

bool CSharedMemoryFile::Create() {
  return false;
}

bool CSharedMemoryFile::Write(const uint8_t*, size_t) {
  return false;
}

bool CSharedMemoryFile::Seal() {
  return false;
}

bool CSharedMemoryFile::Adopt(intptr_t) {
  return false;
}

}  // namespace wisplets::platform
