/*
 * Draws the site list by hand in a drawing area inside a scrolled window and turns mouse and key
 * events into selection, opening and menu commands. New rows go through ShowRows(), whether they
 * come from the first fill, from a refresh after a command or from the timer's poll, which reads
 * on a background thread when there is a runner. Rows have one fixed height, so drawing, hit
 * testing and scrolling convert between a position and an index with kRowHeight alone. The alive
 * flag and the generation number tell a late poll result that the list has gone or has been read
 * anew since.
 */
#include "linux/gtk/manager/GtkWispletList.h"

#include <cmath>
#include <memory>

#include "linux/gtk/PixbufIconDecoder.h"
#include "linux/gtk/ProgramIcon.h"
#include "manager/ListStyle.h"
#include "model/Utf.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

constexpr guint kPollIntervalMs = 2000;

// Turns channels of 0 to 255 into cairo's 0 to 1, so 51 becomes 0.2. The divisor is a double
// because integer division would make 0 of every value from 0 to 254.
void SetSource(cairo_t* cr, const Rgb& colour) {
  cairo_set_source_rgb(cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// A missing icon leaves its place blank. The rectangle limits the painting to kRowIconSize on both
// sides, so a larger picture is cropped, not scaled.
void PaintIcon(cairo_t* cr, GdkPixbuf* pixbuf, int x, int y) {
  if (!pixbuf) return;
  cairo_save(cr);
  gdk_cairo_set_source_pixbuf(cr, pixbuf, x, y);
  cairo_rectangle(cr, x, y, kRowIconSize, kRowIconSize);
  cairo_fill(cr);
  cairo_restore(cr);
}

// One command of the context menu, with the row it was opened for.
struct MenuAction {
  CWispletListBox* list;
  ListCommand command;
  std::shared_ptr<WispletListItem> row;
};

// One choice of the "Share sign-in with" submenu, with the row it was opened for.
struct StorageAction {
  CWispletListBox* list;
  std::u16string storage;
  std::shared_ptr<WispletListItem> row;
};

}  // namespace

// The callbacks are stored here but not called, so the owner can finish building what they use
// before it calls InitialFill().
CWispletListBox::CWispletListBox(std::function<void(const ManagerMessage&)> showMessage,
                                 std::function<void(const WispletRows&)> rowsChanged)
    : showMessage_(std::move(showMessage)), rowsChanged_(std::move(rowsChanged)) {
  // Both widgets stay alive as long as this object, even after their window has gone: the
  // destructor still disconnects from the drawing area.
  area_ = GTK_WIDGET(g_object_ref_sink(gtk_drawing_area_new()));
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK | GDK_POINTER_MOTION_MASK |
                                   GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(area_, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(area_, "popup-menu", G_CALLBACK(OnPopupMenu), this);
  g_signal_connect(area_, "focus-in-event", G_CALLBACK(OnFocusChange), this);
  g_signal_connect(area_, "focus-out-event", G_CALLBACK(OnFocusChange), this);

  scrolled_ = gtk_scrolled_window_new(nullptr, nullptr);
  g_object_ref_sink(scrolled_);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled_), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled_), GTK_SHADOW_IN);
  // A drawing area cannot scroll by itself, so GTK puts a viewport around it. The area keeps the
  // full height of the rows, and the positions in its events count from the top of the list, not
  // from the visible part.
  gtk_container_add(GTK_CONTAINER(scrolled_), area_);

  handCursor_ = gdk_cursor_new_from_name(gdk_display_get_default(), "pointer");
  moreIcon_ = LoadProgramIcon(kRowIconSize);
}

// The flag goes down first, so that a poll result still on its way is discarded. The timer must be
// removed, as it would call into a freed object, and the menu must go while this object is whole,
// because its "destroy" handler reads and writes menu_.
CWispletListBox::~CWispletListBox() {
  *alive_ = false;
  if (pollSource_ != 0) g_source_remove(pollSource_);
  if (menu_) gtk_widget_destroy(menu_);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_object_unref(area_);
  g_object_unref(scrolled_);
  if (handCursor_) g_object_unref(handCursor_);
  if (moreIcon_) g_object_unref(moreIcon_);
}

