#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tapmint {

// What reading a file that may be missing found.
struct ExistingFile {
  enum class State {
    Found,      // `bytes` holds the whole file
    Absent,     // the file or its folder does not exist: nothing else counts as absent
    Unreadable  // anything else: no permission, a folder, a loop of links, a held file...
  };
  State state = State::Absent;
  std::string bytes;
};

// The largest settings file read: a larger one, or one that grows past it while read, counts as
// unreadable rather than filling the memory (a sparse file claims any size it likes).
inline constexpr std::size_t kLargestSettingsFile = std::size_t{128} << 20;

// Reads the whole file, never waiting for a writer: anything but a regular file (a FIFO, a
// device, a folder) and a file over kLargestSettingsFile count as unreadable. On Windows a file
// held by another program (a virus scanner, the search indexer, a sync client) is tried again for
// about a quarter of a second before it counts as unreadable.
ExistingFile ReadExistingFile(const std::filesystem::path& path);

// The whole file as bytes; nothing when it does not exist or cannot be read.
std::optional<std::string> ReadFileBytes(const std::filesystem::path& path);

// Replaces the file's contents so that any reader sees either the old or the new contents, never
// a mixture: the new bytes go to a temporary file in the same folder, reach the disk, and are
// renamed over the old file. A file that is a symbolic link keeps its link; its target is
// replaced. A file that this user may not write (read-only, or refused by its permissions) stays
// as it is. On Windows an existing file keeps its attributes, owner, permissions and alternate
// data streams, and a file held by another program is tried again for about a quarter of a
// second. Returns false on any failure, after which the old file is intact and no temporary file
// is left behind. A process killed while writing may leave its temporary file (on Linux only in
// the moment between naming and renaming it); each call first removes those of earlier writers
// that are gone, never one that a running process is writing.
bool ReplaceFileContents(const std::filesystem::path& path, std::string_view contents);

// The line ending of a file created on this system.
std::string_view NativeLineEnd();

// The path as UTF-8 text, for messages.
std::string PathToUtf8(const std::filesystem::path& path);

}  // namespace tapmint
