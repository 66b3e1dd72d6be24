#include "update/UpdateCheck.h"

namespace wisplets {

UpdateCheckResult CheckForUpdates(UpdateCheck) { return UpdateError; }

void StartUpdateCheck() {}

}  // namespace wisplets
