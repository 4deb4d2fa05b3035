/*
 * Asks the kernel for the program's path and the password database for the user's home folder, and
 * reports a failure as an empty result.
 */
#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "settings/SystemPaths.h"

namespace tapmint {
namespace fs = std::filesystem;

fs::path ExecutablePath() {
  std::string buffer(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    // readlink cuts a long path silently, so a completely filled buffer counts as cut and is
    // doubled: 256, 512, 1024.
    if (static_cast<std::size_t>(length) < buffer.size()) {
      buffer.resize(static_cast<std::size_t>(length));
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

std::optional<std::string> AccountHomeFolder() {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return std::string(found->pw_dir);
  }
  return std::nullopt;
}

}  // namespace tapmint
