// A Wisplet's page zoom: what stored texts mean (bad ones included), how factors are written
// back, the steps of the zoom keys, and keeping the factor in the fake store.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "fakes/FakeRegistry.h"
#include "model/PageZoom.h"
#include "model/Utf.h"
#include "platform/Services.h"

namespace wisplets {
namespace {

TEST(PageZoom, StoredTextsMeanAFactorInRange) {
  struct Case {
    const char* name;
    std::u16string text;
    double factor;
  } cases[] = {
      {"missing or empty", u"", 1.0},
      {"125 %", u"1.25", 1.25},
      {"whole number", u"2", 2.0},
      {"leading point", u".5", 0.5},
      {"trailing point", u"3.", 3.0},
      {"zero", u"0", 1.0},
      {"zero with decimals", u"0.000", 1.0},
      {"negative", u"-1.5", 1.0},
      {"not a number", u"NaN", 1.0},
      {"infinity", u"inf", 1.0},
      {"exponent", u"1e3", 1.0},
      {"decimal comma", u"1,5", 1.0},
      {"blanks around", u" 1.5 ", 1.0},
      {"two points", u"1.2.3", 1.0},
      {"only a point", u".", 1.0},
      {"text", u"big", 1.0},
      {"far too large", u"1000", kLargestZoom},
      {"too small but positive", u"0.01", kSmallestZoom},
      {"a hundred digits", std::u16string(100, u'9'), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(ParseZoomText(c.text), c.factor) << c.name;
  }
}

TEST(PageZoom, FactorsAreWrittenAsShortDecimalTextThatReadsBack) {
  struct Case {
    double factor;
    std::u16string text;
  } cases[] = {
      {1.0, u"1"},      {1.25, u"1.25"}, {0.5, u"0.5"},
      {0.67, u"0.67"},  {5.0, u"5"},     {1.1, u"1.1"},
      {1.004999, u"1"}, {0.3, u"0.3"},   {std::numeric_limits<double>::quiet_NaN(), u"1"},
      {-2.0, u"1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(FormatZoomText(c.factor)), Utf16ToUtf8(c.text)) << c.factor;
    if (std::isfinite(c.factor) && c.factor > 0) {
      EXPECT_NEAR(ParseZoomText(FormatZoomText(c.factor)), c.factor, 0.005) << c.factor;
    }
  }
}

TEST(PageZoom, KeysStepThroughTheUsualFactorsAndStopAtTheEnds) {
  struct Case {
    double from;
    ZoomStep step;
    double to;
  } cases[] = {
      {1.0, ZoomStep::In, 1.1},
      {1.0, ZoomStep::Out, 0.9},
      {1.1, ZoomStep::In, 1.25},
      {0.9, ZoomStep::Out, 0.8},
      // A factor between steps (a stored 1.3) goes to the neighbouring step, not past it.
      {1.3, ZoomStep::In, 1.5},
      {1.3, ZoomStep::Out, 1.25},
      // A factor that only rounds to a step counts as that step.
      {1.2500001, ZoomStep::In, 1.5},
      {0.67, ZoomStep::Out, 0.5},
      {kLargestZoom, ZoomStep::In, kLargestZoom},
      {kSmallestZoom, ZoomStep::Out, kSmallestZoom},
      {3.0, ZoomStep::Reset, 1.0},
      {std::numeric_limits<double>::quiet_NaN(), ZoomStep::In, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(NextZoom(c.from, c.step), c.to)
        << c.from << " step " << static_cast<int>(c.step);
  }
}

class PageZoomStoreTest : public ::testing::Test {
 protected:
  PageZoomStoreTest() : scoped_(Make()) { registry_.SetString(Path(), u"name", u"W"); }
  Services Make() {
    Services services;
    services.registry = &registry_;
    return services;
  }
  static std::u16string Path() { return u"Software\\Veltrix\\Wisplets\\Wisplets\\" + kKey; }
  std::u16string Stored() {
    std::u16string text;
    return registry_.GetString(Path(), kZoomValue, text) ? text : u"<missing>";
  }

  static inline const std::u16string kKey = std::u16string(32, u'a');
  testing::CFakeRegistry registry_;
  CScopedServices scoped_;
};

TEST_F(PageZoomStoreTest, TheFactorIsKeptAndOneRemovesTheValue) {
  EXPECT_DOUBLE_EQ(ReadWispletZoom(kKey), 1.0);
  EXPECT_TRUE(StoreWispletZoom(kKey, 1.25));
  EXPECT_EQ(Utf16ToUtf8(Stored()), "1.25");
  EXPECT_DOUBLE_EQ(ReadWispletZoom(kKey), 1.25);
  EXPECT_TRUE(StoreWispletZoom(kKey, 1.0));
  EXPECT_EQ(Utf16ToUtf8(Stored()), "<missing>");
  EXPECT_TRUE(StoreWispletZoom(kKey, 1.0));  // nothing to remove is no failure
}

TEST_F(PageZoomStoreTest, ABadStoredValueReadsAsItsSafeFactor) {
  registry_.SetString(Path(), kZoomValue, u"1000");
  EXPECT_DOUBLE_EQ(ReadWispletZoom(kKey), kLargestZoom);
  registry_.SetString(Path(), kZoomValue, u"-3");
  EXPECT_DOUBLE_EQ(ReadWispletZoom(kKey), 1.0);
}

TEST_F(PageZoomStoreTest, NoWispletNoKeptZoom) {
  const std::u16string unknown(32, u'b');
  EXPECT_FALSE(StoreWispletZoom(unknown, 2.0));
  EXPECT_FALSE(StoreWispletZoom(u"", 2.0));
  EXPECT_FALSE(StoreWispletZoom(u"a\\b", 2.0));
  EXPECT_DOUBLE_EQ(ReadWispletZoom(u"a\\b"), 1.0);
}

}  // namespace
}  // namespace wisplets
