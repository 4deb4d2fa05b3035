#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tapmint {

// What only the operating system can tell about the running program and its user. Each system
// answers in a file of its own (SystemPathsWindows.cpp, SystemPathsLinux.cpp), which CMake chooses.

// The full path of the running executable, wherever the working directory is.
std::filesystem::path ExecutablePath();

// The home folder that the system's user accounts record for the user running this process, for a
// HOME that is not set; nothing on a system without such a record.
std::optional<std::string> AccountHomeFolder();

}  // namespace tapmint
