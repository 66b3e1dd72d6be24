#include "linux/host/HostApplication.h"

#include <vector>

#include "model/Utf.h"
#include "platform/Log.h"
#include "platform/UserInterface.h"

namespace wisplets {
namespace {

// A handed-over start's messages go to that start's own terminal; the host's log gets the
// errors too.
class CCommandLineReporter : public IReporter {
 public:
  explicit CCommandLineReporter(GApplicationCommandLine* commandLine) : commandLine_(commandLine) {}

  void Report(const std::u16string& text) override {
    std::string line = Utf16ToUtf8(text);
    if (line.empty() || line.back() != '\n') line += '\n';
    g_application_command_line_print(commandLine_, "%s", line.c_str());
  }

  void ReportError(const std::u16string& text) override {
    std::string line = Utf16ToUtf8(text);
    Log(LogLevel::Warning, "%s", line.c_str());
    if (line.empty() || line.back() != '\n') line += '\n';
    g_application_command_line_printerr(commandLine_, "%s", line.c_str());
  }

 private:
  GApplicationCommandLine* commandLine_;
};

}  // namespace

CHostApplication::CHostApplication(const std::string& applicationId) {
  // The id is valid by construction (HostApplicationId); g_application_new refuses others.
  application_ = g_application_new(
      applicationId.c_str(), static_cast<GApplicationFlags>(G_APPLICATION_HANDLES_COMMAND_LINE |
                                                            G_APPLICATION_SEND_ENVIRONMENT));
  if (application_) {
    g_signal_connect(application_, "command-line", G_CALLBACK(OnCommandLine), this);
  }
}

CHostApplication::~CHostApplication() {
  Withdraw();
}

CHostApplication::Role CHostApplication::Register() {
  if (!application_) return Role::Host;
  GError* error = nullptr;
  // Without a session bus GLib registers nothing and reports success: this process is then the
  // only one it knows of.
  if (!g_application_register(application_, nullptr, &error)) {
    Log(LogLevel::Warning,
        "cannot register on the session bus (%s): this start opens its own "
        "windows",
        error ? error->message : "no reason given");
    g_clear_error(&error);
    return Role::Host;
  }
  return g_application_get_is_remote(application_) ? Role::Remote : Role::Host;
}

int CHostApplication::Forward(int argc, char** argv) {
  // For a remote application this sends the command line and waits for the host's status.
  return g_application_run(application_, argc, argv);
}

void CHostApplication::Serve(TakeStart take) {
  take_ = std::move(take);
}

void CHostApplication::Withdraw() {
  take_ = nullptr;
  // Releasing the application gives up its name on the bus.
  g_clear_object(&application_);
}

int CHostApplication::OnCommandLine(GApplication*, GApplicationCommandLine* commandLine,
                                    gpointer self) {
  auto* host = static_cast<CHostApplication*>(self);
  CCommandLineReporter reporter(commandLine);
  if (!host->take_) {
    reporter.ReportError(u"wisplets: the running program is ending; start again.");
    return 1;
  }
  return host->take_(ProgramStartOfCommandLine(commandLine), reporter);
}

ProgramStart ProgramStartOfCommandLine(GApplicationCommandLine* commandLine) {
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(commandLine, &argc);
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(Utf8ToUtf16(argv[i] ? argv[i] : ""));
  const std::u16string program = Utf8ToUtf16(argc > 0 && argv[0] ? argv[0] : "wisplets");
  g_strfreev(argv);
  ProgramStart start = ProgramStartOf(program, arguments);
  if (const gchar* folder = g_application_command_line_get_cwd(commandLine)) {
    start.workingFolder = Utf8ToUtf16(folder);
  }
  if (const gchar* id = g_application_command_line_getenv(commandLine, "DESKTOP_STARTUP_ID")) {
    start.startupId = Utf8ToUtf16(id);
  }
  return start;
}

}  // namespace wisplets
