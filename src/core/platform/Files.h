// File and folder services of the system, one implementation per platform. Paths are UTF-16;
// the back end converts them to the system's own form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace wisplets::platform {

// The separator between path components ("\" on Windows, "/" on Linux).
extern const char16_t kPathSeparator;

// Joins a folder and a relative name with one separator.
std::u16string JoinPath(const std::u16string& folder, const std::u16string& name);

// Reads a whole file as raw bytes, to its end whatever size it reported. False when it cannot
// be opened or read or does not fit in memory. The Linux back end reads regular files only, so
// a FIFO or a device at the path cannot block or flood the caller.
bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>& bytes);

// Reads a whole file as ReadFileBytes does, but never more than `maxBytes`: a file that holds
// more is not read beyond that point and gives TooLarge (and no bytes), so a huge or sparse
// file cannot fill the memory.
enum class ReadOutcome { Read, TooLarge, Failed };
ReadOutcome ReadFileBytesUpTo(const std::u16string& path, uint64_t maxBytes,
                              std::vector<uint8_t>& bytes);
// True when anything occupies the name, a symbolic link that leads nowhere included.
bool PathExists(const std::u16string& path);
bool IsDirectory(const std::u16string& path);
// Deletes a file (not a folder).
bool DeleteFilePath(const std::u16string& path);
// Creates one folder; an existing folder counts as success.
bool CreateFolder(const std::u16string& path);
// Creates a folder and every missing folder above it.
bool CreateFolders(const std::u16string& path);
// Copies a file over `to`, replacing it. The copy is written beside `to` and renamed over it,
// so a reader sees the old file or the whole new one.
bool CopyFilePath(const std::u16string& from, const std::u16string& to);

// Who may read and run a file that WriteWholeFile writes. Linux applies the mode named here
// whatever the umask; Windows gives every file the rights of its folder.
enum class FileAccess {
  OwnerOnly,   // the user reads and writes, nobody else has access (0600)
  Readable,    // the user writes, everyone reads (0644): files other programs of the desktop read
  Runnable,    // the user writes, everyone reads and runs (0755): launchers
  AsReplaced,  // the rights of the file being replaced; Readable when there is none
};

// Writes `bytes` as the whole content of the file at `path`: into a new file beside it, flushed
// to the disk, then renamed over `path`. A reader sees the old file or the whole new one, a
// crash leaves one of the two, and a failure leaves `path` as it was with no temporary file
// behind. Whatever occupies `path` (a file, a symbolic link, a FIFO) is replaced, never opened or
// followed. The folder must exist. On failure `reason`, when given, gets the system's words for
// what went wrong.
bool WriteWholeFile(const std::u16string& path, std::string_view bytes, FileAccess access,
                    std::u16string* reason = nullptr);

// Renames a file over `to`, replacing what is there. False when it cannot.
bool RenameFileReplacing(const std::u16string& from, const std::u16string& to);

// A file opened for writing raw bytes, never through a symbolic link, created with access for
// the user only, and only when it is a regular file (opening never waits, so a FIFO at the name
// is refused instead of blocking). CreateNew refuses an existing name; Replace truncates an
// existing file; Append writes at the end of an existing file or a new one.
class CFileWriter {
 public:
  CFileWriter() = default;
  ~CFileWriter();
  CFileWriter(const CFileWriter&) = delete;
  CFileWriter& operator=(const CFileWriter&) = delete;

  enum class Mode { CreateNew, Replace, Append };
  bool Open(const std::u16string& path, Mode mode);
  // The open file's size in bytes; 0 when it is not open.
  uint64_t Size() const;
  bool Write(const uint8_t* data, size_t size);
  bool Close();
  bool IsOpen() const { return handle_ != kInvalid; }

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t handle_ = kInvalid;
};

// A regular file opened for reading raw bytes piece by piece, so that a large file never has
// to fit in memory at once. Opening never waits: a FIFO or a device at the name is refused.
class CFileReader {
 public:
  CFileReader() = default;
  ~CFileReader();
  CFileReader(const CFileReader&) = delete;
  CFileReader& operator=(const CFileReader&) = delete;

  bool Open(const std::u16string& path);
  // The size the system reported when the file was opened; it may change while it is read.
  uint64_t Size() const { return size_; }
  // Reads up to `size` bytes: the count read, 0 at the end of the file, -1 on failure.
  int64_t Read(uint8_t* data, size_t size);
  void Close();
  bool IsOpen() const { return handle_ != kInvalid; }

 private:
  static constexpr intptr_t kInvalid = -1;
  intptr_t handle_ = kInvalid;
  uint64_t size_ = 0;
};

// Makes a path absolute against the current folder; empty on failure.
std::u16string MakeAbsolutePath(const std::u16string& path);

}  // namespace wisplets::platform
