#include "linux/gtk/download/DownloadTracker.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

#include "download/DownloadName.h"
#include "linux/gtk/download/DownloadLinks.h"
#include "model/Utf.h"
#include "model/Variant.h"
#include "notify/AlertRules.h"
#include "platform/Log.h"

namespace wisplets {
namespace {

// The popup of a download's end: wide enough for a long name on two lines.
constexpr int32_t kPopupWidth = 280;
constexpr int32_t kPopupHeight = 110;
constexpr double kPopupSeconds = 8.0;
// The tooltip changes at most this often while data comes in (microseconds).
constexpr gint64 kProgressInterval = 250 * 1000;

// The final paths of the downloads under way in this process: two downloads of one name at
// once get different numbers, though neither file exists yet.
std::set<std::string>& ReservedPaths() {
  static std::set<std::string> paths;
  return paths;
}

// The "<name>.part" files of the downloads under way, so that the program removes them itself
// when it ends with downloads unfinished: WebKit's own clean-up of a cancelled download (its
// file and the ".wkdownload" file it writes beside it) needs the network process to hear of
// the cancel before the program is gone, which a busy machine does not promise.
std::set<std::string>& UnfinishedPaths() {
  static std::set<std::string> paths;
  return paths;
}

std::string Join(const std::string& folder, const std::u16string& name) {
  return folder + "/" + Utf16ToUtf8(name);
}

bool Exists(const std::string& path) {
  struct stat info;
  return g_lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

std::u16string EscapeHtml(const std::u16string& text) {
  std::u16string out;
  for (const char16_t c : text) {
    switch (c) {
      case u'<':
        out += u"&lt;";
        break;
      case u'>':
        out += u"&gt;";
        break;
      case u'&':
        out += u"&amp;";
        break;
      case u'"':
        out += u"&quot;";
        break;
      case u'\'':
        out += u"&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Moves `from` to `to` unless something is at `to` by now: EEXIST then.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: the check and the move are two steps there.
  if (Exists(to)) return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

bool& PopupsEnded() {
  static bool ended = false;
  return ended;
}

class CNoOwner : public IAlertOwner {
 public:
  IBrowserGate2* gate() const override { return nullptr; }
};

}  // namespace

struct CDownloadTracker::Saving {
  std::shared_ptr<CDownloadTracker> tracker;
  WebKitDownload* download = nullptr;
  std::string folder;
  std::u16string name;     // the final file's name
  std::string finalPath;   // reserved while it runs
  std::string partPath;    // what WebKit writes
  std::u16string failure;  // why it failed; empty while all is well
  bool ended = false;
};

CDownloadTracker::CDownloadTracker(DownloadSinks sinks) : sinks_(std::move(sinks)) {}

std::string CDownloadTracker::DownloadFolder() {
  const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // user-dirs.dirs names the home folder itself for a folder the user turned off.
  if (xdg && *xdg && g_strcmp0(xdg, g_get_home_dir()) != 0) return xdg;
  return std::string(g_get_home_dir()) + "/Downloads";
}

void CDownloadTracker::Follow(WebKitDownload* download) {
  auto* saving = new Saving;
  saving->tracker = shared_from_this();
  saving->download = download;
  g_object_set_data_full(G_OBJECT(download), "wisplets-saving", saving, FreeSaving);
  running_.insert(saving);
  g_signal_connect(download, "decide-destination", G_CALLBACK(OnDecideDestination), saving);
  g_signal_connect(download, "received-data", G_CALLBACK(OnReceivedData), saving);
  g_signal_connect(download, "failed", G_CALLBACK(OnFailed), saving);
  g_signal_connect(download, "finished", G_CALLBACK(OnFinished), saving);
}

void CDownloadTracker::FreeSaving(gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  // An ended download gave its name up already; another one may hold it by now.
  if (!saving->ended && !saving->finalPath.empty()) ReservedPaths().erase(saving->finalPath);
  saving->tracker->running_.erase(saving);
  delete saving;
}

gboolean CDownloadTracker::OnDecideDestination(WebKitDownload* download, gchar* suggested,
                                               gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  if (!saving->tracker->ChooseDestination(*saving, suggested ? suggested : "")) {
    webkit_download_cancel(download);
    return TRUE;
  }
  gchar* uri = g_filename_to_uri(saving->partPath.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  saving->tracker->ShowProgress(true);
  return TRUE;
}

bool CDownloadTracker::ChooseDestination(Saving& saving, const std::string& suggested) {
  const std::u16string clean = CleanDownloadName(Utf8ToUtf16(suggested));
  saving.name = clean;
  saving.folder = DownloadFolder();
  if (g_mkdir_with_parents(saving.folder.c_str(), 0755) != 0) {
    saving.failure = u"The folder " + Utf8ToUtf16(saving.folder) + u" cannot be made: " +
                     Utf8ToUtf16(g_strerror(errno));
    return false;
  }
  const std::string& folder = saving.folder;
  const std::u16string name = UniqueDownloadName(clean, [&folder](const std::u16string& candidate) {
    const std::string path = Join(folder, candidate);
    return ReservedPaths().count(path) != 0 || Exists(path) ||
           Exists(path + Utf16ToUtf8(kUnfinishedSuffix));
  });
  if (name.empty()) {
    saving.failure = u"Every name like it is taken in " + Utf8ToUtf16(folder);
    return false;
  }
  saving.name = name;
  saving.finalPath = Join(folder, name);
  saving.partPath = saving.finalPath + Utf16ToUtf8(kUnfinishedSuffix);
  ReservedPaths().insert(saving.finalPath);
  UnfinishedPaths().insert(saving.partPath);
  return true;
}

void CDownloadTracker::OnReceivedData(WebKitDownload*, guint64, gpointer data) {
  static_cast<Saving*>(data)->tracker->ShowProgress(false);
}

void CDownloadTracker::OnFailed(WebKitDownload*, GError* error, gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  if (saving->failure.empty()) {
    saving->failure = Utf8ToUtf16(error && error->message ? error->message : "failed");
  }
}

void CDownloadTracker::OnFinished(WebKitDownload*, gpointer data) {
  auto* saving = static_cast<Saving*>(data);
  saving->tracker->Finish(*saving);
}

void CDownloadTracker::Finish(Saving& saving) {
  if (saving.ended) return;
  saving.ended = true;
  UnfinishedPaths().erase(saving.partPath);
  if (saving.failure.empty() && !saving.partPath.empty() && !Exists(saving.partPath)) {
    // An empty response may reach its end without WebKit making the file.
    const int fd = ::open(saving.partPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      saving.failure = Utf8ToUtf16(g_strerror(errno));
    } else {
      ::close(fd);
    }
  }
  if (saving.failure.empty() && !saving.partPath.empty()) {
    int error = RenameWithoutReplacing(saving.partPath, saving.finalPath);
    if (error == EEXIST) {
      // Someone put a file under the name meanwhile: it stays, the download takes the next.
      ReservedPaths().erase(saving.finalPath);
      const std::string folder = saving.folder;
      const std::string part = saving.partPath;
      saving.name = UniqueDownloadName(saving.name, [&](const std::u16string& candidate) {
        const std::string path = Join(folder, candidate);
        return ReservedPaths().count(path) != 0 || Exists(path) ||
               (Exists(path + Utf16ToUtf8(kUnfinishedSuffix)) &&
                path + Utf16ToUtf8(kUnfinishedSuffix) != part);
      });
      saving.finalPath = saving.name.empty() ? std::string() : Join(folder, saving.name);
      error = saving.finalPath.empty() ? EEXIST
                                       : RenameWithoutReplacing(saving.partPath, saving.finalPath);
    }
    if (error != 0) saving.failure = Utf8ToUtf16(g_strerror(error));
  }
  if (!saving.failure.empty()) {
    // Nothing half-written stays in the user's folder.
    if (!saving.partPath.empty() && g_unlink(saving.partPath.c_str()) != 0 && errno != ENOENT) {
      Log(LogLevel::Warning, "Cannot remove the unfinished download %s: %s",
          saving.partPath.c_str(), g_strerror(errno));
    }
    Log(LogLevel::Warning, "The download of %s failed: %s", Utf16ToUtf8(saving.name).c_str(),
        Utf16ToUtf8(saving.failure).c_str());
    ShowPopup(u"<p>Download of <b>" + EscapeHtml(saving.name) + u"</b> failed.</p><p>" +
              EscapeHtml(saving.failure) + u"</p>");
  } else {
    const std::string open = MakeDownloadLink(saving.finalPath, DownloadLinkAction::Open);
    const std::string folder = MakeDownloadLink(saving.finalPath, DownloadLinkAction::ShowInFolder);
    ShowPopup(u"<p>Downloaded <b>" + EscapeHtml(saving.name) + u"</b></p><p><a href=\"" +
              Utf8ToUtf16(open) + u"\">Open</a> &nbsp; <a href=\"" + Utf8ToUtf16(folder) +
              u"\">Show in Folder</a></p>");
  }
  if (!saving.finalPath.empty()) ReservedPaths().erase(saving.finalPath);
  running_.erase(&saving);
  ShowProgress(true);
}

void CDownloadTracker::ShowProgress(bool force) {
  if (!sinks_.progress) return;
  const gint64 now = g_get_monotonic_time();
  if (!force && now - lastProgress_ < kProgressInterval) return;
  lastProgress_ = now;
  size_t count = 0;
  uint64_t received = 0;
  uint64_t total = 0;
  bool totalKnown = true;
  std::u16string name;
  for (Saving* saving : running_) {
    if (saving->ended || saving->partPath.empty()) continue;
    ++count;
    name = saving->name;
    received += webkit_download_get_received_data_length(saving->download);
    WebKitURIResponse* response = webkit_download_get_response(saving->download);
    const uint64_t length = response ? webkit_uri_response_get_content_length(response) : 0;
    if (length == 0) totalKnown = false;
    total += length;
  }
  sinks_.progress(count == 0 ? std::u16string()
                             : DownloadProgressText(name, count, received, totalKnown ? total : 0));
}

void CDownloadTracker::ShowPopup(const std::u16string& body) {
  if (!sinks_.alerts || PopupsEnded()) return;
  const std::u16string content =
      u"<body style=\"margin:0;padding:10px;font:13px sans-serif;background:#f4f4f4;"
      u"color:#222;border:1px solid #999;box-sizing:border-box;height:100vh;overflow:hidden;"
      u"word-break:break-all\">" +
      body + u"</body>";
  sinks_.alerts->OpenAlert(
      MakeAlertRequest(content, kPopupWidth, kPopupHeight, kPopupSeconds, CVariant()),
      std::make_shared<CNoOwner>());
}

namespace {
constexpr char kTrackerKey[] = "wisplets-downloads";

void FreeTracker(gpointer tracker) {
  delete static_cast<std::shared_ptr<CDownloadTracker>*>(tracker);
}
}  // namespace

// WebKit drops a page whose type it cannot show; a site window saves it instead, as browsers
// do. Error pages are not saved: a failed request is no file.
gboolean OnDecideResponse(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response) ||
      webkit_response_policy_decision_is_mime_type_supported(response)) {
    return FALSE;
  }
  const guint status =
      webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response));
  if (status < 200 || status >= 300) return FALSE;
  webkit_policy_decision_download(decision);
  return TRUE;
}

void AttachDownloads(WebKitWebView* view, std::shared_ptr<CDownloadTracker> tracker) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecideResponse), nullptr);
  g_object_set_data_full(G_OBJECT(view), kTrackerKey,
                         new std::shared_ptr<CDownloadTracker>(std::move(tracker)), FreeTracker);
}

void EndDownloadPopups() {
  PopupsEnded() = true;
}

void RemoveUnfinishedDownloads() {
  for (const std::string& part : UnfinishedPaths()) {
    for (const std::string& path : {part, part + ".wkdownload"}) {
      if (g_unlink(path.c_str()) != 0 && errno != ENOENT) {
        Log(LogLevel::Warning, "Cannot remove the unfinished download %s: %s", path.c_str(),
            g_strerror(errno));
      }
    }
  }
  UnfinishedPaths().clear();
}

void RouteDownload(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  auto* tracker = view ? static_cast<std::shared_ptr<CDownloadTracker>*>(
                             g_object_get_data(G_OBJECT(view), kTrackerKey))
                       : nullptr;
  if (!tracker) {
    Log(LogLevel::Info, "A download no site window shows was cancelled");
    webkit_download_cancel(download);
    return;
  }
  (*tracker)->Follow(download);
}

}  // namespace wisplets