void CWispletListBox::InitialFill() {
  ShowRows(ReadWispletList(icons_.get()));
  // The timer is started once: a further call fills the list again but adds no second timer.
  if (pollSource_ == 0) pollSource_ = g_timeout_add(kPollIntervalMs, OnPollTimer, this);
}

// The new generation makes a poll already under way out of date. If it started at generation 4 and
// a delete refreshes the list to 5, its rows come back marked 4 and are dropped, so the deleted
// row does not reappear.
void CWispletListBox::Refresh() {
  ++generation_;
  ShowRows(ReadWispletList(icons_.get()));
}

// One background read runs at a time, so a read slower than the timer's interval is not joined by
// a second. The task holds its own shares of the flag and the icon decoder, and `this` is not
// followed until the result is back on the GTK thread.
void CWispletListBox::Poll() {
  ITaskRunner* runner = CurrentServices().background;
  if (!runner) {
    TakePolledRows(ReadWispletList(icons_.get()));
    return;
  }
  if (pollRunning_) return;
  pollRunning_ = true;
  runner->Post([this, alive = alive_, icons = icons_, generation = generation_] {
    auto* fresh = new WispletRows(ReadWispletList(icons.get()));
    struct Handover {
      CWispletListBox* list;
      std::shared_ptr<bool> alive;
      WispletRows* rows;
      unsigned generation;
    };
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          auto* handover = static_cast<Handover*>(data);
          if (*handover->alive) {
            CWispletListBox* list = handover->list;
            // Cleared even when the rows turn out to be out of date; otherwise Poll() would return
            // early from then on.
            list->pollRunning_ = false;
            if (list->generation_ == handover->generation) {
              list->TakePolledRows(std::move(*handover->rows));
            }
          }
          return G_SOURCE_REMOVE;
        },
        new Handover{this, alive, fresh, generation},
        [](gpointer data) {
          // Runs after the callback, and also if the source is removed before it ran, so the rows
          // are freed whether they were taken or not.
          auto* handover = static_cast<Handover*>(data);
          delete handover->rows;
          delete handover;
        });
  });
}

// When ListChanged() finds no difference, the fresh rows are dropped whole, and the selection, the
// scroll range and the rows callback are left alone.
void CWispletListBox::TakePolledRows(WispletRows fresh) {
  // A renamed Wisplet alone is not worth a repaint; a new count or a new icon is.
  if (ListChanged(rows_, fresh)) ShowRows(std::move(fresh));
}

// The selected row's kind and key are copied before rows_ is replaced, then looked up among the
// new rows. If that row has gone, the old index is kept within the new range: with row 4 of five
// selected and four rows left, min(4, 3) selects row 3. Without an earlier selection none is made.
void CWispletListBox::ShowRows(WispletRows rows) {
  // The selection stays on its Wisplet when the rows around it change.
  std::u16string selectedKey;
  RowKind selectedKind = RowKind::Wisplet;
  if (selected_ >= 0 && selected_ < static_cast<int>(rows_.size())) {
    selectedKey = rows_[selected_].keyName;
    selectedKind = rows_[selected_].kind;
  }
  const int previous = selected_;
  rows_ = std::move(rows);
  selected_ = -1;
  if (previous >= 0) {
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (rows_[i].kind == selectedKind && rows_[i].keyName == selectedKey) {
        selected_ = static_cast<int>(i);
        break;
      }
    }
    if (selected_ < 0 && !rows_.empty()) {
      selected_ = std::min(previous, static_cast<int>(rows_.size()) - 1);
    }
  }
  // The requested height is what gives the scrolled window its range, so it must follow the number
  // of rows.
  gtk_widget_set_size_request(area_, -1, static_cast<int>(rows_.size()) * kRowHeight);
  gtk_widget_queue_draw(area_);
  Log(LogLevel::Debug, "the site list shows %zu rows", rows_.size());
  if (rowsChanged_) rowsChanged_(rows_);
}

