#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/FileStore.h"

namespace tapmint {
namespace fs = std::filesystem;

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
  // Only a file on a disk, and not one larger than a settings file can sensibly be: a pipe or a
  // device waits for a writer, a huge file fills the memory.
  LARGE_INTEGER size{};
  if (GetFileType(file.handle) != FILE_TYPE_DISK || !GetFileSizeEx(file.handle, &size) ||
      static_cast<std::uint64_t>(size.QuadPart) > kLargestSettingsFile) {
    return {ExistingFile::State::Unreadable, {}};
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
    if (found.bytes.size() > kLargestSettingsFile) return {ExistingFile::State::Unreadable, {}};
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

}  // namespace tapmint
