#include "linux/xdg/WispletLauncherFile.h"

#include <glib.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "linux/xdg/DesktopEntry.h"
#include "model/Utf.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/linux/XdgPaths.h"

namespace wisplets {
namespace {

bool IsDesktopIdPart(const std::u16string& keyName) {
  if (keyName.empty() || keyName.size() > 200) return false;
  for (const char16_t c : keyName) {
    const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                    (c >= u'0' && c <= u'9') || c == u'-' || c == u'_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::string WispletLauncherText(const std::string& program, const WispletLauncher& launcher) {
  if (!IsDesktopIdPart(launcher.keyName) || program.empty()) return {};
  CDesktopEntryWriter entry;
  entry.AddGroup("Desktop Entry");
  entry.AddString("Version", "1.4");
  entry.AddString("Type", "Application");
  std::string name = CDesktopEntryWriter::CleanText(Utf16ToUtf8(launcher.name));
  if (name.empty()) name = "Wisplet";
  entry.AddLocaleString("Name", name);
  std::vector<std::string> command{program};
  if (!launcher.address.empty()) command.push_back(Utf16ToUtf8(launcher.address));
  entry.AddExec(command, ExecFieldCode::None);
  entry.AddString(
      "Icon", launcher.iconPath.empty() ? std::string("wisplets") : Utf16ToUtf8(launcher.iconPath));
  entry.AddString("Terminal", "false");
  entry.AddString("StartupNotify", "true");
  entry.AddString("StartupWMClass", Utf16ToUtf8(WispletWindowClass(launcher.keyName)));
  entry.AddStringList("Categories", {"Network"});
  return entry.Text();
}

std::string WispletLauncherPath(const std::u16string& keyName) {
  if (!IsDesktopIdPart(keyName)) return {};
  const std::string applications =
      platform::xdg::JoinFolder(platform::xdg::FindDataHome(), "applications");
  return platform::xdg::JoinFolder(applications,
                                   Utf16ToUtf8(WispletWindowClass(keyName)) + ".desktop");
}

bool WriteWispletLauncher(const std::string& program, const WispletLauncher& launcher) {
  const std::string text = WispletLauncherText(program, launcher);
  const std::string path = WispletLauncherPath(launcher.keyName);
  if (text.empty() || path.empty()) return false;
  const std::u16string file = Utf8ToUtf16(path);
  std::vector<uint8_t> installed;
  if (platform::ReadFileBytesUpTo(file, 1 << 20, installed) == platform::ReadOutcome::Read &&
      std::string(installed.begin(), installed.end()) == text) {
    return true;
  }
  const std::u16string folder = file.substr(0, file.rfind(u'/'));
  std::u16string reason;
  if (!platform::CreateFolders(folder) ||
      !platform::WriteWholeFile(file, text, platform::FileAccess::Readable, &reason)) {
    Log(LogLevel::Warning, "Could not install a Wisplet's launcher in %s: %s",
        Utf16ToUtf8(folder).c_str(), Utf16ToUtf8(reason).c_str());
    return false;
  }
  return true;
}

bool RemoveWispletLauncherFile(const std::u16string& keyName) {
  const std::string path = WispletLauncherPath(keyName);
  if (path.empty()) return false;
  if (std::remove(path.c_str()) == 0 || errno == ENOENT) return true;
  Log(LogLevel::Warning, "Could not remove a Wisplet's launcher: %s", g_strerror(errno));
  return false;
}

}  // namespace wisplets
