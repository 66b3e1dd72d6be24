#include "linux/xdg/RegistrationLinux.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/System.h"
#include "linux/xdg/AtomicFile.h"
#include "linux/xdg/DesktopEntry.h"
#include "linux/xdg/MimeAppsList.h"

extern char** environ;

namespace wisplets {
namespace {

constexpr char kDesktopId[] = "wisplets.desktop";
constexpr char kSchemeType[] = "x-scheme-handler/wisplets";
constexpr char kStartupEntryName[] = "wisplets-startup.desktop";
constexpr mode_t kEntryMode = 0644;

enum class MimeAppsEdit { Set, Remove };

void AddReportLine(std::u16string& report, const std::string& line) {
  report += Utf8ToUtf16(line);
  report += u'\n';
}

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

// An XDG base folder: the variable when it holds an absolute path, else HOME joined with the
// fallback. Read anew on every call, so a changed environment is honoured.
std::string BaseFolder(const std::u16string& variable, const char* fallback) {
  const std::optional<std::u16string> value = platform::GetEnv(variable);
  if (value && !value->empty() && (*value)[0] == u'/') return Utf16ToUtf8(*value);
  const std::optional<std::u16string> home = platform::GetEnv(u"HOME");
  if (!home || home->empty() || (*home)[0] != u'/') return {};
  std::string folder = Utf16ToUtf8(*home);
  if (folder.back() != '/') folder += '/';
  return folder + fallback;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The program's artwork, where an installed copy (<prefix>/bin/wisplets beside
// <prefix>/share/wisplets/) and the build tree (bin/ beside share/wisplets/) keep it; empty when
// there is none, and the entries then go without an icon.
std::string FindIcon(const std::string& program) {
  const std::string folder = FolderOfPath(program);
  for (const char* name : {"wisplets.svg", "wisplets.png"}) {
    for (const std::string& candidate :
         {folder + "/../share/wisplets/" + name, folder + "/" + name}) {
      if (!IsRegularFile(candidate)) continue;
      char* resolved = ::realpath(candidate.c_str(), nullptr);
      if (resolved == nullptr) continue;
      std::string path = resolved;
      std::free(resolved);
      return path;
    }
  }
  return {};
}

std::string ProgramEntry(const std::string& program, const std::string& icon) {
  CDesktopEntryWriter entry;
  entry.AddGroup("Desktop Entry");
  entry.AddString("Version", "1.4");
  entry.AddString("Type", "Application");
  entry.AddLocaleString("Name", "Wisplets");
  entry.AddLocaleString("Comment", "Web sites in windows of their own");
  entry.AddExec({program}, ExecFieldCode::SingleUrl);
  if (!icon.empty()) entry.AddString("Icon", icon);
  entry.AddString("Terminal", "false");
  entry.AddString("StartupNotify", "false");
  entry.AddStringList("MimeType", {kSchemeType});
  entry.AddStringList("Categories", {"Network", "WebBrowser"});
  return entry.Text();
}

std::string StartupEntry(const std::string& program, const std::string& icon) {
  CDesktopEntryWriter entry;
  entry.AddGroup("Desktop Entry");
  entry.AddString("Version", "1.4");
  entry.AddString("Type", "Application");
  entry.AddLocaleString("Name", "Wisplets start-up");
  entry.AddLocaleString("Comment", "Opens the Wisplets marked for start-up");
  entry.AddExec({program, "-startup"}, ExecFieldCode::None);
  if (!icon.empty()) entry.AddString("Icon", icon);
  entry.AddString("Terminal", "false");
  entry.AddString("NoDisplay", "true");
  entry.AddString("X-GNOME-Autostart-enabled", "true");
  return entry.Text();
}

bool WriteEntry(const std::string& folder, const std::string& name, const std::string& text,
                std::u16string& report) {
  if (!platform::CreateFolders(Utf8ToUtf16(folder)) ||
      !platform::IsDirectory(Utf8ToUtf16(folder))) {
    AddReportLine(report, "Could not create the folder " + folder);
    return false;
  }
  const std::string path = folder + "/" + name;
  int error = 0;
  if (!WriteFileAtomically(path, text, kEntryMode, error)) {
    AddReportLine(report, "Could not write " + path + ": " + ErrorText(error));
    return false;
  }
  AddReportLine(report, "Wrote " + path);
  return true;
}

bool RemoveEntry(const std::string& path, std::u16string& report) {
  bool existed = false;
  int error = 0;
  if (!RemoveFileIfPresent(path, existed, error)) {
    AddReportLine(report, "Could not remove " + path + ": " + ErrorText(error));
    return false;
  }
  AddReportLine(report, (existed ? "Removed " : "Nothing to remove at ") + path);
  return true;
}

bool EditMimeApps(const std::string& configHome, MimeAppsEdit edit, std::u16string& report) {
  std::string path = configHome + "/mimeapps.list";
  // A mimeapps.list that is a symbolic link (kept by a dotfile manager) is edited where it
  // points, rather than replaced by a plain file.
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  std::string text;
  int error = 0;
  const ReadResult read = ReadWholeFile(path, text, error);
  if (read == ReadResult::Failed) {
    // Do not write a file that could not be read: the user's other associations would be lost.
    AddReportLine(report, "Could not read " + path + ": " + ErrorText(error));
    return false;
  }
  if (read == ReadResult::Missing && edit == MimeAppsEdit::Remove) {
    AddReportLine(report, "Nothing to remove at " + path);
    return true;
  }
  const std::string updated = edit == MimeAppsEdit::Set
                                  ? SetDefaultApplication(text, kSchemeType, kDesktopId)
                                  : RemoveDefaultApplication(text, kSchemeType, kDesktopId);
  if (read == ReadResult::Read && updated == text) {
    AddReportLine(
        report,
        (edit == MimeAppsEdit::Set ? "Already up to date: " : "Nothing to remove at ") + path);
    return true;
  }
  mode_t mode = kEntryMode;
  struct stat info;
  if (read == ReadResult::Read && ::stat(path.c_str(), &info) == 0) mode = info.st_mode & 07777;
  const std::string folder = FolderOfPath(path);
  if (!platform::CreateFolders(Utf8ToUtf16(folder)) ||
      !platform::IsDirectory(Utf8ToUtf16(folder))) {
    AddReportLine(report, "Could not create the folder " + folder);
    return false;
  }
  if (!WriteFileAtomically(path, updated, mode, error)) {
    AddReportLine(report, "Could not write " + path + ": " + ErrorText(error));
    return false;
  }
  AddReportLine(report, "Updated " + path);
  return true;
}

// Refreshes the MIME cache of an applications folder, which some desktops read instead of the
// entries themselves. Best effort: without the tool, or when it fails, the entries still work
// for GIO, which reads them directly.
void UpdateDesktopDatabase(const std::string& folder) {
  if (!platform::IsDirectory(Utf8ToUtf16(folder))) return;
  std::string tool = "update-desktop-database";
  std::string quiet = "-q";
  std::string target = folder;
  char* argv[] = {tool.data(), quiet.data(), target.data(), nullptr};
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int result = posix_spawnp(&pid, tool.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (result != 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

CRegistrationLinux::CRegistrationLinux(std::u16string executable)
    : executable_(std::move(executable)) {}

std::string CRegistrationLinux::ProgramPath() const {
  const std::u16string path = executable_.empty() ? platform::GetExecutablePath() : executable_;
  if (path.empty() || path[0] != u'/' || path.find(u'\0') != std::u16string::npos) return {};
  return Utf16ToUtf8(path);
}

int CRegistrationLinux::Register(std::u16string& report) {
  report.clear();
  const std::string program = ProgramPath();
  if (program.empty()) {
    AddReportLine(report, "Could not find the path of this program");
    return 1;
  }
  const std::string dataHome = BaseFolder(u"XDG_DATA_HOME", ".local/share");
  const std::string configHome = BaseFolder(u"XDG_CONFIG_HOME", ".config");
  if (dataHome.empty() || configHome.empty()) {
    AddReportLine(report, "Could not find the home folder: HOME is not set");
    return 1;
  }
  const std::string icon = FindIcon(program);
  const std::string applications = dataHome + "/applications";
  bool ok = WriteEntry(applications, kDesktopId, ProgramEntry(program, icon), report);
  ok = EditMimeApps(configHome, MimeAppsEdit::Set, report) && ok;
  UpdateDesktopDatabase(applications);
  ok = WriteEntry(configHome + "/autostart", kStartupEntryName, StartupEntry(program, icon),
                  report) &&
       ok;
  return ok ? 0 : 1;
}

int CRegistrationLinux::Unregister(std::u16string& report) {
  report.clear();
  const std::string dataHome = BaseFolder(u"XDG_DATA_HOME", ".local/share");
  const std::string configHome = BaseFolder(u"XDG_CONFIG_HOME", ".config");
  if (dataHome.empty() || configHome.empty()) {
    AddReportLine(report, "Could not find the home folder: HOME is not set");
    return 1;
  }
  const std::string applications = dataHome + "/applications";
  bool ok = RemoveEntry(applications + "/" + kDesktopId, report);
  ok = EditMimeApps(configHome, MimeAppsEdit::Remove, report) && ok;
  UpdateDesktopDatabase(applications);
  ok = RemoveEntry(configHome + "/autostart/" + kStartupEntryName, report) && ok;
  return ok ? 0 : 1;
}

}  // namespace wisplets
