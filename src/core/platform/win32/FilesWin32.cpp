// File and folder services of Windows over the wide-character file API.
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"
#include "platform/win32/WideText.h"

namespace wisplets::platform {

const char16_t kPathSeparator = u'\\';

namespace {

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

// A path for the file API: refused when empty or holding a NUL.
bool ToPath(const std::u16string& path, std::wstring& wide) {
  return !path.empty() && win32::ToWideName(path, wide);
}

DWORD Attributes(const std::u16string& path) {
  std::wstring wide;
  if (!ToPath(path, wide)) return INVALID_FILE_ATTRIBUTES;
  return GetFileAttributesW(wide.c_str());
}

bool IsDirectoryW(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateOneFolder(const std::wstring& path) {
  if (CreateDirectoryW(path.c_str(), nullptr)) return true;
  return GetLastError() == ERROR_ALREADY_EXISTS && IsDirectoryW(path);
}

// The length of the path's root ("C:\", "C:", "\\server\share\", "\"), which is never created.
size_t RootLength(const std::wstring& path) {
  if (path.size() >= 2 && path[1] == L':') {
    return path.size() >= 3 && IsSeparator(path[2]) ? 3 : 2;
  }
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
    // "\\server\share\": skip the two names after the leading pair.
    size_t i = 2;
    for (int names = 0; names < 2 && i < path.size(); ++names) {
      while (i < path.size() && !IsSeparator(path[i])) ++i;
      if (i < path.size()) ++i;
    }
    return i;
  }
  return !path.empty() && IsSeparator(path[0]) ? 1 : 0;
}

bool IsReparsePoint(DWORD attributes) {
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

HANDLE ToHandle(intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

void SetReason(std::u16string* reason, DWORD error) {
  if (reason == nullptr) return;
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = length > 0 && text != nullptr ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() &&
         (words.back() == L'\r' || words.back() == L'\n' || words.back() == L' ')) {
    words.pop_back();
  }
  if (words.empty()) words = L"error " + std::to_wstring(error);
  *reason = win32::FromWide(words);
}

bool WriteAllTo(HANDLE file, const uint8_t* data, size_t size) {
  while (size > 0) {
    const DWORD part = static_cast<DWORD>(size > 0x40000000 ? 0x40000000 : size);
    DWORD written = 0;
    if (!WriteFile(file, data, part, &written, nullptr)) return false;
    if (written == 0) {
      SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// A new file beside `target` under a temporary name of this process. CREATE_NEW never opens an
// existing name, so whatever was planted at one (a file, a symbolic link) is passed over for
// the next name. Invalid handle (last error set) when none could be made.
HANDLE CreateBeside(const std::wstring& target, std::wstring& temp) {
  static volatile LONG counter = 0;
  const size_t separator = target.find_last_of(L"\\/");
  const std::wstring folder =
      separator == std::wstring::npos ? std::wstring() : target.substr(0, separator + 1);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = folder + L".wisplets-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(InterlockedIncrement(&counter)) + L".tmp";
    HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) return file;
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return INVALID_HANDLE_VALUE;
  }
  SetLastError(ERROR_FILE_EXISTS);
  return INVALID_HANDLE_VALUE;
}

}  // namespace

std::u16string JoinPath(const std::u16string& folder, const std::u16string& name) {
  if (folder.empty()) return name;
  const bool folderEnds = folder.back() == u'\\' || folder.back() == u'/';
  const bool nameStarts = !name.empty() && (name.front() == u'\\' || name.front() == u'/');
  if (folderEnds && nameStarts) return folder + name.substr(1);
  if (folderEnds || nameStarts) return folder + name;
  return folder + kPathSeparator + name;
}

ReadOutcome ReadFileBytesUpTo(const std::u16string& path, uint64_t maxBytes,
                              std::vector<uint8_t>& bytes) {
  std::wstring wide;
  if (!ToPath(path, wide)) return ReadOutcome::Failed;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return ReadOutcome::Failed;
  std::vector<uint8_t> content;
  LARGE_INTEGER size;
  // The size is a hint for the buffer only: the file is read to its end, whatever it holds
  // by then. A 32-bit process cannot hold more than about a gigabyte anyway. A file that says
  // it is larger than allowed is not read at all.
  const bool sized = GetFileSizeEx(file, &size) != 0;
  if (sized && size.QuadPart > 0 && static_cast<uint64_t>(size.QuadPart) > maxBytes) {
    CloseHandle(file);
    return ReadOutcome::TooLarge;
  }
  if (sized && size.QuadPart > 0 && size.QuadPart < (1LL << 30)) {
    content.reserve(static_cast<size_t>(size.QuadPart));
  }
  ReadOutcome outcome = ReadOutcome::Read;
  uint8_t chunk[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, chunk, sizeof chunk, &got, nullptr)) {
      outcome = ReadOutcome::Failed;
      break;
    }
    if (got == 0) break;
    if (got > maxBytes - content.size()) {
      outcome = ReadOutcome::TooLarge;
      break;
    }
    if (content.size() > content.max_size() - got) {
      outcome = ReadOutcome::Failed;
      break;
    }
    content.insert(content.end(), chunk, chunk + got);
  }
  CloseHandle(file);
  bytes.clear();
  if (outcome == ReadOutcome::Read) bytes.swap(content);
  return outcome;
}

bool ReadFileBytes(const std::u16string& path, std::vector<uint8_t>& bytes) {
  return ReadFileBytesUpTo(path, UINT64_MAX, bytes) == ReadOutcome::Read;
}

bool PathExists(const std::u16string& path) {
  return Attributes(path) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::u16string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool DeleteFilePath(const std::u16string& path) {
  std::wstring wide;
  return ToPath(path, wide) && DeleteFileW(wide.c_str()) != 0;
}

bool CreateFolder(const std::u16string& path) {
  std::wstring wide;
  return ToPath(path, wide) && CreateOneFolder(wide);
}

bool CreateFolders(const std::u16string& path) {
  std::wstring wide;
  if (!ToPath(path, wide)) return false;
  while (wide.size() > RootLength(wide) && IsSeparator(wide.back())) wide.pop_back();
  const size_t root = RootLength(wide);
  if (wide.size() <= root) return IsDirectoryW(wide);

  // Walk up to the deepest folder that exists, remembering where each missing one ends, then
  // create them top down. Only ends are kept, so a deep path costs no copies of itself.
  std::vector<size_t> missingEnds;
  size_t end = wide.size();
  while (end > root) {
    const std::wstring prefix = wide.substr(0, end);
    const DWORD attributes = GetFileAttributesW(prefix.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;  // a file is in the way
      break;
    }
    missingEnds.push_back(end);
    size_t cut = end;
    while (cut > root && !IsSeparator(wide[cut - 1])) --cut;
    while (cut > root && IsSeparator(wide[cut - 1])) --cut;
    end = cut;
  }
  for (auto it = missingEnds.rbegin(); it != missingEnds.rend(); ++it) {
    if (!CreateOneFolder(wide.substr(0, *it))) return false;
  }
  return true;
}

bool CopyFilePath(const std::u16string& from, const std::u16string& to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!ToPath(from, wideFrom) || !ToPath(to, wideTo)) return false;
  // The copy is written under a fresh name beside the target and then moved over it, so a
  // reader of the target sees the old file or the whole new one, never a part.
  static volatile LONG counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::wstring temp = wideTo + L".copy-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                              std::to_wstring(InterlockedIncrement(&counter));
    if (!CopyFileW(wideFrom.c_str(), temp.c_str(), TRUE)) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;  // a leftover of another run
      return false;
    }
    if (MoveFileExW(temp.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(temp.c_str());
    return false;
  }
  return false;
}

bool WriteWholeFile(const std::u16string& path, std::string_view bytes, FileAccess,
                    std::u16string* reason) {
  // The rights are those the folder gives its files, as everywhere on Windows; there is no mode
  // to set.
  std::wstring target;
  if (!ToPath(path, target)) {
    SetReason(reason, ERROR_INVALID_NAME);
    return false;
  }
  std::wstring temp;
  HANDLE file = CreateBeside(target, temp);
  if (file == INVALID_HANDLE_VALUE) {
    SetReason(reason, GetLastError());
    return false;
  }
  bool ok = WriteAllTo(file, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) &&
            FlushFileBuffers(file);
  DWORD error = ok ? ERROR_SUCCESS : GetLastError();
  if (!CloseHandle(file) && ok) {
    ok = false;
    error = GetLastError();
  }
  // MOVEFILE_WRITE_THROUGH returns only once the move is on the disk, as the flush above did
  // for the content. A symbolic link at the target is replaced, not followed.
  if (ok && !MoveFileExW(temp.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ok = false;
    error = GetLastError();
  }
  if (!ok) {
    DeleteFileW(temp.c_str());
    SetReason(reason, error);
  }
  return ok;
}

CFileWriter::~CFileWriter() {
  Close();
}

bool CFileWriter::Open(const std::u16string& path, Mode mode) {
  if (IsOpen()) return false;
  std::wstring wide;
  if (!ToPath(path, wide)) return false;
  // CREATE_NEW fails on any existing name, so a file planted at the name beforehand is never
  // written through. The file gets the security of its folder, which for the user's temporary
  // and data folders is the user's own.
  const DWORD disposition = mode == Mode::CreateNew ? CREATE_NEW
                            : mode == Mode::Append  ? OPEN_ALWAYS
                                                    : CREATE_ALWAYS;
  // Appending asks only for the right to add at the end, so every write lands there even when
  // several processes write at once.
  const DWORD access =
      mode == Mode::Append ? FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE : GENERIC_WRITE;
  // Replace never writes through a symbolic link or junction: the name is refused when it is
  // one, and FILE_FLAG_OPEN_REPARSE_POINT keeps the open from following one made meanwhile,
  // which the check on the handle then refuses.
  if (IsReparsePoint(GetFileAttributesW(wide.c_str()))) return false;
  HANDLE file =
      CreateFileW(wide.c_str(), access, mode == Mode::Append ? FILE_SHARE_WRITE : 0, nullptr,
                  disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  // Only files on a disk are written: a named pipe or a device at the name is refused.
  if (!GetFileInformationByHandle(file, &info) || IsReparsePoint(info.dwFileAttributes) ||
      GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  return true;
}

uint64_t CFileWriter::Size() const {
  LARGE_INTEGER size;
  if (!IsOpen() || !GetFileSizeEx(ToHandle(handle_), &size) || size.QuadPart < 0) return 0;
  return static_cast<uint64_t>(size.QuadPart);
}

bool RenameFileReplacing(const std::u16string& from, const std::u16string& to) {
  std::wstring wideFrom;
  std::wstring wideTo;
  if (!ToPath(from, wideFrom) || !ToPath(to, wideTo)) return false;
  return MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool CFileWriter::Write(const uint8_t* data, size_t size) {
  if (!IsOpen()) return false;
  if (size == 0) return true;
  if (data == nullptr) return false;
  return WriteAllTo(ToHandle(handle_), data, size);
}

bool CFileWriter::Close() {
  if (!IsOpen()) return false;
  const bool ok = CloseHandle(ToHandle(handle_)) != 0;
  handle_ = kInvalid;
  return ok;
}

CFileReader::~CFileReader() {
  Close();
}

bool CFileReader::Open(const std::u16string& path) {
  Close();
  std::wstring wide;
  if (!ToPath(path, wide)) return false;
  HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  // Only files on a disk: a pipe or a device would block or never end.
  LARGE_INTEGER size;
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
    CloseHandle(file);
    return false;
  }
  handle_ = reinterpret_cast<intptr_t>(file);
  size_ = size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
  return true;
}

int64_t CFileReader::Read(uint8_t* data, size_t size) {
  if (!IsOpen()) return -1;
  DWORD got = 0;
  const DWORD ask = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(ToHandle(handle_), data, ask, &got, nullptr)) return -1;
  return static_cast<int64_t>(got);
}

void CFileReader::Close() {
  if (!IsOpen()) return;
  CloseHandle(ToHandle(handle_));
  handle_ = kInvalid;
  size_ = 0;
}

std::u16string MakeAbsolutePath(const std::u16string& path) {
  std::wstring wide;
  if (!ToPath(path, wide)) return std::u16string();
  std::vector<wchar_t> buffer(MAX_PATH);
  // The current folder may change between the calls, so the size is checked every time.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const DWORD size = static_cast<DWORD>(buffer.size());
    const DWORD length = GetFullPathNameW(wide.c_str(), size, buffer.data(), nullptr);
    if (length == 0) return std::u16string();
    if (length < size) return win32::FromWide(buffer.data(), length);
    buffer.resize(length + 1);
  }
  return std::u16string();
}

}  // namespace wisplets::platform
