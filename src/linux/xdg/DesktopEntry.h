// A writer for Desktop Entry files (freedesktop.org Desktop Entry Specification 1.4): the
// launchers on the desktop, the program's own entry and its log-on entry.
//
// Every value goes through the escaping rules of that standard, so no text that reaches a
// value (an address, a display name, a program path) can end the line, start a new key or
// group, or add a command or an argument to Exec. Values are always valid UTF-8: invalid byte
// sequences become U+FFFD, and control characters other than tab, line feed and carriage
// return (which are escaped) are dropped.
//
// GLib's GKeyFile writes key files too, and is not used here because its escaping is not the
// one this needs: it leaves a tab inside a value and blanks at the end of one as they are. A tab
// in Exec then fails desktop-file-validate (string values may hold no control characters), and
// readers that trim values lose the blanks. Its reader is what the tests check the files with.
#pragma once

#include <string>
#include <vector>

namespace wisplets {

// What Exec adds after the program and its fixed arguments.
enum class ExecFieldCode {
  None,
  SingleUrl,  // "%u": the launcher passes one address as one argument
};

class CDesktopEntryWriter {
 public:
  // Starts a group such as "Desktop Entry". A name that a group header cannot hold ("[", "]"
  // or control characters) starts no group, and the keys that follow are dropped with it.
  void AddGroup(const std::string& name);
  // A value of type string or iconstring.
  void AddString(const std::string& key, const std::string& value);
  // A value of type localestring (shown to the user, any language), without a locale suffix.
  void AddLocaleString(const std::string& key, const std::string& value);
  // A list of strings; each item is escaped and ended by ";".
  void AddStringList(const std::string& key, const std::vector<std::string>& items);
  // The Exec key: the program and its arguments, each one quoted as a single argument, then the
  // field code if any. An empty argument list writes nothing.
  //
  // A program whose path holds "%" is started through the shell, as
  //   /bin/sh -c 'exec "$0" "$@"' PROGRAM ARGUMENTS...
  // because desktops look the program up before they turn "%%" back into "%" (GLib's
  // GDesktopAppInfo and KDE's KIO drop an entry whose first word names no program), while the
  // standard allows no other way to write "%". As an argument the path is undone like every
  // other one, and the shell hands it to exec as data, never as a command.
  void AddExec(const std::vector<std::string>& arguments, ExecFieldCode fieldCode);

  // The file's text so far.
  const std::string& Text() const { return text_; }

  // One argument quoted by the Exec rules: left bare when it holds only characters that need
  // no quoting, otherwise enclosed in double quotes with '"', '`', '$' and '\' preceded by a
  // backslash. '%' is doubled in either case. The result still needs EscapeStringValue.
  static std::string EscapeExecArgument(const std::string& argument);
  // A value escaped as a string: '\' as "\\", line feed, tab and carriage return as "\n",
  // "\t", "\r", and a space at either end as "\s", so that readers which trim values keep it.
  static std::string EscapeStringValue(const std::string& value);
  // Valid UTF-8 without control characters other than tab, line feed and carriage return.
  static std::string CleanText(const std::string& text);

 private:
  void AddLine(const std::string& key, const std::string& escapedValue);

  std::string text_;
  bool groupOpen_ = false;
};

}  // namespace wisplets
