#include "window/FrameStateTracker.h"

#include "window/WindowGeometry.h"

namespace wisplets {

void CFrameStateTracker::OnMinimiseAsked(Mapping mapping) {
  if (mapping == Mapping::Unmapped) state_.minimised = true;
}

void CFrameStateTracker::OnMaximiseAsked(Mapping mapping) {
  if (mapping != Mapping::Unmapped) return;
  state_.maximised = true;
  state_.minimised = false;
}

CFrameStateTracker::RestoreStep CFrameStateTracker::OnRestoreAsked() {
  if (state_.minimised) {
    state_.minimised = false;
    return RestoreStep::Deiconify;
  }
  if (state_.maximised) {
    state_.maximised = false;
    return RestoreStep::Unmaximize;
  }
  return RestoreStep::None;
}

CFrameStateTracker::RestoreStep CFrameStateTracker::OnRaiseAsked() {
  if (!state_.minimised) return RestoreStep::None;
  state_.minimised = false;
  return RestoreStep::Deiconify;
}

void CFrameStateTracker::OnRectAsked(const Rect& rect, Mapping mapping, Time now) {
  Settle(now);
  wantedRect_ = rect;
  requestPending_ = true;
  requestTime_ = now;
  if (ReportedNormal()) normalRect_ = rect;
  // Until the window manager has framed the window its frame's size is not known; the
  // rectangle is asked for again once the window is mapped.
  if (mapping == Mapping::Unmapped) reapplyOnMap_ = true;
}

void CFrameStateTracker::OnConfigured(const Rect& outer, Time now) {
  Settle(now);
  if (requestPending_ && wantedRect_ && SameRect(outer, *wantedRect_)) requestPending_ = false;
  if (!ReportedNormal()) return;
  // Every new size or position starts the wait again.
  candidateRect_ = outer;
  candidateTime_ = now;
}

CFrameStateTracker::StateChange CFrameStateTracker::OnStateReported(
    State reported, Time now, const std::function<void()>& beforeChange) {
  Settle(now);
  const bool becameMinimised = reported.minimised && !reported_.minimised;
  if (ReportedNormal() && (reported.minimised || reported.maximised)) {
    // A rectangle that has not stood long enough may be the new state's already.
    candidateRect_.reset();
    tellingStateChange_ = true;
    if (beforeChange) beforeChange();
    tellingStateChange_ = false;
  }
  reported_ = reported;
  state_ = reported;
  return becameMinimised ? StateChange::BecameMinimised : StateChange::Other;
}

std::optional<Rect> CFrameStateTracker::OnMapped(const std::optional<Rect>& measured) {
  if (!reapplyOnMap_) return std::nullopt;
  reapplyOnMap_ = false;
  if (state_.maximised || state_.minimised || !measured || !wantedRect_) return std::nullopt;
  if (SameRect(*measured, *wantedRect_)) return std::nullopt;
  return wantedRect_;
}

std::optional<Rect> CFrameStateTracker::RectBeforeMeasuring(Time now) const {
  if (tellingStateChange_ && normalRect_) return normalRect_;
  if (requestPending_ && now - requestTime_ < kRequestStands) return wantedRect_;
  return std::nullopt;
}

void CFrameStateTracker::Settle(Time now) {
  if (!candidateRect_ || now - candidateTime_ < kNormalRectSettle) return;
  // A state change would have discarded the candidate, so the window is still normal here.
  normalRect_ = candidateRect_;
  candidateRect_.reset();
}

}  // namespace wisplets
