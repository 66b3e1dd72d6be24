/*
 * Runs one command line of a registry tool against an IRegistry and appends what it would print to
 * two strings the caller owns, one for output and one for errors. RunRegTool first turns the
 * arguments into a RegCommand, so a malformed command ends before the registry is opened. It then
 * opens the current user's root and hands both to RunQuery, RunAdd or RunDelete, which find their
 * key by a path relative to that root. The functions share no mutable state, and the returned int
 * is the exit status: 0 for success or requested help, 1 for everything else.
 */
#include "tools/RegTool.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "model/TextHelpers.h"
#include "model/Utf.h"

namespace wisplets {
namespace {

// The messages are those of the Windows reg tool, so that its users recognise them.
constexpr char16_t kRootName[] = u"HKEY_CURRENT_USER";
constexpr char16_t kSuccess[] = u"The operation completed successfully.\n";
constexpr char16_t kNotFound[] =
    u"ERROR: The system was unable to find the specified registry key or value.\n";
constexpr char16_t kInvalidSyntax[] =
    u"ERROR: Invalid syntax.\nType \"wisplets-reg /?\" for usage.\n";
// Serves two cases: a key whose root is not HKEY_CURRENT_USER, and a delete that names the root
// itself with no value switch.
constexpr char16_t kInvalidKey[] =
    u"ERROR: Invalid key name.\nType \"wisplets-reg /?\" for usage.\n";
constexpr char16_t kUnsupportedType[] =
    u"ERROR: Unsupported type. The types are REG_SZ and REG_DWORD.\n";
constexpr char16_t kInvalidDword[] =
    u"ERROR: The data of a REG_DWORD value must be a number from 0 to 4294967295, in decimal "
    u"or as 0x followed by hexadecimal digits.\n";
constexpr char16_t kStoreFailed[] = u"ERROR: The settings store could not be read or changed.\n";
// Stands in for a line from ValueLine, so its indent and column gaps have to stay the same as the
// ones built there.
constexpr char16_t kValueNotSet[] = u"    (Default)    REG_SZ    (value not set)\n";

enum class Operation { Query, Add, Delete };

// The parsed form of one command line. The optionals keep "switch not given" apart from "given
// with empty text": an empty valueName means the default value, while no valueName means the
// command is about the key itself or, with allValues, all its values.
struct RegCommand {
  Operation operation = Operation::Query;
  std::vector<std::u16string> keyParts;     // below HKEY_CURRENT_USER, empty components dropped
  std::u16string keyName;                   // the full name, as the output shows it
  std::optional<std::u16string> valueName;  // /v NAME, or the empty name for /ve
  bool allValues = false;                   // /va
  std::optional<std::u16string> typeName;   // /t
  std::optional<std::u16string> data;       // /d
  bool recurse = false;                     // /s
};

// Usage is not an error: it leads to the help text and status 0, while the two Invalid results
// each lead to their own message and status 1.
enum class ParseResult { Ok, Usage, InvalidSyntax, InvalidKey };

bool IsHelp(const std::u16string& arg) {
  return arg == u"/?" || arg == u"-?";
}

// Splits "HKCU\a\\b\" into the root check and the parts "a", "b".
bool ParseKey(const std::u16string& key, RegCommand& command) {
  size_t end = key.find(u'\\');
  const std::u16string root = key.substr(0, end);
  if (!EqualsNoCaseAscii(root, u"HKCU") && !EqualsNoCaseAscii(root, kRootName)) return false;
  command.keyName = kRootName;
  // Without a backslash, as in plain "HKCU", end is npos, the loop is skipped and keyParts stays
  // empty, which stands for the root itself. Otherwise each round takes the text between two
  // backslashes, and the last round takes the rest of the string.
  while (end != std::u16string::npos) {
    const size_t start = end + 1;
    end = key.find(u'\\', start);
    std::u16string part = key.substr(start, end == std::u16string::npos ? end : end - start);
    if (part.empty()) continue;
    command.keyName += u'\\';
    command.keyName += part;
    command.keyParts.push_back(std::move(part));
  }
  return true;
}

// Which switches each operation takes.
bool Allows(Operation operation, const std::u16string& name) {
  // The comparisons are exact, so the name must arrive without its leading mark and already in
  // lower case, as ParseSwitches passes it.
  if (name == u"v" || name == u"ve") return true;
  switch (operation) {
    case Operation::Query:
      return name == u"s";
    case Operation::Add:
      return name == u"t" || name == u"d" || name == u"f";
    case Operation::Delete:
      return name == u"va" || name == u"f";
  }
  return false;
}

// Used for switch names, so /V and /v are one switch. Key names, value names and data do not pass
// through here and keep their case.
std::u16string LowerAscii(std::u16string text) {
  for (char16_t& c : text) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return text;
}

// Reads the switches after the operation and the key, hence the start at index 2.
// Command.operation must be set before the call, because it decides which switches are allowed.
// The argument after /v, /t or /d is taken as it stands, even when it looks like a switch: "/v /s"
// names a value called "/s" and does not turn on recursion.
ParseResult ParseSwitches(const std::vector<std::u16string>& args, RegCommand& command) {
  std::vector<std::u16string> seen;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::u16string& arg = args[i];
    if (arg.size() < 2 || (arg[0] != u'/' && arg[0] != u'-')) return ParseResult::InvalidSyntax;
    const std::u16string name = LowerAscii(arg.substr(1));
    if (!Allows(command.operation, name)) return ParseResult::InvalidSyntax;
    for (const std::u16string& earlier : seen) {
      // The names compared are already lower-cased, so "/f /F" counts as a repeat and is refused.
      if (earlier == name) return ParseResult::InvalidSyntax;
    }
    seen.push_back(name);
    const bool takesArgument = name == u"v" || name == u"t" || name == u"d";
    // This check must come before the branches below, which step to args[++i] without testing the
    // range again.
    if (takesArgument && i + 1 >= args.size()) return ParseResult::InvalidSyntax;
    if (name == u"v" || name == u"ve" || name == u"va") {
      // Only one of /v, /ve and /va says which values the command is about.
      if (command.valueName || command.allValues) return ParseResult::InvalidSyntax;
      if (name == u"v") command.valueName = args[++i];
      if (name == u"ve") command.valueName = std::u16string();
      if (name == u"va") command.allValues = true;
    } else if (name == u"t") {
      command.typeName = args[++i];
    } else if (name == u"d") {
      command.data = args[++i];
    } else if (name == u"s") {
      command.recurse = true;
    }
  }
  // Checked after the loop so that the order of the switches does not matter: "/s /v x" and "/v x
  // /s" are both refused.
  if (command.recurse && command.valueName) return ParseResult::InvalidSyntax;
  return ParseResult::Ok;
}

// Needs at least one argument, which RunRegTool ensures. Help is looked for before the operation
// is recognised, so "/?" alone and any single word followed by "/?" both give the usage text.
ParseResult Parse(const std::vector<std::u16string>& args, RegCommand& command) {
  if (IsHelp(args[0]) || (args.size() == 2 && IsHelp(args[1]))) return ParseResult::Usage;
  if (EqualsNoCaseAscii(args[0], u"query")) {
    command.operation = Operation::Query;
  } else if (EqualsNoCaseAscii(args[0], u"add")) {
    command.operation = Operation::Add;
  } else if (EqualsNoCaseAscii(args[0], u"delete")) {
    command.operation = Operation::Delete;
  } else {
    return ParseResult::InvalidSyntax;
  }
  if (args.size() < 2) return ParseResult::InvalidSyntax;
  if (!ParseKey(args[1], command)) return ParseResult::InvalidKey;
  return ParseSwitches(args, command);
}

// Gives lower-case digits without leading zeros, each new digit going in front of the earlier
// ones. The body runs before the test, so 0 yields "0x0" and not a bare "0x"; 255 yields "0xff".
std::u16string Hex(uint64_t value) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string digits;
  do {
    digits.insert(digits.begin(), kDigits[value & 0xF]);
    value >>= 4;
  } while (value != 0);
  return u"0x" + digits;
}

