// File and folder services on Linux. Paths are UTF-8 on the system side.
//
// Whole files that other programs read (desktop entries, launchers, mimeapps.list) and copies
// are written beside their target and renamed over it (CReplacement), so nobody ever reads half
// of one.
//
// A path holding a NUL unit is refused by every operation here: the system calls read C
// strings, so such a path would silently name a different, shorter one.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Files.h"
#include "platform/Text.h"

namespace wisplets::platform {

const char16_t kPathSeparator = u'/';

namespace {

bool ToSystemPath(const std::u16string& path, std::string& out) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  out = ToNarrow(path);
  return true;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t written = write(fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written == 0) errno = EIO;  // no progress and no error: a reason all the same
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

// Opens an existing regular file for reading. O_NONBLOCK keeps a FIFO at the path from
// blocking the caller until some writer appears; such files are refused afterwards anyway.
int OpenRegularFileForReading(const std::string& path, struct stat& info) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return -1;
  }
  return fd;
}

ReadOutcome ReadAll(int fd, const struct stat& info, uint64_t maxBytes,
                    std::vector<uint8_t>& bytes) {
  try {
    // The size is only a hint (the file may grow or shrink while it is read, and files under
    // /proc report 0), so the loop reads until the end whatever it said.
    if (info.st_size > 0 && static_cast<unsigned long long>(info.st_size) <= maxBytes &&
        static_cast<unsigned long long>(info.st_size) < bytes.max_size()) {
      bytes.reserve(static_cast<size_t>(info.st_size));
    }
    uint8_t chunk[64 * 1024];
    for (;;) {
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return ReadOutcome::Failed;
      if (got == 0) return ReadOutcome::Read;
      if (static_cast<uint64_t>(got) > maxBytes - bytes.size()) return ReadOutcome::TooLarge;
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
  } catch (const std::bad_alloc&) {
    return ReadOutcome::Failed;
  } catch (const std::length_error&) {
    return ReadOutcome::Failed;
  }
}

// A new file beside a target, under a temporary name, that becomes the target by Commit and is
// removed otherwise. The name is short and fixed apart from mkostemp's letters, so it fits in
// the folder even when the target's own name is as long as a file name can be; the leading dot
// keeps file managers from showing it while it exists.
//
// GLib's g_file_set_contents_full() takes the same steps and is not used: it names its
// temporary file "<target>.XXXXXX", which cannot be made beside a target whose name is already
// as long as a file name can be (a launcher named after a long page title), and its mode goes
// through the umask where the callers here need the rights they ask for.
//
// Do not drop O_EXCL (mkostemp's own) or O_NOFOLLOW: the folder may be shared, and whatever
// another user planted at a temporary name beforehand (a symbolic link, a FIFO) must be passed
// over for a fresh name, never opened.
class CReplacement {
 public:
  CReplacement() = default;
  ~CReplacement() { Discard(); }
  CReplacement(const CReplacement&) = delete;
  CReplacement& operator=(const CReplacement&) = delete;

  // False (errno set) when no temporary file could be made beside `target`.
  bool Create(const std::string& target) {
    target_ = target;
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    temp_ = (slash == std::string::npos ? "./" : folder) + ".wisplets-XXXXXX";
    fd_ = mkostemp(temp_.data(), O_CLOEXEC | O_NOFOLLOW);
    if (fd_ < 0) temp_.clear();
    return fd_ >= 0;
  }

  int fd() const { return fd_; }

  // Gives the file `mode`, flushes it to the disk and renames it over the target. False (errno
  // set) when any step fails; the temporary file is then gone.
  bool Commit(mode_t mode) {
    bool ok = fchmod(fd_, mode) == 0;
    // A failed flush means the data may not be on the disk; file systems that cannot flush
    // report EINVAL and are fine.
    if (ok && fsync(fd_) != 0 && errno != EINVAL) ok = false;
    int error = ok ? 0 : errno;
    if (close(fd_) != 0 && ok) {
      ok = false;
      error = errno;
    }
    fd_ = -1;
    if (ok && rename(temp_.c_str(), target_.c_str()) != 0) {
      ok = false;
      error = errno;
    }
    if (ok) {
      temp_.clear();
      return true;
    }
    Discard();
    errno = error;
    return false;
  }

 private:
  // Keeps errno as it was, so that the failure that led here stays the one reported.
  void Discard() {
    const int saved = errno;
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!temp_.empty()) unlink(temp_.c_str());
    temp_.clear();
    errno = saved;
  }

  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

mode_t ModeFor(FileAccess access, const std::string& target) {
  switch (access) {
    case FileAccess::OwnerOnly:
      return 0600;
    case FileAccess::Runnable:
      return 0755;
    case FileAccess::AsReplaced: {
      struct stat info {};
      if (stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return info.st_mode & 0777;
      return 0644;
    }
    case FileAccess::Readable:
      break;
  }
  return 0644;
}

void SetReason(std::u16string* reason, int error) {
  if (reason != nullptr) *reason = FromNarrow(std::generic_category().message(error));
}

}  // namespace

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  size_t skip = 0;
  while (skip < name.size() && name[skip] == kPathSeparator) ++skip;
  std::u16string joined = folder;
  if (joined.back() != kPathSeparator) joined += kPathSeparator;
  joined.append(name, skip, std::u16string::npos);
  return joined;
}