// Gives -1 for an empty list and otherwise an index in range. With three rows, a position 7.5 row
// heights down has the floor 7 and is limited to 2. A caller that must tell the space below the
// rows apart has to compare `y` itself.
int CWispletListBox::NearestRow(double y) const {
  if (rows_.empty()) return -1;
  const int index = static_cast<int>(std::floor(y / kRowHeight));
  if (index < 0) return 0;
  return std::min(index, static_cast<int>(rows_.size()) - 1);
}

void CWispletListBox::Select(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  selected_ = index;
  ScrollToRow(index);
  gtk_widget_queue_draw(area_);
}

// Moves by the least that brings the whole row into sight. With a page five rows high at the top,
// row 6 ends at 7 row heights, so the list scrolls to 7 - 5 = 2. A row already in full view causes
// no movement.
void CWispletListBox::ScrollToRow(int index) {
  GtkAdjustment* adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled_));
  const double top = static_cast<double>(index) * kRowHeight;
  const double bottom = top + kRowHeight;
  const double value = gtk_adjustment_get_value(adjustment);
  const double page = gtk_adjustment_get_page_size(adjustment);
  if (top < value) {
    gtk_adjustment_set_value(adjustment, top);
  } else if (bottom > value + page) {
    gtk_adjustment_set_value(adjustment, bottom - page);
  }
}

void CWispletListBox::OpenRow(int index) {
  // This also stops the -1 that NearestRow() gives for an empty list.
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  OpenWispletRow(rows_[index]);
}

void CWispletListBox::ShowMenu(int index, const GdkEvent* trigger, MenuPlace place) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  if (rows_[index].kind != RowKind::Wisplet) return;
  Select(index);
  if (menu_) gtk_widget_destroy(menu_);
  menu_ = gtk_menu_new();
  g_signal_connect(menu_, "destroy", G_CALLBACK(+[](GtkWidget* menu, gpointer self) {
                     auto* list = static_cast<CWispletListBox*>(self);
                     if (list->menu_ == menu) list->menu_ = nullptr;
                   }),
                   this);
  // A copy shared by the menu's actions, because a poll can replace rows_ while the menu is open
  // and a reference into it would then dangle.
  auto row = std::make_shared<WispletListItem>(rows_[index]);
  struct Entry {
    const char* text;
    ListCommand command;
  };
  // There is no Windows here to start with: the desktop's log-on start stands in for it.
  const Entry entries[] = {
      {"Open", ListCommand::Open},
      {"Create Desktop shortcut", ListCommand::CreateDesktopShortcut},
      {"Run when the Desktop Starts Up", ListCommand::RunAtStartup},
      {"Delete", ListCommand::Delete},
      {"About this Wisplet", ListCommand::AboutWisplet},
  };
  for (const Entry& entry : entries) {
    GtkWidget* item;
    if (entry.command == ListCommand::RunAtStartup) {
      item = gtk_check_menu_item_new_with_label(entry.text);
      // Set before the handler is connected: a change of state emits "activate", which would
      // otherwise run the command as the menu is being built.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), row->startup);
    } else {
      item = gtk_menu_item_new_with_label(entry.text);
    }
    auto* action = new MenuAction{this, entry.command, row};
    g_signal_connect_data(
        item, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
          auto* chosen = static_cast<MenuAction*>(data);
          chosen->list->RunCommand(chosen->command, *chosen->row);
        }),
        action, [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu_), item);
  }
  AppendStorageEntries(row);
  gtk_widget_show_all(menu_);
  gtk_menu_attach_to_widget(GTK_MENU(menu_), area_, nullptr);
  if (place == MenuPlace::Pointer) {
    gtk_menu_popup_at_pointer(GTK_MENU(menu_), trigger);
    return;
  }
  // In the area's own coordinates, as the popup call expects. Select() has already scrolled the
  // row into view, so the menu opens just below a row the user can see.
  const GdkRectangle rowRect{0, index * kRowHeight, gtk_widget_get_allocated_width(area_),
                             kRowHeight};
  gtk_menu_popup_at_rect(GTK_MENU(menu_), gtk_widget_get_window(area_), &rowRect,
                         GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, trigger);
}

