#include "linux/host/WindowJob.h"

#include <glib-unix.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/Jobs.h"
#include "app/ServerModule.h"
#include "app/WispletHost.h"
#include "linux/host/HostApplication.h"
#include "linux/host/HostIdentity.h"
#include "linux/host/UiModule.h"
#include "linux/store/SqliteRegistry.h"
#include "model/Utf.h"
#include "platform/Services.h"
#include "platform/UserInterface.h"

namespace wisplets {
namespace {

std::string DisplayName() {
  const char* display = std::getenv("DISPLAY");
  return display ? display : "";
}

std::u16string CurrentFolder() {
  gchar* folder = g_get_current_dir();
  std::u16string result = folder ? Utf8ToUtf16(folder) : std::u16string();
  g_free(folder);
  return result;
}

// SIGTERM and SIGINT end every Wisplet as its "Exit" command does (placements saved, web
// processes gone); the host then ends.
gboolean OnTerminate(gpointer host) {
  static_cast<CWispletHost*>(host)->ExitAll();
  return G_SOURCE_CONTINUE;
}

// Serves `ownStart` and every start handed over to `application` through `ui`, until the last
// window has gone.
int ServeStarts(const ProgramStart& ownStart, CHostApplication& application, IUserInterface& ui,
                IUserInterface& console) {
  Services services = CurrentServices();
  services.ui = &ui;
  CScopedServices scoped(services);
  CWispletHost host(ui, CServerModule::Instance());
  application.Serve([&host](const ProgramStart& start, IReporter& reporter) {
    return host.Take(start, reporter);
  });
  const guint term = g_unix_signal_add(SIGTERM, OnTerminate, &host);
  const guint interrupt = g_unix_signal_add(SIGINT, OnTerminate, &host);
  ProgramStart start = ownStart;
  start.workingFolder = CurrentFolder();
  const int code = host.Run(host.Take(start, console));
  // No later start may land in a host whose windows are going: from here on, a start makes a
  // host of its own.
  application.Withdraw();
  g_source_remove(term);
  g_source_remove(interrupt);
  // The process is ending already: a request to end it must not cut short the last writes to
  // the store and the end of the web processes.
  std::signal(SIGTERM, SIG_IGN);
  std::signal(SIGINT, SIG_IGN);
  return code;
}

}  // namespace

bool OpensWindows(const ProgramStart& start) {
  switch (start.job) {
    case Job::Interactive:
      // A Wisplet's window, or the manager's.
      return true;
    case Job::Startup:
      return !StartupAddresses().empty();
    case Job::Register:
    case Job::Unregister:
    case Job::InstallPing:
    case Job::UninstallPing:
    case Job::Automation:
      return false;
  }
  return false;
}

int RunWindowJob(const ProgramStart& start, int argc, char** argv, IUserInterface& console) {
  // Placing and sizing windows needs X11 (XWayland on Wayland desktops). Without a display no
  // window can be opened, so no host is registered and the window libraries are not loaded:
  // the start's own checks still run and it says why nothing opened.
  const std::string display = DisplayName();
  CHostApplication application(HostApplicationId(CSqliteRegistry::DefaultDatabasePath(), display));
  if (display.empty()) return ServeStarts(start, application, console, console);
  if (application.Register() == CHostApplication::Role::Remote) {
    return application.Forward(argc, argv);
  }
  std::string reason;
  std::unique_ptr<IUserInterface> ui = LoadWindowUserInterface(console, reason);
  if (!ui) {
    console.ReportError(u"wisplets: cannot load the window library: " + Utf8ToUtf16(reason));
    return 1;
  }
  const int code = ServeStarts(start, application, *ui, console);
  // The windows' libraries let their web processes end before the process does.
  ui.reset();
  return code;
}

}  // namespace wisplets
