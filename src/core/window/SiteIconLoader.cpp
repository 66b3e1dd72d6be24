#include "window/SiteIconLoader.h"

#include <mutex>

#include "model/IconCache.h"
#include "model/TextHelpers.h"
#include "net/Http.h"
#include "net/ServiceHost.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Services.h"
#include "platform/UserInterface.h"

namespace wisplets {
namespace {

constexpr char16_t kHiresRequest[] = u"/hires.favicon/get.php?url=";
constexpr size_t kMaxHiresAddressLength = 2048;
// Longer addresses are no icon's (and no server takes them): they are not fetched, nor sent to
// the service host.
constexpr size_t kMaxIconAddressLength = 8192;
// One load runs at a time per window, so a server that trickles an icon must not hold up the
// next address for long.
constexpr uint32_t kIconDeadlineSeconds = 60;

bool IsBlankOrLineEnd(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

std::u16string DownloadIconFile(const std::u16string& address) {
  return DownloadToTempFileBounded(address, kMaxIconFileBytes, kIconDeadlineSeconds);
}

void DeleteTempFile(const std::u16string& path) {
  if (!path.empty()) platform::DeleteFilePath(path);
}

}  // namespace

std::u16string HiresIconAddress(const std::u16string& reply) {
  size_t begin = 0;
  size_t end = reply.size();
  while (begin < end && IsBlankOrLineEnd(reply[begin])) ++begin;
  while (end > begin && IsBlankOrLineEnd(reply[end - 1])) --end;
  if (begin == end || end - begin > kMaxHiresAddressLength) return {};
  std::u16string address = reply.substr(begin, end - begin);
  // An error page, a message or several lines are no address: fetching them would only send
  // a page's text to some host.
  for (const char16_t c : address) {
    if (c <= u' ' || c == 0x7F) return {};
  }
  // Only web addresses are fetched; text without a scheme is read as host and path.
  const size_t schemeEnd = address.find(u"://");
  if (schemeEnd != std::u16string::npos) {
    const std::u16string scheme = address.substr(0, schemeEnd);
    if (!EqualsNoCaseAscii(scheme, u"http") && !EqualsNoCaseAscii(scheme, u"https")) return {};
  }
  return address;
}

std::u16string HiresIconRequest(const std::u16string& iconAddress) {
  return ServiceHostAddress(kHiresRequest + iconAddress);
}

// What the window's thread and the loads under way share: the user interface that takes
// results to the window's thread, and the loader they go to. The user interface is cleared
// under the lock when the window goes, so a load that ends afterwards posts nothing; the
// loader is set and cleared on the window's thread only, where the posted results run.
struct CSiteIconLoader::Channel {
  std::mutex mutex;
  IUserInterface* ui = nullptr;
  CSiteIconLoader* owner = nullptr;
};

CSiteIconLoader::CSiteIconLoader(std::shared_ptr<IIconDecoder> decoder, ShowIcon showSmall,
                                 ShowIcon showBig)
    : decoder_(std::move(decoder)),
      showSmall_(std::move(showSmall)),
      showBig_(std::move(showBig)),
      channel_(std::make_shared<Channel>()) {
  channel_->owner = this;
}

CSiteIconLoader::~CSiteIconLoader() {
  Stop();
}

void CSiteIconLoader::Stop() {
  stopped_ = true;
  pending_.reset();
  {
    std::lock_guard<std::mutex> lock(channel_->mutex);
    channel_->ui = nullptr;
  }
  channel_->owner = nullptr;
}

std::optional<CSiteIconLoader::Icons> CSiteIconLoader::Loaded(const std::u16string& url) const {
  const auto it = iconMap_.find(url);
  if (it == iconMap_.end()) return std::nullopt;
  return it->second;
}

void CSiteIconLoader::StartIconLoader(const std::u16string& url, const std::u16string& keyName) {
  if (stopped_ || !decoder_) return;
  currentUrl_ = url;
  const auto known = iconMap_.find(url);
  if (known != iconMap_.end()) {
    // Whatever waited is out of date now: this address is the page's latest.
    pending_.reset();
    ShowSmall(known->second.small);
    return;
  }
  if (loading_) {
    if (url == loadingUrl_) {
      pending_.reset();
    } else {
      pending_.emplace(url, keyName);
    }
    return;
  }
  Launch(url, keyName);
}

void CSiteIconLoader::Launch(const std::u16string& url, const std::u16string& keyName) {
  Job job;
  job.url = url;
  // Read here, on the window's thread, with the settings and folders in force.
  if (url.size() <= kMaxIconAddressLength) job.hiresRequest = HiresIconRequest(url);
  job.cachePath = keyName.empty() ? std::u16string() : GetIconCachePath(keyName);
  // One load at a time: no other can write the cache before this one's result is recorded.
  // An address that failed does not count: the window's first icon is the first that loads.
  job.firstIcon = !cacheWritten_;
  job.decoder = decoder_;
  loading_ = true;
  loadingUrl_ = url;

  const Services& services = CurrentServices();
  if (!services.ui) {
    OnLoaded(LoadSiteIcon(job));
    return;
  }
  {
    std::lock_guard<std::mutex> lock(channel_->mutex);
    channel_->ui = services.ui;
  }
  std::shared_ptr<Channel> channel = channel_;
  auto work = [channel, job] {
    Result result = LoadSiteIcon(job);
    std::lock_guard<std::mutex> lock(channel->mutex);
    if (!channel->ui) return;  // the window is gone
    channel->ui->RunLater(0, [channel, result = std::move(result)] {
      if (channel->owner) channel->owner->OnLoaded(result);
    });
  };
  if (services.background) {
    services.background->Post(std::move(work));
  } else {
    work();
  }
}

void CSiteIconLoader::OnLoaded(const Result& result) {
  loading_ = false;
  loadingUrl_.clear();
  if (stopped_) return;
  iconMap_.emplace(result.url, result.icons);
  if (result.windowBig) {
    cacheWritten_ = true;
    if (showBig_) showBig_(*result.windowBig);
  }
  // A load that ends after the page named another address shows nothing: the small icon is
  // always the page's latest.
  if (result.url == currentUrl_ && result.icons.small) ShowSmall(result.icons.small);
  if (!pending_) return;
  const std::pair<std::u16string, std::u16string> next = *pending_;
  pending_.reset();
  StartIconLoader(next.first, next.second);
}

void CSiteIconLoader::ShowSmall(const IconImage& icon) {
  // A failed address leaves the icon shown before.
  if (!icon || icon == smallIcon_) return;
  smallIcon_ = icon;
  if (showSmall_) showSmall_(icon);
}

CSiteIconLoader::Result CSiteIconLoader::LoadSiteIcon(const Job& job) {
  Result result;
  result.url = job.url;
  if (job.url.empty() || job.url.size() > kMaxIconAddressLength || !job.decoder) return result;

  const std::u16string smallFile = DownloadIconFile(job.url);
  if (!smallFile.empty()) {
    result.icons.small = job.decoder->LoadIconFile(smallFile, IconSize::Natural);
  }
  if (!result.icons.small) Log(LogLevel::Debug, "a page's icon did not load as an image");

  std::u16string bigFile;
  const std::u16string bigAddress =
      job.hiresRequest.empty() ? u"" : HiresIconAddress(FetchUrlText(job.hiresRequest));
  if (!bigAddress.empty()) {
    bigFile = DownloadIconFile(bigAddress);
    if (!bigFile.empty()) result.icons.big = job.decoder->LoadIconFile(bigFile, IconSize::Big);
    if (!result.icons.big) Log(LogLevel::Debug, "the service host's larger icon did not load");
  }

  // The cache keeps the best icon: the first one a window finds, and later only a larger one.
  // A file that did not decode (an error page, say) never replaces what the cache holds.
  if (job.firstIcon || result.icons.big) {
    const std::u16string& best = result.icons.big ? bigFile : smallFile;
    const IconImage& bestIcon = result.icons.big ? result.icons.big : result.icons.small;
    if (bestIcon) {
      if (!job.cachePath.empty() && !platform::CopyFilePath(best, job.cachePath)) {
        Log(LogLevel::Warning, "cannot write the Wisplet's icon cache file");
      }
      result.windowBig = bestIcon;
    }
  }
  // The decoded icons hold their pixels; the downloads are of no further use.
  DeleteTempFile(smallFile);
  DeleteTempFile(bigFile);
  return result;
}

}  // namespace wisplets
