#include "desktop/linux/portal/RestoreToken.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

// Qt's QSaveFile would follow a symbolic link in the token's place and write where it points, and
// neither Qt nor the standard library opens a file relative to a folder that was checked once;
// so the few calls are made here directly.
namespace tapmint::linux_desktop {

namespace {

constexpr char kTokenName[] = "remote-desktop-token";
// Portals hand out UUIDs (36 characters); anything far longer is not a token of theirs.
constexpr std::size_t kLongestToken = 256;

struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

bool Plausible(std::string_view token) {
  if (token.empty() || token.size() > kLongestToken) return false;
  for (const char c : token) {
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

std::string Reason(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}

// The folder, opened without following a link, if it is a folder of this user's.
int OpenOwnFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_uid != geteuid()) {
    close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

}  // namespace

std::filesystem::path RestoreTokenFolder(const char* stateHome, const char* home) {
  std::filesystem::path state;
  if (stateHome && stateHome[0] == '/') {
    state = stateHome;
  } else {
    state = std::filesystem::path(home ? home : "") / ".local/state";
  }
  return state / "tapmint";
}

std::string ReadRestoreToken(const std::filesystem::path& folder) {
  Fd directory(OpenOwnFolder(folder));
  if (directory.fd < 0) return {};
  // O_NONBLOCK: a FIFO in the token's place must not hold up the start.
  Fd file(openat(directory.fd, kTokenName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (file.fd < 0) return {};
  struct stat info {};
  if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid() ||
      info.st_size > static_cast<off_t>(kLongestToken + 2)) {
    return {};
  }
  char buffer[kLongestToken + 3];
  std::size_t length = 0;
  for (;;) {
    const ssize_t got = read(file.fd, buffer + length, sizeof buffer - length);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {};
    if (got == 0 || (length += static_cast<std::size_t>(got)) == sizeof buffer) break;
  }
  std::string_view token(buffer, length);
  while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.remove_suffix(1);
  return Plausible(token) ? std::string(token) : std::string();
}

bool WriteRestoreToken(const std::filesystem::path& folder, std::string_view token,
                       std::string& error) {
  if (!Plausible(token)) {
    error = "the desktop's token is not one";
    return false;
  }
  // The state folder as XDG_STATE_HOME's rules have it: made for this user alone.
  std::error_code ignored;
  if (!std::filesystem::is_directory(folder.parent_path(), ignored)) {
    const std::filesystem::path parent = folder.parent_path();
    std::filesystem::create_directories(parent.parent_path(), ignored);
    mkdir(parent.c_str(), 0700);
  }
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    error = Reason(folder.c_str());
    return false;
  }
  Fd directory(OpenOwnFolder(folder));
  if (directory.fd < 0 || fchmod(directory.fd, 0700) != 0) {
    error = Reason(folder.c_str());
    return false;
  }
  // Written under a name of its own, then renamed over the token's name: a rename replaces a
  // link or a file of another user in our folder itself and never what it points to.
  // It starts without a name where the file system allows, so that a crash leaves nothing.
  std::random_device entropy;
  const std::string temporary =
      std::string(kTokenName) + "." + std::to_string(entropy() % 1000000u) + ".tmp";
  bool named = false;
  Fd file(openat(directory.fd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (file.fd < 0) {
    file.fd = openat(directory.fd, temporary.c_str(),
                     O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    named = true;
  }
  if (file.fd < 0) {
    error = Reason(folder.c_str());
    return false;
  }
  bool ok = fchmod(file.fd, 0600) == 0 &&
            write(file.fd, token.data(), token.size()) == static_cast<ssize_t>(token.size()) &&
            fsync(file.fd) == 0;
  if (ok && !named) {
    const std::string self = "/proc/self/fd/" + std::to_string(file.fd);
    ok = linkat(AT_FDCWD, self.c_str(), directory.fd, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0;
    named = ok;
  }
  if (ok && renameat(directory.fd, temporary.c_str(), directory.fd, kTokenName) != 0) {
    // A folder in the token's place: an empty one goes, anything in it stays the user's.
    ok = (errno == EISDIR || errno == ENOTEMPTY || errno == EEXIST) &&
         unlinkat(directory.fd, kTokenName, AT_REMOVEDIR) == 0 &&
         renameat(directory.fd, temporary.c_str(), directory.fd, kTokenName) == 0;
  }
  if (!ok) {
    error = Reason((folder / kTokenName).c_str());
    if (named) unlinkat(directory.fd, temporary.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace tapmint::linux_desktop
