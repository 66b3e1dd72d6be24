/*
 * Puts the manager window on screen and connects its buttons to the dialog logic, which in turn
 * works the window through the IManagerView overrides. The list box is made first, then the
 * address store that its rows callback fills, and the widgets last, since they use both. Slow work
 * goes through RunHoldingInput(), which greys out the contents, passes the work to the background
 * runner and returns to the GTK thread by an idle source. Closing ends in the window's "destroy"
 * signal, which clears window_ and the shared alive flag; late results test that flag before they
 * touch the dialog.
 */
#include "linux/gtk/manager/GtkManagerDialog.h"

#include <set>

#include "app/Version.h"
#include "linux/gtk/ProgramIcon.h"
#include "model/Settings.h"
#include "model/Utf.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/Shell.h"

namespace wisplets {
namespace {

// The list box of the program's dialog, 275 x 122 dialog units of its 8-point font.
constexpr int kListWidth = 412;
constexpr int kListHeight = 198;

constexpr char kExplanationText[] =
    "Find extensions to enhance your frequently used web-sites\n\n"
    "or, type in the URL of any web-site to use it in a Wisplet:";

GtkWidget* Group(const char* title, GtkWidget* child) {
  GtkWidget* frame = gtk_frame_new(title);
  gtk_container_set_border_width(GTK_CONTAINER(child), 8);
  gtk_container_add(GTK_CONTAINER(frame), child);
  return frame;
}

// The swapped connection hands `self` to the handler as its first argument, so the captureless
// lambdas used here take the dialog directly and need no widget parameter.
GtkWidget* Button(const char* text, GCallback handler, gpointer self) {
  GtkWidget* button = gtk_button_new_with_label(text);
  g_signal_connect_swapped(button, "clicked", handler, self);
  return button;
}

GtkWidget* LeftLabel(const char* text) {
  GtkWidget* label = gtk_label_new(text);
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  return label;
}

GtkMessageType MessageTypeOf(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::Exclamation:
      return GTK_MESSAGE_WARNING;
    case MessageIcon::Error:
      return GTK_MESSAGE_ERROR;
    case MessageIcon::Information:
      break;
  }
  return GTK_MESSAGE_INFO;
}

// Work handed back to the main loop's thread.
gboolean RunOnMainThread(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

// Can be called from a background thread, as GLib locks the main context itself. The heap copy
// belongs to the idle source, whose notify function deletes it whether or not the task ran.
// G_PRIORITY_DEFAULT puts it ahead of redraws.
void PostToMainThread(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, RunOnMainThread, new std::function<void()>(std::move(task)),
                  [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace

CGtkManagerDialog::CGtkManagerDialog(std::function<void()> onClosed)
    : onClosed_(std::move(onClosed)) {
  // Neither callback runs during this construction: the first rows are reported from
  // InitialFill(), which Show() calls. By then addresses_ exists for UpdateCompletion() to write
  // to.
  list_ = std::make_unique<CWispletListBox>(
      [this](const ManagerMessage& message) { ShowMessage(message); },
      [this](const WispletRows& rows) { UpdateCompletion(rows); });
  addresses_ = gtk_list_store_new(1, G_TYPE_STRING);
  Build();
}

CGtkManagerDialog::~CGtkManagerDialog() {
  *alive_ = false;
  // A registered weak pointer makes GObject write null into this member when the widget dies, so
  // it must be taken back before the member's memory goes.
  if (focusBeforeHold_) {
    g_object_remove_weak_pointer(G_OBJECT(focusBeforeHold_),
                                 reinterpret_cast<gpointer*>(&focusBeforeHold_));
  }
  if (window_) {
    // Disconnected before the window is destroyed, or OnDestroy() would call onClosed_ in the
    // middle of the destructor.
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
    window_ = nullptr;
  }
  // The list has references of its own to its widgets, so it can go after the window. It goes
  // before the store, because its rows callback writes there.
  list_.reset();
  g_object_unref(addresses_);
}

// The contents sit in one box, content_, so that HoldInput() can switch them off together while
// the window stays sensitive and still gets Escape and the close request.
void CGtkManagerDialog::Build() {
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, "My Wisplets");
  gtk_window_set_resizable(window, FALSE);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  GList* icons = nullptr;
  for (int size : {16, 32, 48}) {
    if (GdkPixbuf* icon = LoadProgramIcon(size)) icons = g_list_append(icons, icon);
  }
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
  // A handler on the window runs before GtkWindow passes the key to the focused widget, so Escape
  // is seen here even while an entry has the focus.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(OnKeyPress), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(OnDestroy), this);

  content_ = gtk_box_new(GTK_ORIENTATION_VERTICAL, 10);
  gtk_container_set_border_width(GTK_CONTAINER(content_), 10);
  gtk_box_pack_start(GTK_BOX(content_), BuildListGroup(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content_), BuildCreateGroup(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content_), BuildFeedbackGroup(), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(content_), BuildButtonRow(), FALSE, FALSE, 0);
  gtk_container_add(GTK_CONTAINER(window_), content_);
}

GtkWidget* CGtkManagerDialog::BuildListGroup() {
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_widget_set_size_request(list_->widget(), kListWidth, kListHeight);
  gtk_box_pack_start(GTK_BOX(box), list_->widget(), FALSE, FALSE, 0);

  GtkWidget* hint = gtk_label_new("Double click to open, right-click for more options");
  gtk_widget_set_halign(hint, GTK_ALIGN_END);
  gtk_box_pack_start(GTK_BOX(box), hint, FALSE, FALSE, 0);

  GtkWidget* tutorial = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_widget_set_halign(tutorial, GTK_ALIGN_END);
  gtk_box_pack_start(GTK_BOX(tutorial),
                     gtk_image_new_from_icon_name("media-playback-start", GTK_ICON_SIZE_MENU),
                     FALSE, FALSE, 0);
  const std::string tutorialUrl = Utf16ToUtf8(GetSetting(Setting::TutorialUrl));
  GtkWidget* link = gtk_link_button_new_with_label(
      tutorialUrl.c_str(), "Get started with Wisplets - quick video tutorial");
  gtk_button_set_relief(GTK_BUTTON(link), GTK_RELIEF_NONE);
  gtk_widget_set_has_tooltip(link, FALSE);
  // Opened the way every address of the program is opened, not by the toolkit's own handler.
  g_signal_connect(link, "activate-link", G_CALLBACK(+[](GtkLinkButton* button, gpointer) {
                     const gchar* uri = gtk_link_button_get_uri(button);
                     IShell* shell = CurrentServices().shell;
                     // With no shell service or an empty address the click does nothing. TRUE is
                     // returned in that case too, which keeps GTK's own handler from opening the
                     // address.
                     if (shell && uri && *uri) shell->OpenAddress(Utf8ToUtf16(uri));
                     return TRUE;
                   }),
                   nullptr);
  gtk_box_pack_start(GTK_BOX(tutorial), link, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), tutorial, FALSE, FALSE, 0);
  return Group("My Wisplets", box);
}

GtkWidget* CGtkManagerDialog::BuildCreateGroup() {
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 6);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  GtkWidget* explanation = LeftLabel(kExplanationText);
  gtk_widget_set_hexpand(explanation, TRUE);
  gtk_grid_attach(GTK_GRID(grid), explanation, 0, 0, 1, 1);
  GtkWidget* more = Button(
      "Get More", G_CALLBACK(+[](CGtkManagerDialog* self) { self->logic_.OnGetMore(); }), this);
  gtk_widget_set_valign(more, GTK_ALIGN_END);
  gtk_grid_attach(GTK_GRID(grid), more, 1, 0, 1, 1);

  GtkWidget* addressRow = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
  gtk_box_pack_start(GTK_BOX(addressRow),
                     gtk_image_new_from_icon_name("web-browser", GTK_ICON_SIZE_MENU), FALSE, FALSE,
                     0);
  address_ = gtk_entry_new();
  // Enter in the entry presses the window's default button. That takes two further steps below:
  // Create must be allowed to be the default, and must claim the role once it is realized inside
  // the window.
  gtk_entry_set_activates_default(GTK_ENTRY(address_), TRUE);
  GtkEntryCompletion* completion = gtk_entry_completion_new();
  gtk_entry_completion_set_model(completion, GTK_TREE_MODEL(addresses_));
  gtk_entry_completion_set_text_column(completion, 0);
  gtk_entry_completion_set_inline_completion(completion, TRUE);
  gtk_entry_completion_set_popup_single_match(completion, TRUE);
  gtk_entry_set_completion(GTK_ENTRY(address_), completion);
  g_object_unref(completion);
  gtk_box_pack_start(GTK_BOX(addressRow), address_, TRUE, TRUE, 0);
  gtk_grid_attach(GTK_GRID(grid), addressRow, 0, 1, 1, 1);
  GtkWidget* create =
      Button("Create", G_CALLBACK(+[](CGtkManagerDialog* self) { self->logic_.OnCreate(); }), this);
  gtk_widget_set_can_default(create, TRUE);
  gtk_grid_attach(GTK_GRID(grid), create, 1, 1, 1, 1);
  // The default button must be known to the window once both are in place.
  g_signal_connect(
      create, "realize",
      G_CALLBACK(+[](GtkWidget* button, gpointer) { gtk_widget_grab_default(button); }), nullptr);
  GtkSizeGroup* sizes = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  gtk_size_group_add_widget(sizes, more);
  gtk_size_group_add_widget(sizes, create);
  g_object_unref(sizes);
  return Group("Create a new Wisplet", grid);
}

GtkWidget* CGtkManagerDialog::BuildFeedbackGroup() {
  GtkWidget* grid = gtk_grid_new();
  gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
  gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
  comment_ = gtk_entry_new();
  // Centred between Yes and No.
  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_hexpand(column, TRUE);
  gtk_box_set_center_widget(GTK_BOX(column), comment_);
  gtk_grid_attach(GTK_GRID(grid), column, 0, 0, 1, 2);
  GtkWidget* yes = Button("Yes", G_CALLBACK(+[](CGtkManagerDialog* self) {
                            self->logic_.OnFeedback(FeedbackVote::Yes);
                          }),
                          this);
  GtkWidget* no = Button(
      "No", G_CALLBACK(+[](CGtkManagerDialog* self) { self->logic_.OnFeedback(FeedbackVote::No); }),
      this);
  // Yes and No in a column of their own beside the comment's: the focus goes by the columns'
  // middles, so the comment box comes first.
  GtkWidget* buttons = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
  gtk_box_pack_start(GTK_BOX(buttons), yes, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(buttons), no, FALSE, FALSE, 0);
  gtk_grid_attach(GTK_GRID(grid), buttons, 1, 0, 1, 2);
  GtkSizeGroup* sizes = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
  gtk_size_group_add_widget(sizes, yes);
  gtk_size_group_add_widget(sizes, no);
  g_object_unref(sizes);
  return Group("Feedback  -  Tell us if you are happy", grid);
}

GtkWidget* CGtkManagerDialog::BuildButtonRow() {
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
  gtk_box_pack_start(
      GTK_BOX(row),
      Button("About Wisplets",
             G_CALLBACK(+[](CGtkManagerDialog* self) { self->logic_.OnAboutWisplets(); }), this),
      FALSE, FALSE, 0);
  gtk_box_pack_start(
      GTK_BOX(row),
      Button("Check for Updates",
             G_CALLBACK(+[](CGtkManagerDialog* self) { self->logic_.OnCheckForUpdates(); }), this),
      FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new("Version:"), FALSE, FALSE, 4);
  gtk_box_pack_start(GTK_BOX(row), gtk_label_new(Utf16ToUtf8(kVersionText).c_str()), FALSE, FALSE,
                     0);
  gtk_box_pack_end(
      GTK_BOX(row),
      Button("Close", G_CALLBACK(+[](CGtkManagerDialog* self) { self->logic_.OnClose(); }), this),
      FALSE, FALSE, 0);
  return row;
}

void CGtkManagerDialog::Show() {
  list_->InitialFill();
  gtk_widget_show_all(window_);
  // The list first, as the first stop of the reading order.
  gtk_widget_grab_focus(list_->focusWidget());
  gtk_window_present(GTK_WINDOW(window_));
}

void CGtkManagerDialog::BringToFront(const std::string& startupId) {
  if (!window_) return;
  // The startup id has to be set before the window is presented, since it carries the launch time
  // by which a window manager decides about giving the focus.
  if (!startupId.empty()) gtk_window_set_startup_id(GTK_WINDOW(window_), startupId.c_str());
  gtk_window_deiconify(GTK_WINDOW(window_));
  gtk_window_present(GTK_WINDOW(window_));
}

// Runs after each fill of the list, so the store is emptied and built anew. It writes to the store
// alone, which this object keeps even after the window has gone.
void CGtkManagerDialog::UpdateCompletion(const WispletRows& rows) {
  gtk_list_store_clear(addresses_);
  std::set<std::u16string> seen;
  for (const WispletListItem& row : rows) {
    if (row.kind != RowKind::Wisplet || row.address.empty()) continue;
    // The first row with an address wins: rows with the addresses A, B, A put A and B into the
    // store, in that order.
    if (!seen.insert(row.address).second) continue;
    GtkTreeIter iter;
    gtk_list_store_append(addresses_, &iter);
    gtk_list_store_set(addresses_, &iter, 0, Utf16ToUtf8(row.address).c_str(), -1);
  }
}

std::u16string CGtkManagerDialog::AddressText() {
  return Utf8ToUtf16(gtk_entry_get_text(GTK_ENTRY(address_)));
}

std::u16string CGtkManagerDialog::CommentText() {
  return Utf8ToUtf16(gtk_entry_get_text(GTK_ENTRY(comment_)));
}

void CGtkManagerDialog::SetCommentText(const std::u16string& text) {
  gtk_entry_set_text(GTK_ENTRY(comment_), Utf16ToUtf8(text).c_str());
}

// This sets the entry's own flag, while HoldInput() switches that of content_. A comment box
// disabled here therefore stays disabled when a hold ends.
void CGtkManagerDialog::DisableComment() {
  gtk_widget_set_sensitive(comment_, FALSE);
}

// Returns at once without waiting for the answer: the box is modal to the manager and destroys
// itself on "response", which closing it also sends. Once the window has gone, the message is
// dropped.
void CGtkManagerDialog::ShowMessage(const ManagerMessage& message) {
  if (!window_) return;
  // The program's own texts only, never a stored value.
  Log(LogLevel::Debug, "the manager shows the message \"%s\"", Utf16ToUtf8(message.text).c_str());
  GtkWidget* box = gtk_message_dialog_new(
      GTK_WINDOW(window_), GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      MessageTypeOf(message.icon), GTK_BUTTONS_OK, "%s", Utf16ToUtf8(message.text).c_str());
  gtk_window_set_title(GTK_WINDOW(box), Utf16ToUtf8(kMessageCaption).c_str());
  g_signal_connect(box, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(box);
}

// Destroying the window runs OnDestroy() inside this call, so onClosed_ has been called by the
// time it returns. A second call finds window_ null and does nothing.
void CGtkManagerDialog::Close() {
  if (window_) gtk_widget_destroy(window_);
}

// Holds are counted, since transfers can overlap: two of them take busy_ through 0, 1, 2, 1, 0,
// and the contents become usable again at the last step.
void CGtkManagerDialog::HoldInput(bool held) {
  busy_ += held ? 1 : -1;
  const bool idle = busy_ == 0;
  // The focus comes back where it was (an insensitive widget loses it).
  if (!idle && busy_ == 1) {
    if (focusBeforeHold_)
      g_object_remove_weak_pointer(G_OBJECT(focusBeforeHold_),
                                   reinterpret_cast<gpointer*>(&focusBeforeHold_));
    focusBeforeHold_ = gtk_window_get_focus(GTK_WINDOW(window_));
    if (focusBeforeHold_)
      g_object_add_weak_pointer(G_OBJECT(focusBeforeHold_),
                                reinterpret_cast<gpointer*>(&focusBeforeHold_));
  }
  // On release this must come before the focus is given back: a widget inside an insensitive box
  // counts as insensitive and would fail the test below.
  gtk_widget_set_sensitive(content_, idle);
  if (idle && focusBeforeHold_) {
    GtkWidget* focus = focusBeforeHold_;
    g_object_remove_weak_pointer(G_OBJECT(focus), reinterpret_cast<gpointer*>(&focusBeforeHold_));
    focusBeforeHold_ = nullptr;
    // A widget that was itself disabled during the hold does not get the focus back. One that was
    // destroyed has already set focusBeforeHold_ to null.
    if (gtk_widget_is_sensitive(focus)) gtk_widget_grab_focus(focus);
  }
  if (GdkWindow* window = gtk_widget_get_window(window_)) {
    GdkCursor* wait =
        idle ? nullptr : gdk_cursor_new_from_name(gdk_window_get_display(window), "wait");
    gdk_window_set_cursor(window, wait);
    if (wait) g_object_unref(wait);
  }
}

// `work` may run on a background thread and must not touch GTK; `done` runs on the GTK thread.
// Without a runner `work` blocks the caller, but the finish step is still posted, so `done` does
// not run before this method returns.
void CGtkManagerDialog::RunHoldingInput(std::function<void()> work, std::function<void()> done) {
  HoldInput(true);
  std::shared_ptr<bool> alive = alive_;
  auto finish = [this, alive, done = std::move(done)] {
    // If the dialog has gone, `this` may point to freed memory, so the flag comes first and `done`
    // is dropped. The captured shared pointer keeps the flag itself alive.
    if (!*alive) return;
    HoldInput(false);
    done();
    // Tested after done(), which may have started another transfer: busy_ is then above 0 and the
    // close waits for that one as well.
    if (closeWhenIdle_ && busy_ == 0) Close();
  };
  auto task = [work = std::move(work), finish = std::move(finish)]() mutable {
    work();
    PostToMainThread(std::move(finish));
  };
  if (ITaskRunner* runner = CurrentServices().background) {
    runner->Post(std::move(task));
  } else {
    task();
  }
}

// While a transfer runs, Escape is swallowed: unlike the close request in OnDelete(), it does not
// set closeWhenIdle_, so the dialog stays open afterwards.
gboolean CGtkManagerDialog::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* dialog = static_cast<CGtkManagerDialog*>(self);
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  if (dialog->busy_ == 0) dialog->logic_.OnClose();
  return TRUE;
}

// Both paths return TRUE, which keeps GTK from destroying the window itself; that is left to
// Close().
gboolean CGtkManagerDialog::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* dialog = static_cast<CGtkManagerDialog*>(self);
  // A transfer under way finishes first; the dialog closes as soon as it has.
  if (dialog->busy_ > 0) {
    dialog->closeWhenIdle_ = true;
    return TRUE;
  }
  dialog->logic_.OnClose();
  return TRUE;
}

// Not reached from the destructor, which disconnects it first. The window pointer and the flag are
// cleared before onClosed_ is called, so whatever the owner does there meets a dialog that already
// counts as closed.
void CGtkManagerDialog::OnDestroy(GtkWidget*, gpointer self) {
  auto* dialog = static_cast<CGtkManagerDialog*>(self);
  dialog->window_ = nullptr;
  *dialog->alive_ = false;
  if (dialog->onClosed_) dialog->onClosed_();
}

}  // namespace wisplets
