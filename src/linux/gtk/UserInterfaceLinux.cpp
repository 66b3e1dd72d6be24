#include "linux/gtk/UserInterfaceLinux.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <memory>

#include "app/ServerModule.h"
#include "linux/gtk/GateServer.h"
#include "linux/gtk/GtkSiteWindow.h"
#include "linux/gtk/WebContext.h"
#include "model/AppStore.h"
#include "model/Utf.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "window/StartupShow.h"

namespace wisplets {
namespace {

void ShowAtStart(CGtkSiteWindow& window, int showCommand) {
  for (const ShowCommand step : ShowStepsAtStart(showCommand)) window.Show(step);
}

// SIGTERM and SIGINT end the Wisplet as its "Exit" command does: the placement is saved and
// the web processes end with the window.
gboolean OnTerminate(gpointer ui) {
  if (CGtkSiteWindow* main = CGtkSiteWindow::FindMain()) {
    main->dlg().OnCommand(kCmdExit);
  } else {
    static_cast<CUserInterfaceLinux*>(ui)->QuitLoop(kExitCode);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

CUserInterfaceLinux::CUserInterfaceLinux()
    : context_(g_main_context_default()), loop_(g_main_loop_new(context_, FALSE)) {}

CUserInterfaceLinux::~CUserInterfaceLinux() {
  g_main_loop_unref(loop_);
}

int CUserInterfaceLinux::RunManager() {
  Report(u"wisplets: the \"My Wisplets\" dialog is not part of this build yet.");
  return 0;
}

int CUserInterfaceLinux::RunWisplet(const std::u16string& address, int showCommand) {
  // Placing and sizing windows needs X11 (XWayland on Wayland desktops).
  gdk_set_allowed_backends("x11");
  g_set_prgname("wisplets");
  if (!gtk_init_check(nullptr, nullptr)) {
    ReportError(u"wisplets: cannot open the X display.");
    return 1;
  }

  // Without the page interface's server, pages get no window.external; the window still works.
  CGateServer gate;
  const bool gateStarted = gate.Start();
  if (!gateStarted) {
    Log(LogLevel::Warning,
        "the page interface's server did not start: pages get no "
        "window.external");
  }
  WebContextOptions options;
  options.extensionsFolder = ProgramExtensionsFolder();
  if (gateStarted) {
    options.gateSocketPath = gate.socketPath();
    options.gateFolder = gate.folder();
  }
  int code = 0;
  {
    CWebContext webContext(options);
    SiteWindowHost host;
    host.context = &webContext;
    if (gateStarted) {
      host.registerPage = [&gate](uint64_t pageId, IBrowserGate2* page) {
        gate.Register(pageId, page);
      };
      host.unregisterPage = [&gate](uint64_t pageId) { gate.Unregister(pageId); };
    }
    WindowEnvironment environment;
    environment.address = address;
    environment.programPath = GetModulePath();
    environment.moduleLock = &CServerModule::Instance();
    environment.shell = CurrentServices().shell;
    environment.ui = this;
    CGtkSiteWindow* main = CGtkSiteWindow::Create(WindowKind::Main, host, environment);
    if (!main) Log(LogLevel::Warning, "cannot create the Wisplet's window");
    if (main) {
      ShowAtStart(*main, showCommand);
      const guint term = g_unix_signal_add(SIGTERM, OnTerminate, this);
      const guint interrupt = g_unix_signal_add(SIGINT, OnTerminate, this);
      quitCode_ = 0;
      g_main_loop_run(loop_);
      code = quitCode_;
      g_source_remove(term);
      g_source_remove(interrupt);
    }
    // Popup windows still open end with the process.
    CGtkSiteWindow::DestroyAll();
  }
  // Let the views' and the context's last messages go out, so the web processes end now.
  for (int i = 0; i < 100 && g_main_context_pending(context_); ++i) {
    g_main_context_iteration(context_, FALSE);
  }
  gate.Stop();
  return code;
}

int CUserInterfaceLinux::RunMessageLoop() {
  g_main_loop_run(loop_);
  return quitCode_;
}

void CUserInterfaceLinux::QuitLoop(int code) {
  // Runs on the loop's own thread, so the code is set before the loop returns.
  struct Quit {
    CUserInterfaceLinux* self;
    int code;
  };
  g_main_context_invoke_full(
      context_, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* quit = static_cast<Quit*>(data);
        quit->self->quitCode_ = quit->code;
        g_main_loop_quit(quit->self->loop_);
        return G_SOURCE_REMOVE;
      },
      new Quit{this, code}, [](gpointer data) { delete static_cast<Quit*>(data); });
}

void CUserInterfaceLinux::ReportError(const std::u16string& text) {
  const std::string line = Utf16ToUtf8(text);
  Log(LogLevel::Warning, "%s", line.c_str());
  std::fputs(line.c_str(), stderr);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

void CUserInterfaceLinux::Report(const std::u16string& text) {
  std::fputs(Utf16ToUtf8(text).c_str(), stdout);
  if (!text.empty() && text.back() != u'\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace wisplets
