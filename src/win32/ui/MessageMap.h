// Message maps as tables: each window class lists the messages, commands and notifications it
// handles, with the member that handles each; DispatchMessageMap finds the first entry that
// matches and calls it.
//
//   CMessageMap<CMyDialog> CMyDialog::MessageMap() {
//     static const CMessageEntry<CMyDialog> kEntries[] = {
//         OnMessage(WM_INITDIALOG, &CMyDialog::OnInitDialog),
//         OnCommand(IDCANCEL, &CMyDialog::OnCancel),
//         OnCommandRange(10000, 11000, &CMyDialog::OnPageItem),
//         OnNotify(1004, NM_CLICK, &CMyDialog::OnListClick),
//     };
//     return MessageMapOf(kEntries);
//   }
//
// (a member function, so that the table may name the class's private handlers).
#pragma once

#include <windows.h>

#include <cstddef>

namespace wisplets::win32 {

// What a handler gets; it clears `handled` to let the message go on to the default handling.
struct CMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool handled = true;

  // Of WM_COMMAND and WM_NOTIFY.
  UINT ControlId() const;
  UINT NotifyCode() const;
};

template <class T>
struct CMessageEntry {
  enum class Kind { Message, Command, Notify };
  Kind kind;
  UINT message;  // Message: the message; Command and Notify: WM_COMMAND or WM_NOTIFY
  UINT firstId;  // Command and Notify: the control or command ids, inclusive
  UINT lastId;
  UINT code;  // Notify: the notification code; Command: kAnyCode or the code
  LRESULT (T::*handler)(CMessage& message);
};

inline constexpr UINT kAnyCode = 0xFFFFFFFFu;

// A window class's table.
template <class T>
struct CMessageMap {
  const CMessageEntry<T>* entries;
  size_t count;
};

template <class T, size_t N>
constexpr CMessageMap<T> MessageMapOf(const CMessageEntry<T> (&entries)[N]) {
  return {entries, N};
}

template <class T>
constexpr CMessageEntry<T> OnMessage(UINT message, LRESULT (T::*handler)(CMessage&)) {
  return {CMessageEntry<T>::Kind::Message, message, 0, 0, kAnyCode, handler};
}

template <class T>
constexpr CMessageEntry<T> OnCommand(UINT id, LRESULT (T::*handler)(CMessage&),
                                     UINT code = kAnyCode) {
  return {CMessageEntry<T>::Kind::Command, WM_COMMAND, id, id, code, handler};
}

template <class T>
constexpr CMessageEntry<T> OnCommandRange(UINT firstId, UINT lastId,
                                          LRESULT (T::*handler)(CMessage&)) {
  return {CMessageEntry<T>::Kind::Command, WM_COMMAND, firstId, lastId, kAnyCode, handler};
}

template <class T>
constexpr CMessageEntry<T> OnNotify(UINT id, UINT code, LRESULT (T::*handler)(CMessage&)) {
  return {CMessageEntry<T>::Kind::Notify, WM_NOTIFY, id, id, code, handler};
}

inline UINT CMessage::ControlId() const {
  if (message == WM_NOTIFY) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    return header ? static_cast<UINT>(header->idFrom) : 0;
  }
  return LOWORD(wParam);
}

inline UINT CMessage::NotifyCode() const {
  if (message == WM_NOTIFY) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    return header ? header->code : 0;
  }
  return HIWORD(wParam);
}

template <class T>
bool Matches(const CMessageEntry<T>& entry, const CMessage& message) {
  if (entry.message != message.message) return false;
  if (entry.kind == CMessageEntry<T>::Kind::Message) return true;
  const UINT id = message.ControlId();
  if (id < entry.firstId || id > entry.lastId) return false;
  return entry.code == kAnyCode || entry.code == message.NotifyCode();
}

// Calls the handler of the first matching entry that keeps `handled` set. True when one did;
// `result` is then its result.
template <class T>
bool DispatchMessageMap(T& window, const CMessageMap<T>& map, UINT messageId, WPARAM wParam,
                        LPARAM lParam, LRESULT& result) {
  for (size_t i = 0; i < map.count; ++i) {
    const CMessageEntry<T>& entry = map.entries[i];
    CMessage message{messageId, wParam, lParam};
    if (!Matches(entry, message)) continue;
    const LRESULT value = (window.*entry.handler)(message);
    if (message.handled) {
      result = value;
      return true;
    }
  }
  return false;
}

}  // namespace wisplets::win32
