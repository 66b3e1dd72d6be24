#include "linux/gtk/update/GtkUpdateDialog.h"

#include <gtk/gtk.h>

#include <string>
#include <utility>

#include "model/Utf.h"
#include "platform/Log.h"
#include "update/UpdateDialog.h"

namespace wisplets {
namespace {

// The heading band: white, 55 pixels high, its two lines at x = 10 and y = 10 and 30.
constexpr int kBandHeight = 55;
constexpr int kBandTextX = 10;
constexpr int kFirstLineY = 10;
constexpr int kSecondLineY = 30;
// About the width the dialog's 259 dialog units come to at the usual dialog font.
constexpr int kDialogWidth = 420;
constexpr int kIconMargin = 11;
// The heading's natural width, in characters; a longer version text ends in an ellipsis.
constexpr int kHeadingChars = 52;
// A message longer than this many lines ends in an ellipsis: the reply's text must not make
// the dialog larger than the screen.
constexpr int kMessageLines = 4;

constexpr char kDialogCss[] =
    ".wisplets-update-band { background-color: #ffffff; }"
    ".wisplets-update-band label { color: #000000; }"
    ".wisplets-update-heading { font-weight: bold; }";

// One open dialog: the core's logic and its window, freed together when the window goes.
struct CDialog {
  CDialog(UpdateOffer offer, IShell* shell) : dlg(std::move(offer), shell) {}
  CUpdateDlg dlg;
  GtkWidget* window = nullptr;
};

void ApplyCss(GtkWidget* widget, GtkCssProvider* css) {
  gtk_style_context_add_provider(gtk_widget_get_style_context(widget), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

GtkWidget* NewLabel(const std::u16string& text, GtkCssProvider* css) {
  GtkWidget* label = gtk_label_new(Utf16ToUtf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  ApplyCss(label, css);
  return label;
}

GtkWidget* NewWrappedLabel(const std::u16string& text, int lines) {
  GtkWidget* label = gtk_label_new(Utf16ToUtf8(text).c_str());
  gtk_label_set_xalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_line_wrap_mode(GTK_LABEL(label), PANGO_WRAP_WORD_CHAR);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 60);
  if (lines > 0) {
    gtk_label_set_lines(GTK_LABEL(label), lines);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  }
  return label;
}

// The band across the top: the two heading lines placed as the dialog draws them, and the
// program's icon at the right.
GtkWidget* NewHeadingBand(const CUpdateDlg& dlg, GtkCssProvider* css) {
  GtkWidget* band = gtk_event_box_new();
  gtk_widget_set_name(band, "update-band");
  gtk_style_context_add_class(gtk_widget_get_style_context(band), "wisplets-update-band");
  ApplyCss(band, css);
  gtk_widget_set_size_request(band, -1, kBandHeight);

  GtkWidget* layout = gtk_fixed_new();
  GtkWidget* heading = NewLabel(dlg.Heading(), css);
  gtk_style_context_add_class(gtk_widget_get_style_context(heading), "wisplets-update-heading");
  // A window that cannot be resized takes its children's natural sizes: without a bound on
  // its natural width, a long version text would make the dialog as wide as the text.
  gtk_label_set_ellipsize(GTK_LABEL(heading), PANGO_ELLIPSIZE_END);
  gtk_label_set_max_width_chars(GTK_LABEL(heading), kHeadingChars);
  // A fixed layout gives its children their minimum size, which for an ellipsized label is the
  // ellipsis alone.
  gtk_widget_set_size_request(heading, kDialogWidth - 2 * kBandTextX - 48, -1);
  gtk_fixed_put(GTK_FIXED(layout), heading, kBandTextX, kFirstLineY);
  gtk_fixed_put(GTK_FIXED(layout), NewLabel(kUpdateDialogTagline, css), kBandTextX, kSecondLineY);

  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_pack_start(GTK_BOX(row), layout, TRUE, TRUE, 0);
  // The program's icon at the band's right end (a stock one where no program icon is
  // installed; none rather than a broken image).
  GtkIconTheme* theme = gtk_icon_theme_get_default();
  for (const char* name : {"wisplets", "system-software-update"}) {
    if (!theme || !gtk_icon_theme_has_icon(theme, name)) continue;
    GtkWidget* icon = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_DND);
    gtk_widget_set_valign(icon, GTK_ALIGN_START);
    gtk_widget_set_margin_top(icon, kIconMargin);
    gtk_widget_set_margin_end(icon, kIconMargin);
    gtk_box_pack_end(GTK_BOX(row), icon, FALSE, FALSE, 0);
    break;
  }
  gtk_container_add(GTK_CONTAINER(band), row);
  return band;
}

void OnInstall(GtkButton*, gpointer data) {
  CDialog* dialog = static_cast<CDialog*>(data);
  dialog->dlg.Install();
  gtk_widget_destroy(dialog->window);
}

void OnLater(GtkButton*, gpointer data) {
  gtk_widget_destroy(static_cast<CDialog*>(data)->window);
}

gboolean OnKey(GtkWidget* window, GdkEventKey* event, gpointer) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_widget_destroy(window);
  return TRUE;
}

void OnDestroy(GtkWidget*, gpointer data) {
  delete static_cast<CDialog*>(data);
}

}  // namespace

void ShowGtkUpdateDialog(const UpdateOffer& offer, IShell* shell) {
  CDialog* dialog = new CDialog(offer, shell);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kDialogCss, -1, nullptr);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  dialog->window = window;
  gtk_window_set_title(GTK_WINDOW(window), Utf16ToUtf8(kUpdateDialogTitle).c_str());
  gtk_window_set_type_hint(GTK_WINDOW(window), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_icon_name(GTK_WINDOW(window), "wisplets");
  gtk_widget_set_size_request(window, kDialogWidth, -1);

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(column), NewHeadingBand(dialog->dlg, css), FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL), FALSE, FALSE,
                     0);

  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 8);
  gtk_container_set_border_width(GTK_CONTAINER(body), 10);
  gtk_box_pack_start(GTK_BOX(body), NewWrappedLabel(kUpdateDialogExplanation, 0), FALSE, FALSE, 0);
  GtkWidget* message = NewWrappedLabel(dialog->dlg.Message(), kMessageLines);
  gtk_widget_set_name(message, "update-message");
  gtk_box_pack_start(GTK_BOX(body), message, FALSE, FALSE, 0);

  GtkWidget* buttons = gtk_button_box_new(GTK_ORIENTATION_HORIZONTAL);
  gtk_button_box_set_layout(GTK_BUTTON_BOX(buttons), GTK_BUTTONBOX_END);
  gtk_box_set_spacing(GTK_BOX(buttons), 6);
  GtkWidget* install = gtk_button_new_with_label(Utf16ToUtf8(kUpdateDialogInstall).c_str());
  GtkWidget* later = gtk_button_new_with_label(Utf16ToUtf8(kUpdateDialogLater).c_str());
  gtk_container_add(GTK_CONTAINER(buttons), install);
  gtk_container_add(GTK_CONTAINER(buttons), later);
  gtk_box_pack_end(GTK_BOX(body), buttons, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(column), body, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window), column);
  g_object_unref(css);

  // Install is the default button: Enter presses it, as it has the focus at first.
  gtk_widget_set_can_default(install, TRUE);
  gtk_window_set_default(GTK_WINDOW(window), install);
  g_signal_connect(install, "clicked", G_CALLBACK(OnInstall), dialog);
  g_signal_connect(later, "clicked", G_CALLBACK(OnLater), dialog);
  // Escape and the close box close the dialog as Later does.
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKey), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), dialog);

  // What the dialog says, for whoever looks into an update that was or was not offered.
  Log(LogLevel::Debug, "the update dialog shows \"%s\"",
      Utf16ToUtf8(dialog->dlg.Heading()).c_str());
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(install);
  gtk_window_present(GTK_WINDOW(window));
}

