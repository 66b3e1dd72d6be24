// What a back end knows about its top-level window between the window manager's reports:
// the state it asked for and the state last reported, the rectangle it asked for, and the
// last rectangle of the normal state.
//
// Window managers carry out requests when they get to them and report the result afterwards,
// in an order of their own: a maximise may send the maximised size before the new state, and
// a move or resize arrives some time after it was asked for. The tracker turns these reports
// into the answers the window's logic expects at once (IWindowFrame). It needs no clock of its
// own: every call that depends on time takes the time now, from a monotonic clock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "model/Placement.h"

namespace wisplets {

class CFrameStateTracker {
 public:
  using Time = std::chrono::microseconds;  // on a monotonic clock

  // A normal-state rectangle counts only once it has stood this long: a minimise or maximise
  // within that time discards it, because it may already be the new state's size.
  static constexpr Time kNormalRectSettle = std::chrono::milliseconds(200);
  // How long a rectangle asked for stands for the window's own while the window manager has not
  // carried it out.
  static constexpr Time kRequestStands = std::chrono::seconds(1);

  enum class Mapping { Unmapped, Mapped };
  // The platform call that restores the window, if any.
  enum class RestoreStep { None, Deiconify, Unmaximize };
  enum class StateChange { Other, BecameMinimised };

  struct State {
    bool minimised = false;
    bool maximised = false;
  };

  // --- What the window is asked to do ---
  // An unmapped window hears nothing from the window manager until it is mapped, so it takes
  // an asked-for state at once; a mapped one takes it when the window manager reports it.
  void OnMinimiseAsked(Mapping mapping);
  void OnMaximiseAsked(Mapping mapping);
  // As with the system's restore: a minimised window returns to the state it had before
  // (maximised or normal); otherwise a maximised one becomes normal.
  RestoreStep OnRestoreAsked();
  // Raising a window un-minimises it; a maximised window stays maximised.
  RestoreStep OnRaiseAsked();
  void OnRectAsked(const Rect& rect, Mapping mapping, Time now);

  // --- What the window manager reports ---
  void OnConfigured(const Rect& outer, Time now);
  // A new state. When a normal window becomes minimised or maximised, `beforeChange` runs
  // first, while the tracker still answers with the old state and with the last normal
  // rectangle (RectBeforeMeasuring), so that the logic can remember what to restore.
  StateChange OnStateReported(State reported, Time now, const std::function<void()>& beforeChange);
  // The window was mapped; `measured` is its outer rectangle, nothing when it cannot be
  // measured. Returns the rectangle to ask for once more: the one asked for while the window
  // was unmapped, now that the frame's size is known, unless the window already has it.
  std::optional<Rect> OnMapped(const std::optional<Rect>& measured);

  // --- Answers ---
  bool minimised() const { return state_.minimised; }
  bool maximised() const { return state_.maximised; }
  // The rectangle to answer without measuring the window: the last normal one while the logic
  // hears of a minimise or maximise, or the one just asked for while the window manager has
  // not carried it out, so that a caller's next step (centring a resized window) builds on it.
  std::optional<Rect> RectBeforeMeasuring(Time now) const;
  // The rectangle last asked for, for a window that cannot be measured.
  const std::optional<Rect>& wantedRect() const { return wantedRect_; }

 private:
  bool ReportedNormal() const { return !reported_.minimised && !reported_.maximised; }
  // Commits the normal-state candidate once it has stood for kNormalRectSettle.
  void Settle(Time now);

  State reported_;  // as the window manager last reported it
  State state_;     // as last asked for or reported, whichever came last
  std::optional<Rect> wantedRect_;
  bool reapplyOnMap_ = false;
  bool requestPending_ = false;
  Time requestTime_{0};
  std::optional<Rect> normalRect_;
  std::optional<Rect> candidateRect_;
  Time candidateTime_{0};
  bool tellingStateChange_ = false;
};

}  // namespace wisplets
