// A recording notification-area icon for unit tests of the tray logic: it keeps what the
// logic set, lets a test say whether a tray shows it and whether Control is held, and plays
// the user or a panel through the events it was created with.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/TrayIcon.h"

namespace wisplets::testing {

class CFakeTrayIcon : public IPlatformTrayIcon {
 public:
  explicit CFakeTrayIcon(ITrayIconEvents& events) : events(events) {}

  bool Add(const std::u16string& text, const IconImage& image) override {
    ++adds;
    tooltip = text;
    icon = image;
    return canAdd;
  }
  bool SetTooltip(const std::u16string& text) override {
    tooltip = text;
    ++tooltipSets;
    return true;
  }
  bool SetIcon(const IconImage& image) override {
    icon = image;
    ++iconSets;
    return true;
  }
  void SetIdentity(const std::u16string& name) override { identity = name; }
  void SetBadge(uint64_t count) override { badges.push_back(count); }
  void Remove() override { ++removes; }
  bool IsShown() const override { return shownInTray; }
  ControlKey ReadControlKey() const override { return control; }
  void ShowMenu(const TrayMenu& menu, MenuPlace place) override {
    menus.push_back(menu);
    places.push_back(place);
  }
  void UpdateMenu(const TrayMenu& menu) override { updates.push_back(menu); }

  ITrayIconEvents& events;
  bool canAdd = true;
  bool shownInTray = true;
  ControlKey control = ControlKey::Up;

  int adds = 0;
  int removes = 0;
  int tooltipSets = 0;
  int iconSets = 0;
  std::u16string tooltip;
  IconImage icon;
  std::u16string identity;
  std::vector<TrayMenu> menus;
  std::vector<MenuPlace> places;
  std::vector<TrayMenu> updates;
  std::vector<uint64_t> badges;
};

// Makes fake icons and keeps a pointer to the last one (owned by the window's logic).
class CFakeTrayIconFactory : public ITrayIconFactory {
 public:
  std::unique_ptr<IPlatformTrayIcon> CreateTrayIcon(ITrayIconEvents& events) override {
    auto icon = std::make_unique<CFakeTrayIcon>(events);
    icon->canAdd = canAdd;
    icon->shownInTray = shownInTray;
    last = icon.get();
    ++created;
    return icon;
  }

  bool canAdd = true;
  bool shownInTray = true;
  int created = 0;
  CFakeTrayIcon* last = nullptr;
};

}  // namespace wisplets::testing
