// Where a worker thread hands a result to a window of the UI thread: posted as a message that
// owns the result, while the window takes them; dropped (and freed) once it no longer does.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>

namespace wisplets::win32 {

template <class Result>
class CWindowMailbox {
 public:
  CWindowMailbox(HWND window, UINT message) : window_(window), message_(message) {}

  // From any thread: posts `result` to the window, or frees it when the mailbox is closed or
  // the post fails.
  void Deliver(std::unique_ptr<Result> result) {
    const std::lock_guard<std::mutex> lock(lock_);
    if (window_ &&
        PostMessageW(window_, message_, 0, reinterpret_cast<LPARAM>(result.get())) != FALSE) {
      result.release();
    }
  }

  // On the window's thread, when the window goes: nothing is posted after this, and what was
  // posted but not taken yet is freed.
  void Close() {
    HWND window = nullptr;
    {
      const std::lock_guard<std::mutex> lock(lock_);
      window = window_;
      window_ = nullptr;
    }
    if (!window) return;
    MSG pending;
    while (PeekMessageW(&pending, window, message_, message_, PM_REMOVE)) {
      delete reinterpret_cast<Result*>(pending.lParam);
    }
  }

  // The result a delivered message owns; the receiver takes it over.
  static std::unique_ptr<Result> Take(LPARAM lParam) {
    return std::unique_ptr<Result>(reinterpret_cast<Result*>(lParam));
  }

 private:
  std::mutex lock_;
  HWND window_;
  const UINT message_;
};

}  // namespace wisplets::win32
