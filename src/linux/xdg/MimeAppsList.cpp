/*
 * Edits mimeapps.list content purely in memory; reading and writing the file is left to the
 * caller. Both edits split the text into lines, walk them once while tracking whether the current
 * line lies in a default group, and collect the result in a second list that is joined at the end.
 * The helpers match on trimmed copies, while lines that are kept are copied untrimmed, so their
 * blanks and carriage returns survive. The same MIME type under another group heading is passed
 * through.
 */
#include "linux/xdg/MimeAppsList.h"

#include <cstddef>
#include <vector>

namespace wisplets {
namespace {

constexpr char kDefaultGroup[] = "Default Applications";

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

// The lines of a text without their line feeds. A text that ends with a line feed has no
// empty last line; `endsWithNewline` tells whether it did.
std::vector<std::string> SplitLines(const std::string& text, bool& endsWithNewline) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  endsWithNewline = !text.empty() && text.back() == '\n';
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines, bool endWithNewline) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    if (i + 1 < lines.size() || endWithNewline) text += '\n';
  }
  return text;
}

// The group name of a header line ("[name]"), or false when the line is no header.
bool GroupOfLine(const std::string& line, std::string& group) {
  const std::string trimmed = Trim(line);
  // The length test comes first because front() and back() need a non-empty string; "[]" passes
  // and yields an empty name.
  if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return false;
  group = trimmed.substr(1, trimmed.size() - 2);
  return true;
}

// True when the line is "<key>=<value>" for `key` (blanks around either allowed).
bool LineHasKey(const std::string& line, const std::string& key, std::string& value) {
  const std::string trimmed = Trim(line);
  if (trimmed.empty() || trimmed[0] == '#') return false;
  const size_t equals = trimmed.find('=');
  // Only the first "=" splits the line, so the value may hold more of them. The key must match
  // whole and in the same case.
  if (equals == std::string::npos || Trim(trimmed.substr(0, equals)) != key) return false;
  value = Trim(trimmed.substr(equals + 1));
  return true;
}

// The items of a list value, split at unescaped ";".
std::vector<std::string> SplitList(const std::string& value) {
  std::vector<std::string> items;
  std::string item;
  for (size_t i = 0; i < value.size(); ++i) {
    // An escaped character stays in the item together with its backslash, so "a\;b;c" gives "a\;b"
    // and "c", and an item can be written back without escaping it again.
    if (value[i] == '\\' && i + 1 < value.size()) {
      item += value[i];
      item += value[++i];
    } else if (value[i] == ';') {
      items.push_back(item);
      item.clear();
    } else {
      item += value[i];
    }
  }
  // The last item counts even without a closing ";".
  if (!item.empty()) items.push_back(item);
  return items;
}

}  // namespace

std::string SetDefaultApplication(const std::string& text, const std::string& mimeType,
                                  const std::string& desktopId) {
  const std::string entry = mimeType + "=" + desktopId + ";";
  bool endsWithNewline = false;
  std::vector<std::string> lines = SplitLines(text, endsWithNewline);
  std::vector<std::string> out;
  bool written = false;
  bool inGroup = false;
  bool inFirstGroup = false;
  bool seenGroup = false;
  // Where a new line goes: after the last key line of the first default group.
  size_t insertAt = std::string::npos;
  for (const std::string& line : lines) {
    std::string group;
    std::string value;
    if (GroupOfLine(line, group)) {
      inGroup = group == kDefaultGroup;
      inFirstGroup = inGroup && !seenGroup;
      if (inGroup) seenGroup = true;
      // The header itself is pushed below, at index out.size(), so the slot after it is one more:
      // with 3 lines already out, the header gets index 3 and insertAt is 4.
      if (inFirstGroup) insertAt = out.size() + 1;
    } else if (inGroup && LineHasKey(line, mimeType, value)) {
      // `written` spans all default groups, so a match in a repeated group is dropped once an
      // earlier one has been replaced.
      if (!written) out.push_back(entry);
      written = true;
      continue;
    } else if (inFirstGroup) {
      const std::string trimmed = Trim(line);
      if (!trimmed.empty() && trimmed[0] != '#') insertAt = out.size() + 1;
    }
    out.push_back(line);
  }
  // Inserting waits until the whole text is read, since a repeated default group further down may
  // still hold the key.
  if (!written && insertAt != std::string::npos) {
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    written = true;
  }
  if (!written) {
    if (!out.empty() && !Trim(out.back()).empty()) out.push_back("");
    out.push_back(std::string("[") + kDefaultGroup + "]");
    out.push_back(entry);
  }
  // The result ends with a line feed even if `text` did not, so such a text comes back changed
  // although its entry was already right.
  return JoinLines(out, true);
}

std::string RemoveDefaultApplication(const std::string& text, const std::string& mimeType,
                                     const std::string& desktopId) {
  bool endsWithNewline = false;
  std::vector<std::string> lines = SplitLines(text, endsWithNewline);
  std::vector<std::string> out;
  bool changed = false;
  bool inGroup = false;
  for (const std::string& line : lines) {
    std::string group;
    std::string value;
    if (GroupOfLine(line, group)) {
      inGroup = group == kDefaultGroup;
    } else if (inGroup && LineHasKey(line, mimeType, value)) {
      std::vector<std::string> items = SplitList(value);
      std::string kept;
      bool named = false;
      for (const std::string& item : items) {
        if (Trim(item) == desktopId) {
          named = true;
        } else if (!Trim(item).empty()) {
          // Other items keep their order and blanks: removing b from "a;b;c" leaves "a;c;".
          kept += item + ";";
        }
      }
      if (named) {
        changed = true;
        if (!kept.empty()) out.push_back(mimeType + "=" + kept);
        continue;
      }
    }
    out.push_back(line);
  }
  // Without a match the input itself is returned, which lets a caller detect by comparison that
  // there is nothing to write.
  return changed ? JoinLines(out, endsWithNewline) : text;
}

}  // namespace wisplets
