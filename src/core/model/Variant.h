// A page value as the page interface passes it: what a script handed to a member declared to
// take "any value".
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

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
  // The text-valued own properties of a page object, in the object's order (an array's
  // elements in index order, named "0", "1", ...). Values of other types are left out.
  using TextProperties = std::vector<std::pair<std::u16string, std::u16string>>;

  // An object (function, array, DOM node...). Only its presence is known, except where a member
  // reads a page object's values (getPostBody): then its text properties come along.
  static CVariant Object(TextProperties textProperties = {}) {
    CVariant v(Kind::Object);
    v.properties_ = std::move(textProperties);
    return v;
  }

  Kind kind() const { return kind_; }
  bool boolValue() const { return bool_; }
  int32_t int32Value() const { return int32_; }
  double doubleValue() const { return double_; }
  const std::u16string& stringValue() const { return string_; }
  const TextProperties& textProperties() const { return properties_; }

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
  TextProperties properties_;
};

}  // namespace wisplets
