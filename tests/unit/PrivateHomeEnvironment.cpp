// Every unit test runs in a private home of its own (fakes/PrivateHome.h): whatever a test sets
// up itself, the portable logic under test never reaches the user's own folders (the desktop,
// the application data folder, which on Windows is APPDATA's) or the real service host. CTest
// runs each test in a process of its own, so each gets a fresh home; tests that need to know
// the paths make a CPrivateHome of their own.
#include <gtest/gtest.h>

#include <memory>

#include "fakes/PrivateHome.h"

namespace wisplets::testing {
namespace {

class CPrivateHomeEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { home_ = std::make_unique<CPrivateHome>(); }
  void TearDown() override { home_.reset(); }

 private:
  std::unique_ptr<CPrivateHome> home_;
};

[[maybe_unused]] ::testing::Environment* const kPrivateHome =
    ::testing::AddGlobalTestEnvironment(new CPrivateHomeEnvironment);

}  // namespace
}  // namespace wisplets::testing
