// The manager's site list on GTK: owner-drawn rows of 26 pixels in the store's order, the
// "Get more..." link row, the context menu, the 2-second poll of the store, and the keyboard
// (arrows move the selection, Enter opens, the menu key opens the menu of the selected row).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "linux/gtk/manager/ListIconLoader.h"
#include "manager/ListCommands.h"
#include "manager/ManagerMessage.h"
#include "manager/WispletList.h"

namespace wisplets {

class CWispletListBox {
 public:
  // `showMessage` shows what a command has to tell the user; `rowsChanged` runs whenever the
  // rows were replaced.
  CWispletListBox(std::function<void(const ManagerMessage&)> showMessage,
                  std::function<void(const WispletRows&)> rowsChanged);
  ~CWispletListBox();
  CWispletListBox(const CWispletListBox&) = delete;
  CWispletListBox& operator=(const CWispletListBox&) = delete;

  // The list's outer widget (a scrolled window), for the dialog to place.
  GtkWidget* widget() const { return scrolled_; }
  // The widget that takes the keyboard focus.
  GtkWidget* focusWidget() const { return area_; }

  // Reads the rows, shows them and starts the poll.
  void InitialFill();
  const WispletRows& rows() const { return rows_; }

 private:
  void Refresh();
  void ShowRows(WispletRows rows);
  // Reads the store on a worker thread (a store of thousands of Wisplets takes a while) and
  // shows the rows on the window's thread when they changed. One read at a time.
  void Poll();
  void TakePolledRows(WispletRows fresh);
  // The row nearest to a point of the list's own coordinates; -1 when there are no rows.
  int NearestRow(double y) const;
  void Select(int index);
  void ScrollToRow(int index);
  void OpenRow(int index);
  // The context menu of a row, at the pointer or (from the keyboard) at the row itself.
  enum class MenuPlace { Pointer, Row };
  void ShowMenu(int index, const GdkEvent* trigger, MenuPlace place);
  void RunCommand(ListCommand command, const WispletListItem& row);
  // The menu's entries after the list's own: "Share sign-in with" and its choices, and
  // "Delete with its Sign-ins and Data".
  void AppendStorageEntries(const std::shared_ptr<WispletListItem>& row);
  void ShareStorageOf(const WispletListItem& row, const std::u16string& storage);
  void UpdateCursor(double x, double y);

  void Draw(cairo_t* cr);
  void DrawRow(cairo_t* cr, int index, int width);

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static gboolean OnPopupMenu(GtkWidget*, gpointer self);
  static gboolean OnFocusChange(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean OnPollTimer(gpointer self);

  std::function<void(const ManagerMessage&)> showMessage_;
  std::function<void(const WispletRows&)> rowsChanged_;
  GtkWidget* scrolled_ = nullptr;
  GtkWidget* area_ = nullptr;
  GdkCursor* handCursor_ = nullptr;
  bool overLink_ = false;
  GdkPixbuf* moreIcon_ = nullptr;
  // Shared with a poll's read on a worker thread, which may end after the list has gone.
  std::shared_ptr<CListIconLoader> icons_ = std::make_shared<CListIconLoader>();
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool pollRunning_ = false;
  // Counts the reads shown outside the poll (after a Delete): a poll's read taken before one of
  // them is out of date.
  unsigned generation_ = 0;
  WispletRows rows_;
  int selected_ = -1;
  // Where "Get more..." was last drawn, in the list's coordinates; empty until then.
  GdkRectangle linkRect_{0, 0, 0, 0};
  guint pollSource_ = 0;
  GtkWidget* menu_ = nullptr;  // the context menu last shown
};

}  // namespace wisplets
