// What the tests of the page interface's server share: a client on a thread of its own while
// the test's thread runs the default main context, as the program's UI thread does (the server
// accepts connections and runs calls there), and requests made in one line.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "model/Variant.h"
#include "pageapi/GateProtocol.h"

namespace wisplets::testing {

// Runs `client` on a thread of its own and iterates the default main context until it ends or
// 60 seconds have passed.
void RunClient(const std::function<void()>& client);

GateRequest Request(uint64_t pageId, GateMember member, std::vector<CVariant> args = {});

}  // namespace wisplets::testing
