/*
 * Runs commands, writes scripts that record how they were started, and reads back what programs
 * leave on disk, with GLib doing the quoting, spawning and key file parsing. WriteRecorder and
 * WaitForRecording are the two ends of one file format and both get the file's place from
 * RecordPathFor, so a change to one needs the same change in the other. Both waits poll the file
 * system against one shared limit, which also works for processes that are not children of the
 * test. Failures come back as return values, so the caller has to check them.
 */
#include "ShellTestSupport.h"

#include <glib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

namespace wisplets::shelltest {
namespace {

// A limit, not a delay: a wait that succeeds returns at the first poll that finds its condition
// met.
constexpr auto kWaitLimit = std::chrono::seconds(10);
constexpr auto kPollInterval = std::chrono::milliseconds(20);

std::string ShellQuote(const std::string& text) {
  // GLib allocates the quoted text, so it is copied and then freed. It is wrapped in single
  // quotes, with inner ones escaped: it's becomes 'it'\''s'.
  gchar* quoted = g_shell_quote(text.c_str());
  std::string result = quoted;
  g_free(quoted);
  return result;
}

}  // namespace

void UsePrivateHome(CScopedEnv& env, const std::filesystem::path& home) {
  testing::UsePrivateHome(env, home);
  // No session bus: GIO's launcher would otherwise try one, and D-Bus could start a daemon.
  env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (home / "no-bus").string());
  env.Unset("DISPLAY");
  env.Unset("WAYLAND_DISPLAY");
  env.Unset("XDG_CURRENT_DESKTOP");
  env.Set("GIO_USE_VFS", "local");
}

CommandResult RunCommand(const std::vector<std::string>& argv) {
  CommandResult result;
  std::vector<gchar*> args;
  // The pointers borrow from `argv`, which outlives this synchronous call; GLib wants a
  // null-terminated array of non-const pointers.
  for (const std::string& arg : argv) args.push_back(const_cast<gchar*>(arg.c_str()));
  args.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, args.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out,
                    &err, &status, &error)) {
    result.output = error != nullptr ? error->message : "did not start";
    g_clear_error(&error);
    return result;
  }
  result.output = std::string(out != nullptr ? out : "") + (err != nullptr ? err : "");
  g_free(out);
  g_free(err);
  // GLib reports a wait status, not an exit code: exit 3 arrives as 768. A command killed by a
  // signal keeps the -1.
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  return result;
}

CommandResult ValidateDesktopFile(const std::string& path) {
  return RunCommand({"desktop-file-validate", path});
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content, mode_t mode) {
  {
    // The block closes the stream, so the content is written out before the mode is set. chmod is
    // not subject to the umask, so the mode is exactly the one asked for.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
  }
  ::chmod(path.c_str(), mode);
}

bool Exists(const std::string& path) {
  struct stat info;
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

std::vector<std::string> ListFolder(const std::string& path) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& item : std::filesystem::directory_iterator(path, error)) {
    names.push_back(item.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string RecordPathFor(const std::string& scriptPath) {
  return scriptPath + ".record";
}

void WriteRecorder(const std::string& scriptPath) {
  // The suffix .part is added outside the quotes; the shell joins both into one word.
  const std::string record = ShellQuote(RecordPathFor(scriptPath));
  // Field 6 of /proc/<pid>/stat is the session id. Arguments are NUL-separated so that any
  // text, line feeds included, comes back exactly.
  WriteFile(scriptPath,
            "#!/bin/sh\n"
            "{ echo $$; cut -d' ' -f6 /proc/$$/stat; "
            "for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > " +
                record + ".part && mv " + record + ".part " + record + "\n",
            0755);
}

bool WaitForRecording(const std::string& scriptPath, Recording& recording) {
  const std::string path = RecordPathFor(scriptPath);
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!Exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  const std::string text = ReadFile(path);
  // For "12\n10\na\0b\0" the line feeds are at 2 and 5, so pid is 12, session is 10 and the
  // arguments start at 6. An empty argument is a lone NUL; no arguments leave nothing after the
  // second line feed.
  const size_t first = text.find('\n');
  const size_t second = first == std::string::npos ? first : text.find('\n', first + 1);
  if (second == std::string::npos) return false;
  recording.pid = static_cast<pid_t>(std::atol(text.substr(0, first).c_str()));
  recording.session =
      static_cast<pid_t>(std::atol(text.substr(first + 1, second - first - 1).c_str()));
  recording.arguments.clear();
  size_t start = second + 1;
  while (start < text.size()) {
    const size_t end = text.find('\0', start);
    if (end == std::string::npos) return false;
    recording.arguments.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

// A zombie keeps its /proc entry, so a child of the test must be reaped elsewhere or this runs
// into the limit.
bool WaitUntilGone(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid);
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (Exists(path)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
  return true;
}

bool ReadEntryValue(const std::string& path, const std::string& key, std::string& value) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  bool found = false;
  if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, &error)) {
    gchar* text = g_key_file_get_string(file, "Desktop Entry", key.c_str(), &error);
    if (text != nullptr) {
      value = text;
      found = true;
      g_free(text);
    }
  }
  g_clear_error(&error);
  g_key_file_free(file);
  return found;
}

bool ParseExec(const std::string& exec, const std::string& uri, std::vector<std::string>& argv) {
  // The same order GIO's launcher uses: field codes first, over the whole text, then the
  // shell-like split.
  std::string expanded;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] != '%') {
      expanded += exec[i];
      continue;
    }
    if (i + 1 >= exec.size()) return false;
    const char code = exec[++i];
    if (code == '%') {
      expanded += '%';
    } else if (code == 'u') {
      // Quoted because the split comes later: "open %u" with "a b" becomes "open 'a b'", which
      // splits into two words, not three.
      expanded += ShellQuote(uri);
    } else {
      return false;
    }
  }
  gint argc = 0;
  gchar** words = nullptr;
  GError* error = nullptr;
  // GLib also reports an error for text without any words, so an empty Exec value gives false.
  if (!g_shell_parse_argv(expanded.c_str(), &argc, &words, &error)) {
    g_clear_error(&error);
    return false;
  }
  argv.assign(words, words + argc);
  g_strfreev(words);
  return true;
}

}  // namespace wisplets::shelltest
