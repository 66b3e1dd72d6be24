// Dialogs made from resource templates, modal or modeless, with the window's messages handed
// to a message map. A dialog class derives from CDialogImpl<itself> and defines
//   static CMessageMap<CMyDialog> MessageMap();
// (see MessageMap.h).
#pragma once

#include <windows.h>

#include "win32/ui/MessageMap.h"

namespace wisplets::win32 {

class CDialogBase {
 public:
  CDialogBase() = default;
  virtual ~CDialogBase();
  CDialogBase(const CDialogBase&) = delete;
  CDialogBase& operator=(const CDialogBase&) = delete;

  // Runs the dialog of template `templateId` from `resources` modally; returns what EndDialog
  // was given, or -1 when the dialog could not be made.
  INT_PTR DoModal(HINSTANCE resources, UINT templateId, HWND owner, LPARAM initParam = 0);
  // Makes the modeless dialog; the window when it was made, else nullptr. It is visible only
  // when its template says so.
  HWND Create(HINSTANCE resources, UINT templateId, HWND parent, LPARAM initParam = 0);

  // Ends a modal dialog with `result`; destroys a modeless one.
  void EndDialog(INT_PTR result);

  HWND hwnd() const { return hwnd_; }
  HWND Item(int id) const { return GetDlgItem(hwnd_, id); }
  bool IsModal() const { return modal_; }

 protected:
  // The dialog's messages; true when handled, with `result` as the answer.
  virtual bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
  // After the window's last message (WM_NCDESTROY): the window is gone, the object is not.
  virtual void OnFinalMessage() {}

 private:
  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  // What the dialog procedure returns for a handled message: the result itself for the
  // messages whose answer is the procedure's return value, else TRUE with the result stored
  // as the dialog's message result.
  static INT_PTR AnswerOf(HWND window, UINT message, LRESULT result);

  HWND hwnd_ = nullptr;
  bool modal_ = false;
  LPARAM initParam_ = 0;
};

template <class T>
class CDialogImpl : public CDialogBase {
 protected:
  bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    return DispatchMessageMap(static_cast<T&>(*this), T::MessageMap(), message, wParam, lParam,
                              result);
  }
};

// The message a parent sends back to the control that notified it (WM_DRAWITEM,
// WM_MEASUREITEM, WM_COMMAND, WM_NOTIFY and the like), so that an owner-drawn control draws
// itself: the original message plus this offset, as the common reflection convention has it.
inline constexpr UINT kReflectedMessageBase = WM_USER + 0x1C00;

// Sends a notification the parent did not handle back to the control it came from. True when
// it was a notification of a control; `result` is the control's answer.
bool ReflectNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

}  // namespace wisplets::win32
