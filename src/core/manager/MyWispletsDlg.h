// The logic of the manager dialog "My Wisplets": what its buttons do. The dialog's window (one
// per platform) reads its boxes, shows the messages and runs the transfers off its own thread
// through IManagerView.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "manager/ManagerMessage.h"
#include "update/UpdateCheck.h"

namespace wisplets {

class IManagerView {
 public:
  virtual ~IManagerView() = default;
  virtual std::u16string AddressText() = 0;
  virtual std::u16string CommentText() = 0;
  virtual void SetCommentText(const std::u16string& text) = 0;
  virtual void DisableComment() = 0;
  virtual void ShowMessage(const ManagerMessage& message) = 0;
  virtual void Close() = 0;
  // Runs `work` away from the window's thread while the dialog keeps drawing with its input
  // held off, then `done` on the window's thread. `done` is dropped when the dialog has closed
  // meanwhile.
  virtual void RunHoldingInput(std::function<void()> work, std::function<void()> done) = 0;
};

enum class FeedbackVote { Yes, No };

// How much of the boxes a button takes, as the dialog's buffers of 1024 and 260 units do.
inline constexpr size_t kMaxAddressChars = 1023;
inline constexpr size_t kMaxCommentChars = 259;

inline constexpr char16_t kEmptyAddressText[] =
    u"Please enter an address of a web-site or a Wisplet extension (.wspbox) in the URL box";
inline constexpr char16_t kUpdateErrorText[] =
    u"Error checking for updates, please try again later";
inline constexpr char16_t kLatestVersionText[] =
    u"You are running the latest version of Wisplets, yeeha!";
inline constexpr char16_t kThankYouText[] = u"Thank You!";

// The feedback request's path and query for a vote and the comment box's text.
std::u16string FeedbackPath(FeedbackVote vote, const std::u16string& comment);

// What the manual check tells the user: nothing for an available update (its dialog shows).
std::optional<ManagerMessage> UpdateResultMessage(UpdateCheckResult result);

class CMyWispletsDlg {
 public:
  explicit CMyWispletsDlg(IManagerView& view) : view_(view) {}

  // Starts the program again with the address box's text unchanged, or asks for an address.
  void OnCreate();
  void OnGetMore();
  void OnAboutWisplets();
  void OnCheckForUpdates();
  void OnFeedback(FeedbackVote vote);
  // "Close", the Escape key and the close box.
  void OnClose();

 private:
  IManagerView& view_;
};

}  // namespace wisplets