// Switches on the stored number, so a type without a name here is still shown: type 6, for
// example, comes out as "0x6".
std::u16string TypeName(RegType type) {
  switch (static_cast<uint32_t>(type)) {
    case 0:
      return u"REG_NONE";
    case 1:
      return u"REG_SZ";
    case 2:
      return u"REG_EXPAND_SZ";
    case 3:
      return u"REG_BINARY";
    case 4:
      return u"REG_DWORD";
    case 5:
      return u"REG_DWORD_BIG_ENDIAN";
    case 7:
      return u"REG_MULTI_SZ";
    case 11:
      return u"REG_QWORD";
    default:
      return Hex(static_cast<uint32_t>(type));
  }
}

// Text for strings, 0x-hexadecimal for a DWORD, and upper-case hexadecimal bytes for
// everything else, as the reg tool shows them.
std::u16string DataText(RegType type, const std::vector<uint8_t>& data) {
  const auto code = static_cast<uint32_t>(type);
  if (code == 1 || code == 2) return RegBytesToText(data);
  // The bytes are stored lowest first, so 02 01 00 00 is shown as 0x102. A DWORD whose data is not
  // exactly four bytes long falls through to the byte dump below, which keeps the indexing within
  // the data.
  if (type == RegType::Dword && data.size() == 4) {
    return Hex(static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
               static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24);
  }
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  for (const uint8_t byte : data) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

std::u16string ValueLine(const std::u16string& name, RegType type,
                         const std::vector<uint8_t>& data) {
  return u"    " + (name.empty() ? std::u16string(u"(Default)") : name) + u"    " + TypeName(type) +
         u"    " + DataText(type, data) + u"\n";
}

// Decimal, or "0x" and hexadecimal digits; nothing else, and nothing above 32 bits.
bool ParseDword(const std::u16string& text, uint32_t& value) {
  // More than two characters are required, so a lone "0x" is read as decimal and refused at the
  // "x".
  const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
  const size_t start = hex ? 2 : 0;
  if (text.size() <= start) return false;
  uint64_t result = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char16_t c = text[i];
    uint32_t digit = 0;
    if (c >= u'0' && c <= u'9') {
      digit = c - u'0';
    } else if (hex && c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (hex && c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return false;
    }
    result = result * (hex ? 16 : 10) + digit;
    // Tested after each digit, so result is at most 0xFFFFFFFF before the next multiplication and
    // the 64-bit arithmetic cannot overflow however long the text is. 4294967295 passes and
    // 4294967296 is refused, with value left untouched.
    if (result > 0xFFFFFFFFu) return false;
  }
  value = static_cast<uint32_t>(result);
  return true;
}

// One key's block of the query output: its name, its values, then either the names of its
// subkeys or, with /s, their blocks in turn. The walk keeps its own stack, so a deep tree
// cannot exhaust the thread's.
bool QueryKeys(std::unique_ptr<IRegKey> top, const std::u16string& topName, bool recurse,
               std::u16string& out) {
  std::vector<std::pair<std::unique_ptr<IRegKey>, std::u16string>> pending;
  pending.emplace_back(std::move(top), topName);
  while (!pending.empty()) {
    std::unique_ptr<IRegKey> key = std::move(pending.back().first);
    const std::u16string name = std::move(pending.back().second);
    pending.pop_back();

    out += name + u"\n";
    std::vector<std::u16string> valueNames;
    if (!key->EnumValueNames(valueNames)) return false;
    size_t shown = 0;
    for (const std::u16string& valueName : valueNames) {
      RegType type = RegType::None;
      std::vector<uint8_t> data;
      // A value that another process removed meanwhile is left out.
      if (!key->QueryValue(valueName, type, data)) continue;
      out += ValueLine(valueName, type, data);
      ++shown;
    }
    // With /s each block ends in a blank line, even one without values. Without /s the line
    // separates the values from the subkey names, so it is left out when no value was shown.
    if (shown > 0 || recurse) out += u"\n";

    std::vector<std::pair<std::unique_ptr<IRegKey>, std::u16string>> children;
    std::u16string subKey;
    uint32_t index = 0;
    for (; key->EnumSubKey(index, SIZE_MAX, subKey); ++index) {
      const std::u16string fullName = name + u"\\" + subKey;
      if (!recurse) {
        out += fullName + u"\n";
      } else if (std::unique_ptr<IRegKey> child = key->OpenSubKey(subKey)) {
        children.emplace_back(std::move(child), fullName);
      }
    }
    if (!recurse && index > 0) out += u"\n";
    // Pushed in reverse because the stack is popped from its end: for subkeys a and b, b goes in
    // first, so a and everything below it are printed before b.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      pending.push_back(std::move(*it));
    }
  }
  return true;
}

