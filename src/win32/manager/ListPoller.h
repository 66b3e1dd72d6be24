// The site list's poll of the store, on a worker thread of its own: every period it reads the
// rows anew and, when the read differs from what the list shows (ListChanged), keeps it and
// posts one message to the list's window, whose thread then takes the rows with TakeChange.
// The worker touches no window beyond posting that message, so stopping it from the window's
// thread never waits on that thread.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "manager/WispletList.h"

namespace wisplets::win32 {

class CListPoller {
 public:
  // Reads the rows; runs on the worker thread.
  using Reader = std::function<WispletRows()>;

  CListPoller(Reader read, std::chrono::milliseconds period);
  // Stops the worker first.
  ~CListPoller();
  CListPoller(const CListPoller&) = delete;
  CListPoller& operator=(const CListPoller&) = delete;

  // Starts the worker, whose first read comes one period later; `shown` is what the list shows
  // now. Each change is told by posting `message` (no parameters) to `window`. False when the
  // worker runs already, has been stopped, or cannot start.
  bool Start(HWND window, UINT message, WispletRows shown);
  // Asks for a read at once; the next period counts from its end.
  void PollNow();
  // The list has read the rows itself and shows `rows` now: a read under way is dropped, a
  // change not yet taken too, and later reads are compared with `rows`.
  void SetShown(WispletRows rows);
  // The rows of the last change told, once; none when no change waits.
  std::optional<WispletRows> TakeChange();
  // Ends the worker and waits for it; a read under way is finished and dropped. Nothing is
  // posted once this has returned. Safe to call more than once.
  void Stop();

 private:
  void Run();

  const Reader read_;
  const std::chrono::milliseconds period_;
  HWND window_ = nullptr;
  UINT message_ = 0;

  std::mutex mutex_;
  std::condition_variable wake_;
  bool started_ = false;
  bool stopping_ = false;
  bool pollNow_ = false;
  // Counts the SetShown calls: a read begun before the latest one is out of date.
  uint64_t epoch_ = 0;
  WispletRows shown_;
  std::optional<WispletRows> pending_;
  // A message is on its way for the change waiting; no second one is posted until it is taken.
  bool told_ = false;
  std::thread worker_;
};

}  // namespace wisplets::win32
