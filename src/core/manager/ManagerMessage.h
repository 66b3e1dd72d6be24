// A message box of the manager: its text and icon; the caption is always "Wisplets".
#pragma once

#include <string>

namespace wisplets {

enum class MessageIcon { Exclamation, Error, Information };

struct ManagerMessage {
  std::u16string text;
  MessageIcon icon = MessageIcon::Information;
  bool operator==(const ManagerMessage& other) const {
    return text == other.text && icon == other.icon;
  }
};

inline constexpr char16_t kMessageCaption[] = u"Wisplets";

}  // namespace wisplets
