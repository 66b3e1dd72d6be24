/*
 * Forwards calls to the held IRegKey and converts text and numbers to and from the stored bytes. A
 * handle without a key answers false or another empty handle, so a chain of Open or Create calls
 * needs just one check at its end. QueryString and QueryDword leave their output untouched when
 * they fail, so a caller can preset a default.
 */
#include "platform/Registry.h"

#include "model/Utf.h"

namespace wisplets {

CRegKey CRegKey::Create(const std::u16string& path) const {
  return key_ ? CRegKey(key_->CreateSubKey(path)) : CRegKey();
}

CRegKey CRegKey::Open(const std::u16string& path) const {
  return key_ ? CRegKey(key_->OpenSubKey(path)) : CRegKey();
}

bool CRegKey::QueryString(const std::u16string& name, std::u16string& text) const {
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  if (!key_ || !key_->QueryValue(name, type, data)) return false;
  // The type is not enforced: a value of another type reads as its bytes taken as text.
  text = RegBytesToText(data);
  return true;
}

bool CRegKey::SetString(const std::u16string& name, const std::u16string& text) const {
  return key_ && key_->SetValue(name, RegType::String, TextToRegBytes(text));
}

bool CRegKey::QueryDword(const std::u16string& name, uint32_t& value) const {
  RegType type = RegType::None;
  std::vector<uint8_t> data;
  if (!key_ || !key_->QueryValue(name, type, data)) return false;
  // The length check must come before the indexing below, since the type alone does not prove that
  // four bytes arrived.
  if (type != RegType::Dword || data.size() != 4) return false;
  // Lowest byte first: 02 01 00 00 gives 2 + 1 * 256 = 258. The casts keep a top byte of 128 or
  // more from shifting into the sign bit of an int.
  value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
          static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
  return true;
}

bool CRegKey::SetDword(const std::u16string& name, uint32_t value) const {
  const std::vector<uint8_t> data = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                     static_cast<uint8_t>(value >> 16),
                                     static_cast<uint8_t>(value >> 24)};
  return key_ && key_->SetValue(name, RegType::Dword, data);
}

bool CRegKey::DeleteValue(const std::u16string& name) const {
  return key_ && key_->DeleteValue(name);
}

bool CRegKey::EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) const {
  return key_ && key_->EnumSubKey(index, maxNameChars, name);
}

bool CRegKey::DeleteSubKey(const std::u16string& name) const {
  return key_ && key_->DeleteSubKey(name);
}

bool CRegKey::DeleteSubKeyTree(const std::u16string& name) const {
  return key_ && key_->DeleteSubKeyTree(name);
}

}  // namespace wisplets
