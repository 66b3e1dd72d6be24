#include "win32/notify/AlertHostWin32.h"

#include <algorithm>
#include <utility>

#include "notify/AlertDlg.h"
#include "platform/Log.h"
#include "win32/com/GateObjects.h"
#include "win32/notify/AlertWindowWin32.h"
#include "win32/notify/UserNotificationState.h"
#include "win32/ui/Window.h"

namespace wisplets::win32 {
namespace {

constexpr wchar_t kReleaseWindowClass[] = L"WispletsAlertRelease";
constexpr UINT kFreeReleasedMessage = WM_APP + 0x42;

}  // namespace

// One popup: its window, its logic and the page's `window.external` over that logic. The
// window reports to the logic; once the window is gone the popup tells the host.
class CAlertHostWin32::CPopup : private IAlertWindowEvents {
 public:
  CPopup(CAlertHostWin32& host, const AlertRequest& request, std::shared_ptr<IAlertOwner> owner)
      : host_(host), window_(*this), dlg_(window_, window_, request, std::move(owner)) {}
  ~CPopup() override {
    // The page may keep its window.external: from now on it calls nobody.
    gate_.Detach();
    window_.Destroy();
  }
  CPopup(const CPopup&) = delete;
  CPopup& operator=(const CPopup&) = delete;

  void Start() {
    gate_ = NewAlertGateObject(dlg_);
    if (!window_.Open(host_.resources_, gate_.dispatch())) {
      gate_.Detach();
      host_.Release(this);
      return;
    }
    dlg_.Initialize();
  }

 private:
  void OnDocumentComplete(const std::u16string& url) override { dlg_.OnDocumentComplete(url); }
  void OnTimer(AlertTimer timer) override { dlg_.OnTimer(timer); }
  void OnCloseRequested() override { dlg_.OnCloseRequested(); }
  void OnScriptError(const ScriptError& error) override { dlg_.OnScriptError(error); }
  void OnDestroyed() override {
    dlg_.OnDestroyed();
    gate_.Detach();
    host_.Release(this);
  }

  CAlertHostWin32& host_;
  CAlertWindowWin32 window_;
  CAlertDlg dlg_;
  CGateObjectHandle gate_;
};

// A message-only window: popups are freed from its message, never from inside their own.
class CAlertHostWin32::CReleaseWindow : public CWindowImpl<CReleaseWindow> {
 public:
  explicit CReleaseWindow(CAlertHostWin32& host) : host_(host) {}

  static CMessageMap<CReleaseWindow> MessageMap() {
    static const CMessageEntry<CReleaseWindow> kEntries[] = {
        OnMessage(kFreeReleasedMessage, &CReleaseWindow::OnFreeReleased),
    };
    return MessageMapOf(kEntries);
  }

 private:
  LRESULT OnFreeReleased(CMessage&) {
    host_.FreeReleased();
    return 0;
  }

  CAlertHostWin32& host_;
};

CAlertHostWin32::CAlertHostWin32(HINSTANCE resources)
    : resources_(resources), releaseWindow_(std::make_unique<CReleaseWindow>(*this)) {
  if (!CWindowBase::RegisterClass(kReleaseWindowClass) ||
      !releaseWindow_->CreateOfClass(kReleaseWindowClass, HWND_MESSAGE, L"", 0)) {
    Log(LogLevel::Warning,
        "no window for freeing notification popups (error %lu); they are freed as new ones open",
        static_cast<unsigned long>(GetLastError()));
  }
}

CAlertHostWin32::~CAlertHostWin32() {
  waiting_.clear();
  // Destroying a popup reports its release; nothing may be kept for later any more.
  closing_ = true;
  open_.clear();
  released_.clear();
}

size_t CAlertHostWin32::openCount() const {
  return open_.size() - released_.size();
}

void CAlertHostWin32::OpenAlert(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) {
  // Without the release window's message, popups that are gone are freed here: a site
  // window's page call is never inside a popup's own.
  if (!released_.empty() && !freePosted_) FreeReleased();
  if (openCount() < kMaxOpenAlerts) {
    Open(request, std::move(owner));
    return;
  }
  if (waiting_.size() >= kMaxWaitingAlerts) {
    if (!droppedSaid_) {
      Log(LogLevel::Info, "%u notifications are waiting already; further ones are dropped",
          static_cast<unsigned>(kMaxWaitingAlerts));
    }
    droppedSaid_ = true;
    return;
  }
  waiting_.push_back(Waiting{request, std::move(owner)});
}

bool CAlertHostWin32::PagePopupsSilenced() const {
  return PagePopupsSilencedNow();
}

void CAlertHostWin32::Open(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) {
  open_.push_back(std::make_unique<CPopup>(*this, request, std::move(owner)));
  // Started once it is in the list: a popup that fails at once releases itself from there.
  open_.back()->Start();
}

void CAlertHostWin32::Release(CPopup* popup) {
  if (closing_) return;
  if (std::find(released_.begin(), released_.end(), popup) != released_.end()) return;
  released_.push_back(popup);
  if (freePosted_) return;
  const HWND window = releaseWindow_->hwnd();
  freePosted_ = window && PostMessageW(window, kFreeReleasedMessage, 0, 0);
}

void CAlertHostWin32::FreeReleased() {
  freePosted_ = false;
  std::vector<CPopup*> released;
  released.swap(released_);
  open_.erase(std::remove_if(open_.begin(), open_.end(),
                             [&](const std::unique_ptr<CPopup>& popup) {
                               return std::find(released.begin(), released.end(), popup.get()) !=
                                      released.end();
                             }),
              open_.end());
  if (waiting_.size() < kMaxWaitingAlerts) droppedSaid_ = false;
  while (!waiting_.empty() && openCount() < kMaxOpenAlerts) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    // A Wisplet that has exited meanwhile shows none of its waiting notifications.
    if (!next.owner || next.owner->gate() == nullptr) continue;
    Open(next.request, std::move(next.owner));
  }
}

}  // namespace wisplets::win32
