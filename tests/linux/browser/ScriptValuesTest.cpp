// The extension's conversions of script values to the page interface's declared types, run in
// a plain JavaScriptCore context: the same engine and API as in a web process, without one.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "linux/webext/PageInterface.h"
#include "linux/webext/ScriptValues.h"

// The engine keeps strings and structures of a virtual machine until the machine goes, and this
// program's one machine lives until the process ends: not leaks of ours. Read by the leak
// sanitizer in sanitizer builds only.
extern "C" const char* __lsan_default_suppressions() {
  // One rule a line: the sanitizer drops a leak when a frame of its allocation stack matches the
  // pattern, here the engine library's file name.
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace wisplets {
namespace {

class ScriptValuesTest : public ::testing::Test {
 protected:
  // Every test gets a fresh global object in one virtual machine that lives as long as the
  // process, as in a web process. (Destroying a virtual machine runs code of the engine that
  // the undefined behaviour sanitizer misreads, lacking the engine's type information.)
  void SetUp() override {
    static JSCVirtualMachine* const machine = jsc_virtual_machine_new();
    context_ = jsc_context_new_with_virtual_machine(machine);
  }
  // Dropping the context drops what a test did to its global object, so a replaced Object.keys or
  // toWellFormed does not reach the next test.
  void TearDown() override { g_object_unref(context_); }

  // Converts the value of `expression`; nullopt when the conversion refused or threw, with the
  // outcome in `outcome`.
  std::optional<CVariant> Convert(const char* expression, GateParam param,
                                  ArgumentConversion* outcome = nullptr) {
    JSCValue* value = jsc_context_evaluate(context_, expression, -1);
    // The expression itself must not throw, so an exception found later belongs to the conversion.
    EXPECT_EQ(jsc_context_get_exception(context_), nullptr) << expression;
    CVariant out;
    const ArgumentConversion result = ConvertArgument(context_, value, param, out);
    if (outcome != nullptr) *outcome = result;
    g_object_unref(value);
    // Clears what a throwing conversion left behind, so the next one in this context starts
    // without a pending exception. A test that looks at that exception has to call ConvertArgument
    // itself.
    jsc_context_clear_exception(context_);
    if (result != ArgumentConversion::Converted) return std::nullopt;
    return out;
  }

  // Runs a script in the test's own context, both to change its globals before a conversion and to
  // read back values stored there. The text handed out by the engine is ours to free; a null one
  // becomes an empty string.
  std::string Evaluate(const char* expression) {
    JSCValue* value = jsc_context_evaluate(context_, expression, -1);
    char* text = jsc_value_to_string(value);
    std::string result = text != nullptr ? text : "";
    g_free(text);
    g_object_unref(value);
    return result;
  }

  JSCContext* context_ = nullptr;
};

// The expected text is a string object with its own length, not a pointer, so that the case with a
// null character in the middle compares all three of its units.
struct TextCase {
  const char* expression;
  std::u16string expected;
};

// Follows the script's own string conversion (-0 gives "0", an array joins its items with commas),
// except that undefined becomes the empty text and not "undefined".
TEST_F(ScriptValuesTest, TextParametersTakeStringsAndConvertOtherValues) {
  const TextCase cases[] = {
      {"'abc'", u"abc"},
      {"''", u""},
      {"12.5", u"12.5"},
      {"-0", u"0"},
      {"true", u"true"},
      {"undefined", u""},
      {"[1, 2]", u"1,2"},
      {"({toString: function () { return 'obj'; }})", u"obj"},
      {"'a\\u0000b'", std::u16string(u"a\0b", 3)},
      {"'caf\\u00e9 \\u20ac \\ud83d\\ude00'", u"caf\u00e9 \u20ac \U0001F600"},
      // An unpaired surrogate has no UTF-8 form; it arrives as the replacement character.
      {"'a\\ud800b'", u"a\uFFFDb"},
  };
  for (const TextCase& c : cases) {
    const auto value = Convert(c.expression, GateParam::Text);
    // Stops the test here on an empty result, because the lines below dereference it.
    ASSERT_TRUE(value.has_value()) << c.expression;
    EXPECT_EQ(value->kind(), CVariant::Kind::String) << c.expression;
    EXPECT_EQ(value->stringValue(), c.expected) << c.expression;
  }
}

struct IntCase {
  const char* expression;
  int32_t expected;
};

// The page's replacement throws, so a conversion that called it would end without a value. The
// text holds a lone low surrogate at its start and a lone high one at its end; each becomes
// U+FFFD.
TEST_F(ScriptValuesTest, UnpairedSurrogatesSurviveAPageThatReplacedToWellFormed) {
  Evaluate("String.prototype.toWellFormed = function () { throw new Error('gone'); }");
  const auto value = Convert("'\\udc00x\\ud800'", GateParam::Text);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->stringValue(), u"\uFFFDx\uFFFD");
}

// Fractions are cut towards zero and the rest wraps modulo 2^32: 4294967297 is 2^32 + 1 and gives
// 1, while 2147483648 is one above the largest int32 and wraps to the smallest. True is the
// exception to the script rule: it gives -1, not 1. The smallest value is written as a subtraction
// because 2147483648 alone does not fit an int.
TEST_F(ScriptValuesTest, IntegerParametersFollowToInt32WithAutomationBooleans) {
  const IntCase cases[] = {
      {"7", 7},
      {"7.9", 7},
      {"-7.9", -7},
      {"NaN", 0},
      {"Infinity", 0},
      {"4294967297", 1},
      {"2147483648", -2147483647 - 1},
      {"'12'", 12},
      {"' 0x10 '", 16},
      {"'abc'", 0},
      {"''", 0},
      {"true", -1},
      {"false", 0},
      {"undefined", 0},
      {"({valueOf: function () { return 3; }})", 3},
  };
  for (const IntCase& c : cases) {
    const auto value = Convert(c.expression, GateParam::Int32);
    ASSERT_TRUE(value.has_value()) << c.expression;
    EXPECT_EQ(value->kind(), CVariant::Kind::Int32) << c.expression;
    EXPECT_EQ(value->int32Value(), c.expected) << c.expression;
  }
}

// Only NaN is replaced by 0; an infinity passes through. Since NaN equals nothing, not even
// itself, the plain comparison below would fail if one came out.
TEST_F(ScriptValuesTest, DoubleParametersTakeNumbersWithNaNAsZero) {
  const struct {
    const char* expression;
    double expected;
  } cases[] = {
      {"2.5", 2.5}, {"'5'", 5},   {"NaN", 0},       {"'x'", 0},
      {"true", -1}, {"false", 0}, {"undefined", 0}, {"-Infinity", -INFINITY},
  };
  for (const auto& c : cases) {
    const auto value = Convert(c.expression, GateParam::Double);
    ASSERT_TRUE(value.has_value()) << c.expression;
    EXPECT_EQ(value->kind(), CVariant::Kind::Double) << c.expression;
    EXPECT_EQ(value->doubleValue(), c.expected) << c.expression;
  }
}

// Null is refused where undefined is converted (to empty text or 0). A null pointer in place of a
// script value is refused as well.
TEST_F(ScriptValuesTest, NullAndMissingValuesAreRefusedForDeclaredTypes) {
  for (GateParam param : {GateParam::Text, GateParam::Int32, GateParam::Double}) {
    // Starts as the opposite of what is expected, so the check below proves that the conversion
    // reported its outcome.
    ArgumentConversion outcome = ArgumentConversion::Converted;
    EXPECT_FALSE(Convert("null", param, &outcome).has_value());
    EXPECT_EQ(outcome, ArgumentConversion::Refused);
    CVariant out;
    EXPECT_EQ(ConvertArgument(context_, nullptr, param, out), ArgumentConversion::Refused);
  }
  // A variant accepts the script's null, but a null pointer is refused even here.
  CVariant out;
  EXPECT_EQ(ConvertArgument(context_, nullptr, GateParam::Variant, out),
            ArgumentConversion::Refused);
}

// Symbol('s') needs no page code to fail: the engine throws a TypeError when a symbol is turned
// into text. In the last case one throwing getter fails the whole conversion, although the
// property y could be read.
TEST_F(ScriptValuesTest, PageCodeThatThrowsDuringConversionLeavesItsException) {
  const struct {
    const char* expression;
    GateParam param;
  } cases[] = {
      {"({toString: function () { throw new Error('boom'); }})", GateParam::Text},
      {"Symbol('s')", GateParam::Text},
      {"({valueOf: function () { throw new Error('boom'); }})", GateParam::Int32},
      {"({valueOf: function () { throw new Error('boom'); }})", GateParam::Double},
      {"({get x() { throw new Error('boom'); }, y: 'ok'})", GateParam::Values},
  };
  for (const auto& c : cases) {
    // Calls the conversion directly, because Convert would clear the exception examined here.
    JSCValue* value = jsc_context_evaluate(context_, c.expression, -1);
    CVariant out;
    EXPECT_EQ(ConvertArgument(context_, value, c.param, out), ArgumentConversion::Threw)
        << c.expression;
    EXPECT_NE(jsc_context_get_exception(context_), nullptr) << c.expression;
    // Cleared between cases; otherwise the exception of one case would satisfy the check of the
    // next.
    jsc_context_clear_exception(context_);
    g_object_unref(value);
  }
}

// A number is an Int32 only when that loses nothing: -2147483648 still fits, 2147483648 is one too
// large, and -0 stays a Double because an integer has no negative zero. Functions and symbols
// count as objects.
TEST_F(ScriptValuesTest, VariantsKeepTheScriptTypes) {
  const struct {
    const char* expression;
    CVariant::Kind kind;
  } cases[] = {
      {"undefined", CVariant::Kind::Empty},
      {"null", CVariant::Kind::Null},
      {"false", CVariant::Kind::Bool},
      {"5", CVariant::Kind::Int32},
      {"-2147483648", CVariant::Kind::Int32},
      {"2147483648", CVariant::Kind::Double},
      {"-0", CVariant::Kind::Double},
      {"2.5", CVariant::Kind::Double},
      {"NaN", CVariant::Kind::Double},
      {"'s'", CVariant::Kind::String},
      {"({a: 'b'})", CVariant::Kind::Object},
      {"[1]", CVariant::Kind::Object},
      {"(function () {})", CVariant::Kind::Object},
      {"Symbol()", CVariant::Kind::Object},
  };
  for (const auto& c : cases) {
    const auto value = Convert(c.expression, GateParam::Variant);
    ASSERT_TRUE(value.has_value()) << c.expression;
    EXPECT_EQ(value->kind(), c.kind) << c.expression;
    // Only getPostBody's arguments read an object's values.
    EXPECT_TRUE(value->textProperties().empty()) << c.expression;
  }
  EXPECT_EQ(Convert("5", GateParam::Variant)->int32Value(), 5);
  EXPECT_TRUE(Convert("true", GateParam::Variant)->boolValue());
  EXPECT_EQ(Convert("'s'", GateParam::Variant)->stringValue(), u"s");
}

// Properties come in the object's own order, b before a, not sorted. Values that are not strings
// are left out, not converted, while an empty string is kept. An array yields its indexes as
// names, and inherited or non-enumerable properties are skipped.
TEST_F(ScriptValuesTest, FormValuesAreTheOwnTextPropertiesInOrder) {
  using P = CVariant::TextProperties;
  const struct {
    const char* expression;
    P expected;
  } cases[] = {
      {"({b: '2', a: '1', n: 5, t: true, o: {}, u: undefined, s: ''})",
       P{{u"b", u"2"}, {u"a", u"1"}, {u"s", u""}}},
      {"['f1', 'f2', 3]", P{{u"0", u"f1"}, {u"1", u"f2"}}},
      {"Object.create({inherited: 'i'}, {own: {value: 'o', enumerable: true}, "
       "hidden: {value: 'h', enumerable: false}})",
       P{{u"own", u"o"}}},
      {"({'caf\\u00e9': '\\u20ac'})", P{{u"caf\u00e9", u"\u20ac"}}},
      {"({})", P{}},
  };
  for (const auto& c : cases) {
    const auto value = Convert(c.expression, GateParam::Values);
    ASSERT_TRUE(value.has_value()) << c.expression;
    EXPECT_EQ(value->kind(), CVariant::Kind::Object) << c.expression;
    EXPECT_EQ(value->textProperties(), c.expected) << c.expression;
  }
}

// Object.keys now returns a string, yet names and order come out as before: the conversion must
// not list properties through a function the page can replace.
TEST_F(ScriptValuesTest, FormValuesSurviveAPageThatReplacedObjectKeys) {
  Evaluate("Object.keys = function () { return 'not an array'; }");
  const auto value = Convert("({b: '2', a: '1'})", GateParam::Values);
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(value->textProperties(), (CVariant::TextProperties{{u"b", u"2"}, {u"a", u"1"}}));
}

TEST_F(ScriptValuesTest, ResultsBecomeScriptStringsAndByteArrays) {
  // The length is given because the literal holds a null character. Six units: a, null, b, the
  // euro sign and the two surrogates of the last character. The euro sign at index 3 is 0x20AC, or
  // 8364.
  JSCValue* text = NewScriptText(context_, std::u16string(u"a\0b\u20ac\U0001F600", 6));
  jsc_context_set_value(context_, "text", text);
  // The global property keeps the value alive, so our reference can go before the script reads it.
  g_object_unref(text);
  EXPECT_EQ(Evaluate("text.length + ':' + text.charCodeAt(1) + ':' + text.charCodeAt(3)"),
            "6:0:8364");
  JSCValue* empty = NewScriptText(context_, u"");
  jsc_context_set_value(context_, "empty", empty);
  g_object_unref(empty);
  EXPECT_EQ(Evaluate("typeof empty + ':' + empty.length"), "string:0");

  // The class text tells a real Uint8Array from a plain array holding the same numbers, and 0xFF
  // must read as 255, not -1.
  JSCValue* bytes = NewScriptBytes(context_, {0x00, 0xFF, 0x07});
  jsc_context_set_value(context_, "bytes", bytes);
  g_object_unref(bytes);
  EXPECT_EQ(Evaluate("Object.prototype.toString.call(bytes) + ':' + bytes.length + ':' + "
                     "bytes[0] + ',' + bytes[1] + ',' + bytes[2]"),
            "[object Uint8Array]:3:0,255,7");
  // No bytes still give an array, of length 0, not null or undefined.
  JSCValue* none = NewScriptBytes(context_, {});
  jsc_context_set_value(context_, "none", none);
  g_object_unref(none);
  EXPECT_EQ(Evaluate("Object.prototype.toString.call(none) + ':' + none.length"),
            "[object Uint8Array]:0");
}

// Scheme, host and port must all be equal, and localhost is not taken for 127.0.0.1. The texts
// "null" and "" do not match even themselves: a frame with an opaque origin shares it with no
// other.
TEST(PageOriginTest, OnlyEqualTupleOriginsMatch) {
  const struct {
    const char* frame;
    const char* main;
    bool same;
  } cases[] = {
      {"http://127.0.0.1:8000", "http://127.0.0.1:8000", true},
      {"http://127.0.0.1:8001", "http://127.0.0.1:8000", false},
      {"https://127.0.0.1:8000", "http://127.0.0.1:8000", false},
      {"http://localhost:8000", "http://127.0.0.1:8000", false},
      {"null", "null", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsSameOrigin(c.frame, c.main), c.same) << c.frame << " / " << c.main;
  }
}

}  // namespace
}  // namespace wisplets
