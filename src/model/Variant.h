// A page value as the page interface passes it: what a script handed to a member declared to
// take "any value".
#pragma once

#include <cstdint>
#include <string>

namespace wisplets {

class CVariant {
 public:
  enum class Kind { Empty, Null, Bool, Int32, Double, String, Object };

  CVariant() = default;
  static CVariant Null() { return CVariant(Kind::Null); }
  static CVariant Bool(bool value);
  static CVariant Int32(int32_t value);
  static CVariant Double(double value);
  static CVariant String(std::u16string value);
  // An object (function, array, DOM node...): only its presence is known.
  static CVariant Object() { return CVariant(Kind::Object); }

  Kind kind() const { return kind_; }
  bool boolValue() const { return bool_; }
  int32_t int32Value() const { return int32_; }
  double doubleValue() const { return double_; }
  const std::u16string& stringValue() const { return string_; }

  // The 16 bits of the value field that a reader of the window's verify result takes: true is
  // -1, false 0, an integer its low 16 bits, a double its integral part's low 16 bits, a text
  // or object non-zero, empty and null 0.
  int16_t Low16() const;

 private:
  explicit CVariant(Kind kind) : kind_(kind) {}

  Kind kind_ = Kind::Empty;
  bool bool_ = false;
  int32_t int32_ = 0;
  double double_ = 0;
  std::u16string string_;
};

}  // namespace wisplets
