#include "linux/xdg/RegistrationLinux.h"

#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "linux/xdg/DesktopEntry.h"
#include "linux/xdg/MimeAppsList.h"
#include "linux/xdg/WispletLauncherFile.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/System.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets {
namespace {

constexpr char kDesktopId[] = "wisplets.desktop";
constexpr char kSchemeType[] = "x-scheme-handler/wisplets";
constexpr char kStartupEntryName[] = "wisplets-startup.desktop";

enum class MimeAppsEdit { Set, Remove };

void AddReportLine(std::u16string& report, const std::string& line) {
  report += Utf8ToUtf16(line);
  report += u'\n';
}

// A failure goes to the report, which wisplets-reg shows, and to the log, which is all there
// is when the registration runs without a terminal.
void AddFailure(std::u16string& report, const std::string& line) {
  AddReportLine(report, line);
  Log(LogLevel::Warning, "registration: %s", line.c_str());
}

std::string ErrorText(int error) {
  return std::generic_category().message(error);
}

std::string FolderOf(const std::string& path) {
  gchar* folder = g_path_get_dirname(path.c_str());
  std::string result = folder;
  g_free(folder);
  return result;
}

bool IsRegularFile(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The program's artwork, where an installed copy (<prefix>/bin/wisplets beside
// <prefix>/share/wisplets/) and the build tree (bin/ beside share/wisplets/) keep it; empty when
// there is none, and the entries then go without an icon.
std::string FindIcon(const std::string& program) {
  const std::string folder = FolderOf(program);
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

bool EnsureFolder(const std::string& folder, std::u16string& report) {
  if (platform::CreateFolders(Utf8ToUtf16(folder)) && platform::IsDirectory(Utf8ToUtf16(folder))) {
    return true;
  }
  AddFailure(report, "Could not create the folder " + folder);
  return false;
}

bool WriteFile(const std::string& path, std::string_view text, platform::FileAccess access,
               std::u16string& report) {
  std::u16string reason;
  if (platform::WriteWholeFile(Utf8ToUtf16(path), text, access, &reason)) return true;
  AddFailure(report, "Could not write " + path + ": " + Utf16ToUtf8(reason));
  return false;
}

bool WriteEntry(const std::string& folder, const std::string& name, const std::string& text,
                std::u16string& report) {
  if (!EnsureFolder(folder, report)) return false;
  const std::string path = platform::xdg::JoinFolder(folder, name);
  // Entries are read by the desktop's other programs, so everyone may read them.
  if (!WriteFile(path, text, platform::FileAccess::Readable, report)) return false;
  AddReportLine(report, "Wrote " + path);
  return true;
}

// Removes a file; a missing one counts as removed.
bool RemoveEntry(const std::string& path, std::u16string& report) {
  if (::unlink(path.c_str()) == 0) {
    AddReportLine(report, "Removed " + path);
    return true;
  }
  const int error = errno;
  // ENOTDIR: a folder on the way is a plain file, so nothing can exist at the path either.
  if (error == ENOENT || error == ENOTDIR) {
    AddReportLine(report, "Nothing to remove at " + path);
    return true;
  }
  AddFailure(report, "Could not remove " + path + ": " + ErrorText(error));
  return false;
}

enum class ReadResult { Read, Missing, Failed };

// Reads a whole file. Missing only when nothing exists at `path`, so that a file which exists
// but cannot be read is never taken for an absent one and overwritten.
ReadResult ReadWholeFile(const std::string& path, std::string& content, std::string& failure) {
  std::vector<uint8_t> bytes;
  if (platform::ReadFileBytes(Utf8ToUtf16(path), bytes)) {
    content.assign(bytes.begin(), bytes.end());
    return ReadResult::Read;
  }
  content.clear();
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return ReadResult::Missing;
    failure = ErrorText(error);
  } else {
    failure = S_ISREG(info.st_mode) ? "it cannot be read" : "it is not a regular file";
  }
  return ReadResult::Failed;
}

bool EditMimeApps(const std::string& configHome, MimeAppsEdit edit, std::u16string& report) {
  std::string path = platform::xdg::JoinFolder(configHome, "mimeapps.list");
  // A mimeapps.list that is a symbolic link (kept by a dotfile manager) is edited where it
  // points, rather than replaced by a plain file.
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    path = resolved;
    std::free(resolved);
  }
  std::string text;
  std::string failure;
  const ReadResult read = ReadWholeFile(path, text, failure);
  if (read == ReadResult::Failed) {
    // Do not write a file that could not be read: the user's other associations would be lost.
    AddFailure(report, "Could not read " + path + ": " + failure);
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
  if (!EnsureFolder(FolderOf(path), report)) return false;
  // The file keeps the rights the user gave it.
  if (!WriteFile(path, updated, platform::FileAccess::AsReplaced, report)) return false;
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
  GError* error = nullptr;
  const gboolean ran = g_spawn_sync(
      nullptr, argv, nullptr,
      static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL |
                               G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      nullptr, nullptr, nullptr, nullptr, nullptr, &error);
  if (!ran) Log(LogLevel::Debug, "registration: %s did not run: %s", tool.c_str(), error->message);
  g_clear_error(&error);
}

// The folders the registration writes to, from the one resolver of the user's folders.
struct Folders {
  std::string applications;  // <data>/applications
  std::string config;        // <config>
  bool found() const { return !applications.empty() && !config.empty(); }
};

Folders FindFolders() {
  Folders folders;
  folders.applications = platform::xdg::JoinFolder(platform::xdg::FindDataHome(), "applications");
  folders.config = platform::xdg::FindConfigHome();
  return folders;
}

constexpr char kNoHome[] =
    "Could not find the home folder: HOME is not an absolute path and the password database "
    "names none";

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
    AddFailure(report, "Could not find the path of this program");
    return 1;
  }
  // The entries must start the program that is there. A path that is not valid UTF-8 (or holds
  // control characters) cannot be written into a desktop entry as it is, and would come out
  // naming another file; an entry for a program that cannot run only fails later, unseen.
  if (CDesktopEntryWriter::CleanText(program) != program) {
    AddFailure(report,
               "Could not register: the path of this program cannot be written in a "
               "desktop entry (it is not valid UTF-8 or holds control characters)");
    return 1;
  }
  if (::access(program.c_str(), X_OK) != 0) {
    AddFailure(report, "Could not register " + program + ": " + ErrorText(errno));
    return 1;
  }
  const Folders folders = FindFolders();
  if (!folders.found()) {
    AddFailure(report, kNoHome);
    return 1;
  }
  const std::string icon = FindIcon(program);
  bool ok = WriteEntry(folders.applications, kDesktopId, ProgramEntry(program, icon), report);
  ok = EditMimeApps(folders.config, MimeAppsEdit::Set, report) && ok;
  UpdateDesktopDatabase(folders.applications);
  ok = WriteEntry(platform::xdg::JoinFolder(folders.config, "autostart"), kStartupEntryName,
                  StartupEntry(program, icon), report) &&
       ok;
  return ok ? 0 : 1;
}

int CRegistrationLinux::Unregister(std::u16string& report) {
  report.clear();
  const Folders folders = FindFolders();
  if (!folders.found()) {
    AddFailure(report, kNoHome);
    return 1;
  }
  bool ok = RemoveEntry(platform::xdg::JoinFolder(folders.applications, kDesktopId), report);
  ok = EditMimeApps(folders.config, MimeAppsEdit::Remove, report) && ok;
  UpdateDesktopDatabase(folders.applications);
  const std::string autostart = platform::xdg::JoinFolder(folders.config, "autostart");
  ok = RemoveEntry(platform::xdg::JoinFolder(autostart, kStartupEntryName), report) && ok;
  return ok ? 0 : 1;
}

bool CRegistrationLinux::InstallWispletLauncher(const WispletLauncher& launcher) {
  const std::string program = ProgramPath();
  if (program.empty() || CDesktopEntryWriter::CleanText(program) != program) return false;
  return WriteWispletLauncher(program, launcher);
}

bool CRegistrationLinux::RemoveWispletLauncher(const std::u16string& keyName) {
  return RemoveWispletLauncherFile(keyName);
}

}  // namespace wisplets
