/*
 * Holds the process's one presenter pointer behind a mutex and passes update offers to it. The
 * reply's texts are bundled into an offer and presented under that lock; the dialog object built
 * from an offer supplies the heading and the action of Install. Setting a presenter and the scoped
 * override share one swap, so both wait for a presentation under way.
 */
#include "update/UpdateDialog.h"

#include <mutex>
#include <utility>

#include "model/TextHelpers.h"
#include "platform/Log.h"
#include "platform/Shell.h"

namespace wisplets {
namespace {

std::mutex g_presenterLock;
IUpdateDialogPresenter* g_presenter = nullptr;

IUpdateDialogPresenter* SwapPresenter(IUpdateDialogPresenter* presenter) {
  const std::lock_guard<std::mutex> lock(g_presenterLock);
  return std::exchange(g_presenter, presenter);
}

bool IsWebAddress(const std::u16string& address) {
  return StartsWithNoCase(address, u"http://") || StartsWithNoCase(address, u"https://");
}

}  // namespace

CUpdateDlg::CUpdateDlg(UpdateOffer offer, IShell* shell)
    : offer_(std::move(offer)), shell_(shell) {}

std::u16string CUpdateDlg::Heading() const {
  return u"An update is available - " + offer_.version;
}

void CUpdateDlg::Install() {
  if (!IsWebAddress(offer_.url)) {
    Log(LogLevel::Info, "the update's address is not a web address; Install opens nothing");
    return;
  }
  // A null shell takes the same path as a failed opening: it is logged.
  if (!shell_ || !shell_->OpenAddress(offer_.url)) {
    Log(LogLevel::Warning, "the update's page could not be opened in the default browser");
  }
}

void ShowUpdateDialog(const std::u16string& message, const std::u16string& version,
                      const std::u16string& url) {
  // The lock is held while presenting, so that a presenter that clears itself waits for a call
  // under way; Present only hands the offer over and never calls back here.
  const std::lock_guard<std::mutex> lock(g_presenterLock);
  if (!g_presenter) {
    Log(LogLevel::Info, "a newer version exists, but this process cannot show the update dialog");
    return;
  }
  g_presenter->Present(UpdateOffer{message, version, url});
}

void SetUpdateDialogPresenter(IUpdateDialogPresenter* presenter) {
  SwapPresenter(presenter);
}

CScopedUpdateDialogPresenter::CScopedUpdateDialogPresenter(IUpdateDialogPresenter* presenter)
    : saved_(SwapPresenter(presenter)) {}

// Nested scopes must end in reverse order, since each puts back the pointer it found.
CScopedUpdateDialogPresenter::~CScopedUpdateDialogPresenter() {
  SwapPresenter(saved_);
}

}  // namespace wisplets
