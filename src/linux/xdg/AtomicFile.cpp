#include "linux/xdg/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace wisplets {
namespace {

bool WriteAll(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string FolderOfPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string LastPathComponent(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteFileAtomically(const std::string& path, const std::string& content, mode_t mode,
                         int& error) {
  error = 0;
  if (path.empty() || path.find('\0') != std::string::npos) {
    error = EINVAL;
    return false;
  }
  // The temporary name is short and fixed apart from mkostemp's letters, so it fits in the
  // folder even when the final name is as long as a file name can be. The leading dot keeps
  // file managers from showing it while it exists.
  std::string pattern = FolderOfPath(path) + "/.wisplets-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool ok = WriteAll(fd, content) && ::fchmod(fd, mode) == 0;
  // A failed flush means the data may not be on disk; file systems without fsync report EINVAL
  // and are fine.
  if (ok && ::fsync(fd) != 0 && errno != EINVAL) ok = false;
  if (!ok) error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(name.data(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) ::unlink(name.data());
  return ok;
}

ReadResult ReadWholeFile(const std::string& path, std::string& content, int& error) {
  content.clear();
  error = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return error == ENOENT || error == ENOTDIR ? ReadResult::Missing : ReadResult::Failed;
  }
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      content.clear();
      return ReadResult::Failed;
    }
    content.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return ReadResult::Read;
}

bool RemoveFileIfPresent(const std::string& path, bool& existed, int& error) {
  existed = false;
  error = 0;
  if (::unlink(path.c_str()) == 0) {
    existed = true;
    return true;
  }
  error = errno;
  // ENOTDIR: a folder on the way is a plain file, so nothing can exist at the path either.
  return error == ENOENT || error == ENOTDIR;
}

}  // namespace wisplets
