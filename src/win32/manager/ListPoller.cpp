#include "win32/manager/ListPoller.h"

#include <exception>
#include <utility>

#include "platform/Log.h"

namespace wisplets::win32 {

CListPoller::CListPoller(Reader read, std::chrono::milliseconds period)
    : read_(std::move(read)), period_(period) {}

CListPoller::~CListPoller() {
  Stop();
}

bool CListPoller::Start(HWND window, UINT message, WispletRows shown) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (started_ || !read_) return false;
  window_ = window;
  message_ = message;
  shown_ = std::move(shown);
  try {
    worker_ = std::thread([this] { Run(); });
  } catch (const std::exception&) {
    Log(LogLevel::Warning, "the site list cannot poll the store: no thread");
    return false;
  }
  started_ = true;
  return true;
}

void CListPoller::PollNow() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pollNow_ = true;
  }
  wake_.notify_all();
}

void CListPoller::SetShown(WispletRows rows) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++epoch_;
  shown_ = std::move(rows);
  pending_.reset();
}

std::optional<WispletRows> CListPoller::TakeChange() {
  std::lock_guard<std::mutex> lock(mutex_);
  told_ = false;
  std::optional<WispletRows> change = std::move(pending_);
  pending_.reset();
  return change;
}

void CListPoller::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  // Only the list's thread starts and stops the worker, so nobody else joins it meanwhile.
  if (worker_.joinable()) worker_.join();
}

void CListPoller::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, period_, [this] { return stopping_ || pollNow_; });
    if (stopping_) break;
    pollNow_ = false;
    const uint64_t epoch = epoch_;
    lock.unlock();
    std::optional<WispletRows> fresh;
    try {
      fresh = read_();
    } catch (const std::exception&) {
      // Out of memory, say: this read is lost, the next one may work.
      Log(LogLevel::Warning, "the site list's poll could not read the store");
    }
    lock.lock();
    if (!fresh || stopping_ || epoch != epoch_ || !ListChanged(shown_, *fresh)) continue;
    // What the list will show once it takes this read; later reads compare with it.
    shown_ = *fresh;
    pending_ = std::move(fresh);
    if (told_) continue;
    // Posting never waits for the window's thread, so it may be done under the lock; a window
    // that has gone takes nothing, and the rows stay here until this object goes.
    told_ = PostMessageW(window_, message_, 0, 0) != FALSE;
  }
}

}  // namespace wisplets::win32
