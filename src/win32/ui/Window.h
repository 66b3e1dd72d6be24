// Plain windows with message maps: a window of a class of its own (a tray icon's message
// window, a menu thread's window), or a control of a dialog taken over by subclassing (an
// owner-drawn list that draws itself from the messages its dialog reflects back to it).
// A window class derives from CWindowImpl<itself> and defines
//   static CMessageMap<CMyWindow> MessageMap();
// (see MessageMap.h).
#pragma once

#include <windows.h>

#include "win32/ui/MessageMap.h"

namespace wisplets::win32 {

class CWindowBase {
 public:
  CWindowBase() = default;
  virtual ~CWindowBase();
  CWindowBase(const CWindowBase&) = delete;
  CWindowBase& operator=(const CWindowBase&) = delete;

  // Makes a window of class `className` (registered by RegisterClass below); nullptr when it
  // could not be made. `parent` may be HWND_MESSAGE for a window that only takes messages.
  HWND CreateOfClass(const wchar_t* className, HWND parent, const wchar_t* title, DWORD style,
                     DWORD exStyle = 0, const RECT* place = nullptr, UINT id = 0);
  // Takes over the messages of an existing window; false when it is no window or this object
  // has one already.
  bool TakeOver(HWND window);
  // Gives a subclassed window its own procedure back; returns the window.
  HWND GiveBack();

  HWND hwnd() const { return hwnd_; }

  // Registers a window class whose windows run through this framework.
  static bool RegisterClass(const wchar_t* className, UINT style = 0, HICON icon = nullptr,
                            HCURSOR cursor = nullptr, HBRUSH background = nullptr);

 protected:
  virtual bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
  // After the window's last message (WM_NCDESTROY): the window is gone, the object is not.
  virtual void OnFinalMessage() {}

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Default(HWND window, UINT message, WPARAM wParam, LPARAM lParam) const;

  HWND hwnd_ = nullptr;
  // The window's own procedure, for a subclassed window.
  WNDPROC original_ = nullptr;
};

template <class T>
class CWindowImpl : public CWindowBase {
 protected:
  bool ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override {
    return DispatchMessageMap(static_cast<T&>(*this), T::MessageMap(), message, wParam, lParam,
                              result);
  }
};

}  // namespace wisplets::win32
