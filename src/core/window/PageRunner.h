// The site window's way into its top-level page. Every statement and navigation of the
// window's parts goes through here, so that none reaches the browser view once the window is
// gone, and a statement's continuation that outlives the window is dropped.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "platform/SiteWindow.h"

namespace wisplets {

class CPageRunner {
 public:
  // A relative path among the addresses it loads is read against `workingFolder` (the current
  // folder when it is empty).
  explicit CPageRunner(IBrowserView& view, std::u16string workingFolder = std::u16string())
      : view_(view), workingFolder_(std::move(workingFolder)) {}
  CPageRunner(const CPageRunner&) = delete;
  CPageRunner& operator=(const CPageRunner&) = delete;

  // Loads `address` in the page, or runs the code of a "javascript:" address there.
  void Navigate(const std::u16string& address);
  // Runs one statement in the page; failures are silent.
  void Run(const std::u16string& statement, ScriptSource source);
  // Runs `statement` and then `next`, unless the window is gone by then.
  void RunThen(const std::u16string& statement, ScriptSource source, std::function<void()> next);
  // Asks the page whether the window may close.
  void TryClose();
  // Shows a message page of the program's own in place of `address`.
  void ShowMessage(const std::u16string& html, const std::u16string& address);

  // The window is gone: nothing reaches the view any more.
  void Stop() { stopped_ = true; }
  bool stopped() const { return stopped_; }
  const std::u16string& workingFolder() const { return workingFolder_; }

 private:
  IBrowserView& view_;
  std::u16string workingFolder_;
  bool stopped_ = false;
  // Expires with the object, so continuations the view runs later can tell it is gone.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace wisplets
