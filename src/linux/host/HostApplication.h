// The program's presence on the session bus (a GApplication): the first start of a window job
// registers the name of its store and display and becomes the host; every later start finds
// the name taken and hands its command line, working folder and environment to the host.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

#include "app/CommandLine.h"

namespace wisplets {

class IReporter;

class CHostApplication {
 public:
  // Takes a start handed over by a later start: its command line, and where that start's
  // messages go. Returns that start's exit status.
  using TakeStart = std::function<int(const ProgramStart& start, IReporter& reporter)>;

  enum class Role {
    Host,    // this process serves the name (or there is no bus: it serves itself alone)
    Remote,  // another process serves it
  };

  explicit CHostApplication(const std::string& applicationId);
  ~CHostApplication();
  CHostApplication(const CHostApplication&) = delete;
  CHostApplication& operator=(const CHostApplication&) = delete;

  // Registers the name on the session bus. Without a bus, or when the registration fails,
  // this process is the host of its own start only, as if each start were alone.
  Role Register();

  // Hands this process's command line, working folder and environment to the host and waits
  // until the host has taken it; the host's exit status for it.
  int Forward(int argc, char** argv);

  // From now on, the starts other processes hand over go to `take`, on the main loop's thread.
  void Serve(TakeStart take);

  // Leaves the bus: later starts no longer reach this process and make a host of their own.
  void Withdraw();

 private:
  static int OnCommandLine(GApplication*, GApplicationCommandLine* commandLine, gpointer self);

  GApplication* application_ = nullptr;
  TakeStart take_;
};

// The start a command line handed over describes: its arguments, working folder and the
// desktop's startup notification id from its environment.
ProgramStart ProgramStartOfCommandLine(GApplicationCommandLine* commandLine);

}  // namespace wisplets
