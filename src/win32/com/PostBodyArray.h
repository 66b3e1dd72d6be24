// A post body written straight into the byte array that getPostBody hands to the page: a
// one-dimensional SAFEARRAY of VT_UI1 with lower bound 0, sized from the body's expected size,
// so the body is not held twice.
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "window/PostBody.h"

namespace wisplets::win32 {

class CPostBodyArray : public IPostBodySink {
 public:
  // The largest array made: its element count must fit the array's signed bounds.
  static constexpr uint64_t kMaxSize = 0x7FFFFFFF;

  CPostBodyArray() = default;
  ~CPostBodyArray() override;
  CPostBodyArray(const CPostBodyArray&) = delete;
  CPostBodyArray& operator=(const CPostBodyArray&) = delete;

  // Makes the array of `expectedSize` bytes; false for a size above kMaxSize or one that cannot
  // be allocated.
  bool Begin(uint64_t expectedSize) override;
  // Appends the bytes; the array grows when a file grew after it was measured. False when it
  // cannot.
  bool Write(const uint8_t* data, size_t size) override;

  // The array with exactly the bytes written (none when nothing was begun), which the caller
  // then owns; nullptr when no memory is left for it.
  SAFEARRAY* Take();

 private:
  bool Resize(ULONG size);

  SAFEARRAY* array_ = nullptr;
  ULONG capacity_ = 0;
  ULONG written_ = 0;
};

}  // namespace wisplets::win32
