#include "linux/host/ConsoleUserInterface.h"

#include <cstdio>
#include <string>

#include "model/Utf.h"
#include "platform/Log.h"

namespace wisplets {

CConsoleUserInterface::CConsoleUserInterface()
    : context_(g_main_context_default()), loop_(g_main_loop_new(context_, FALSE)) {}

CConsoleUserInterface::~CConsoleUserInterface() {
  g_main_loop_unref(loop_);
}

int CConsoleUserInterface::RunManager() {
  // The program uses this interface for a window job only where there is no display; a
  // launcher must not take a dialog that never showed for one the user closed.
  ReportError(u"wisplets: cannot open the X display.");
  return 1;
}

bool CConsoleUserInterface::OpenWisplet(const WispletStart&, IReporter& reporter) {
  // The program uses this interface for a window job only where there is no display.
  reporter.ReportError(u"wisplets: cannot open the X display.");
  return false;
}

bool CConsoleUserInterface::BringWispletToFront(const std::u16string&, const std::u16string&) {
  return false;
}

void CConsoleUserInterface::ExitWisplets() {}

int CConsoleUserInterface::RunMessageLoop() {
  quitCode_ = 0;
  g_main_loop_run(loop_);
  return quitCode_;
}

void CConsoleUserInterface::QuitLoop(int code) {
  // Runs on the loop's own thread, so the code is set before the loop returns.
  struct Quit {
    CConsoleUserInterface* self;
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

void CConsoleUserInterface::RunLater(uint32_t delayMs, std::function<void()> task) {
  using Task = std::function<void()>;
  GSource* source = g_timeout_source_new(delayMs);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        (*static_cast<Task*>(data))();
        return G_SOURCE_REMOVE;
      },
      new Task(std::move(task)), [](gpointer data) { delete static_cast<Task*>(data); });
  g_source_attach(source, context_);
  g_source_unref(source);
}

void CConsoleUserInterface::ReportError(const std::u16string& text) {
  const std::string line = Utf16ToUtf8(text);
  Log(LogLevel::Warning, "%s", line.c_str());
  std::fputs(line.c_str(), stderr);
  if (line.empty() || line.back() != '\n') std::fputc('\n', stderr);
  std::fflush(stderr);
}

void CConsoleUserInterface::Report(const std::u16string& text) {
  std::fputs(Utf16ToUtf8(text).c_str(), stdout);
  if (!text.empty() && text.back() != u'\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace wisplets
