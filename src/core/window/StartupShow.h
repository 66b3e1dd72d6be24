// How the main site window is first shown: the show command the process was started with
// (Windows' nCmdShow values, which the entry point passes on) as the frame's show steps.
#pragma once

#include <vector>

#include "platform/SiteWindow.h"

namespace wisplets {

// The steps, in order, that show a window created hidden for `showCommand`. Hidden (0) shows
// nothing; a plain start keeps the state the stored placement gave the window (maximised
// included) and only shows it.
std::vector<ShowCommand> ShowStepsAtStart(int showCommand);

}  // namespace wisplets
