/*
 * Does the work behind the manager dialog's buttons, touching the window only through the view.
 * Pages and new Wisplets are handed to the platform's shell, which may be absent; then nothing
 * happens. The update check and the feedback request may take long, so they go through
 * RunHoldingInput, whose second function alone shows the result.
 */
#include "manager/MyWispletsDlg.h"

#include <memory>

#include "model/TextHelpers.h"
#include "net/Http.h"
#include "net/ServiceHost.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/Shell.h"

namespace wisplets {
namespace {

void OpenServicePage(const std::u16string& pathAndQuery) {
  const std::u16string address = ServiceHostAddress(pathAndQuery);
  IShell* shell = CurrentServices().shell;
  if (address.empty() || !shell) return;
  if (!shell->OpenAddress(address)) Log(LogLevel::Info, "cannot open a page of the service host");
}

}  // namespace

// The comment is cut before it is encoded, so the cut cannot fall inside an escape sequence.
std::u16string FeedbackPath(FeedbackVote vote, const std::u16string& comment) {
  const char16_t* source = vote == FeedbackVote::Yes ? u"ilike" : u"menolike";
  return u"/feedback/feedback.php?src=" + std::u16string(source) + u"&comment=" +
         UrlEncode(comment.substr(0, kMaxCommentChars));
}

std::optional<ManagerMessage> UpdateResultMessage(UpdateCheckResult result) {
  switch (result) {
    case UpdateLatest:
      return ManagerMessage{kLatestVersionText, MessageIcon::Information};
    case UpdateAvailable:
      return std::nullopt;
    case UpdateError:
      break;
  }
  // Anything the check could not answer is an error for the user.
  return ManagerMessage{kUpdateErrorText, MessageIcon::Error};
}

void CMyWispletsDlg::OnCreate() {
  const std::u16string text = view_.AddressText().substr(0, kMaxAddressChars);
  if (text.empty()) {
    view_.ShowMessage(ManagerMessage{kEmptyAddressText, MessageIcon::Exclamation});
    return;
  }
  // The new start resolves, stores and opens the Wisplet; the list finds it at its next poll.
  IShell* shell = CurrentServices().shell;
  if (shell && !shell->LaunchSelf(text)) Log(LogLevel::Info, "cannot start a new Wisplet");
}

void CMyWispletsDlg::OnGetMore() {
  OpenServicePage(u"/scripts?src=client");
}

void CMyWispletsDlg::OnAboutWisplets() {
  OpenServicePage(u"/");
}

void CMyWispletsDlg::OnCheckForUpdates() {
  // Shared by both functions because they may run after this method has returned, and the second
  // may be dropped. It starts as an error, so a result that was never set is not reported as
  // success.
  auto result = std::make_shared<UpdateCheckResult>(UpdateError);
  view_.RunHoldingInput([result] { *result = CheckForUpdates(UpdateCheck::Manual); },
                        [this, result] {
                          if (auto message = UpdateResultMessage(*result)) {
                            view_.ShowMessage(*message);
                          }
                        });
}

void CMyWispletsDlg::OnFeedback(FeedbackVote vote) {
  // The comment box is read here, on the window's thread; the work function gets only the finished
  // address.
  const std::u16string address = ServiceHostAddress(FeedbackPath(vote, view_.CommentText()));
  // The reply is not looked at: the vote is thanked for also when nobody answered.
  view_.RunHoldingInput(
      [address] {
        if (!address.empty()) FetchUrlText(address);
      },
      [this] {
        // Replaces the user's comment and then disables the box.
        view_.SetCommentText(kThankYouText);
        view_.DisableComment();
      });
}

void CMyWispletsDlg::OnClose() {
  view_.Close();
}

}  // namespace wisplets
