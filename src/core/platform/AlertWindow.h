// The seam between a notification popup's logic (notify/AlertDlg.h) and the platform: a clock
// with the popup's two timers, the popup window with its web view, and the factory a site
// window's page interface asks for new popups. The logic drives a popup only through these
// calls; the back end reports the window's and the view's events back to the logic.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "model/Placement.h"

namespace wisplets {

class IBrowserGate2;

// The popup's timers. Their ids are those of the window messages the popup was designed around.
enum class AlertTimer : uint32_t {
  Hold = 4256,   // once the popup is fully shown: how long it stays
  Slide = 4257,  // every 20 ms while it slides in or out
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

// Milliseconds and timers on the popup's thread. A timer repeats every `intervalMs` until it is
// stopped; starting a running timer again restarts its interval.
class IAlertClock {
 public:
  virtual ~IAlertClock() = default;
  // A millisecond count that wraps around at 2^32, like the system's tick count.
  virtual uint32_t TickCount() const = 0;
  virtual void StartTimer(AlertTimer timer, uint32_t intervalMs) = 0;
  virtual void StopTimer(AlertTimer timer) = 0;
};

// The popup window: frameless, above other windows, without a taskbar entry, never taking the
// keyboard focus, its whole area a web view.
class IAlertWindow {
 public:
  virtual ~IAlertWindow() = default;

  // The work area of the primary monitor, in screen pixels.
  virtual Rect WorkArea() const = 0;
  // Where the pointer is, in screen pixels; nothing when the system cannot tell.
  virtual std::optional<Point> PointerPosition() const = 0;
  // The popup's rectangle on the screen as the user sees it now.
  virtual Rect WindowRect() const = 0;

  // Gives the hidden window the size of the fully shown popup before anything is shown.
  virtual void SetFullSize(int32_t width, int32_t height) = 0;
  // Pixels of exactly this colour (red + green * 256 + blue * 65536) are not drawn and let the
  // pointer through.
  virtual void SetColorKey(uint32_t colorKey) = 0;
  // Loads the blank page; the back end reports its completion with OnDocumentComplete.
  virtual void LoadBlank() = 0;
  // Writes `html` into the blank document, then runs `statement` in it. False when the
  // document cannot be written (nothing was written then).
  virtual bool WriteDocument(const std::u16string& html, const std::u16string& statement) = 0;
  // Shows the popup as `visible`, the part of it that has slid out: the bottom edge stays on
  // the work area's bottom while the top edge moves. `visible` may be empty.
  virtual void ShowPart(const Rect& visible) = 0;
  // The first frame of a slide: raises the window above others and maps it without taking
  // the keyboard focus from whichever window has it.
  virtual void ShowAboveWithoutFocus() = 0;
  // Destroys the window and its web view at once; no event of theirs follows.
  virtual void Destroy() = 0;
};

// A notification popup, as a page asked for one. The logic's own creation rules
// (notify/AlertRules.h) have already been applied.
struct AlertRequest {
  std::u16string content;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t delayMs = 0;
  std::optional<uint32_t> colorKey;
};

// The site window's page interface, as far as a popup may reach it, for as long as it lives.
// A popup outlives the window that asked for it; once that window's page interface is gone
// the popup's calls to it do nothing.
class IAlertOwner {
 public:
  virtual ~IAlertOwner() = default;
  // The page interface, or null once it is gone.
  virtual IBrowserGate2* gate() const = 0;
};

// Makes popups; the site window's page interface holds one.
class IAlertHost {
 public:
  virtual ~IAlertHost() = default;
  // Creates one popup and starts it (it loads, slides in, holds and slides out on its own).
  // The host owns it until it is spent or destroyed, then releases its window and web view.
  virtual void OpenAlert(const AlertRequest& request, std::shared_ptr<IAlertOwner> owner) = 0;
  // True while the desktop's do-not-disturb is on: the pages' popups then show nothing.
  virtual bool PagePopupsSilenced() const { return false; }
};

}  // namespace wisplets
