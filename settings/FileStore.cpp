#include "settings/FileStore.h"

#include <string>
#include <utility>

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

}  // namespace tapmint
