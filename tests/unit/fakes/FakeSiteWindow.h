// Recording fakes of the site window's frame and browser view, for unit tests of CMainDlg.
// The frame keeps a rectangle and a state the way a window manager would; the view records
// navigations and statements and lets a test play the page (an answer to verify, for one).
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/SiteWindow.h"

namespace wisplets::testing {

class CFakeWindowFrame : public IWindowFrame {
 public:
  void Show(ShowCommand command) override {
    shows.push_back(command);
    switch (command) {
      case ShowCommand::Show:
        visible = true;
        break;
      case ShowCommand::Hide:
        visible = false;
        break;
      case ShowCommand::Minimize:
        minimised = true;
        maximised = false;
        break;
      case ShowCommand::Maximize:
        maximised = true;
        minimised = false;
        visible = true;
        break;
      case ShowCommand::Restore:
        maximised = false;
        minimised = false;
        visible = true;
        break;
    }
  }
  bool IsMinimised() const override { return minimised; }
  bool IsMaximised() const override { return maximised; }
  bool IsVisible() const override { return visible; }

  Rect GetRect() const override { return rect; }
  void SetRect(const Rect& r) override {
    rect = r;
    ++setRectCount;
  }
  // Centres the rectangle in the work area, keeping its size.
  void CenterInWorkArea() override {
    ++centreCount;
    const int32_t width = rect.right - rect.left;
    const int32_t height = rect.bottom - rect.top;
    rect.left = workArea.left + (workArea.right - workArea.left - width) / 2;
    rect.top = workArea.top + (workArea.bottom - workArea.top - height) / 2;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
  }
  bool IntersectsAnyMonitor(const Rect& r) const override {
    return std::any_of(monitors.begin(), monitors.end(), [&](const Rect& m) {
      return std::max(r.left, m.left) < std::min(r.right, m.right) &&
             std::max(r.top, m.top) < std::min(r.bottom, m.bottom);
    });
  }

  void SetTitle(const std::u16string& text) override { titles.push_back(text); }
  void SetIcon(IconSlot slot, const IconImage& icon) override {
    (slot == IconSlot::Small ? smallIcons : bigIcons).push_back(icon);
  }
  void BringToFront() override {
    ++bringToFrontCount;
    minimised = false;
    visible = true;
  }
  void Destroy() override {
    ++destroyCount;
    if (onDestroy) onDestroy();
  }

  bool ConfirmDownloadedScript(const std::u16string& wispletName,
                               const std::u16string& wispletAddress,
                               const std::u16string& scriptHost) override {
    questions.push_back({wispletName, wispletAddress, scriptHost});
    if (onQuestion) onQuestion();
    return consent;
  }

  struct Question {
    std::u16string name, address, host;
  };

  // The window's state.
  Rect rect{10, 20, 410, 320};
  bool minimised = false;
  bool maximised = false;
  bool visible = false;
  // Two monitors side by side; the first one's work area leaves room for a panel.
  std::vector<Rect> monitors{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
  Rect workArea{0, 0, 1920, 1040};

  // What the logic did.
  std::vector<ShowCommand> shows;
  std::vector<std::u16string> titles;
  // The icons set, oldest first.
  std::vector<IconImage> smallIcons;
  std::vector<IconImage> bigIcons;
  int setRectCount = 0;
  int centreCount = 0;
  int bringToFrontCount = 0;
  int destroyCount = 0;
  std::vector<Question> questions;

  // The user's answer to ConfirmDownloadedScript, and what happens while the question is
  // open (the back end's nested loop may deliver other events then).
  bool consent = false;
  std::function<void()> onQuestion;
  // Runs in Destroy, as the back end reports the window's end (CMainDlg::OnDestroyed).
  std::function<void()> onDestroy;
};

// Navigate is the real one: it hands page addresses to LoadAddress, which records them, and
// runs the code of "javascript:" addresses as statements.
class CFakeBrowserView : public IBrowserView {
 public:
  // Records the statement and its source, lets the page react (onStatement), then reports it
  // done at once, or later through FinishPending when holdDone is set.
  void RunScript(const std::u16string& statement, ScriptSource source,
                 std::function<void()> done) override {
    statements.push_back(statement);
    sources.push_back(source);
    if (onStatement) onStatement(statement);
    if (!done) return;
    if (holdDone) {
      pending.push_back(std::move(done));
    } else {
      done();
    }
  }
  void TryClose() override {
    ++tryCloseCount;
    if (onTryClose) onTryClose();
  }
  void ShowMessagePage(const std::u16string& html, const std::u16string& address) override {
    messagePages.push_back({html, address});
  }

  // Reports every held statement done, oldest first.
  void FinishPending() {
    std::vector<std::function<void()>> ready;
    ready.swap(pending);
    for (auto& done : ready) done();
  }

  // The addresses loaded, and the statements run with their sources, oldest first.
  std::vector<std::u16string> navigations;
  std::vector<std::u16string> statements;
  std::vector<ScriptSource> sources;
  int tryCloseCount = 0;
  struct MessagePage {
    std::u16string html, address;
  };
  std::vector<MessagePage> messagePages;

  // The page: runs for every statement, before it is reported done.
  std::function<void(const std::u16string&)> onStatement;
  // The page agreeing to close after TryClose (the back end then calls OnCloseRequested).
  std::function<void()> onTryClose;
  bool holdDone = false;
  std::vector<std::function<void()>> pending;

 private:
  void LoadAddress(const std::u16string& address) override { navigations.push_back(address); }
};

}  // namespace wisplets::testing
