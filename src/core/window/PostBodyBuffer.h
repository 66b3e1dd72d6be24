// Where getPostBody puts a body for the page interface: in memory while it fits in one reply
// frame, else in a shared memory file that the reply hands to the web process (GateProtocol.h),
// so that a body of a gigabyte is held once here rather than copied into a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/SharedMemory.h"
#include "window/PostBody.h"

namespace wisplets {

class CPostBodyBuffer : public IPostBodySink {
 public:
  // Bodies up to this size travel inside the reply frame; it leaves room below the frame cap.
  static constexpr uint64_t kDefaultInlineLimit = uint64_t{128} << 20;

  explicit CPostBodyBuffer(uint64_t inlineLimit = kDefaultInlineLimit)
      : inlineLimit_(inlineLimit) {}

  bool Begin(uint64_t expectedSize) override;
  bool Write(const uint8_t* data, size_t size) override;

  // After a body was written: the bytes in memory, or (when `shared()` is set) nothing here.
  std::vector<uint8_t>& bytes() { return memory_.bytes(); }
  // The sealed shared memory file holding the body, or nullptr when it is in memory.
  std::shared_ptr<platform::CSharedMemoryFile> TakeShared();
  bool isShared() const { return shared_ != nullptr; }

 private:
  bool MoveToShared();

  const uint64_t inlineLimit_;
  CMemoryPostBodySink memory_;
  std::shared_ptr<platform::CSharedMemoryFile> shared_;
};

}  // namespace wisplets
