#include "linux/xdg/DesktopEntry.h"

#include "model/Utf.h"

namespace wisplets {
namespace {

// Key names are the program's own constants; this only keeps a mistyped one from breaking the
// file. The Desktop Entry Specification allows A-Za-z0-9 and "-" in keys.
bool IsValidKey(const std::string& key) {
  if (key.empty()) return false;
  for (const char c : key) {
    const bool ok =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) return false;
  }
  return true;
}

bool IsDroppedControl(char16_t u) {
  if (u == u'\t' || u == u'\n' || u == u'\r') return false;
  return u < 0x20 || u == 0x7F || (u >= 0x80 && u <= 0x9F);
}

// Characters that may stand in an unquoted Exec argument. Everything else, including every
// character the Desktop Entry Specification reserves (space, quotes, "\", ">", "<", "~", "|",
// "&", ";", "$", "*", "?", "#", "(", ")", "`") and any non-ASCII character, makes the argument
// quoted.
bool IsBareExecCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  switch (c) {
    case '/':
    case '.':
    case '_':
    case '-':
    case '+':
    case ',':
    case ':':
    case '@':
    case '=':
    case '%':
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string CDesktopEntryWriter::CleanText(const std::string& text) {
  // The round trip through UTF-16 turns every invalid UTF-8 sequence into U+FFFD.
  std::u16string units = Utf8ToUtf16(text);
  std::u16string kept;
  kept.reserve(units.size());
  for (const char16_t u : units) {
    if (!IsDroppedControl(u)) kept += u;
  }
  return Utf16ToUtf8(kept);
}

std::string CDesktopEntryWriter::EscapeExecArgument(const std::string& argument) {
  bool bare = !argument.empty();
  for (const char c : argument) {
    if (!IsBareExecCharacter(c)) {
      bare = false;
      break;
    }
  }
  std::string out;
  out.reserve(argument.size() + 8);
  if (!bare) out += '"';
  for (const char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
      case '\\':
        out += '\\';
        out += c;
        break;
      case '%':
        // A single "%" would start a field code wherever it stands, also inside quotes.
        out += "%%";
        break;
      default:
        out += c;
    }
  }
  if (!bare) out += '"';
  return out;
}

std::string CDesktopEntryWriter::EscapeStringValue(const std::string& value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case ' ':
        out += (i == 0 || i + 1 == value.size()) ? "\\s" : " ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

void CDesktopEntryWriter::AddGroup(const std::string& name) {
  groupOpen_ = false;
  if (name.empty() || name != CleanText(name)) return;
  for (const char c : name) {
    if (c == '[' || c == ']' || c == '\t' || c == '\n' || c == '\r') return;
  }
  if (!text_.empty()) text_ += '\n';
  text_ += '[' + name + "]\n";
  groupOpen_ = true;
}

void CDesktopEntryWriter::AddLine(const std::string& key, const std::string& escapedValue) {
  if (!groupOpen_ || !IsValidKey(key)) return;
  text_ += key + '=' + escapedValue + '\n';
}

void CDesktopEntryWriter::AddString(const std::string& key, const std::string& value) {
  AddLine(key, EscapeStringValue(CleanText(value)));
}

void CDesktopEntryWriter::AddLocaleString(const std::string& key, const std::string& value) {
  AddLine(key, EscapeStringValue(CleanText(value)));
}

void CDesktopEntryWriter::AddStringList(const std::string& key,
                                        const std::vector<std::string>& items) {
  std::string value;
  for (const std::string& item : items) {
    // Inside a list ";" separates items, so one inside an item is written as "\;".
    for (const char c : EscapeStringValue(CleanText(item))) {
      if (c == ';') value += '\\';
      value += c;
    }
    value += ';';
  }
  AddLine(key, value);
}

void CDesktopEntryWriter::AddExec(const std::vector<std::string>& arguments,
                                  ExecFieldCode fieldCode) {
  if (arguments.empty()) return;
  std::vector<std::string> words;
  if (arguments.front().find('%') != std::string::npos) {
    words = {"/bin/sh", "-c", "exec \"$0\" \"$@\""};
  }
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::string command;
  for (const std::string& argument : words) {
    if (!command.empty()) command += ' ';
    command += EscapeExecArgument(CleanText(argument));
  }
  if (fieldCode == ExecFieldCode::SingleUrl) command += " %u";
  // The string escaping comes last: readers undo it first and apply the quoting rules to the
  // result.
  AddLine("Exec", EscapeStringValue(command));
}

}  // namespace wisplets
