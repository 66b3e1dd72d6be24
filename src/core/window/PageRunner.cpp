/*
 * Forwards requests to the browser view until the window has stopped; after that they are dropped
 * without an error to the caller.
 */
#include "window/PageRunner.h"

#include <utility>

namespace wisplets {

void CPageRunner::Navigate(const std::u16string& address) {
  if (!stopped_) view_.Navigate(address, workingFolder_);
}

void CPageRunner::Run(const std::u16string& statement, ScriptSource source) {
  if (!stopped_) view_.RunScript(statement, source);
}

void CPageRunner::RunThen(const std::u16string& statement, ScriptSource source,
                          std::function<void()> next) {
  if (stopped_) return;
  const std::weak_ptr<char> alive = alive_;
  view_.RunScript(statement, source, [this, alive, next = std::move(next)] {
    // `alive` is tested before `stopped_`, since reading a member through a destroyed `this` would
    // be undefined.
    if (alive.expired() || stopped_) return;
    next();
  });
}

void CPageRunner::TryClose() {
  if (!stopped_) view_.TryClose();
}

void CPageRunner::ShowMessage(const std::u16string& html, const std::u16string& address) {
  if (!stopped_) view_.ShowMessagePage(html, address);
}

}  // namespace wisplets
