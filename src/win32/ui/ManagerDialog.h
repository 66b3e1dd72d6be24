// The window of "My Wisplets" (dialog 207): the site list and the buttons, whose logic is the
// core's CMyWispletsDlg.
#pragma once

#include <windows.h>

#include <functional>

#include "manager/MyWispletsDlg.h"
#include "manager/WispletList.h"
#include "win32/ui/Dialog.h"
#include "win32/ui/HyperLink.h"

namespace wisplets::win32 {

class CManagerDialog : public CDialogImpl<CManagerDialog>, public IManagerView {
 public:
  static CMessageMap<CManagerDialog> MessageMap();
  // How often the list reads the store again.
  static constexpr UINT kRefreshMs = 2000;

  CManagerDialog() : logic_(*this) {}

  // Shows the dialog modally; 0 once it has closed, 1 when it could not be shown.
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
  LRESULT OnDrawItem(CMessage& message);
  LRESULT OnTimer(CMessage& message);
  LRESULT OnWorkDone(CMessage& message);
  LRESULT OnClose(CMessage& message);
  LRESULT OnCreateWisplet(CMessage& message);
  LRESULT OnGetMore(CMessage& message);
  LRESULT OnAbout(CMessage& message);
  LRESULT OnCheckForUpdates(CMessage& message);
  LRESULT OnVoteYes(CMessage& message);
  LRESULT OnVoteNo(CMessage& message);
  LRESULT OnListDoubleClick(CMessage& message);

  void ShowRows(WispletRows rows);
  std::u16string ItemText(int id, size_t maxChars);

  CMyWispletsDlg logic_;
  CHyperLink tutorialLink_;
  HINSTANCE resources_ = nullptr;
  WispletRows rows_;
};

}  // namespace wisplets::win32
