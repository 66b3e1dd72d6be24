// Carries out one decoded page interface request on a window's IBrowserGate2: checks the
// arguments against the member's declared parameters and calls the member. Runs on the UI
// thread, like every page interface call.
#pragma once

#include "pageapi/GateProtocol.h"
#include "window/BrowserGate.h"

namespace wisplets {

// `gate` is the window registered for the request's page, or nullptr when there is none
// (the reply is then NoSuchPage). Arguments whose number or kinds do not match the member's
// parameters give InvalidArgument and call nothing, as does getPostBody with an argument that
// is not an object.
GateReply ExecuteGateRequest(IBrowserGate2* gate, const GateRequest& request);

}  // namespace wisplets
