// The Linux entry point: builds the command line the core scans from argv, puts the real
// services in force and runs one job.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "app/CommandLine.h"
#include "app/EntryPoint.h"
#include "app/Version.h"
#include "linux/host/ConsoleUserInterface.h"
#include "linux/host/WindowJob.h"
#include "linux/net/CurlTransport.h"
#include "linux/store/WriteBehindRegistry.h"
#include "linux/system/GioMimeDatabase.h"
#include "linux/system/ShellLinux.h"
#include "linux/xdg/RegistrationLinux.h"
#include "model/Utf.h"
#include "platform/Services.h"

namespace {

constexpr char kUsage[] =
    "Usage: wisplets [ADDRESS | FILE]\n"
    "Gives a web site a window of its own.\n"
    "\n"
    "  wisplets                 show \"My Wisplets\", the list of saved Wisplets\n"
    "  wisplets ADDRESS         open the Wisplet of a web address or wisplets:// link\n"
    "  wisplets FILE            open the Wisplet defined by an extension file\n"
    "  wisplets -RegServer      register the program for this user (desktop entry,\n"
    "                           wisplets:// links, start at log-on)\n"
    "  wisplets -UnregServer    remove that registration\n"
    "  wisplets -startup        open every Wisplet marked for start-up\n"
    "  wisplets --help          show this text\n"
    "  wisplets --version       show the version\n"
    "\n"
    "Settings live in ~/.config/Veltrix/Wisplets (see wisplets-reg).\n";

}  // namespace

int main(int argc, char** argv) {
  using namespace wisplets;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts(Utf16ToUtf8(kVersionText).c_str());
    return 0;
  }

  // The command line the core works on: the program path, then the arguments joined by single
  // blanks. The address rule anchors at the end of the program path.
  const std::u16string program = Utf8ToUtf16(argc > 0 && argv[0] ? argv[0] : "wisplets");
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i]));
  const ProgramStart start = ProgramStartOf(program, arguments);
  SetProcessCommandLine(start.commandLine, start.anchor);

  // A window must never wait for another program's lock on the store: changes that cannot be
  // made at once are written behind, and the end below waits for them.
  std::unique_ptr<CWriteBehindRegistry> registry = CWriteBehindRegistry::OpenDefault();
  CShellLinux shell;
  CGioMimeDatabase mime;
  CRegistrationLinux registration;
  // The windows come with the window module, which only the host of the window jobs loads.
  CConsoleUserInterface ui;
  CCurlTransport transport;
  Services services;
  services.registry = registry.get();
  services.shell = &shell;
  services.mime = &mime;
  services.registration = &registration;
  services.ui = &ui;
  services.transport = &transport;
  CDetachedTaskRunner background;
  services.background = &background;
  SetServices(services);

  // Only the last argument, exactly as given, can name a command (CommandLine.h says why).
  const int code = OpensWindows(start) ? RunWindowJob(start, argc, argv, ui)
                                       : WispletsMain(start.job, start.argumentsText,
                                                      /*showCommand=*/1);
  // Changes still waiting for the store's lock get a last chance; those it cannot take in time
  // are named in the log.
  registry->Flush(CWriteBehindRegistry::kExitFlushBound);
  // The process ends here the way a Windows program's does: threads still under way (a
  // request to the service host, say) end with it, before any object they use is destroyed.
  std::fflush(nullptr);
  std::_Exit(code);
}