ReadOutcome ReadFileBytesUpTo(const std::u16string& path, uint64_t maxBytes,
                              std::vector<uint8_t>& bytes) {
  bytes.clear();
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return ReadOutcome::Failed;
  struct stat info {};
  const int fd = OpenRegularFileForReading(systemPath, info);
  if (fd < 0) return ReadOutcome::Failed;
  // A file that says it is larger than allowed is not read at all.
  const ReadOutcome outcome = info.st_size > 0 && static_cast<uint64_t>(info.st_size) > maxBytes
                                  ? ReadOutcome::TooLarge
                                  : ReadAll(fd, info, maxBytes, bytes);
  close(fd);
  if (outcome != ReadOutcome::Read) {
    bytes.clear();
    bytes.shrink_to_fit();
  }
  return outcome;
}

bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>& bytes) {
  return ReadFileBytesUpTo(path, UINT64_MAX, bytes) == ReadOutcome::Read;
}

bool PathExists(const std::u16string& path) {
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return false;
  // lstat: a dangling symbolic link still occupies its name, and a new file must not be
  // created through it.
  struct stat info {};
  return lstat(systemPath.c_str(), &info) == 0;
}

bool IsDirectory(const std::u16string& path) {
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return false;
  struct stat info {};
  return stat(systemPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool DeleteFilePath(const std::u16string& path) {
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return false;
  return unlink(systemPath.c_str()) == 0;
}

bool CreateFolder(const std::u16string& path) {
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return false;
  // New folders are the user's own; the program keeps its data and downloads in them.
  if (mkdir(systemPath.c_str(), 0700) == 0) return true;
  return errno == EEXIST && IsDirectory(path);
}

bool CreateFolders(const std::u16string& path) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return false;
  if (IsDirectory(path)) return true;
  // Each folder from the top down; a component may already exist.
  size_t at = 0;
  while (at < path.size() && path[at] == kPathSeparator) ++at;
  for (;;) {
    const size_t next = path.find(kPathSeparator, at);
    const std::u16string prefix = path.substr(0, next);
    if (next != at && !CreateFolder(prefix)) return false;
    if (next == std::u16string::npos) return true;
    at = next + 1;
    if (at >= path.size()) return true;
  }
}

bool CopyFilePath(const std::u16string& from, const std::u16string& to) {
  std::string source;
  std::string target;
  if (!ToSystemPath(from, source) || !ToSystemPath(to, target)) return false;
  struct stat info {};
  const int in = OpenRegularFileForReading(source, info);
  if (in < 0) return false;

  // The copy is written under a fresh name beside the target and then renamed over it, so a
  // reader of the target sees the old file or the whole new one, never a part.
  CReplacement copy;
  bool ok = copy.Create(target);
  uint8_t chunk[64 * 1024];
  while (ok) {
    const ssize_t got = read(in, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    ok = WriteAll(copy.fd(), chunk, static_cast<size_t>(got));
  }
  close(in);
  // The owner's rights of the source carry over; nobody else gains any.
  return ok && copy.Commit(info.st_mode & 0700);
}

bool WriteWholeFile(const std::u16string& path, std::string_view bytes, FileAccess access,
                    std::u16string* reason) {
  std::string target;
  if (!ToSystemPath(path, target)) {
    SetReason(reason, EINVAL);
    return false;
  }
  const mode_t mode = ModeFor(access, target);
  CReplacement file;
  const bool ok =
      file.Create(target) &&
      WriteAll(file.fd(), reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) &&
      file.Commit(mode);
  if (!ok) SetReason(reason, errno);
  return ok;
}

CFileWriter::~CFileWriter() {
  Close();
}

bool CFileWriter::Open(const std::u16string& path, Mode mode) {
  Close();
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return false;
  // Do not drop O_NOFOLLOW or (for new files) O_EXCL: the program writes into shared
  // temporary folders, where another user could plant a link at the name beforehand.
  int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  if (mode == Mode::CreateNew) flags |= O_EXCL;
  if (mode == Mode::Replace) flags |= O_TRUNC;
  if (mode == Mode::Append) flags |= O_APPEND;
  const int fd = open(systemPath.c_str(), flags, 0600);
  if (fd < 0) return false;
  // Only regular files are written: replacing a FIFO or a device is never what is meant.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

uint64_t CFileWriter::Size() const {
  struct stat info {};
  if (!IsOpen() || fstat(static_cast<int>(handle_), &info) != 0) return 0;
  return static_cast<uint64_t>(info.st_size);
}

bool RenameFileReplacing(const std::u16string& from, const std::u16string& to) {
  std::string systemFrom;
  std::string systemTo;
  if (!ToSystemPath(from, systemFrom) || !ToSystemPath(to, systemTo)) return false;
  return rename(systemFrom.c_str(), systemTo.c_str()) == 0;
}

bool CFileWriter::Write(const uint8_t* data, size_t size) {
  if (!IsOpen()) return false;
  if (size == 0) return true;
  if (data == nullptr) return false;
  return WriteAll(static_cast<int>(handle_), data, size);
}

bool CFileWriter::Close() {
  if (!IsOpen()) return false;
  const int fd = static_cast<int>(handle_);
  handle_ = kInvalid;
  return close(fd) == 0;
}

CFileReader::~CFileReader() {
  Close();
}

bool CFileReader::Open(const std::u16string& path) {
  Close();
  std::string systemPath;
  if (!ToSystemPath(path, systemPath)) return false;
  struct stat info {};
  const int fd = OpenRegularFileForReading(systemPath, info);
  if (fd < 0) return false;
  handle_ = fd;
  size_ = info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
  return true;
}

int64_t CFileReader::Read(uint8_t* data, size_t size) {
  if (!IsOpen()) return -1;
  for (;;) {
    const ssize_t got = read(static_cast<int>(handle_), data, size);
    if (got < 0 && errno == EINTR) continue;
    return got < 0 ? -1 : static_cast<int64_t>(got);
  }
}

void CFileReader::Close() {
  if (!IsOpen()) return;
  close(static_cast<int>(handle_));
  handle_ = kInvalid;
  size_ = 0;
}

std::u16string MakeAbsolutePath(const std::u16string& path) {
  if (path.empty() || path.find(u'\0') != std::u16string::npos) return std::u16string();
  if (path.front() == kPathSeparator) return path;
  std::vector<char> buffer(256);
  for (;;) {
    if (getcwd(buffer.data(), buffer.size()) != nullptr) break;
    if (errno != ERANGE || buffer.size() >= (1u << 20)) return std::u16string();
    buffer.resize(buffer.size() * 2);
  }
  return JoinPath(FromNarrow(buffer.data()), path);
}

}  // namespace wisplets::platform
