// The site list of "My Wisplets" on Windows: the dialog's owner-drawn list box 1004, taken
// over by subclassing. It draws its rows from the draw messages the dialog reflects back to it
// (icon and name, light blue on odd rows, the "Get more..." link row last), opens a Wisplet on
// a double click, shows the context menu 208 for the row under the pointer and carries out the
// chosen command with the core's ListCommands. The rows are read once when the list is taken
// over and after a Delete; a poll on a worker thread (CListPoller) reads them every 2 seconds
// and hands changes back through the list's own message queue.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>

#include "manager/ListCommands.h"
#include "manager/ManagerMessage.h"
#include "manager/WispletList.h"
#include "win32/manager/ListIconsWin32.h"
#include "win32/manager/ListPoller.h"
#include "win32/ui/Window.h"

namespace wisplets::win32 {

// The context menu of one row: menu 208's pop-up with a check mark on "Run when Windows
// Starts Up" when the row starts at log-on, and greyed entries where the command cannot act:
// Open and "Create Desktop shortcut" for a row without an address (the program started with
// no address would show this dialog again), the shortcut also for a name that cannot name a
// file. The menu is loaded when the object is made and destroyed with it.
class CRowMenu {
 public:
  CRowMenu(HINSTANCE resources, const WispletListItem& row);
  ~CRowMenu();
  CRowMenu(const CRowMenu&) = delete;
  CRowMenu& operator=(const CRowMenu&) = delete;

  // The pop-up to show; nullptr when the resource could not be loaded.
  HMENU popup() const { return popup_; }

 private:
  HMENU menu_ = nullptr;
  HMENU popup_ = nullptr;
};

class CWispletListBox : public CWindowImpl<CWispletListBox> {
 public:
  static CMessageMap<CWispletListBox> MessageMap();
  // How often the poll reads the store.
  static constexpr std::chrono::milliseconds kPollPeriod{2000};

  using ShowMessage = std::function<void(const ManagerMessage&)>;
  // Shows `menu` at the screen point `at` for the list window `owner` and returns the command
  // chosen, 0 when the menu was dismissed. The list's own shows it with TrackPopupMenuEx;
  // tests put one in its place that chooses without a menu on the screen.
  using MenuChooser = std::function<UINT(HMENU menu, POINT at, HWND owner)>;

  // `showMessage` shows what a command has to tell the user.
  explicit CWispletListBox(ShowMessage showMessage);
  ~CWispletListBox() override;

  // Takes over the list box, reads and shows the rows and starts the poll. `resources` holds
  // the menu and the program icon. False when the window cannot be taken over.
  bool Attach(HWND listBox, HINSTANCE resources);
  // Reads the rows at once and shows them (after a Delete).
  void Refresh();
  // Ends the poll; the rows stay as they are. The window's destruction does it too.
  void StopPolling();
  // Asks the poll to read the store now rather than at the end of its period.
  void PollNow();

  const WispletRows& rows() const { return rows_; }
  // Where "Get more..." was drawn last, in the list's client coordinates; empty until then.
  const RECT& linkRect() const { return linkRect_; }
  void SetMenuChooser(MenuChooser chooser) { chooseFromMenu_ = std::move(chooser); }

 private:
  LRESULT OnDoubleClick(CMessage& message);
  LRESULT OnContextMenu(CMessage& message);
  LRESULT OnButtonDown(CMessage& message);
  LRESULT OnSetCursor(CMessage& message);
  LRESULT OnMeasureItem(CMessage& message);
  LRESULT OnDrawItem(CMessage& message);
  LRESULT OnPolledRows(CMessage& message);
  LRESULT OnDestroy(CMessage& message);

  void ShowRows(WispletRows rows);
  // The row nearest to a point of the list's client area; -1 without rows.
  int RowAt(POINT client) const;
  // Whether a point of the list's client area is on the text of "Get more...".
  bool IsOnLink(POINT client) const;
  void ShowMenuFor(int index, POINT screen);
  void RunCommand(ListCommand command, const WispletListItem& chosen);
  void DrawRow(const DRAWITEMSTRUCT& draw);
  void DrawLinkRow(HDC dc, const RECT& textBox);

  HINSTANCE resources_ = nullptr;
  ShowMessage showMessage_;
  MenuChooser chooseFromMenu_;
  HCURSOR arrowCursor_ = nullptr;
  HCURSOR handCursor_ = nullptr;
  // The program icon: on the "Get more..." row, and on rows whose icon file is missing.
  HICON programIcon_ = nullptr;
  // Shared with the poll's reads on the worker thread; the poller goes first (below).
  std::shared_ptr<CListIconsWin32> icons_;
  std::unique_ptr<CListPoller> poller_;
  WispletRows rows_;
  RECT linkRect_ = {0, 0, 0, 0};
};

}  // namespace wisplets::win32
