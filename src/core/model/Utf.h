// Conversions between UTF-8, UTF-16 and the registry's byte form of text. Invalid input never
// throws: unpaired surrogates and bad UTF-8 sequences become U+FFFD.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wisplets {

std::u16string Utf8ToUtf16(const std::string& utf8);
std::string Utf16ToUtf8(const std::u16string& utf16);

// UTF-16LE bytes with a terminating NUL, the form a REG_SZ value is stored in.
std::vector<uint8_t> TextToRegBytes(const std::u16string& text);
// The bytes taken as UTF-16LE text (an odd last byte is dropped), cut at the first NUL.
std::u16string RegBytesToText(const std::vector<uint8_t>& bytes);

}  // namespace wisplets
