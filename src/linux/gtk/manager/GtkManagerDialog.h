// The manager dialog "My Wisplets" on GTK: a window of fixed size with the site list, the
// tutorial link, the address box, the feedback vote and the program's buttons, in the groups
// and reading order of the program's dialog. It lives in the process that hosts the Wisplet
// windows; closing it leaves those windows open.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "linux/gtk/manager/GtkWispletList.h"
#include "manager/MyWispletsDlg.h"

namespace wisplets {

class CGtkManagerDialog : public IManagerView {
 public:
  // `onClosed` runs once the window has gone (the object may be freed after that, not during).
  explicit CGtkManagerDialog(std::function<void()> onClosed);
  ~CGtkManagerDialog() override;
  CGtkManagerDialog(const CGtkManagerDialog&) = delete;
  CGtkManagerDialog& operator=(const CGtkManagerDialog&) = delete;

  void Show();
  // Shows the dialog in front of the other windows, with the focus.
  void BringToFront(const std::string& startupId);

  std::u16string AddressText() override;
  std::u16string CommentText() override;
  void SetCommentText(const std::u16string& text) override;
  void DisableComment() override;
  void ShowMessage(const ManagerMessage& message) override;
  void Close() override;
  void RunHoldingInput(std::function<void()> work, std::function<void()> done) override;

 private:
  void Build();
  GtkWidget* BuildListGroup();
  GtkWidget* BuildCreateGroup();
  GtkWidget* BuildFeedbackGroup();
  GtkWidget* BuildButtonRow();
  void UpdateCompletion(const WispletRows& rows);
  void HoldInput(bool held);

  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);

  std::function<void()> onClosed_;
  CMyWispletsDlg logic_{*this};
  std::unique_ptr<CWispletListBox> list_;
  GtkWidget* window_ = nullptr;
  GtkWidget* content_ = nullptr;
  GtkWidget* address_ = nullptr;
  GtkWidget* comment_ = nullptr;
  GtkListStore* addresses_ = nullptr;
  // While a transfer runs, input is held off and a close waits for its end.
  int busy_ = 0;
  bool closeWhenIdle_ = false;
  GtkWidget* focusBeforeHold_ = nullptr;  // weak
  // Tells work that ends after the dialog has gone not to touch it.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace wisplets
