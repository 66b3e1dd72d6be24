#include "win32/com/PostBodyArray.h"

#include <algorithm>
#include <cstring>

namespace wisplets::win32 {
namespace {

// Not SafeArrayCreateVector: its arrays are of a fixed size, and this one may have to grow or
// shrink to the bytes actually written.
SAFEARRAY* NewByteArray(ULONG size) {
  SAFEARRAYBOUND bound = {size, 0};
  return SafeArrayCreate(VT_UI1, 1, &bound);
}

}  // namespace

CPostBodyArray::~CPostBodyArray() {
  if (array_) SafeArrayDestroy(array_);
}

bool CPostBodyArray::Begin(uint64_t expectedSize) {
  if (array_) SafeArrayDestroy(array_);
  array_ = nullptr;
  capacity_ = 0;
  written_ = 0;
  // Checked before the allocation: the array's allocator adds its header to the size without
  // a check of its own.
  if (expectedSize > kMaxSize) return false;
  array_ = NewByteArray(static_cast<ULONG>(expectedSize));
  if (!array_) return false;
  capacity_ = static_cast<ULONG>(expectedSize);
  return true;
}

bool CPostBodyArray::Resize(ULONG size) {
  SAFEARRAYBOUND bound = {size, 0};
  if (FAILED(SafeArrayRedim(array_, &bound))) return false;
  capacity_ = size;
  return true;
}

bool CPostBodyArray::Write(const uint8_t* data, size_t size) {
  if (!array_) return false;
  if (size == 0) return true;
  if (size > kMaxSize - written_) return false;
  const ULONG needed = written_ + static_cast<ULONG>(size);
  if (needed > capacity_) {
    // Doubling keeps a file that keeps growing from copying the array at every piece.
    const uint64_t doubled = std::min<uint64_t>(uint64_t{capacity_} * 2, kMaxSize);
    if (!Resize(static_cast<ULONG>(std::max<uint64_t>(needed, doubled)))) return false;
  }
  void* bytes = nullptr;
  if (FAILED(SafeArrayAccessData(array_, &bytes))) return false;
  std::memcpy(static_cast<uint8_t*>(bytes) + written_, data, size);
  SafeArrayUnaccessData(array_);
  written_ = needed;
  return true;
}

SAFEARRAY* CPostBodyArray::Take() {
  if (!array_) return NewByteArray(0);
  // A file that shrank after it was measured leaves bytes unwritten at the end.
  if (written_ != capacity_ && !Resize(written_)) return nullptr;
  SAFEARRAY* taken = array_;
  array_ = nullptr;
  capacity_ = 0;
  written_ = 0;
  return taken;
}

}  // namespace wisplets::win32
