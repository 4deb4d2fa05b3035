#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "settings/FileStore.h"

namespace tapmint {
namespace fs = std::filesystem;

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
  // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
  ScopedFd file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? ExistingFile{ExistingFile::State::Absent, {}}
                                               : unreadable;
  }
  struct stat info {};
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
      static_cast<std::uint64_t>(info.st_size) > kLargestSettingsFile) {
    return unreadable;
  }
  ExistingFile found{ExistingFile::State::Found, {}};
  found.bytes.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    const ssize_t got = read(file.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return unreadable;
    if (got == 0) break;
    found.bytes.append(buffer, static_cast<std::size_t>(got));
    if (found.bytes.size() > kLargestSettingsFile) return unreadable;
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

}  // namespace tapmint
