// The jobs that open windows on Linux: a Wisplet's address, the manager and the start-up job.
// All of them, from every start made for one settings store and display, run in one process,
// the host: the first such start becomes the host, every later one hands its command line over
// and ends.
#pragma once

#include "app/CommandLine.h"

namespace wisplets {

class IUserInterface;

// Whether `start` opens windows: it names an address or none (the manager), or it is the
// start-up job and some Wisplet is marked for start-up (with none, the job is done at once,
// without a window).
bool OpensWindows(const ProgramStart& start);

// Runs `start`, whose command line is `argc` and `argv`: hands it to the running host, or
// becomes the host (loads the window libraries, opens the start's windows and every window a
// later start asks for) until the last window has gone. `console` tells the user what this
// process has to say. Returns the process's exit status: 0 for a start the host took, that of
// a Wisplet's "Exit" when the host ends after its last window, 1 when nothing could be opened.
int RunWindowJob(const ProgramStart& start, int argc, char** argv, IUserInterface& console);

}  // namespace wisplets
