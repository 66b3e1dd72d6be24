// The "Software Update" dialog's logic: its texts and what its buttons do. The window itself is
// the platform's (IUpdateDialogPresenter); it shows these texts and calls Install or closes.
//
// Layout: a white heading band with "An update is available - <version>" in bold and
// kUpdateDialogTagline below it, an etched separator, then kUpdateDialogExplanation and the
// reply's message, and the buttons Install (the default) and Later. Later, Escape and the close
// box close the dialog and do nothing else.
#pragma once

#include <string>

#include "platform/UpdateDialog.h"

namespace wisplets {

class IShell;

inline constexpr char16_t kUpdateDialogTitle[] = u"Software Update";
inline constexpr char16_t kUpdateDialogTagline[] = u"Yei, Wisplets just got better";
inline constexpr char16_t kUpdateDialogExplanation[] =
    u"An updated version of Wisplets is just a few seconds away, click below to Download and "
    u"Install this version in one easy step.";
inline constexpr char16_t kUpdateDialogInstall[] = u"Install";
inline constexpr char16_t kUpdateDialogLater[] = u"Later";

class CUpdateDlg {
 public:
  CUpdateDlg(UpdateOffer offer, IShell* shell);

  // "An update is available - " and the version exactly as the service host wrote it.
  std::u16string Heading() const;
  const std::u16string& Message() const { return offer_.message; }
  const UpdateOffer& offer() const { return offer_; }

  // The Install button; the dialog closes afterwards whatever happened. The reply came over
  // plain HTTP, so its address is opened only when it is a web address (http or https): do not
  // hand anything else (a file, a program, another scheme's handler) to the shell. Anything
  // else, and a shell that fails, is ignored without a message, as every shell failure of the
  // dialog is.
  void Install();

 private:
  UpdateOffer offer_;
  IShell* shell_;
};

// Shows the update dialog for the offer through the presenter in force and returns at once.
// Safe to call from any thread. Without a presenter (a process that cannot show windows) the
// offer is logged and dropped.
void ShowUpdateDialog(const std::u16string& message, const std::u16string& version,
                      const std::u16string& url);

// The presenter ShowUpdateDialog uses; null for none. The user interface that can show the
// dialog sets itself and clears itself (with null) before it goes; a call that is presenting
// meanwhile finishes first.
void SetUpdateDialogPresenter(IUpdateDialogPresenter* presenter);

// Puts a presenter in force for a scope and restores the previous one afterwards.
class CScopedUpdateDialogPresenter {
 public:
  explicit CScopedUpdateDialogPresenter(IUpdateDialogPresenter* presenter);
  ~CScopedUpdateDialogPresenter();
  CScopedUpdateDialogPresenter(const CScopedUpdateDialogPresenter&) = delete;
  CScopedUpdateDialogPresenter& operator=(const CScopedUpdateDialogPresenter&) = delete;

 private:
  IUpdateDialogPresenter* saved_;
};

}  // namespace wisplets
