// The shell contract (tests/contract/ShellContract.h) against the Linux shell, in a private home
// without a session, so that nothing can reach the user's own browser.
#include <gtest/gtest.h>

#include "ShellTestSupport.h"
#include "contract/ShellContract.h"
#include "linux/system/ShellLinux.h"

namespace wisplets {
namespace {

class CLinuxTestShell {
 public:
  CLinuxTestShell() { shelltest::UsePrivateHome(env_, home_.path()); }

  IShell& shell() { return shell_; }

 private:
  testing::CTempFolder home_;
  testing::CScopedEnv env_;
  CShellLinux shell_;
};

}  // namespace

namespace contract {
INSTANTIATE_TYPED_TEST_SUITE_P(LinuxShellContract, ShellContract, CLinuxTestShell);
}  // namespace contract
}  // namespace wisplets
