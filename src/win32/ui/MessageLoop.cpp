/*
 * Pumps a thread's messages, offering each one to the registered filters before it is translated
 * and dispatched, and calls the idle handlers while the queue is empty. Both lists hold plain
 * pointers and may change during a callback, so each pass walks a copy and checks it against the
 * live list.
 */
#include "win32/ui/MessageLoop.h"

#include <algorithm>

namespace wisplets::win32 {
namespace {

template <class T>
void AddOnce(std::vector<T*>& list, T* item) {
  if (item && std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

template <class T>
void Remove(std::vector<T*>& list, T* item) {
  list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

void CMessageLoop::AddMessageFilter(IMessageFilter* filter) {
  AddOnce(filters_, filter);
}
void CMessageLoop::RemoveMessageFilter(IMessageFilter* filter) {
  Remove(filters_, filter);
}
void CMessageLoop::AddIdleHandler(IIdleHandler* handler) {
  AddOnce(idleHandlers_, handler);
}
void CMessageLoop::RemoveIdleHandler(IIdleHandler* handler) {
  Remove(idleHandlers_, handler);
}

bool CMessageLoop::PreTranslate(MSG& message) {
  // A filter may remove itself (its window closing) while it runs: work on a copy.
  const std::vector<IMessageFilter*> filters = filters_;
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    // The pointer is only compared until it is known to be still registered, so a filter removed
    // by an earlier one is never called.
    if (std::find(filters_.begin(), filters_.end(), *it) == filters_.end()) continue;
    if ((*it)->PreTranslateMessage(message)) return true;
  }
  return false;
}

bool CMessageLoop::RunIdleHandlers() {
  const std::vector<IIdleHandler*> handlers = idleHandlers_;
  bool again = false;
  for (IIdleHandler* handler : handlers) {
    if (std::find(idleHandlers_.begin(), idleHandlers_.end(), handler) == idleHandlers_.end()) {
      continue;
    }
    // OnIdle stands first because `||` would skip the call once `again` is true.
    again = handler->OnIdle() || again;
  }
  return again;
}

int CMessageLoop::Run() {
  bool idle = true;
  MSG message = {};
  for (;;) {
    // Peeking leaves the message queued for GetMessageW, which also does the waiting once no
    // handler wants another turn.
    while (idle && !PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
      idle = RunIdleHandlers();
    }
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == -1) return -1;
    if (got == 0) return static_cast<int>(message.wParam);
    if (!PreTranslate(message)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    // Input and painting mark the start of a new idle period; timers and the like do not.
    switch (message.message) {
      // These four leave `idle` as it was; any other dispatched or filtered message, WM_TIMER
      // included, sets it again.
      case WM_MOUSEMOVE:
      case WM_NCMOUSEMOVE:
      case WM_PAINT:
      case 0x0118:  // the caret's blink timer
        break;
      default:
        idle = true;
    }
  }
}

}  // namespace wisplets::win32