void CWispletListBox::AppendStorageEntries(const std::shared_ptr<WispletListItem>& row) {
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), gtk_separator_menu_item_new());
  GtkWidget* share = gtk_menu_item_new_with_label("Share sign-in with");
  GtkWidget* choices = gtk_menu_new();
  GSList* group = nullptr;
  for (const StorageChoice& choice :
       StorageChoicesFor(*row, rows_, platform::SharedStorageHoldsData())) {
    GtkWidget* item = gtk_radio_menu_item_new_with_label(group, Utf16ToUtf8(choice.text).c_str());
    // Fetched again for each item, since adding one changes the head of the list that the next
    // item has to join.
    group = gtk_radio_menu_item_get_group(GTK_RADIO_MENU_ITEM(item));
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), choice.current);
    auto* action = new StorageAction{this, choice.storage, row};
    g_signal_connect_data(
        item, "toggled", G_CALLBACK(+[](GtkCheckMenuItem* toggled, gpointer data) {
          // "toggled" comes from the item switched off as well as the one switched on. It also
          // comes during building: the first radio item starts out active, and when a later one is
          // marked as current, the first is switched off with its handler already connected.
          if (!gtk_check_menu_item_get_active(toggled)) return;
          auto* chosen = static_cast<StorageAction*>(data);
          chosen->list->ShareStorageOf(*chosen->row, chosen->storage);
        }),
        action, [](gpointer data, GClosure*) { delete static_cast<StorageAction*>(data); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(choices), item);
  }
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(share), choices);
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), share);

  GtkWidget* erase = gtk_menu_item_new_with_label("Delete with its Sign-ins and Data");
  auto* action = new MenuAction{this, ListCommand::DeleteWithData, row};
  g_signal_connect_data(
      erase, "activate", G_CALLBACK(+[](GtkMenuItem*, gpointer data) {
        auto* chosen = static_cast<MenuAction*>(data);
        chosen->list->RunCommand(chosen->command, *chosen->row);
      }),
      action, [](gpointer data, GClosure*) { delete static_cast<MenuAction*>(data); },
      GConnectFlags(0));
  gtk_menu_shell_append(GTK_MENU_SHELL(menu_), erase);
}

void CWispletListBox::ShareStorageOf(const WispletListItem& row, const std::u16string& storage) {
  const ListCommandOutcome outcome = ShareStorage(row, storage);
  if (outcome.message && showMessage_) showMessage_(*outcome.message);
}

void CWispletListBox::RunCommand(ListCommand command, const WispletListItem& chosen) {
  // The rows may have been read anew while the menu was open: the command acts on the row of
  // the same Wisplet, or on the row as it was when it no longer is listed.
  WispletListItem copy = chosen;
  WispletListItem* row = &copy;
  for (WispletListItem& current : rows_) {
    if (current.kind == chosen.kind && current.keyName == chosen.keyName) {
      row = &current;
      break;
    }
  }
  const ListCommandOutcome outcome = RunListCommand(command, *row);
  // Refresh() replaces rows_, so `row` may point to freed memory from here on. The outcome is a
  // separate value and can still be read for the message.
  if (outcome.refresh) Refresh();
  if (outcome.message && showMessage_) showMessage_(*outcome.message);
}

// The right and bottom edges do not count: with a left edge of 40 and a width of 100, 139.9 is on
// the link and 140 is not. OnButtonPress() uses the same test, so the hand appears exactly where a
// click follows the link.
void CWispletListBox::UpdateCursor(double x, double y) {
  const bool over = x >= linkRect_.x && x < linkRect_.x + linkRect_.width && y >= linkRect_.y &&
                    y < linkRect_.y + linkRect_.height;
  if (over == overLink_) return;
  overLink_ = over;
  if (GdkWindow* window = gtk_widget_get_window(area_)) {
    gdk_window_set_cursor(window, over ? handCursor_ : nullptr);
  }
}

