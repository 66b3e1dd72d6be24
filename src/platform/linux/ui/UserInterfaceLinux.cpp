#include "platform/linux/ui/UserInterfaceLinux.h"

#include <cstdio>

#include "model/Utf.h"

namespace wisplets {

CUserInterfaceLinux::CUserInterfaceLinux()
    : context_(g_main_context_default()), loop_(g_main_loop_new(context_, FALSE)) {}

CUserInterfaceLinux::~CUserInterfaceLinux() {
  g_main_loop_unref(loop_);
}

int CUserInterfaceLinux::RunManager() {
  Report(u"wisplets: the \"My Wisplets\" dialog is not part of this build yet.");
  return 0;
}

int CUserInterfaceLinux::RunWisplet(int) {
  Report(u"wisplets: the Wisplet window is not part of this build yet.");
  return 0;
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

void CUserInterfaceLinux::Report(const std::u16string& text) {
  std::fputs(Utf16ToUtf8(text).c_str(), stdout);
  if (!text.empty() && text.back() != u'\n') std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace wisplets
