// MD5 (RFC 1321) and the Wisplet key names made from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace wisplets {

std::array<uint8_t, 16> Md5Digest(const uint8_t* data, size_t size);
// 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& bytes);

// The key name of a Wisplet: the MD5 of the address's bytes in the narrow code page.
std::u16string KeyNameOf(const std::u16string& address);

}  // namespace wisplets
