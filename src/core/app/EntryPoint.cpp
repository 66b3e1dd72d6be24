#include "app/EntryPoint.h"

#include <vector>

#include "app/CommandLine.h"
#include "app/Jobs.h"
#include "app/ServerModule.h"
#include "app/WispletHost.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Registration.h"
#include "platform/Services.h"
#include "platform/System.h"
#include "platform/UserInterface.h"
#include "update/UpdateCheck.h"

namespace wisplets {
namespace {

int RunRegistration(Job job) {
  const Services& services = CurrentServices();
  if (!services.registration) return 1;
  std::u16string report;
  const int code = job == Job::Register ? services.registration->Register(report)
                                        : services.registration->Unregister(report);
  if (services.ui && !report.empty()) services.ui->Report(report);
  return code;
}

}  // namespace

int Run(const std::u16string& argumentsText, int showCommand) {
  // Every interactive run checks for updates in the background, first thing.
  StartUpdateCheck();
  IUserInterface* ui = CurrentServices().ui;
  if (!ui) return 0;
  // The dialog's own result is not used: 0 once it has closed, 1 when it could not be shown
  // at all (no display), which a launcher must not take for success.
  if (argumentsText.empty()) return ui->RunManager() == 0 ? 0 : 1;
  WispletStart start;
  start.address = GetCommandLineAddress();
  start.showCommand = showCommand;
  if (RefuseTooLargeFile(start.address, start.workingFolder, *ui)) return 1;
  // The Wisplet job holds one more lock for its whole life, so the shutdown monitor never ends
  // it: the window's "Exit" ends the loop itself.
  CServerModule::Instance().Lock();
  // This process shows the Wisplet of its command line; no window, no loop.
  if (!ui->OpenWisplet(start, *ui)) return 0;
  return ui->RunMessageLoop();
}

int WispletsMain(Job job, const std::u16string& argumentsText, int showCommand) {
  CServerModule& module = CServerModule::Instance();
  switch (job) {
    case Job::Register:
    case Job::Unregister:
      return RunRegistration(job);
    case Job::InstallPing:
      return RunPingJob(Ping::Install);
    case Job::UninstallPing:
      return RunPingJob(Ping::Uninstall);
    case Job::Startup:
      return RunStartupJob();
    case Job::Automation:
    case Job::Interactive:
      break;
  }

  IUserInterface* ui = CurrentServices().ui;
  module.StartMonitor([ui] {
    if (ui) ui->QuitLoop(0);
  });
  int code = 0;
  if (job == Job::Automation) {
    code = ui ? ui->RunMessageLoop() : 0;
  } else {
    code = Run(argumentsText, showCommand);
  }
  platform::SleepMilliseconds(module.pauseMs());
  module.StopMonitor();
  return code;
}

}  // namespace wisplets