// Joins the first count parts, which must not exceed parts.size(). For the parts a, b, c, a count
// of 3 gives "a\b\c" and a count of 2 gives the parent, "a\b"; a count of 0 gives an empty path.
std::u16string JoinPath(const std::vector<std::u16string>& parts, size_t count) {
  std::u16string path;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) path += u'\\';
    path += parts[i];
  }
  return path;
}

// Returns the exit status so that a caller can report and leave in one statement.
int Fail(std::u16string& err, const char16_t* message) {
  err += message;
  return 1;
}

int RunQuery(const RegCommand& command, IRegKey& root, std::u16string& out, std::u16string& err) {
  std::unique_ptr<IRegKey> key =
      root.OpenSubKey(JoinPath(command.keyParts, command.keyParts.size()));
  if (!key) return Fail(err, kNotFound);
  if (command.valueName) {
    RegType type = RegType::None;
    std::vector<uint8_t> data;
    if (key->QueryValue(*command.valueName, type, data)) {
      out += u"\n" + command.keyName + u"\n" + ValueLine(*command.valueName, type, data) + u"\n";
      return 0;
    }
    // Like the reg tool, /ve reports a default value that is not set instead of failing.
    if (!command.valueName->empty()) return Fail(err, kNotFound);
    out += u"\n" + command.keyName + u"\n" + kValueNotSet + u"\n";
    return 0;
  }
  // The report is built apart from out, so a query that fails halfway prints its error without a
  // partial listing.
  std::u16string report = u"\n";
  if (!QueryKeys(std::move(key), command.keyName, command.recurse, report)) {
    return Fail(err, kStoreFailed);
  }
  out += report;
  return 0;
}

