#include "window/PageInterface.h"

#include "app/Version.h"
#include "platform/Log.h"
#include "window/Commands.h"

namespace wisplets {
namespace {

// The menu ids 10000 to 11000 name the page's entries, so no more than these can be reached.
constexpr size_t kMaxMenuItems = kCmdLastPageItem - kCmdFirstPageItem + 1;

}  // namespace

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

void CPageInterface::notify(const std::u16string&, int32_t, int32_t, double, const CVariant&) {}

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

std::vector<uint8_t> CPageInterface::getPostBody(const CVariant&, const CVariant&) {
  return {};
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
