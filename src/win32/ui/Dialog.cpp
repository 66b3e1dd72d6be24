/*
 * Ties dialog windows to C++ objects. DoModal and Create send the object along with the creation
 * call, and DialogProc binds it to the window at WM_INITDIALOG. From then on each message goes to
 * the object's ProcessMessage first and, if declined there, through ReflectNotification to the
 * child control it came from; AnswerOf puts the result in the form the dialog manager expects.
 * WM_NCDESTROY cuts the binding.
 */
#include "win32/ui/Dialog.h"

namespace wisplets::win32 {
namespace {

// The dialog object travels to the dialog procedure with WM_INITDIALOG; the procedure keeps
// it in the window's user data from then on. Messages before WM_INITDIALOG (WM_SETFONT,
// WM_NCCREATE and the like) get the default handling.
struct CCreateParams {
  CDialogBase* dialog;
  LPARAM initParam;
};

}  // namespace

CDialogBase::~CDialogBase() {
  // A modeless dialog that still has its window loses it with its object; the procedure then
  // finds no object and handles nothing more.
  if (hwnd_ && IsWindow(hwnd_)) {
    // Cleared before DestroyWindow, which sends its messages before it returns: DialogProc would
    // otherwise make virtual calls on an object whose derived part is already gone.
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
    if (!modal_) DestroyWindow(hwnd_);
  }
}

INT_PTR CDialogBase::DoModal(HINSTANCE resources, UINT templateId, HWND owner, LPARAM initParam) {
  modal_ = true;
  initParam_ = initParam;
  CCreateParams params{this, initParam};
  return DialogBoxParamW(resources, MAKEINTRESOURCEW(templateId), owner, &DialogProc,
                         reinterpret_cast<LPARAM>(&params));
}

HWND CDialogBase::Create(HINSTANCE resources, UINT templateId, HWND parent, LPARAM initParam) {
  modal_ = false;
  initParam_ = initParam;
  // A local is enough although the dialog outlives this call: WM_INITDIALOG, the only reader, is
  // sent before CreateDialogParamW returns.
  CCreateParams params{this, initParam};
  return CreateDialogParamW(resources, MAKEINTRESOURCEW(templateId), parent, &DialogProc,
                            reinterpret_cast<LPARAM>(&params));
}

// A modal dialog is only marked to end here and goes once its handler has returned. A modeless one
// is destroyed within the call, so OnFinalMessage has run by the time it returns, and `result` is
// dropped.
void CDialogBase::EndDialog(INT_PTR result) {
  if (!hwnd_) return;
  if (modal_) {
    ::EndDialog(hwnd_, result);
  } else {
    DestroyWindow(hwnd_);
  }
}

// For the listed messages the procedure's return value is itself the answer, such as the brush for
// WM_CTLCOLOREDIT. For others it only says "handled", so a WM_NOTIFY result of 5 is stored in
// DWLP_MSGRESULT and TRUE returned.
INT_PTR CDialogBase::AnswerOf(HWND window, UINT message, LRESULT result) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CHARTOITEM:
    case WM_VKEYTOITEM:
    case WM_COMPAREITEM:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
      return static_cast<INT_PTR>(result);
    default:
      SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
      return TRUE;
  }
}

INT_PTR CALLBACK CDialogBase::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  CDialogBase* dialog = nullptr;
  if (message == WM_INITDIALOG) {
    const CCreateParams* params = reinterpret_cast<const CCreateParams*>(lParam);
    dialog = params->dialog;
    dialog->hwnd_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
    // The dialog's handler sees the caller's initialisation parameter, not ours.
    lParam = params->initParam;
  } else {
    dialog = reinterpret_cast<CDialogBase*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  if (!dialog) return FALSE;

  LRESULT result = 0;
  bool handled = dialog->ProcessMessage(message, wParam, lParam, result);
  if (!handled) handled = ReflectNotification(window, message, wParam, lParam, result);
  if (message == WM_NCDESTROY) {
    // Both links are cut before OnFinalMessage, and the object is not touched here after it.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    dialog->hwnd_ = nullptr;
    dialog->OnFinalMessage();
    return FALSE;
  }
  if (!handled) {
    // Unhandled: the dialog manager's default; WM_INITDIALOG's default sets the focus.
    return message == WM_INITDIALOG ? TRUE : FALSE;
  }
  return AnswerOf(window, message, result);
}

bool ReflectNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  HWND control = nullptr;
  switch (message) {
    case WM_COMMAND:
      // Menu and accelerator commands carry no control handle, so they are not reflected.
      if (lParam != 0) control = reinterpret_cast<HWND>(lParam);
      break;
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header) control = header->hwndFrom;
      break;
    }
    case WM_DRAWITEM:
      // A zero wParam means a menu sent this, and hwndItem is then no window.
      if (wParam != 0) control = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)->hwndItem;
      break;
    case WM_MEASUREITEM:
      if (wParam != 0) {
        // This structure names the control by id alone, so its window has to be looked up.
        control = GetDlgItem(
            parent, static_cast<int>(reinterpret_cast<const MEASUREITEMSTRUCT*>(lParam)->CtlID));
      }
      break;
    case WM_DELETEITEM:
      if (wParam != 0) control = reinterpret_cast<const DELETEITEMSTRUCT*>(lParam)->hwndItem;
      break;
    case WM_COMPAREITEM:
      if (wParam != 0) control = reinterpret_cast<const COMPAREITEMSTRUCT*>(lParam)->hwndItem;
      break;
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
      control = reinterpret_cast<HWND>(lParam);
      break;
    default:
      return false;
  }
  if (!control || !IsWindow(control) || GetParent(control) != parent) return false;
  // The offset lets the control tell its own notification coming back from a message meant for it.
  // True means it was sent, whatever the control did with it.
  result = SendMessageW(control, kReflectedMessageBase + message, wParam, lParam);
  return true;
}

}  // namespace wisplets::win32