// The type and data are checked and converted before CreateSubKey, so a bad /t or /d leaves the
// store unchanged. Missing data means 0 for REG_DWORD and empty text for REG_SZ. With neither a
// value name nor data, just the key is created, even when /t is given.
int RunAdd(const RegCommand& command, IRegKey& root, std::u16string& out, std::u16string& err) {
  RegType type = RegType::String;
  if (command.typeName && !EqualsNoCaseAscii(*command.typeName, u"REG_SZ")) {
    if (!EqualsNoCaseAscii(*command.typeName, u"REG_DWORD")) return Fail(err, kUnsupportedType);
    type = RegType::Dword;
  }
  std::vector<uint8_t> bytes;
  if (type == RegType::Dword) {
    uint32_t value = 0;
    if (command.data && !ParseDword(*command.data, value)) return Fail(err, kInvalidDword);
    // Lowest byte first, the order DataText reads back: 258 becomes 02 01 00 00.
    bytes = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  } else {
    bytes = TextToRegBytes(command.data.value_or(std::u16string()));
  }

  std::unique_ptr<IRegKey> key =
      root.CreateSubKey(JoinPath(command.keyParts, command.keyParts.size()));
  if (!key) return Fail(err, kStoreFailed);
  // Data without a value name goes to the default value, as with the reg tool.
  if (command.valueName || command.data) {
    if (!key->SetValue(command.valueName.value_or(std::u16string()), type, bytes)) {
      return Fail(err, kStoreFailed);
    }
  }
  out += kSuccess;
  return 0;
}

