// The window of "My Wisplets" (dialog 207): its buttons, whose logic is the core's
// CMyWispletsDlg, and the site list (CWispletListBox), which draws and acts on its own rows.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>

#include "manager/MyWispletsDlg.h"
#include "win32/manager/SiteListWin32.h"
#include "win32/ui/Dialog.h"
#include "win32/ui/HyperLink.h"
#include "win32/ui/WindowMailbox.h"

namespace wisplets::win32 {

class CManagerDialog : public CDialogImpl<CManagerDialog>, public IManagerView {
 public:
  static CMessageMap<CManagerDialog> MessageMap();

  CManagerDialog();

  // Shows the dialog modally; 0 once it has closed, 1 when it could not be shown. `resources`
  // holds the dialog's template, its icons and the list's menu.
  int Run(HINSTANCE resources, HWND owner);

  // IManagerView
  std::u16string AddressText() override;
  std::u16string CommentText() override;
  void SetCommentText(const std::u16string& text) override;
  void DisableComment() override;
  void ShowMessage(const ManagerMessage& message) override;
  void Close() override;
  void RunHoldingInput(std::function<void()> work, std::function<void()> done) override;

 private:
  LRESULT OnInitDialog(CMessage& message);
  LRESULT OnWorkDone(CMessage& message);
  LRESULT OnDestroy(CMessage& message);
  LRESULT OnClose(CMessage& message);
  LRESULT OnCreateWisplet(CMessage& message);
  LRESULT OnGetMore(CMessage& message);
  LRESULT OnAbout(CMessage& message);
  LRESULT OnCheckForUpdates(CMessage& message);
  LRESULT OnVoteYes(CMessage& message);
  LRESULT OnVoteNo(CMessage& message);

  std::u16string ItemText(int id, size_t maxChars);

  HINSTANCE resources_ = nullptr;
  CMyWispletsDlg logic_;
  CWispletListBox siteList_;
  CHyperLink tutorialLink_;
  // Where the work of RunHoldingInput hands its follow-up back; closed with the window.
  using CWorkMailbox = CWindowMailbox<std::function<void()>>;
  std::shared_ptr<CWorkMailbox> mailbox_;
};

}  // namespace wisplets::win32