void CWispletListBox::Draw(cairo_t* cr) {
  const int width = gtk_widget_get_allocated_width(area_);
  double x1, y1, x2, y2;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  SetSource(cr, kEvenRowColour);
  cairo_paint(cr);
  // Only the rows in sight: a list of thousands draws as fast as a short one.
  const int first = std::max(0, static_cast<int>(std::floor(y1 / kRowHeight)));
  // A clip from 2.5 to 4.2 row heights draws rows 2, 3 and 4. With no rows the last index is -1
  // and the loop does not run.
  const int last =
      std::min(static_cast<int>(rows_.size()) - 1, static_cast<int>(std::floor(y2 / kRowHeight)));
  for (int index = first; index <= last; ++index) DrawRow(cr, index, width);
}

void CWispletListBox::DrawRow(cairo_t* cr, int index, int width) {
  const WispletListItem& row = rows_[index];
  const int top = index * kRowHeight;
  const RowSelection selection =
      index == selected_ ? RowSelection::Selected : RowSelection::NotSelected;
  cairo_save(cr);
  // Clipped to the row so that a tall icon or text cannot spill into its neighbours; the restore
  // at the end lifts the clip and the dash pattern again.
  cairo_rectangle(cr, 0, top, width, kRowHeight);
  cairo_clip(cr);
  SetSource(cr, RowBackground(index, selection, row.kind));
  cairo_paint(cr);

  const bool link = row.kind == RowKind::GetMore;
  PaintIcon(cr, link ? moreIcon_ : PixbufOf(row.icon), kRowIconLeft, top + kRowIconTop);
  // The text as it is: one line, no mnemonics, so an ampersand shows as itself and a line
  // break as a mark of its own.
  PangoLayout* layout = gtk_widget_create_pango_layout(
      area_, Utf16ToUtf8(link ? std::u16string(kGetMoreText) : row.displayName).c_str());
  pango_layout_set_single_paragraph_mode(layout, TRUE);
  if (link) {
    PangoAttrList* attributes = pango_attr_list_new();
    pango_attr_list_insert(attributes, pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    pango_attr_list_insert(attributes, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
    pango_layout_set_attributes(layout, attributes);
    pango_attr_list_unref(attributes);
    PangoRectangle logical;
    // Measured after the attributes are set, because bold text is wider. The rectangle is kept for
    // the hit tests on pointer movement and clicks.
    pango_layout_get_pixel_extents(layout, nullptr, &logical);
    linkRect_ = GdkRectangle{kRowTextLeft, top + kRowTextTop, logical.width, logical.height};
    SetSource(cr, kLinkTextColour);
  } else {
    // Pango counts in units of 1/PANGO_SCALE pixel. The lower limit of 0 matters in a very narrow
    // area, where a negative width could be taken as no limit at all and the name would not be
    // shortened.
    pango_layout_set_width(layout, std::max(0, width - kRowTextLeft) * PANGO_SCALE);
    pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    SetSource(cr, kRowTextColour);
  }
  cairo_move_to(cr, kRowTextLeft, top + kRowTextTop);
  pango_cairo_show_layout(cr, layout);
  g_object_unref(layout);

  // Without a selection the first row carries the focus mark, so that keyboard users can see that
  // the list has the focus.
  const int focusRow = selected_ >= 0 ? selected_ : 0;
  if (!link && index == focusRow && gtk_widget_has_focus(area_)) {
    const double dash[] = {1.0, 1.0};
    cairo_set_dash(cr, dash, 2, 0);
    cairo_set_line_width(cr, 1.0);
    SetSource(cr, kRowTextColour);
    // A line one pixel wide is centred on its path, so the half-pixel offset makes it cover whole
    // pixels instead of blurring over two.
    cairo_rectangle(cr, 0.5, top + 0.5, width - 1.0, kRowHeight - 1.0);
    cairo_stroke(cr);
  }
  cairo_restore(cr);
}

gboolean CWispletListBox::OnDraw(GtkWidget*, cairo_t* cr, gpointer self) {
  static_cast<CWispletListBox*>(self)->Draw(cr);
  return TRUE;
}

gboolean CWispletListBox::OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* list = static_cast<CWispletListBox*>(self);
  gtk_widget_grab_focus(list->area_);
  // GDK sends two plain presses before the double-click event, so a row that is double-clicked has
  // already been selected by the code below.
  if (event->type == GDK_2BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    // The nearest row, also below the last one (the "Get more..." row, which opens nothing).
    list->OpenRow(list->NearestRow(event->y));
    return TRUE;
  }
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  if (event->button == GDK_BUTTON_SECONDARY) {
    list->ShowMenu(list->NearestRow(event->y), reinterpret_cast<GdkEvent*>(event),
                   MenuPlace::Pointer);
    return TRUE;
  }
  if (event->button != GDK_BUTTON_PRIMARY) return TRUE;
  const GdkRectangle& link = list->linkRect_;
  if (event->x >= link.x && event->x < link.x + link.width && event->y >= link.y &&
      event->y < link.y + link.height) {
    OpenGalleryFromList();
  }
  // NearestRow() would give the last row for a click in the empty space below the list; this test
  // leaves the selection as it is there.
  if (event->y < static_cast<double>(list->rows_.size()) * kRowHeight) {
    list->Select(list->NearestRow(event->y));
  }
  return TRUE;
}

gboolean CWispletListBox::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  static_cast<CWispletListBox*>(self)->UpdateCursor(event->x, event->y);
  return FALSE;
}