// Without a value switch it deletes the key with its subtree, with /va the key's values, and
// otherwise the one named value. In the last two cases the key itself stays.
int RunDelete(const RegCommand& command, IRegKey& root, std::u16string& out, std::u16string& err) {
  const std::vector<std::u16string>& parts = command.keyParts;
  std::unique_ptr<IRegKey> key = root.OpenSubKey(JoinPath(parts, parts.size()));
  if (!command.valueName && !command.allValues) {
    // The whole of HKEY_CURRENT_USER is not the tool's to delete.
    if (parts.empty()) return Fail(err, kInvalidKey);
    if (!key) return Fail(err, kNotFound);
    // Lets go of the key before it is deleted through its parent; it was opened just to tell a
    // missing key from a failed deletion. The check for empty parts above also keeps parts.size()
    // - 1 and parts.back() valid.
    key.reset();
    std::unique_ptr<IRegKey> parent = root.OpenSubKey(JoinPath(parts, parts.size() - 1));
    if (!parent || !parent->DeleteSubKeyTree(parts.back())) return Fail(err, kStoreFailed);
  } else if (!key) {
    return Fail(err, kNotFound);
  } else if (command.allValues) {
    // The names are collected in full before the first deletion, so removing values cannot disturb
    // the enumeration.
    std::vector<std::u16string> names;
    if (!key->EnumValueNames(names)) return Fail(err, kStoreFailed);
    for (const std::u16string& name : names) {
      if (!key->DeleteValue(name)) return Fail(err, kStoreFailed);
    }
  } else {
    RegType type = RegType::None;
    std::vector<uint8_t> data;
    // Reads the value just to learn whether it exists, so that a missing one is reported as not
    // found and not as a store failure. The type and data are not used.
    if (!key->QueryValue(*command.valueName, type, data)) return Fail(err, kNotFound);
    if (!key->DeleteValue(*command.valueName)) return Fail(err, kStoreFailed);
  }
  out += kSuccess;
  return 0;
}

}  // namespace

std::u16string RegToolUsage() {
  return u"Usage:\n"
         u"  wisplets-reg query  KEY [/v NAME | /ve] [/s]\n"
         u"  wisplets-reg add    KEY [/v NAME | /ve] [/t REG_SZ|REG_DWORD] [/d DATA] [/f]\n"
         u"  wisplets-reg delete KEY [/v NAME | /ve | /va] [/f]\n"
         u"\n"
         u"Looks into and changes the Wisplets settings store, in the manner of the Windows\n"
         u"reg tool.\n"
         u"\n"
         u"  KEY   HKCU\\Software\\Veltrix\\Wisplets\\... (or HKEY_CURRENT_USER\\...)\n"
         u"  /v    the value NAME\n"
         u"  /ve   the default (unnamed) value\n"
         u"  /va   every value of KEY (delete)\n"
         u"  /s    KEY and all keys below it (query)\n"
         u"  /t    the value's type; REG_SZ when not given\n"
         u"  /d    the data; REG_DWORD data is decimal or 0x-hexadecimal\n"
         u"  /f    accepted for compatibility: the tool never asks before it changes anything\n"
         u"\n"
         u"delete without /v, /ve or /va deletes KEY with everything below it.\n"
         u"The exit status is 0 on success and 1 on an error or a missing key or value.\n"
         u"The store is $XDG_CONFIG_HOME/Veltrix/Wisplets/store.sqlite3 (by default under\n"
         u"~/.config).\n";
}

int RunRegTool(const std::vector<std::u16string>& args, IRegistry& registry, std::u16string& out,
               std::u16string& err) {
  // No arguments at all is an error, so the usage goes to err with status 1, whereas help that was
  // asked for goes to out with status 0. The check also protects Parse, which reads args[0] at
  // once.
  if (args.empty()) {
    err += RegToolUsage();
    return 1;
  }
  RegCommand command;
  switch (Parse(args, command)) {
    case ParseResult::Usage:
      out += RegToolUsage();
      return 0;
    case ParseResult::InvalidSyntax:
      return Fail(err, kInvalidSyntax);
    case ParseResult::InvalidKey:
      return Fail(err, kInvalidKey);
    case ParseResult::Ok:
      break;
  }
  std::unique_ptr<IRegKey> root = registry.OpenRoot(RegRoot::CurrentUser);
  if (!root) return Fail(err, kStoreFailed);
  switch (command.operation) {
    case Operation::Query:
      return RunQuery(command, *root, out, err);
    case Operation::Add:
      return RunAdd(command, *root, out, err);
    case Operation::Delete:
      return RunDelete(command, *root, out, err);
  }
  // Each enumerator returns in the switch above, so this is reached just for a value outside the
  // enum, which then counts as a failure.
  return 1;
}

}  // namespace wisplets
