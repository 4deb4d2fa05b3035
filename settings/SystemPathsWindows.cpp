#include <windows.h>

#include "settings/SystemPaths.h"

namespace tapmint {
namespace fs = std::filesystem;

fs::path ExecutablePath() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length < buffer.size()) {
      buffer.resize(length);
      return fs::path(buffer);
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Windows has no password database to fall back on: a HOME that is not set stays unset.
std::optional<std::string> AccountHomeFolder() {
  return std::nullopt;
}

}  // namespace tapmint