// TRUE marks a key as used, so the scrolled window does not scroll for it as well. FALSE passes it
// on, as for Tab, or for these keys when the list is empty.
gboolean CWispletListBox::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* list = static_cast<CWispletListBox*>(self);
  const int count = static_cast<int>(list->rows_.size());
  if (count == 0) return FALSE;
  GtkAdjustment* adjustment =
      gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(list->scrolled_));
  // Counts whole rows, so a page 3.9 rows high moves by 3. The minimum of 1 keeps the page keys
  // working in a very low window.
  const int pageRows =
      std::max(1, static_cast<int>(gtk_adjustment_get_page_size(adjustment)) / kRowHeight);
  const int current = list->selected_;
  switch (event->keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      list->Select(current < 0 ? 0 : std::max(0, current - 1));
      return TRUE;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      list->Select(current < 0 ? 0 : std::min(count - 1, current + 1));
      return TRUE;
    case GDK_KEY_Home:
    case GDK_KEY_KP_Home:
      list->Select(0);
      return TRUE;
    case GDK_KEY_End:
    case GDK_KEY_KP_End:
      list->Select(count - 1);
      return TRUE;
    case GDK_KEY_Page_Up:
    case GDK_KEY_KP_Page_Up:
      list->Select(std::max(0, current - pageRows));
      return TRUE;
    case GDK_KEY_Page_Down:
    case GDK_KEY_KP_Page_Down:
      // With ten rows, a page of 4 and row 7 selected, min(9, 11) gives the last row. No selection
      // counts as row 0 and leads to row 4.
      list->Select(std::min(count - 1, std::max(0, current) + pageRows));
      return TRUE;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      // Enter is used up even when no row is selected, since passing it on would press the
      // window's default button.
      if (current < 0) return TRUE;
      // Enter on the link row follows the link, as Enter on a link does.
      if (list->rows_[current].kind == RowKind::GetMore) {
        OpenGalleryFromList();
      } else {
        list->OpenRow(current);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean CWispletListBox::OnPopupMenu(GtkWidget*, gpointer self) {
  // From the keyboard the menu is for the selected row, shown beside it: the row under the
  // mouse would be a row the user cannot see chosen.
  auto* list = static_cast<CWispletListBox*>(self);
  // With no selection, or with the link row selected, ShowMenu() returns without opening anything.
  list->ShowMenu(list->selected_, nullptr, MenuPlace::Row);
  return TRUE;
}

gboolean CWispletListBox::OnFocusChange(GtkWidget*, GdkEvent*, gpointer self) {
  // The focus mark in DrawRow() depends on whether the area has the focus, so both gaining and
  // losing it need a repaint.
  gtk_widget_queue_draw(static_cast<CWispletListBox*>(self)->area_);
  return FALSE;
}

gboolean CWispletListBox::OnPollTimer(gpointer self) {
  static_cast<CWispletListBox*>(self)->Poll();
  // The timer does not end by itself, so pollSource_ stays valid until the destructor removes it.
  return G_SOURCE_CONTINUE;
}

}  // namespace wisplets
