// The message loop of a thread, with message filters (a modeless dialog's keyboard handling, a
// hosted control's accelerators) and idle handlers.
#pragma once

#include <windows.h>

#include <vector>

namespace wisplets::win32 {

class IMessageFilter {
 public:
  virtual ~IMessageFilter() = default;
  // True when the message has been handled and must not be dispatched.
  virtual bool PreTranslateMessage(MSG& message) = 0;
};

class IIdleHandler {
 public:
  virtual ~IIdleHandler() = default;
  // Runs when the queue has run dry; true asks to be called again before the loop waits.
  virtual bool OnIdle() = 0;
};

class CMessageLoop {
 public:
  // Filters and handlers are not owned; each must be removed before it goes. Adding one twice
  // adds it once.
  void AddMessageFilter(IMessageFilter* filter);
  void RemoveMessageFilter(IMessageFilter* filter);
  void AddIdleHandler(IIdleHandler* handler);
  void RemoveIdleHandler(IIdleHandler* handler);

  // Runs until WM_QUIT and returns its code; -1 when the queue fails.
  int Run();

  // Offers `message` to the filters, newest first. True when one of them handled it.
  bool PreTranslate(MSG& message);
  // Calls the idle handlers once; true when one of them asked to be called again.
  bool RunIdleHandlers();

 private:
  std::vector<IMessageFilter*> filters_;
  std::vector<IIdleHandler*> idleHandlers_;
};

}  // namespace wisplets::win32