CGtkUpdateDialogPresenter::CGtkUpdateDialogPresenter(std::function<bool()> openDisplay,
                                                     IShell* shell)
    : state_(std::make_shared<CState>()) {
  state_->openDisplay = std::move(openDisplay);
  state_->shell = shell;
}

CGtkUpdateDialogPresenter::~CGtkUpdateDialogPresenter() = default;

void CGtkUpdateDialogPresenter::Present(const UpdateOffer& offer) {
  struct CQueued {
    std::weak_ptr<CState> state;
    UpdateOffer offer;
  };
  // An idle source, never an immediate call: this may run on the UI thread itself, inside a
  // caller that holds the presenter's lock.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        const CQueued* queued = static_cast<const CQueued*>(data);
        const std::shared_ptr<CState> state = queued->state.lock();
        if (!state) return G_SOURCE_REMOVE;
        if (!state->openDisplay || !state->openDisplay()) {
          Log(LogLevel::Warning, "the update dialog cannot be shown: the display did not open");
          return G_SOURCE_REMOVE;
        }
        ShowGtkUpdateDialog(queued->offer, state->shell);
        return G_SOURCE_REMOVE;
      },
      new CQueued{state_, offer}, [](gpointer data) { delete static_cast<CQueued*>(data); });
}

}  // namespace wisplets
