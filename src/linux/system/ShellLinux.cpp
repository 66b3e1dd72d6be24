#include "linux/system/ShellLinux.h"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "linux/xdg/DesktopEntry.h"
#include "model/TextHelpers.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/System.h"

extern char** environ;

namespace wisplets {
namespace {

constexpr char kSelfExecutable[] = "/proc/self/exe";
constexpr char kDesktopSuffix[] = ".desktop";

bool HasNul(const std::u16string& text) {
  return text.find(u'\0') != std::u16string::npos;
}

// Waits for one child so that it does not stay behind as a zombie. The wait runs on a thread
// of its own because a launched Wisplet lives as long as the user keeps it open, and the
// caller must not block. A double fork is not used: after fork() a multi-threaded process (GTK
// and GIO run threads) may only make async-signal-safe calls, and spawning is not one.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error&) {
    // Without a thread the child is reaped when this process ends; it still runs.
  }
}

// Marks a launcher as trusted for GNOME's desktop, which otherwise refuses to start it. This
// needs the GVfs metadata service; without it the launcher works elsewhere all the same, so a
// failure is ignored.
void MarkTrusted(const std::string& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  g_file_set_attribute_string(file, "metadata::trusted", "true", G_FILE_QUERY_INFO_NONE, nullptr,
                              &error);
  g_clear_error(&error);
  g_object_unref(file);
}

std::string LauncherName(const std::string& fileName) {
  const size_t suffixLength = sizeof kDesktopSuffix - 1;
  if (fileName.size() > suffixLength &&
      fileName.compare(fileName.size() - suffixLength, suffixLength, kDesktopSuffix) == 0) {
    return fileName.substr(0, fileName.size() - suffixLength);
  }
  return fileName;
}

}  // namespace

CShellLinux::CShellLinux(std::u16string executable) : executable_(std::move(executable)) {}

bool CShellLinux::LaunchSelf(const std::u16string& parameters) {
  // A NUL cannot travel in an argument; cutting the address there would open another one.
  if (HasNul(parameters) || HasNul(executable_)) return false;
  std::string path = Utf16ToUtf8(executable_);
  std::string program = path;
  if (path.empty()) {
    // Spawning /proc/self/exe starts the very file this process runs, whatever became of its
    // name; argv[0] still carries the program's path, which the command scan reads.
    path = kSelfExecutable;
    program = Utf16ToUtf8(platform::GetExecutablePath());
    if (program.empty() || program.find('\0') != std::string::npos) program = kSelfExecutable;
  }
  std::string argument = Utf16ToUtf8(parameters);
  // Do not join the parameters into a command text for a shell: the address is passed as one
  // argument, so no character in it can start another command or argument.
  std::vector<char*> argv;
  argv.push_back(program.data());
  if (!argument.empty()) argv.push_back(argument.data());
  argv.push_back(nullptr);

  posix_spawnattr_t attributes;
  posix_spawn_file_actions_t actions;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  if (posix_spawn_file_actions_init(&actions) != 0) {
    posix_spawnattr_destroy(&attributes);
    return false;
  }
  // The new process gets a session of its own (it stays when the terminal that started this
  // one closes), an empty signal mask and default signal handling, whatever this process
  // blocked or ignored; no input, and none of this process's other descriptors.
  sigset_t noSignals;
  sigemptyset(&noSignals);
  sigset_t allSignals;
  sigfillset(&allSignals);
  sigdelset(&allSignals, SIGKILL);
  sigdelset(&allSignals, SIGSTOP);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setsigmask(&attributes, &noSignals);
  posix_spawnattr_setsigdefault(&attributes, &allSignals);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
#endif

  pid_t pid = 0;
  const int result = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (result != 0) return false;
  ReapInBackground(pid);
  return true;
}

bool CShellLinux::IsOpenableAddress(const std::u16string& address) {
  for (const char16_t u : address) {
    if (u < 0x20 || u == 0x7F) return false;
  }
  const size_t colon = address.find(u':');
  if (colon == std::u16string::npos) return false;
  std::u16string scheme = address.substr(0, colon);
  for (char16_t& u : scheme) {
    if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u - u'A' + u'a');
  }
  return scheme == u"http" || scheme == u"https" || scheme == u"mailto";
}

bool CShellLinux::OpenAddress(const std::u16string& address) {
  // Do not hand other schemes on: file:, javascript:, custom schemes and plain paths would
  // open local files or start whatever program claims them.
  if (!IsOpenableAddress(address)) return false;
  const std::string uri = Utf16ToUtf8(address);
  GError* error = nullptr;
  const gboolean opened = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error);
  g_clear_error(&error);
  return opened != FALSE;
}

long CShellLinux::WriteShortcut(const std::u16string& target, const std::u16string& arguments,
                                const std::u16string& description, const std::u16string& linkPath,
                                const std::u16string& iconPath) {
  if (HasNul(target) || HasNul(linkPath) || HasNul(iconPath)) return kInvalidArgument;
  const std::string link = Utf16ToUtf8(linkPath);
  // The caller already keeps display names from leaving the desktop folder; this refuses the
  // names that would still name a folder rather than a file. A backslash is part of a Linux
  // file name, so only "/" separates here.
  const std::u16string linkName = FileNameOfPath(linkPath, PathSeparators::ThisSystem);
  const std::string fileName = Utf16ToUtf8(linkName);
  if (fileName.empty() || fileName == "." || fileName == "..") return kInvalidArgument;

  const std::u16string absoluteTarget = platform::MakeAbsolutePath(target);
  if (target.empty() || absoluteTarget.empty()) return kFailed;

  CDesktopEntryWriter entry;
  entry.AddGroup("Desktop Entry");
  entry.AddString("Version", "1.4");
  entry.AddString("Type", "Application");
  std::string name = CDesktopEntryWriter::CleanText(LauncherName(fileName));
  const std::string comment = CDesktopEntryWriter::CleanText(Utf16ToUtf8(description));
  if (name.empty()) name = comment.empty() ? "Wisplet" : comment;
  entry.AddLocaleString("Name", name);
  // A comment equal to the name adds nothing; validators flag it.
  if (!comment.empty() && comment != name) entry.AddLocaleString("Comment", comment);
  std::vector<std::string> command{Utf16ToUtf8(absoluteTarget)};
  if (!arguments.empty()) command.push_back(Utf16ToUtf8(arguments));
  entry.AddExec(command, ExecFieldCode::None);
  if (!iconPath.empty()) entry.AddString("Icon", Utf16ToUtf8(iconPath));
  entry.AddString("Terminal", "false");

  // A launcher must be executable for desktops to start it; nobody but the user may change it.
  std::u16string reason;
  if (!platform::WriteWholeFile(linkPath, entry.Text(), platform::FileAccess::Runnable, &reason)) {
    // The file name is a site's display name, so only the folder goes to the log.
    const std::u16string folder = linkPath.substr(0, linkPath.size() - linkName.size());
    Log(LogLevel::Warning, "Could not write a desktop launcher in %s: %s",
        Utf16ToUtf8(folder).c_str(), Utf16ToUtf8(reason).c_str());
    return kFailed;
  }
  MarkTrusted(link);
  return 0;
}

}  // namespace wisplets
