/*
 * Runs a page search from a text field and shows how many matches there are. Edits go to Search,
 * while Enter and the buttons go to Step, and both drive the view's find controller. The
 * controller answers later through signals, which all end in ShowCount. The field's text decides
 * what to look for; the controller's own search text is consulted just to tell whether a step can
 * continue the current search.
 */
#include "linux/gtk/FindBar.h"

#include <string>

namespace wisplets {
namespace {

// A search text longer than this finds nothing useful and costs the page a long search; the
// field takes no more (a pasted 10 MB text is cut here).
constexpr gint kLongestSearch = 1000;
// WebKit counts and highlights at most this many matches.
constexpr guint kMostMatches = 1000;

// Wrapping makes a step past the last match go on at the first. Searching and counting share these
// options, so the number fits what is highlighted.
constexpr guint32 kFindOptions =
    WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;

GtkWidget* IconButton(const char* icon, const char* tooltip) {
  GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
  gtk_widget_set_tooltip_text(button, tooltip);
  // A click on the button leaves the focus in the field, so typing and Enter go on working there.
  gtk_widget_set_can_focus(button, FALSE);
  return button;
}

}  // namespace

// The view and its controller are borrowed, without a reference taken. The widgets belong to the
// overlay once the bar is added to it.
CFindBar::CFindBar(GtkOverlay* overlay, WebKitWebView* view)
    : view_(view), finder_(webkit_web_view_get_find_controller(view)) {
  bar_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_name(bar_, "wisplets-find-bar");
  gtk_widget_set_halign(bar_, GTK_ALIGN_END);
  gtk_widget_set_valign(bar_, GTK_ALIGN_START);
  gtk_widget_set_margin_top(bar_, 6);
  gtk_widget_set_margin_end(bar_, 12);
  gtk_style_context_add_class(gtk_widget_get_style_context(bar_), "background");
  gtk_style_context_add_class(gtk_widget_get_style_context(bar_), "frame");

  entry_ = gtk_search_entry_new();
  gtk_entry_set_max_length(GTK_ENTRY(entry_), kLongestSearch);
  gtk_entry_set_width_chars(GTK_ENTRY(entry_), 24);
  gtk_entry_set_placeholder_text(GTK_ENTRY(entry_), "Find in page");
  count_ = gtk_label_new("");
  gtk_label_set_width_chars(GTK_LABEL(count_), 10);
  GtkWidget* previous = IconButton("go-up-symbolic", "Previous match (Shift+Enter)");
  GtkWidget* next = IconButton("go-down-symbolic", "Next match (Enter)");
  gtk_box_pack_start(GTK_BOX(bar_), entry_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), count_, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), previous, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(bar_), next, FALSE, FALSE, 0);
  // The order matters: the children are made visible first, then the bar is shut off from later
  // show_all calls on the window, which would otherwise reveal it. Open then has to show the bar
  // alone.
  gtk_widget_show_all(bar_);
  gtk_widget_set_no_show_all(bar_, TRUE);
  gtk_widget_hide(bar_);
  gtk_overlay_add_overlay(overlay, bar_);

  // The search entry also has a delayed "search-changed" signal; "changed" comes at once, so the
  // search follows each edit directly.
  g_signal_connect(entry_, "changed", G_CALLBACK(OnChanged), this);
  g_signal_connect(entry_, "activate", G_CALLBACK(OnActivate), this);
  g_signal_connect(entry_, "key-press-event", G_CALLBACK(OnEntryKey), this);
  g_signal_connect(next, "clicked", G_CALLBACK(OnNextClicked), this);
  g_signal_connect(previous, "clicked", G_CALLBACK(OnPreviousClicked), this);
  g_signal_connect(finder_, "found-text", G_CALLBACK(OnFound), this);
  g_signal_connect(finder_, "counted-matches", G_CALLBACK(OnCounted), this);
  g_signal_connect(finder_, "failed-to-find-text", G_CALLBACK(OnFailed), this);
}

CFindBar::~CFindBar() {
  // The controller belongs to the view, which may outlive this bar for a moment.
  g_signal_handlers_disconnect_by_data(finder_, this);
}

