#include "window/PageInterface.h"

#include "app/Version.h"
#include "notify/AlertRules.h"
#include "platform/Log.h"
#include "window/Commands.h"

namespace wisplets {
namespace {

// The menu ids 10000 to 11000 name the page's entries, so no more than these can be reached.
constexpr size_t kMaxMenuItems = kCmdLastPageItem - kCmdFirstPageItem + 1;

}  // namespace

class CPageInterface::COwnerHandle : public IAlertOwner {
 public:
  explicit COwnerHandle(CPageInterface* page) : page_(page) {}
  IBrowserGate2* gate() const override { return page_ && !page_->gone() ? page_ : nullptr; }
  void Cut() { page_ = nullptr; }

 private:
  CPageInterface* page_;
};

CPageInterface::~CPageInterface() {
  if (ownerHandle_) ownerHandle_->Cut();
}

std::u16string CPageInterface::version() {
  return kVersionText;
}

bool CPageInterface::visible() {
  if (gone()) return false;
  return !frame_.IsMinimised();
}

// Popup windows load no definition, so they have no Wisplet key: they keep no preferences.
void CPageInterface::setValue(int32_t isSession, const std::u16string& value) {
  if (gone() || info_.keyName.empty()) return;
  info_.WritePrefs(isSession != 0, value);
}

std::u16string CPageInterface::getValue(int32_t isSession) {
  if (gone() || info_.keyName.empty()) return {};
  return info_.ReadPrefs(isSession != 0);
}

void CPageInterface::setIcon(const std::u16string& url) {
  if (gone() || url == iconUrl_) return;
  iconUrl_ = url;
  if (iconListener_) iconListener_(url);
}

void CPageInterface::addMenuItem(const std::u16string& title, const std::u16string& action,
                                 int32_t disabled) {
  if (gone() || menuItems_.size() >= kMaxMenuItems) return;
  menuItems_.push_back(MenuItem{title, action, disabled != 0});
}

void CPageInterface::clearMenuItems() {
  if (gone()) return;
  menuItems_.clear();
}

// Each call opens one popup of its own; the window keeps no list of them.
void CPageInterface::notify(const std::u16string& content, int32_t width, int32_t height,
                            double delay, const CVariant& transparent) {
  if (gone() || alerts_ == nullptr) return;
  // The page is told nothing: muting is the user's business, not the site's.
  if ((muted_ && muted_()) || alerts_->PagePopupsSilenced()) {
    Log(LogLevel::Debug, "a notification popup was silenced");
    return;
  }
  if (!ownerHandle_) ownerHandle_ = std::make_shared<COwnerHandle>(this);
  alerts_->OpenAlert(MakeAlertRequest(content, width, height, delay, transparent), ownerHandle_);
}

void CPageInterface::navigate(const std::u16string& url) {
  if (gone()) return;
  if (!MayPageNavigateTo(url, navigation_, page_.workingFolder())) {
    // The address is the page's text; it is not logged.
    Log(LogLevel::Debug, "a page asked to navigate to an address its Wisplet may not show");
    return;
  }
  page_.Navigate(url);
  ensureVisible();
}

// A window that is gone answers with an empty body, as its other members answer with defaults.
PostBodyStatus CPageInterface::getPostBody(const CVariant& formVars, const CVariant& fileVarNames,
                                           IPostBodySink& body) {
  if (gone()) return PostBodyStatus::Built;
  const PostBodyContent content = ReadPostBodyContent(
      formVars, fileVarNames,
      droppedFiles_ != nullptr ? *droppedFiles_ : std::vector<std::u16string>());
  CSystemPostBodyFiles systemFiles;
  return WritePostBody(content, postBodyFiles_ != nullptr ? *postBodyFiles_ : systemFiles, body);
}

void CPageInterface::ensureVisible() {
  if (gone()) return;
  frame_.BringToFront();
}

void CPageInterface::verify(const CVariant& value) {
  if (gone()) return;
  verifyResult_ = value;
}

}  // namespace wisplets
