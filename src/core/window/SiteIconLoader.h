// The site icon of one window. A page names its icon's address (setIcon); the loader fetches
// that icon and asks the service host for a larger one of the same site, in the background,
// then shows the page's own icon as the window's small icon (title bar and tray) and the best
// icon as its big one, and keeps the best icon's file as the Wisplet's icon cache file.
//
// Files:
//   <app data>/icon-cache/<key name>.ico   the bytes of the best icon file found, as downloaded
//                                          (ICO, PNG or any other image format): written for
//                                          the first icon a window loads and afterwards only
//                                          when the service host had a larger icon. Files that
//                                          are no image never reach it.
//                                          Shortcuts and the manager's list show it.
//   <temp>/wisplets-*                      each download; deleted once the icon is decoded and
//                                          the cache copy written.
//
// Every address the window loaded is remembered with its icons (or with none when it failed)
// for the window's lifetime, so that going back to a page downloads nothing. One load runs at
// a time per window; addresses a page names while it runs wait as one, the latest, so that a
// page naming thousands of addresses costs one download after another, never a thread each.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/IconImage.h"

namespace wisplets {

// The address of the larger icon in the service host's reply, or empty when the reply is none:
// the text without the blanks and line ends around it, one line without blanks or control
// characters, at most 2048 units, and with the web schemes only (or none, which the transfer
// reads as a host).
std::u16string HiresIconAddress(const std::u16string& reply);

// The service host's request for a larger version of the icon at `iconAddress` (inserted as
// the page gave it), or empty when nothing may be sent to the service host.
std::u16string HiresIconRequest(const std::u16string& iconAddress);

class CSiteIconLoader {
 public:
  using ShowIcon = std::function<void(const IconImage&)>;

  // `decoder` reads the downloaded files (none: nothing is loaded and the window keeps the
  // program's icon). `showSmall` and `showBig` run on the window's thread.
  CSiteIconLoader(std::shared_ptr<IIconDecoder> decoder, ShowIcon showSmall, ShowIcon showBig);
  // Results of a load still under way are dropped.
  ~CSiteIconLoader();
  CSiteIconLoader(const CSiteIconLoader&) = delete;
  CSiteIconLoader& operator=(const CSiteIconLoader&) = delete;

  // The page named a new icon address. An address loaded before shows its icon at once; a new
  // one is loaded in the background (Services::background), its result handed to the window's
  // thread (IUserInterface::RunLater). `keyName` names the icon cache file; empty: none (a
  // popup window). Without a user interface to hand results to, the load runs here and now.
  void StartIconLoader(const std::u16string& url, const std::u16string& keyName);
  // The window is gone: nothing is shown any more, results under way are dropped.
  void Stop();

  // The icon shown as small window icon and tray icon; null: the program's own.
  const IconImage& smallIcon() const { return smallIcon_; }
  // A load is under way.
  bool loading() const { return loading_; }

  struct Icons {
    IconImage small;
    IconImage big;
  };
  // What was loaded for `url`; nothing when it was never loaded.
  std::optional<Icons> Loaded(const std::u16string& url) const;

  // One load's work, off the window's thread.
  struct Job {
    std::u16string url;
    std::u16string hiresRequest;  // the service host's request; empty: none
    std::u16string cachePath;     // empty: no cache file
    bool firstIcon = false;       // no icon of this window has reached the cache yet
    std::shared_ptr<IIconDecoder> decoder;
  };
  struct Result {
    std::u16string url;
    Icons icons;
    // The window's new big icon, when the cache file's icon changed (first icon or a larger
    // one found).
    std::optional<IconImage> windowBig;
  };
  static Result LoadSiteIcon(const Job& job);

 private:
  struct Channel;

  void Launch(const std::u16string& url, const std::u16string& keyName);
  void OnLoaded(const Result& result);
  void ShowSmall(const IconImage& icon);

  std::shared_ptr<IIconDecoder> decoder_;
  ShowIcon showSmall_;
  ShowIcon showBig_;
  std::shared_ptr<Channel> channel_;
  std::map<std::u16string, Icons> iconMap_;
  std::u16string currentUrl_;  // the page's latest address
  std::u16string loadingUrl_;  // the address of the load under way
  IconImage smallIcon_;
  bool loading_ = false;
  bool cacheWritten_ = false;  // an icon of this window has gone to the cache file
  bool stopped_ = false;
  // The latest address named while a load ran, with its key name.
  std::optional<std::pair<std::u16string, std::u16string>> pending_;
};

}  // namespace wisplets
