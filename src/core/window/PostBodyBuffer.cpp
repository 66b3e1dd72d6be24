#include "window/PostBodyBuffer.h"

#include <algorithm>

namespace wisplets {

bool CPostBodyBuffer::Begin(uint64_t expectedSize) {
  shared_.reset();
  if (expectedSize > inlineLimit_) {
    memory_.Begin(0);
    return MoveToShared();
  }
  return memory_.Begin(expectedSize);
}

bool CPostBodyBuffer::Write(const uint8_t* data, size_t size) {
  if (shared_) return shared_->Write(data, size);
  // A file that grew after the body was measured moves the body out of memory as it passes
  // the limit, rather than making the reply too large to send.
  if (size > inlineLimit_ - std::min<uint64_t>(inlineLimit_, memory_.bytes().size())) {
    if (!MoveToShared()) return false;
    return shared_->Write(data, size);
  }
  return memory_.Write(data, size);
}

bool CPostBodyBuffer::MoveToShared() {
  auto shared = std::make_shared<platform::CSharedMemoryFile>();
  if (!shared->Create()) return false;
  std::vector<uint8_t>& bytes = memory_.bytes();
  if (!bytes.empty() && !shared->Write(bytes.data(), bytes.size())) return false;
  std::vector<uint8_t>().swap(bytes);
  shared_ = std::move(shared);
  return true;
}

std::shared_ptr<platform::CSharedMemoryFile> CPostBodyBuffer::TakeShared() {
  if (shared_ && !shared_->Seal()) shared_.reset();
  return std::move(shared_);
}

}  // namespace wisplets
