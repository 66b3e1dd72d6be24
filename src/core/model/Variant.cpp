/*
 * Builds tagged page values and reduces any of them to 16 bits. Each factory sets the kind and its
 * one matching field; the others keep their defaults.
 */
#include "model/Variant.h"

#include <cmath>

namespace wisplets {

CVariant CVariant::Bool(bool value) {
  CVariant v(Kind::Bool);
  v.bool_ = value;
  return v;
}

CVariant CVariant::Int32(int32_t value) {
  CVariant v(Kind::Int32);
  v.int32_ = value;
  return v;
}

CVariant CVariant::Double(double value) {
  CVariant v(Kind::Double);
  v.double_ = value;
  return v;
}

CVariant CVariant::String(std::u16string value) {
  CVariant v(Kind::String);
  v.string_ = std::move(value);
  return v;
}

int16_t CVariant::Low16() const {
  switch (kind_) {
    case Kind::Empty:
    case Kind::Null:
      return 0;
    case Kind::Bool:
      return bool_ ? -1 : 0;
    case Kind::Int32:
      return static_cast<int16_t>(static_cast<uint16_t>(int32_ & 0xFFFF));
    case Kind::Double: {
      if (!std::isfinite(double_)) return 0;
      // Reducing before the cast matters, as converting a double outside the int32 range is
      // undefined. 65537.9 truncates to 65537 and gives 1; -1.5 gives -1.
      const double integral = std::fmod(std::trunc(double_), 65536.0);
      return static_cast<int16_t>(static_cast<uint16_t>(static_cast<int32_t>(integral) & 0xFFFF));
    }
    case Kind::String:
    case Kind::Object:
      return 1;
  }
  return 0;
}

}  // namespace wisplets