void CFindBar::Open() {
  gtk_widget_show(bar_);
  gtk_widget_grab_focus(entry_);
  gtk_editable_select_region(GTK_EDITABLE(entry_), 0, -1);
  // Close ended the search but left the text in the field, so reopening has to search again to
  // bring back highlights and count.
  if (gtk_entry_get_text_length(GTK_ENTRY(entry_)) > 0) Search();
}

void CFindBar::Close() {
  // Without this, closing a bar that is not open would still move the focus to the page.
  if (!IsOpen()) return;
  webkit_find_controller_search_finish(finder_);
  gtk_widget_hide(bar_);
  gtk_label_set_text(GTK_LABEL(count_), "");
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// The bar's own visible flag is the only record of being open; nothing else needs to be kept in
// step with it.
bool CFindBar::IsOpen() const {
  return gtk_widget_get_visible(bar_);
}

// An empty field must end the search explicitly, or the highlights of the former text would stay.
// Otherwise one call finds and highlights, and the other asks for the number of matches.
void CFindBar::Search() {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (!text || !*text) {
    webkit_find_controller_search_finish(finder_);
    gtk_label_set_text(GTK_LABEL(count_), "");
    return;
  }
  webkit_find_controller_search(finder_, text, kFindOptions, kMostMatches);
  webkit_find_controller_count_matches(finder_, text, kFindOptions, kMostMatches);
}

void CFindBar::Step(Direction direction) {
  const char* text = gtk_entry_get_text(GTK_ENTRY(entry_));
  if (!text || !*text) return;
  // A step with a text the controller has not searched for yet starts that search.
  const char* searched = webkit_find_controller_get_search_text(finder_);
  // Compares the contents, not the pointers. With "cat" searched and "cats" in the field, this
  // searches for "cats" and does not step as well.
  if (!searched || std::string(searched) != text) {
    Search();
    return;
  }
  if (direction == Direction::Next) {
    webkit_find_controller_search_next(finder_);
  } else {
    webkit_find_controller_search_previous(finder_);
  }
}

// Gives "No matches" for 0, "1 match" for 1 and "2 matches" for 2. The controller stops counting
// at the limit, so 1000 or any larger report reads "1000+ matches".
void CFindBar::ShowCount(guint matches) {
  std::string text;
  if (matches == 0) {
    text = "No matches";
  } else if (matches >= kMostMatches) {
    text = std::to_string(kMostMatches) + "+ matches";
  } else {
    text = std::to_string(matches) + (matches == 1 ? " match" : " matches");
  }
  gtk_label_set_text(GTK_LABEL(count_), text.c_str());
}

void CFindBar::OnChanged(GtkEditable*, gpointer self) {
  static_cast<CFindBar*>(self)->Search();
}

void CFindBar::OnActivate(GtkEntry*, gpointer self) {
  static_cast<CFindBar*>(self)->Step(Direction::Next);
}

gboolean CFindBar::OnEntryKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  // Keeps just the modifiers that matter for shortcuts, so Shift+Enter is also recognised with
  // Caps Lock or Num Lock on.
  const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
  if (enter && modifiers == GDK_SHIFT_MASK) {
    static_cast<CFindBar*>(self)->Step(Direction::Previous);
    return TRUE;
  }
  // Other keys go on to the entry; its "activate" signal for plain Enter makes the forward step in
  // OnActivate.
  return FALSE;
}

void CFindBar::OnNextClicked(GtkButton*, gpointer self) {
  static_cast<CFindBar*>(self)->Step(Direction::Next);
}

void CFindBar::OnPreviousClicked(GtkButton*, gpointer self) {
  static_cast<CFindBar*>(self)->Step(Direction::Previous);
}

void CFindBar::OnFound(WebKitFindController*, guint matches, gpointer self) {
  // With a limit the controller's found-text reports the count too; counted-matches confirms it.
  static_cast<CFindBar*>(self)->ShowCount(matches);
}

void CFindBar::OnCounted(WebKitFindController*, guint matches, gpointer self) {
  static_cast<CFindBar*>(self)->ShowCount(matches);
}

// A search without a hit is reported by this signal, which carries no number, so the zero is
// supplied here.
void CFindBar::OnFailed(WebKitFindController*, gpointer self) {
  static_cast<CFindBar*>(self)->ShowCount(0);
}

}  // namespace wisplets
