#include "settings/FileStore.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>

#include <cstdlib>
#include <vector>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#endif

namespace tapmint {
namespace fs = std::filesystem;

std::optional<std::string> ReadFileBytes(const fs::path& path) {
  ExistingFile file = ReadExistingFile(path);
  if (file.state != ExistingFile::State::Found) return std::nullopt;
  return std::move(file.bytes);
}

std::string PathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

#ifdef _WIN32

namespace {

struct ScopedHandle {
  HANDLE handle;
  explicit ScopedHandle(HANDLE h) : handle(h) {}
  ~ScopedHandle() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const { return handle != INVALID_HANDLE_VALUE; }
  HANDLE Release() {
    const HANDLE released = handle;
    handle = INVALID_HANDLE_VALUE;
    return released;
  }
};

// Virus scanners, the search indexer and sync clients open a file for moments, often without
// sharing it; what they cause is tried again for this long before it counts as a failure.
constexpr ULONGLONG kRetryForMs = 250;
constexpr DWORD kRetryStepMs = 20;

bool Transient(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
         error == ERROR_ACCESS_DENIED ||
         // ReplaceFileW's answer when the old file is held open without delete sharing.
         error == ERROR_UNABLE_TO_REMOVE_REPLACED;
}

// Runs `attempt` until it succeeds, fails for a lasting reason, or the time is up; the last
// error is that of the last attempt.
template <typename Attempt>
bool Retrying(Attempt attempt) {
  const ULONGLONG deadline = GetTickCount64() + kRetryForMs;
  for (;;) {
    if (attempt()) return true;
    const DWORD error = GetLastError();
    if (!Transient(error) || GetTickCount64() >= deadline) {
      SetLastError(error);
      return false;
    }
    Sleep(kRetryStepMs);
  }
}

// Opens the existing file `name` for `access`, shared with every other program, and tries again
// while one holds it. An invalid handle when that fails, with the last error of the last attempt.
ScopedHandle OpenExistingRetrying(const std::wstring& name, DWORD access) {
  HANDLE opened = INVALID_HANDLE_VALUE;
  Retrying([&] {
    opened =
        CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    return opened != INVALID_HANDLE_VALUE;
  });
  return ScopedHandle(opened);
}

bool NotFound(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// A path the system takes at any length: past MAX_PATH the plain form fails on Windows
// installations without long path support, the "\\?\" form never does.
std::wstring SystemPath(const fs::path& path) {
  // The "\\?\" form takes every name as it stands, so "." and ".." must be gone first.
  std::wstring text = path.lexically_normal().wstring();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (text.size() < MAX_PATH - 12 || !path.is_absolute() || text.starts_with(L"\\\\?\\")) {
    return text;
  }
  if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
  return L"\\\\?\\" + text;
}

// A settings file that is a symbolic link (or another reparse point) is resolved to the file
// that holds the bytes, so that replacing it keeps the link. The C++ library cannot do this on
// Windows, where it treats a link's status as its target's.
std::wstring ResolveLinks(const fs::path& path) {
  std::wstring name = SystemPath(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return name;
  }
  ScopedHandle file(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.valid()) return name;
  std::wstring final(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetFinalPathNameByHandleW(file.handle, final.data(), static_cast<DWORD>(final.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return name;
    if (length < final.size()) {
      final.resize(length);
      return final;  // already in the "\\?\" form
    }
    final.resize(length);
  }
}

bool WriteAll(HANDLE file, std::string_view contents) {
  while (!contents.empty()) {
    const DWORD chunk = contents.size() > 1u << 30 ? 1u << 30 : static_cast<DWORD>(contents.size());
    DWORD written = 0;
    if (!WriteFile(file, contents.data(), chunk, &written, nullptr) || written == 0) return false;
    contents.remove_prefix(written);
  }
  return true;
}

// A writer's files are named after the settings file with its process id and an attempt number:
// "Tapmint.INI.<pid>-<n>.tmp" while it is written (held open without sharing, so the system
// refuses to delete it meanwhile), then "Tapmint.INI.<pid>-<n>.new" once it is whole and on the
// disk, for the replacing, which keeps the old one as "Tapmint.INI.<pid>-<n>.bak" for a moment.
// Replacing is not always one step: Wine's ReplaceFileW moves the old file away before it moves
// the new one in, so a crash in between leaves no settings file, only the whole ".new" one. A file
// whose writer no longer runs, or that is a few seconds old (process ids are soon given again,
// under Wine within moments), is debris of a crash; a fresh one of a running process belongs to
// another instance that shares the folder and stays.
constexpr ULONGLONG kFreshFor100ns = 5ull * 10'000'000ull;

struct WriterFile {
  std::wstring path;
  bool whole;  // ".new"
  ULONGLONG written;
};

std::vector<WriterFile> AbandonedWriterFiles(const std::wstring& target) {
  const auto ticks = [](const FILETIME& time) {
    return (static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  const std::size_t slash = target.find_last_of(L'\\');
  const std::wstring folder = slash == std::wstring::npos ? L"" : target.substr(0, slash + 1);
  const std::wstring name = target.substr(folder.size());
  std::vector<WriterFile> abandoned;
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW((target + L".*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return abandoned;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  do {
    const std::wstring entry = found.cFileName;
    constexpr std::size_t kSuffix = 4;  // ".tmp", ".new" or ".bak"
    if (entry.size() <= name.size() + 1 + kSuffix) continue;
    const std::wstring suffix = entry.substr(entry.size() - kSuffix);
    if (suffix != L".tmp" && suffix != L".new" && suffix != L".bak") continue;
    const std::wstring middle =
        entry.substr(name.size() + 1, entry.size() - name.size() - 1 - kSuffix);
    const std::size_t dash = middle.find(L'-');
    if (dash == 0 || dash == std::wstring::npos ||
        middle.find_first_not_of(L"0123456789-") != std::wstring::npos ||
        middle.find(L'-', dash + 1) != std::wstring::npos) {
      continue;
    }
    const DWORD writer = static_cast<DWORD>(std::wcstoul(middle.c_str(), nullptr, 10));
    const ULONGLONG written = ticks(found.ftLastWriteTime);
    if (ticks(now) < written + kFreshFor100ns && writer != GetCurrentProcessId()) {
      const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, writer);
      bool running = GetLastError() != ERROR_INVALID_PARAMETER;  // unseen: it may be writing
      if (process) {
        running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
        CloseHandle(process);
      }
      if (running) continue;
    }
    abandoned.push_back({folder + entry, suffix == L".new", written});
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return abandoned;
}

// Puts the newest whole file of a crashed replace in place when the settings file is missing, and
// removes every other file that a gone writer left.
void RecoverAndRemoveAbandoned(const std::wstring& target) {
  std::vector<WriterFile> abandoned = AbandonedWriterFiles(target);
  if (GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES && NotFound(GetLastError())) {
    const WriterFile* newest = nullptr;
    for (const WriterFile& file : abandoned) {
      if (file.whole && (!newest || file.written > newest->written)) newest = &file;
    }
    if (newest) MoveFileExW(newest->path.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH);
  }
  for (const WriterFile& file : abandoned) {
    DeleteFileW(file.path.c_str());  // refused while a writer has it open; gone if moved
  }
}

}  // namespace

ExistingFile ReadExistingFile(const fs::path& path) {
  const std::wstring name = SystemPath(path);
  ScopedHandle file = OpenExistingRetrying(name, GENERIC_READ);
  if (!file.valid() && NotFound(GetLastError())) {
    // A replace that a crash interrupted may have left the whole new file under its own name.
    RecoverAndRemoveAbandoned(name);
    file.handle = OpenExistingRetrying(name, GENERIC_READ).Release();
  }
  if (!file.valid()) {
    return {
        NotFound(GetLastError()) ? ExistingFile::State::Absent : ExistingFile::State::Unreadable,
        {}};
  }
  ExistingFile found{ExistingFile::State::Found, {}};
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.handle, buffer, sizeof buffer, &got, nullptr)) {
      return {ExistingFile::State::Unreadable, {}};
    }
    if (got == 0) break;
    found.bytes.append(buffer, got);
  }
  return found;
}

bool ReplaceFileContents(const fs::path& path, std::string_view contents) {
  const std::wstring target = ResolveLinks(path);
  RecoverAndRemoveAbandoned(target);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (!exists && !NotFound(GetLastError())) return false;
  if (exists && (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))) return false;
  if (exists) {
    // Replacing needs only the right to delete the old file, which a folder may grant although
    // the file's own permissions deny writing it: ask the file itself, and respect its answer.
    if (!OpenExistingRetrying(target, GENERIC_WRITE).valid()) return false;
  }

  std::wstring temporary;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (unsigned attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
                std::to_wstring(attempt) + L".tmp";
    created = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return false;
  }
  bool ok;
  {
    ScopedHandle file(created);
    if (!file.valid()) return false;
    ok = WriteAll(file.handle, contents) && FlushFileBuffers(file.handle);
  }
  // Whole and on the disk: from now on a crash leaves a file that can stand in for the old one.
  const std::wstring whole = temporary.substr(0, temporary.size() - 4) + L".new";
  if (ok && MoveFileExW(temporary.c_str(), whole.c_str(), MOVEFILE_WRITE_THROUGH)) {
    temporary = whole;
  } else {
    ok = false;
  }
  if (ok && exists) {
    // ReplaceFileW gives the new file the old one's attributes (hidden, for one), owner,
    // permissions and alternate data streams, all of which a rename would drop. Wine's ReplaceFileW
    // drops the attributes, so they are also set on the new file beforehand, which changes
    // nothing where the system keeps them itself.
    SetFileAttributesW(temporary.c_str(),
                       attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED));
    // Without a backup name Wine moves the old file to a name of its own ("rf1a2b.tmp"), which a
    // crash would leave behind; under ours the next write removes it.
    const std::wstring backup = temporary.substr(0, temporary.size() - 4) + L".bak";
    ok = Retrying([&] {
      return ReplaceFileW(target.c_str(), temporary.c_str(), backup.c_str(),
                          REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr) != 0;
    });
    DeleteFileW(backup.c_str());
  } else if (ok) {
    ok = MoveFileExW(temporary.c_str(), target.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  }
  if (!ok) DeleteFileW(temporary.c_str());
  return ok;
}

std::string_view NativeLineEnd() {
  return "\r\n";
}

#else

namespace {

// Follows a chain of symbolic links to the file that holds the bytes, so that replacing it keeps
// the links. Gives up after as many hops as the system allows and returns the path it reached.
fs::path ResolveLinks(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hops) {
    const fs::path target = fs::read_symlink(path, error);
    if (error) break;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

struct ScopedFd {
  int fd;
  explicit ScopedFd(int f) : fd(f) {}
  ~ScopedFd() {
    if (fd >= 0) close(fd);
  }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
};

bool WriteAll(int fd, std::string_view contents) {
  while (!contents.empty()) {
    const ssize_t written = write(fd, contents.data(), contents.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    contents.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

ExistingFile ReadExistingFile(const fs::path& path) {
  const ExistingFile unreadable{ExistingFile::State::Unreadable, {}};
  ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? ExistingFile{ExistingFile::State::Absent, {}}
                                               : unreadable;
  }
  struct stat info {};
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return unreadable;
  ExistingFile found{ExistingFile::State::Found, {}};
  found.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return unreadable;
    if (got == 0) break;
    found.bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return found;
}

namespace {

// A temporary file of ours: the settings file's name, a dot, digits and dashes (the writer's
// process id and a random number; older versions wrote a random number alone), ".tmp".
bool IsOurTemporary(const std::string& entry, const std::string& name) {
  constexpr std::string_view kSuffix = ".tmp";
  if (entry.size() <= name.size() + 1 + kSuffix.size() || !entry.starts_with(name + ".") ||
      !entry.ends_with(kSuffix)) {
    return false;
  }
  const std::string_view middle = std::string_view(entry).substr(
      name.size() + 1, entry.size() - name.size() - 1 - kSuffix.size());
  return middle.find_first_not_of("0123456789-") == std::string_view::npos;
}

// Every writer holds an exclusive lock on its temporary file until it is done with it, and the
// system drops the lock when the writer dies, however it dies. So a temporary file whose lock can
// be taken has no writer any more and is debris of a crash; one whose lock is held belongs to a
// live process (another instance sharing the folder) and stays.
void RemoveAbandonedTemporaries(int folder, const std::string& name) {
  const int listing = dup(folder);
  if (listing < 0) return;
  DIR* entries = fdopendir(listing);
  if (!entries) {
    close(listing);
    return;
  }
  while (const dirent* entry = readdir(entries)) {
    const std::string found = entry->d_name;
    if (!IsOurTemporary(found, name)) continue;
    ScopedFd file(openat(folder, found.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (file.fd < 0 || fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
    if (flock(file.fd, LOCK_EX | LOCK_NB) != 0) continue;  // its writer lives
    // Still the same file under that name: another sweep may have removed it meanwhile.
    struct stat named {};
    if (fstatat(folder, found.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino) {
      unlinkat(folder, found.c_str(), 0);
    }
  }
  closedir(entries);
}

// The new contents start in a file without a name (O_TMPFILE), which the system removes by itself
// when the process dies before the file is named; only the moment between naming it and renaming
// it over the settings file leaves something behind, which the next write's sweep removes. A file
// system without unnamed files gets a named, locked one from the start.
struct TemporaryFile {
  int fd = -1;
  std::string name;  // empty while the file is unnamed
};

std::string TemporaryName(const std::string& name, std::random_device& entropy) {
  return name + "." + std::to_string(getpid()) + "-" + std::to_string(entropy() % 1000000u) +
         ".tmp";
}

TemporaryFile CreateTemporary(int folder, const std::string& name, std::random_device& entropy) {
  const int unnamed = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (unnamed >= 0) {
    flock(unnamed, LOCK_EX);  // taken before the file has a name, so no sweep sees it unlocked
    return {unnamed, {}};
  }
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT) return {};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryName(name, entropy);
    const int fd = openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return {};
    // A sweep may have taken the lock and removed the file between its creation and the lock:
    // then it has no link left, and another name is tried.
    struct stat info {};
    if (flock(fd, LOCK_EX) == 0 && fstat(fd, &info) == 0 && info.st_nlink > 0) {
      return {fd, std::move(temporary)};
    }
    close(fd);
  }
  return {};
}

// Gives the unnamed file a name of ours in the folder.
bool NameTemporary(int folder, TemporaryFile& file, const std::string& name,
                   std::random_device& entropy) {
  const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = TemporaryName(name, entropy);
    int linked = linkat(AT_FDCWD, self.c_str(), folder, temporary.c_str(), AT_SYMLINK_FOLLOW);
    // Without /proc only a privileged process may link a file by its descriptor.
    if (linked != 0 && errno == ENOENT) {
      linked = linkat(file.fd, "", folder, temporary.c_str(), AT_EMPTY_PATH);
    }
    if (linked == 0) {
      file.name = std::move(temporary);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

bool ReplaceFileContents(const fs::path& path, std::string_view contents) {
  const fs::path target = ResolveLinks(path);
  struct stat old {};
  const bool exists = stat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) return false;
    // Replacing by rename would succeed over a read-only file in a writable folder; the user
    // made the file read-only to keep it as it is, so ask the file itself.
    ScopedFd probe(open(target.c_str(), O_WRONLY | O_CLOEXEC));
    if (probe.fd < 0) return false;
  }
  const fs::path parent = target.parent_path();
  ScopedFd folder(open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return false;
  const std::string name = target.filename().string();
  RemoveAbandonedTemporaries(folder.fd, name);

  std::random_device entropy;
  TemporaryFile temporary = CreateTemporary(folder.fd, name, entropy);
  ScopedFd file(temporary.fd);
  if (file.fd < 0) return false;
  if (exists) {
    // Keep the old file's permissions and, where allowed, its owner.
    (void)fchmod(file.fd, old.st_mode & 07777);
    (void)!fchown(file.fd, old.st_uid, old.st_gid);
  }
  const bool ok = WriteAll(file.fd, contents) && fsync(file.fd) == 0 &&
                  (!temporary.name.empty() || NameTemporary(folder.fd, temporary, name, entropy)) &&
                  renameat(folder.fd, temporary.name.c_str(), folder.fd, name.c_str()) == 0;
  if (!ok) {
    if (!temporary.name.empty()) unlinkat(folder.fd, temporary.name.c_str(), 0);
    return false;
  }
  // Make the rename itself durable.
  (void)fsync(folder.fd);
  return true;
}

std::string_view NativeLineEnd() {
  return "\n";
}

#endif

}  // namespace tapmint
