#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tapmint {

// The whole file as bytes; nothing when it does not exist or cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// Replaces the file's contents so that any reader sees either the old or the new contents, never
// a mixture: the new bytes go to a temporary file in the same folder, reach the disk, and are
// renamed over the old file. A file that is a symbolic link keeps its link; its target is
// replaced. A read-only file stays as it is. Returns false on any failure, after which the old
// file is intact and no temporary file is left behind.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents);

// The line ending of a file created on this system.
std::string_view NativeLineEnd();

// The path as UTF-8 text, for messages.
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace tapmint
