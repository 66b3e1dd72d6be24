#include "notify/AlertDlg.h"

#include <utility>

#include "model/AppStore.h"
#include "model/Utf.h"
#include "platform/Log.h"
#include "window/BrowserGate.h"
#include "window/PageScripts.h"

namespace wisplets {
namespace {

constexpr char16_t kBlankPage[] = u"about:blank";
// The heading line of a popup's entries in the script error log names where they come from.
constexpr char16_t kErrorSource[] = u"notification popup window";

}  // namespace

CAlertDlg::CAlertDlg(IAlertWindow& window, IAlertClock& clock, AlertRequest request,
                     std::shared_ptr<IAlertOwner> owner)
    : window_(window), clock_(clock), request_(std::move(request)), owner_(std::move(owner)) {}

void CAlertDlg::Initialize() {
  const Rect area = window_.WorkArea();
  width_ = ClampAlertExtent(request_.width, area.right - area.left);
  height_ = ClampAlertExtent(request_.height, area.bottom - area.top);
  window_.SetFullSize(width_, height_);
  if (request_.colorKey) window_.SetColorKey(*request_.colorKey);
  window_.LoadBlank();
}

void CAlertDlg::OnDocumentComplete(const std::u16string& url) {
  if (finished() || url != kBlankPage) return;
  // The popup's SSB is the program's own text in the narrow code page; it is plain ASCII.
  const std::string_view script = BuiltInPopupScript();
  if (!window_.WriteDocument(request_.content, Utf8ToUtf16(std::string(script)))) {
    Log(LogLevel::Debug, "a notification popup's document could not be written");
  }
  // The corner is read now, so that a popup follows a work area that changed while it loaded.
  const Rect area = window_.WorkArea();
  finalRect_ = AlertFinalRect(area, width_, height_);
  firstFrame_ = true;
  // A hold still running from the previous content would cut the new slide in short.
  clock_.StopTimer(AlertTimer::Hold);
  StartSlide(SlideDirection::In);
}

void CAlertDlg::OnTimer(AlertTimer timer) {
  if (finished()) return;
  switch (timer) {
    case AlertTimer::Slide:
      OnSlideTick();
      break;
    case AlertTimer::Hold:
      OnHoldTimeOver();
      break;
  }
}

void CAlertDlg::OnCloseRequested() {
  if (finished()) return;
  Release(AlertState::Destroyed);
}

void CAlertDlg::OnScriptError(const ScriptError& error) {
  if (finished()) return;
  if (AppendScriptError(GetAppDataFolder(), error, LocalTimeNow(), kErrorSource) ||
      errorLogFailed_) {
    return;
  }
  errorLogFailed_ = true;
  Log(LogLevel::Warning,
      "cannot write a notification popup's script errors to js.error.log in the application "
      "data folder");
}

void CAlertDlg::OnDestroyed() {
  if (finished()) return;
  clock_.StopTimer(AlertTimer::Slide);
  clock_.StopTimer(AlertTimer::Hold);
  state_ = AlertState::Destroyed;
}

// --- IAlertGate ---

void CAlertDlg::close() {
  if (finished()) return;
  // Before the content is written there is nothing to slide: the page cannot ask yet anyway.
  if (state_ == AlertState::Loading) return;
  StartSlide(SlideDirection::Out);
  clock_.StopTimer(AlertTimer::Hold);
}

void CAlertDlg::navigateWisplet(const std::u16string& url) {
  close();
  // The owner's page interface may be gone with its window; the popup then only slides away.
  if (IBrowserGate2* gate = owner_ ? owner_->gate() : nullptr) gate->navigate(url);
}

void CAlertDlg::ensureVisible() {
  if (IBrowserGate2* gate = owner_ ? owner_->gate() : nullptr) gate->ensureVisible();
}

// --- Sliding ---

// A slide always starts from its beginning: a slide out started while sliding in (or again
// while sliding out) first shows the full height.
void CAlertDlg::StartSlide(SlideDirection direction) {
  direction_ = direction;
  state_ = direction == SlideDirection::In ? AlertState::SlidingIn : AlertState::SlidingOut;
  animStart_ = clock_.TickCount();
  clock_.StartTimer(AlertTimer::Slide, kAlertSlideStepMs);
}

void CAlertDlg::OnSlideTick() {
  if (state_ != AlertState::SlidingIn && state_ != AlertState::SlidingOut) return;
  // Unsigned subtraction keeps the elapsed time right across the tick count's wrap.
  const uint32_t elapsed = clock_.TickCount() - animStart_;
  bool done = false;
  const float progress = AlertSlideProgress(elapsed, direction_, done);
  ShowSlideStep(progress);
  if (done) FinishSlide();
}

void CAlertDlg::ShowSlideStep(float progress) {
  const int32_t shown = AlertSlideHeight(height_, progress);
  const Rect visible{finalRect_.left, finalRect_.top + height_ - shown, finalRect_.left + width_,
                     finalRect_.bottom};
  window_.ShowPart(visible);
  if (firstFrame_) {
    window_.ShowAboveWithoutFocus();
    firstFrame_ = false;
  }
}

void CAlertDlg::FinishSlide() {
  clock_.StopTimer(AlertTimer::Slide);
  if (direction_ == SlideDirection::Out) {
    // Nothing refers to a spent popup any more: its window and web view go now rather than
    // staying, zero pixels high, until the process ends.
    Release(AlertState::Spent);
    return;
  }
  state_ = AlertState::Holding;
  if (request_.delayMs != 0) clock_.StartTimer(AlertTimer::Hold, request_.delayMs);
}

void CAlertDlg::OnHoldTimeOver() {
  clock_.StopTimer(AlertTimer::Hold);
  if (state_ != AlertState::Holding) return;
  const std::optional<Point> pointer = window_.PointerPosition();
  if (pointer && AlertContains(window_.WindowRect(), *pointer)) {
    clock_.StartTimer(AlertTimer::Hold, kAlertHoverCheckMs);
    return;
  }
  StartSlide(SlideDirection::Out);
}

void CAlertDlg::Release(AlertState end) {
  clock_.StopTimer(AlertTimer::Slide);
  clock_.StopTimer(AlertTimer::Hold);
  state_ = end;
  window_.Destroy();
}

}  // namespace wisplets
