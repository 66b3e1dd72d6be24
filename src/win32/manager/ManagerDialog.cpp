#include "win32/manager/ManagerDialog.h"

#include <shlwapi.h>

#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/Version.h"
#include "model/Settings.h"
#include "platform/Log.h"
#include "platform/win32/WideText.h"
#include "win32/res/ResourceIds.h"

namespace wisplets::win32 {
namespace {

// Posted by a worker of RunHoldingInput when its work is done; lParam owns the follow-up.
constexpr UINT kWorkDoneMessage = WM_APP + 1;
// The address box's suggestions: the browser's history and the addresses typed into it, Tab
// moving through them, the list shown whatever the user's own setting says.
constexpr DWORD kAddressCompletion = 0x1000000E;

void SetIcons(HWND window, HINSTANCE resources) {
  const auto load = [resources](int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageW(resources, MAKEINTRESOURCEW(IDI_WISPLETS), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), LR_SHARED));
  };
  SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(load(SM_CXICON, SM_CYICON)));
  SendMessageW(window, WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(load(SM_CXSMICON, SM_CYSMICON)));
}

UINT MessageBoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Exclamation:
      return MB_ICONEXCLAMATION;
    case MessageIcon::Error:
      return MB_ICONERROR;
    case MessageIcon::Information:
      break;
  }
  return MB_ICONINFORMATION;
}

}  // namespace

CMessageMap<CManagerDialog> CManagerDialog::MessageMap() {
  static const CMessageEntry<CManagerDialog> kEntries[] = {
      OnMessage(WM_INITDIALOG, &CManagerDialog::OnInitDialog),
      OnMessage(kWorkDoneMessage, &CManagerDialog::OnWorkDone),
      OnMessage(WM_DESTROY, &CManagerDialog::OnDestroy),
      OnCommand(IDCANCEL, &CManagerDialog::OnClose),
      OnCommand(IDOK, &CManagerDialog::OnClose),
      OnCommand(IDC_CREATE, &CManagerDialog::OnCreateWisplet),
      OnCommand(IDC_GET_MORE, &CManagerDialog::OnGetMore),
      OnCommand(IDC_ABOUT, &CManagerDialog::OnAbout),
      OnCommand(IDC_CHECK_UPDATES, &CManagerDialog::OnCheckForUpdates),
      OnCommand(IDC_VOTE_YES, &CManagerDialog::OnVoteYes),
      OnCommand(IDC_VOTE_NO, &CManagerDialog::OnVoteNo),
  };
  return MessageMapOf(kEntries);
}

CManagerDialog::CManagerDialog()
    : logic_(*this), siteList_([this](const ManagerMessage& message) { ShowMessage(message); }) {}

int CManagerDialog::Run(HINSTANCE resources, HWND owner) {
  resources_ = resources;
  return DoModal(resources, IDD_MY_WISPLETS, owner, 0) == -1 ? 1 : 0;
}

LRESULT CManagerDialog::OnInitDialog(CMessage&) {
  SetIcons(hwnd(), resources_);
  // The list draws itself from the draw messages this dialog reflects back to it.
  siteList_.Attach(Item(IDC_SITE_LIST), resources_);
  tutorialLink_.SetTarget(GetSetting(Setting::TutorialUrl));
  tutorialLink_.Attach(Item(IDC_TUTORIAL_LINK));
  SHAutoComplete(Item(IDC_ADDRESS), kAddressCompletion);
  SetDlgItemTextW(hwnd(), IDC_VERSION, ToWide(kVersionText).c_str());
  return TRUE;  // the focus goes to the first control, the list
}

LRESULT CManagerDialog::OnClose(CMessage&) {
  logic_.OnClose();
  return 0;
}
LRESULT CManagerDialog::OnCreateWisplet(CMessage&) {
  logic_.OnCreate();
  return 0;
}
LRESULT CManagerDialog::OnGetMore(CMessage&) {
  logic_.OnGetMore();
  return 0;
}
LRESULT CManagerDialog::OnAbout(CMessage&) {
  logic_.OnAboutWisplets();
  return 0;
}
LRESULT CManagerDialog::OnCheckForUpdates(CMessage&) {
  logic_.OnCheckForUpdates();
  return 0;
}
LRESULT CManagerDialog::OnVoteYes(CMessage&) {
  logic_.OnFeedback(FeedbackVote::Yes);
  return 0;
}
LRESULT CManagerDialog::OnVoteNo(CMessage&) {
  logic_.OnFeedback(FeedbackVote::No);
  return 0;
}

std::u16string CManagerDialog::ItemText(int id, size_t maxChars) {
  std::vector<wchar_t> buffer(maxChars + 1);
  const UINT length = GetDlgItemTextW(hwnd(), id, buffer.data(), static_cast<int>(buffer.size()));
  return FromWide(buffer.data(), length);
}

std::u16string CManagerDialog::AddressText() {
  return ItemText(IDC_ADDRESS, kMaxAddressChars);
}
std::u16string CManagerDialog::CommentText() {
  return ItemText(IDC_COMMENT, kMaxCommentChars);
}

void CManagerDialog::SetCommentText(const std::u16string& text) {
  SetDlgItemTextW(hwnd(), IDC_COMMENT, ToWide(text).c_str());
}

void CManagerDialog::DisableComment() {
  // Yes and No stay: a second vote is sent with the text the box holds then.
  EnableWindow(Item(IDC_COMMENT), FALSE);
}

void CManagerDialog::ShowMessage(const ManagerMessage& message) {
  MessageBoxW(hwnd(), ToWide(message.text).c_str(), ToWide(kMessageCaption).c_str(),
              MB_OK | MessageBoxIcon(message.icon));
}

void CManagerDialog::Close() {
  // The poll ends (and its thread is joined) before the dialog goes.
  siteList_.StopPolling();
  EndDialog(0);
}

void CManagerDialog::RunHoldingInput(std::function<void()> work, std::function<void()> done) {
  // The dialog keeps painting while input is held off: the work runs on a thread of its own
  // and hands `done` back through the dialog's queue. A dialog that has closed meanwhile no
  // longer takes the message, and `done` is dropped with it.
  if (!mailbox_) mailbox_ = std::make_shared<CWorkMailbox>(hwnd(), kWorkDoneMessage);
  EnableWindow(hwnd(), FALSE);
  try {
    std::thread([mailbox = mailbox_, work = std::move(work), done = std::move(done)]() mutable {
      if (work) work();
      mailbox->Deliver(std::make_unique<std::function<void()>>(std::move(done)));
    }).detach();
  } catch (const std::exception&) {
    // No thread for it: the work is not done, and the dialog takes input again.
    Log(LogLevel::Warning, "a request of the manager could not start");
    EnableWindow(hwnd(), TRUE);
  }
}

LRESULT CManagerDialog::OnDestroy(CMessage& message) {
  // Work that ends after this finds nobody, and its follow-up is dropped.
  if (mailbox_) mailbox_->Close();
  mailbox_.reset();
  message.handled = false;
  return 0;
}

LRESULT CManagerDialog::OnWorkDone(CMessage& message) {
  const std::unique_ptr<std::function<void()>> followUp = CWorkMailbox::Take(message.lParam);
  EnableWindow(hwnd(), TRUE);
  if (followUp && *followUp) (*followUp)();
  return 0;
}

}  // namespace wisplets::win32
