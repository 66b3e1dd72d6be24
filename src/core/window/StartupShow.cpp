#include "window/StartupShow.h"

namespace wisplets {
namespace {

// Windows' show commands.
constexpr int kShowHide = 0;
constexpr int kShowMinimized = 2;
constexpr int kShowMaximized = 3;
constexpr int kShowMinimize = 6;
constexpr int kShowMinNoActive = 7;
constexpr int kShowRestore = 9;

}  // namespace

std::vector<ShowCommand> ShowStepsAtStart(int showCommand) {
  switch (showCommand) {
    case kShowHide:
      return {};
    case kShowMinimized:
    case kShowMinimize:
    case kShowMinNoActive:
      return {ShowCommand::Minimize, ShowCommand::Show};
    case kShowMaximized:
      return {ShowCommand::Maximize, ShowCommand::Show};
    case kShowRestore:
      return {ShowCommand::Restore};
    default:
      return {ShowCommand::Show};
  }
}

}  // namespace wisplets
