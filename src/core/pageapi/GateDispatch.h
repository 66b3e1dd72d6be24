// Carries out one decoded page interface request on a window's IBrowserGate2: checks the
// arguments against the member's declared parameters and calls the member. Runs on the UI
// thread, like every page interface call.
#pragma once

#include "notify/AlertGate.h"
#include "pageapi/GateProtocol.h"
#include "window/BrowserGate.h"

namespace wisplets {

// What answers one page: a site window's page interface or a notification popup's, or
// neither (both null) when no window is registered for the page, or when the window's page has
// no interface (`withheld`).
struct GateTarget {
  IBrowserGate2* browser = nullptr;
  IAlertGate* alert = nullptr;
  bool withheld = false;
};

// `gate` is the window registered for the request's page, or nullptr when there is none
// (the reply is then NoSuchPage). Arguments whose number or kinds do not match the member's
// parameters give InvalidArgument and call nothing, as does getPostBody with an argument that
// is not an object.
GateReply ExecuteGateRequest(IBrowserGate2* gate, const GateRequest& request);
// The same for either kind of page. A member of the other kind's interface gives NoSuchPage:
// the page has no such member.
GateReply ExecuteGateRequest(const GateTarget& target, const GateRequest& request);

}  // namespace wisplets
