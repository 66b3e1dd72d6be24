// The downloads of one site window's pages: each is saved into the user's download folder
// (XDG's DOWNLOAD folder, else ~/Downloads) under a name that keeps every file already there
// ("name (1).ext"), written as "<name>.part" beside it and renamed once complete. While any
// runs, the window's tray tooltip shows the progress; each end shows a popup of the
// program's own ("Downloaded <name>" with "Open" and "Show in Folder", or what failed), which
// no mute of the page's popups silences. A download that fails leaves no file behind, and no
// file is ever opened without the user asking.
//
// A download outlives its window: it goes on and still says how it ended; only the tooltip
// goes with the window (Detach).
#pragma once

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/AlertWindow.h"

namespace wisplets {

struct DownloadSinks {
  // The tooltip text while downloads run; an empty text once the last has ended.
  std::function<void(const std::u16string& text)> progress;
  // Where the popups go; outlives every window.
  IAlertHost* alerts = nullptr;
};

class CDownloadTracker : public std::enable_shared_from_this<CDownloadTracker> {
 public:
  explicit CDownloadTracker(DownloadSinks sinks);
  CDownloadTracker(const CDownloadTracker&) = delete;
  CDownloadTracker& operator=(const CDownloadTracker&) = delete;

  // Takes over `download`, just started by one of the window's views.
  void Follow(WebKitDownload* download);
  // The window is going: no more tooltips.
  void Detach() { sinks_.progress = nullptr; }

  // The folder downloads go to: XDG's DOWNLOAD folder, else ~/Downloads.
  static std::string DownloadFolder();

 private:
  struct Saving;

  static gboolean OnDecideDestination(WebKitDownload*, gchar* suggested, gpointer saving);
  static void OnReceivedData(WebKitDownload*, guint64, gpointer saving);
  static void OnFailed(WebKitDownload*, GError* error, gpointer saving);
  static void OnFinished(WebKitDownload*, gpointer saving);
  static void FreeSaving(gpointer saving);

  bool ChooseDestination(Saving& saving, const std::string& suggested);
  void Finish(Saving& saving);
  void ShowProgress(bool force);
  void ShowPopup(const std::u16string& body);

  DownloadSinks sinks_;
  std::set<Saving*> running_;
  gint64 lastProgress_ = 0;
};

// Hands the downloads of `view`'s pages to `tracker`; a page of a type the view cannot show
// becomes a download too.
void AttachDownloads(WebKitWebView* view, std::shared_ptr<CDownloadTracker> tracker);
// The program is ending: the popup hosts go first, so downloads that end from here on (the
// web contexts cancel them) say nothing; they still remove their unfinished files.
void EndDownloadPopups();
// The program ends now: the files of downloads still unfinished are removed.
void RemoveUnfinishedDownloads();

// Gives a download just started in a web context to its view's tracker; one that no site
// window claims (a popup's page, say) is cancelled: nothing is saved that no window shows.
void RouteDownload(WebKitDownload* download);

}  // namespace wisplets
