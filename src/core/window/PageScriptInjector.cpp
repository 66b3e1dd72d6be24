#include "window/PageScriptInjector.h"

#include "model/TextHelpers.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "window/PageScripts.h"
#include "window/ScriptFolder.h"

namespace wisplets {
namespace {

constexpr char16_t kVerifyStatement[] = u"window.external.verify(typeof SSB == 'object')";

}  // namespace

void CPageScriptInjector::OnPageLoaded() {
  ++generation_;
}

void CPageScriptInjector::Inject(const std::u16string& url) {
  const uint64_t generation = generation_;
  // The page answers through verify() while the statement runs; the answer is read once the
  // statement is done. It is not reset first: when the statement cannot run, the last answer
  // decides.
  page_.RunThen(kVerifyStatement, ScriptSource::Program, [this, generation, url] {
    if (generation != generation_) return;                   // another page has loaded meanwhile
    if (pageInterface_.verifyResult().Low16() != 0) return;  // the page has its own SSB
    RunPageScripts(url, generation);
  });
}

void CPageScriptInjector::RunPageScripts(const std::u16string& url, uint64_t generation) {
  // Override files run first, all of them, then the built-in texts of the scripts no file
  // replaced; a folder that overrides only some scripts therefore changes the order.
  bool loaded[kPageScriptCount] = {};
  const std::u16string folder = OverrideScriptsFolder(programPath_);
  if (!folder.empty()) {
    for (size_t i = 0; i < kPageScriptCount; ++i) {
      const std::u16string text = ReadFileText(platform::JoinPath(folder, kPageScriptFileNames[i]));
      page_.Run(text, ScriptSource::Program);
      loaded[i] = !text.empty();
    }
  }
  for (size_t i = 0; i < kPageScriptCount; ++i) {
    if (loaded[i]) continue;
    page_.Run(WithServiceAddress(platform::FromNarrow(std::string(BuiltInPageScript(i)))),
              ScriptSource::Program);
  }
  if (info_.IsInScope(url) && !info_.script.empty()) RunExtensionScript(generation);
}

void CPageScriptInjector::RunExtensionScript(uint64_t generation) {
  if (info_.scriptAddress.empty()) {
    page_.Run(info_.script, ScriptSource::Page);  // a local file: the user chose it
    return;
  }
  switch (consent_.Find(info_)) {
    case CScriptConsent::State::Agreed:
      page_.Run(info_.script, ScriptSource::Page);
      return;
    case CScriptConsent::State::Refused:
      return;
    case CScriptConsent::State::Asking:
      // A page that finishes loading while the question is open waits for the answer.
      deferredGeneration_ = generation;
      return;
    case CScriptConsent::State::Unasked:
      break;
  }
  consent_.BeginQuestion();
  deferredGeneration_ = 0;
  const std::weak_ptr<char> alive = alive_;
  const bool agreed =
      frame_.ConfirmDownloadedScript(info_.name, info_.url, SplitUrl(info_.scriptAddress).host);
  if (alive.expired()) return;
  consent_.Answer(info_, agreed ? Consent::Agreed : Consent::Refused);
  // The script goes into the page that is there now, if that page is waiting for it: the one
  // that asked, or one that loaded while the question was open.
  const bool pageWaits = generation == generation_ || deferredGeneration_ == generation_;
  if (agreed && pageWaits) page_.Run(info_.script, ScriptSource::Page);
}

}  // namespace wisplets
