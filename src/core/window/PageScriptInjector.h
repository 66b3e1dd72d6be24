// The page scripts of a site window's pages. Every completed page of the main window, unless
// it has an `SSB` of its own, gets the seven page scripts (override files from the
// "javascripts" folder first, then the built-in texts of the rest) and then the Wisplet's
// extension script; a downloaded extension script runs only with the user's consent.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/WispletInfo.h"
#include "platform/SiteWindow.h"
#include "window/PageInterface.h"
#include "window/PageRunner.h"
#include "window/ScriptConsent.h"

namespace wisplets {

class CPageScriptInjector {
 public:
  // `frame` asks the user about downloaded scripts; `pageInterface` holds the page's answer to
  // the verify statement. `programPath` is the program's file: the "javascripts" override
  // folder is looked for beside it (ScriptFolder.h).
  CPageScriptInjector(IWindowFrame& frame, CPageRunner& page, const CWispletInfo& info,
                      const CPageInterface& pageInterface, std::u16string programPath)
      : frame_(frame),
        page_(page),
        info_(info),
        pageInterface_(pageInterface),
        programPath_(std::move(programPath)) {}
  CPageScriptInjector(const CPageScriptInjector&) = delete;
  CPageScriptInjector& operator=(const CPageScriptInjector&) = delete;

  // A top-level page finished loading (the start page too): from now on, statements started
  // for earlier pages put no more scripts into any page.
  void OnPageLoaded();
  // Puts the scripts into the page that loaded last, whose address is `url`: first asks the
  // page whether it has `SSB` itself (the verify statement), and goes on once that statement
  // is done, if no other page has loaded by then.
  void Inject(const std::u16string& url);

 private:
  void RunPageScripts(const std::u16string& url, uint64_t generation);
  void RunExtensionScript(uint64_t generation);

  IWindowFrame& frame_;
  CPageRunner& page_;
  const CWispletInfo& info_;
  const CPageInterface& pageInterface_;
  std::u16string programPath_;
  // Counts completed page loads, so a script continuation that outlived its page does not
  // put scripts into the next one.
  uint64_t generation_ = 0;
  CScriptConsent consent_;
  // The page load that skipped the extension script while the question was open.
  uint64_t deferredGeneration_ = 0;
  // Expires with the object, so that a question that outlived the window touches nothing.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace wisplets
