// Turning a fuzzer's bytes into the texts the parsers take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/Utf.h"

namespace wisplets::fuzz {

// The bytes as the program gets outside text: an odd first byte takes the rest as raw UTF-16
// units (lone surrogates and every other unit reach the parser), an even one as UTF-8 (what
// files, links and command lines carry).
inline std::u16string TextOf(const uint8_t* data, size_t size) {
  if (size == 0) return std::u16string();
  const bool rawUnits = (data[0] & 1) != 0;
  ++data;
  --size;
  if (!rawUnits) return Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  std::u16string text;
  text.reserve(size / 2);
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }
  return text;
}

// The text cut at every NUL unit: several arguments from one input.
inline std::vector<std::u16string> PartsOf(const std::u16string& text) {
  std::vector<std::u16string> parts(1);
  for (const char16_t c : text) {
    if (c == 0) {
      parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

}  // namespace wisplets::fuzz
