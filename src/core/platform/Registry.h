// The settings store seam: a registry of keys and typed values shaped like the Windows
// registry under HKEY_CURRENT_USER. The Windows back end uses the registry itself; the Linux
// back end keeps the same tree in an SQLite database.
//
// Key and value names compare without regard to ASCII case, and subkeys enumerate in name
// order, as in the registry. Every operation reports failure by its return value only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wisplets {

enum class RegType : uint32_t {
  None = 0,
  String = 1,  // REG_SZ: UTF-16LE text with its terminating NUL
  Binary = 3,
  Dword = 4,  // REG_DWORD: four bytes, little-endian
};

enum class RegRoot { CurrentUser };

// One open key. It stays valid while the key exists; operations on a key that another process
// deleted meanwhile fail.
class IRegKey {
 public:
  virtual ~IRegKey() = default;

  // Opens the subkey at `path` (components separated by "\"), creating it and every missing
  // key above it. Returns null on failure.
  virtual std::unique_ptr<IRegKey> CreateSubKey(const std::u16string& path) = 0;
  // Opens an existing subkey; null when it does not exist or cannot be opened.
  virtual std::unique_ptr<IRegKey> OpenSubKey(const std::u16string& path) = 0;

  // Reads a value's type and raw bytes. False when the value is missing or the read failed.
  virtual bool QueryValue(const std::u16string& name, RegType& type,
                          std::vector<uint8_t>& data) = 0;
  virtual bool SetValue(const std::u16string& name, RegType type,
                        const std::vector<uint8_t>& data) = 0;
  virtual bool DeleteValue(const std::u16string& name) = 0;
  // Names of the key's values in name order ("" is the default value).
  virtual bool EnumValueNames(std::vector<std::u16string>& names) = 0;

  // The subkey at `index` in name order. False past the last subkey, on an error, or when the
  // name has more than `maxNameChars` UTF-16 units (the registry's "buffer too small").
  virtual bool EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) = 0;
  // Deletes a direct subkey that has no subkeys of its own.
  virtual bool DeleteSubKey(const std::u16string& name) = 0;
  // Deletes a direct subkey with everything below it.
  virtual bool DeleteSubKeyTree(const std::u16string& name) = 0;
};

class IRegistry {
 public:
  virtual ~IRegistry() = default;
  // The root key; null when the store cannot be opened at all.
  virtual std::unique_ptr<IRegKey> OpenRoot(RegRoot root) = 0;
};

// A key handle object in the manner of the registry's own wrappers: it may hold no key, and
// then every operation on it fails quietly.
class CRegKey {
 public:
  CRegKey() = default;
  explicit CRegKey(std::unique_ptr<IRegKey> key) : key_(std::move(key)) {}

  bool IsOpen() const { return key_ != nullptr; }
  void Close() { key_.reset(); }

  CRegKey Create(const std::u16string& path) const;
  CRegKey Open(const std::u16string& path) const;

  // The whole text of a value, cut at its first NUL. False when missing.
  bool QueryString(const std::u16string& name, std::u16string& text) const;
  bool SetString(const std::u16string& name, const std::u16string& text) const;
  // Succeeds only when the stored type is REG_DWORD.
  bool QueryDword(const std::u16string& name, uint32_t& value) const;
  bool SetDword(const std::u16string& name, uint32_t value) const;
  bool DeleteValue(const std::u16string& name) const;

  bool EnumSubKey(uint32_t index, size_t maxNameChars, std::u16string& name) const;
  bool DeleteSubKey(const std::u16string& name) const;
  bool DeleteSubKeyTree(const std::u16string& name) const;

  IRegKey* get() const { return key_.get(); }

 private:
  std::unique_ptr<IRegKey> key_;
};

}  // namespace wisplets
