// A static text control turned into a link: drawn as a link (underlined, in the link colour),
// the hand cursor over it, and a click (or Enter or Space while it has the focus) opens its
// address with the user's default handler.
#pragma once

#include <windows.h>

#include <string>

#include "win32/ui/Window.h"

namespace wisplets::win32 {

class CHyperLink : public CWindowImpl<CHyperLink> {
 public:
  static CMessageMap<CHyperLink> MessageMap();

  CHyperLink() = default;
  ~CHyperLink() override;

  void SetTarget(std::u16string address) { target_ = std::move(address); }
  const std::u16string& target() const { return target_; }
  // Takes over the static control: it becomes a tab stop that takes clicks.
  bool Attach(HWND control);
  // Opens the target; nothing when it is empty.
  void Open() const;

 private:
  LRESULT OnHitTest(CMessage& message);
  LRESULT OnSetCursor(CMessage& message);
  LRESULT OnButtonDown(CMessage& message);
  LRESULT OnButtonUp(CMessage& message);
  LRESULT OnDialogCode(CMessage& message);
  LRESULT OnKeyDown(CMessage& message);
  LRESULT OnFocus(CMessage& message);
  LRESULT OnPaint(CMessage& message);

  std::u16string target_;
  HFONT underlined_ = nullptr;
  bool pressed_ = false;
};

}  // namespace wisplets::win32
