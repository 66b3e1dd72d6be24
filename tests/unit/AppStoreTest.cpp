#include <gtest/gtest.h>

#include "fakes/FakeRegistry.h"
#include "fakes/ScopedEnv.h"
#include "model/AppStore.h"
#include "model/IconCache.h"
#include "model/Settings.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

using testing::CFakeRegistry;
using testing::CScopedEnv;

constexpr char16_t kAppKey[] = u"Software\\Veltrix\\Wisplets";

class AppStoreTest : public ::testing::Test {
 protected:
  Services Make() {
    Services services;
    services.registry = &registry_;
    return services;
  }
  CFakeRegistry registry_;
  CScopedServices services_{Make()};
};

TEST_F(AppStoreTest, OpenAppKeyCreatesTheKey) {
  EXPECT_FALSE(registry_.KeyExists(kAppKey));
  EXPECT_TRUE(OpenAppKey().IsOpen());
  EXPECT_TRUE(registry_.KeyExists(kAppKey));
}

TEST_F(AppStoreTest, BrokenStoreFailsQuietly) {
  registry_.broken = true;
  const CRegKey key = OpenAppKey();
  EXPECT_FALSE(key.IsOpen());
  EXPECT_FALSE(key.SetString(u"x", u"y"));
  EXPECT_EQ(ReadRegString(key, u"x"), u"");
  EXPECT_FALSE(key.Create(u"a\\b").IsOpen());
  EXPECT_EQ(GetMachineId(), u"");
}

TEST_F(AppStoreTest, ReadRegStringReturnsValuesOfAnyLengthWhole) {
  const std::u16string longText(100000, u'\u00e9');
  registry_.SetString(kAppKey, u"values", longText);
  EXPECT_EQ(ReadRegString(OpenAppKey(), u"values"), longText);
  EXPECT_EQ(ReadRegString(OpenAppKey(), u"VALUES"), longText) << "names ignore ASCII case";
  EXPECT_EQ(ReadRegString(OpenAppKey(), u"missing"), u"");
}

TEST_F(AppStoreTest, ReadRegStringCutsAtTheFirstNul) {
  OpenAppKey().SetString(u"v", std::u16string(u"ab\0cd", 5));
  EXPECT_EQ(ReadRegString(OpenAppKey(), u"v"), u"ab");
}

TEST_F(AppStoreTest, ReadRegStringOfADwordReadsItsBytesAsText) {
  OpenAppKey().SetDword(u"d", 0x00620061);  // the bytes of "ab" in UTF-16LE
  EXPECT_EQ(ReadRegString(OpenAppKey(), u"d"), u"ab");
  uint32_t value = 0;
  EXPECT_TRUE(OpenAppKey().QueryDword(u"d", value));
  EXPECT_EQ(value, 0x00620061u);
  EXPECT_FALSE(OpenAppKey().QueryDword(u"missing", value));
  OpenAppKey().SetString(u"s", u"12");
  EXPECT_FALSE(OpenAppKey().QueryDword(u"s", value)) << "only a REG_DWORD reads as a number";
}

struct MachineIdCase {
  const char16_t* magic;
  const char16_t* id;
};

class MachineIdTest : public AppStoreTest, public ::testing::WithParamInterface<MachineIdCase> {};

TEST_P(MachineIdTest, StripsBracesAndHyphensAndLowerCases) {
  registry_.SetString(kAppKey, u"magic", GetParam().magic);
  EXPECT_EQ(GetMachineId(), GetParam().id);
}

INSTANTIATE_TEST_SUITE_P(Table, MachineIdTest,
                         ::testing::Values(MachineIdCase{u"{0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D}",
                                                         u"0a1b2c3d4e5f6a7b8c9d0e1f2a3b4c5d"},
                                           MachineIdCase{u"", u""}, MachineIdCase{u"{}--", u""},
                                           MachineIdCase{u"}a{B-c", u"abc"},
                                           MachineIdCase{u"X Y&z", u"x y&z"}));

TEST_F(AppStoreTest, SettingsComeFromEnvironmentThenStoreThenDefault) {
  CScopedEnv unset("WISPLETS_TUTORIAL_URL", std::nullopt);
  const std::u16string builtIn = GetSetting(Setting::TutorialUrl);
  EXPECT_FALSE(builtIn.empty());
  registry_.SetString(kAppKey, u"tutorial_url", u"http://stored.test/t");
  EXPECT_EQ(GetSetting(Setting::TutorialUrl), u"http://stored.test/t");
  {
    CScopedEnv set("WISPLETS_TUTORIAL_URL", std::string("http://env.test/t"));
    EXPECT_EQ(GetSetting(Setting::TutorialUrl), u"http://env.test/t");
  }
  EXPECT_EQ(GetSetting(Setting::TutorialUrl), u"http://stored.test/t");
}

TEST_F(AppStoreTest, EverySettingHasADefault) {
  CScopedEnv a("WISPLETS_SERVICE_HOST", std::nullopt);
  CScopedEnv b("WISPLETS_UPDATE_PUBLISHER", std::nullopt);
  EXPECT_FALSE(GetSetting(Setting::ServiceHost).empty());
  EXPECT_FALSE(GetSetting(Setting::UpdatePublisher).empty());
  registry_.SetString(kAppKey, u"SERVICE_HOST", u"");
  EXPECT_EQ(GetSetting(Setting::ServiceHost), u"") << "a stored empty host turns requests off";
}

}  // namespace
}  // namespace wisplets
