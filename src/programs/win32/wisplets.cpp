// The Windows entry point: reads the process's own command line, puts the real services in
// force and runs the one job the command line names.
#include <windows.h>

// After windows.h, which they build on.
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <string>

#include "app/CommandLine.h"
#include "app/EntryPoint.h"
#include "platform/Services.h"
#include "platform/win32/WideText.h"
#include "update/UpdateDialog.h"
#include "win32/com/AutomationRegistration.h"
#include "win32/com/TypeLibrary.h"
#include "win32/net/WinInetTransport.h"
#include "win32/store/Win32Registry.h"
#include "win32/system/ShellWin32.h"
#include "win32/system/Win32Mime.h"
#include "win32/ui/ControlHost.h"
#include "win32/ui/UserInterfaceWin32.h"
#include "win32/update/UpdateDialogWin32.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR arguments, int showCommand) {
  using namespace wisplets;
  // Nothing at start-up is fatal: the program runs on whatever of these worked. The main
  // thread is a single-threaded apartment for the whole run.
  CoInitialize(nullptr);
  INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
  InitCommonControlsEx(&controls);
  win32::RegisterControlHostClass(instance);

  // The command scan and the address rule read the full command line, the program's own path
  // included.
  const wchar_t* fullCommandLine = GetCommandLineW();
  const std::u16string commandLine =
      win32::FromWide(std::wstring(fullCommandLine ? fullCommandLine : L""));
  SetProcessCommandLine(commandLine, FindExeAnchor(commandLine));
  const Job job = ScanCommandLine(commandLine);

  std::wstring argumentsText = arguments ? arguments : L"";
  argumentsText.erase(0, argumentsText.find_first_not_of(L" \t"));

  CWin32Registry registry;
  CWin32Shell shell;
  CWin32MimeDatabase mime;
  win32::CAutomationRegistration registration(win32::TypeLibraryModulePath());
  win32::CUserInterfaceWin32 ui(instance);
  CWinInetTransport transport;
  CDetachedTaskRunner background;
  Services services;
  services.registry = &registry;
  services.shell = &shell;
  services.mime = &mime;
  services.registration = &registration;
  services.ui = &ui;
  services.transport = &transport;
  services.background = &background;
  SetServices(services);
  // Offers of the update check (on a background thread) open "Software Update" on this one.
  win32::CUpdateDialogPresenterWin32 updateDialogs(ui, instance, &shell);
  CScopedUpdateDialogPresenter presentUpdates(&updateDialogs);

  // The program registers no creatable classes, so there are no class objects to register,
  // resume or revoke around the job.
  const int code = WispletsMain(job, win32::FromWide(argumentsText), showCommand);

  CoUninitialize();
  // Threads still under way (a request to the service host, say) end with the process here,
  // before any object they use is destroyed.
  std::fflush(nullptr);
  ExitProcess(static_cast<UINT>(code));
}
