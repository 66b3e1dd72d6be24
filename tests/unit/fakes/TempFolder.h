// A fresh folder for one test, removed with everything in it afterwards. Every tier of tests
// uses this one class for its temporary files and folders.
#pragma once

#include <filesystem>
#include <string>

namespace wisplets::testing {

class CTempFolder {
 public:
  // A new, empty folder below the system's temporary folder that only its owner may enter.
  CTempFolder();
  // Removes the folder with everything in it, also below folders a test made read-only.
  ~CTempFolder();
  CTempFolder(const CTempFolder&) = delete;
  CTempFolder& operator=(const CTempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder's path as UTF-8 text, and the path of `name` below it.
  std::string str() const;
  std::string str(const std::string& name) const;
  std::u16string u16() const { return path_.u16string(); }
  std::u16string u16(const std::string& name) const { return (path_ / name).u16string(); }

  // Writes a file below the folder and returns its path.
  std::u16string Write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

}  // namespace wisplets::testing
