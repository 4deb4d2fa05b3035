#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tapmint {

// Where a build keeps its settings file. A copy that runs from a folder of its own (the Windows
// exe, the portable Linux archive) keeps it beside the executable; an installed program, whose
// folder the user cannot write, keeps it in the user's configuration folder.
enum class SettingsPlace { BesideExecutable, UserConfigFolder };

// The place chosen when this program was built (CMake option TAPMINT_XDG_CONFIG).
SettingsPlace BuiltSettingsPlace();

// An environment variable's value, nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's environment; HOME that is not set falls back to the user's entry in the password
// database, as the shell does.
std::optional<std::string> ProcessEnvironment(std::string_view name);

// A base folder of the user's by the XDG rules: the variable's value (XDG_CONFIG_HOME, say), or
// `belowHome` in $HOME (".config") when the variable is unset, empty or relative; nothing with no
// usable home either.
std::optional<std::filesystem::path> UserBaseFolder(std::string_view variable,
                                                    const std::filesystem::path& belowHome,
                                                    const EnvironmentLookup& environment);

// The folder that holds the settings file. Beside the executable: the executable's folder. In the
// user's configuration folder: $XDG_CONFIG_HOME/tapmint, or $HOME/.config/tapmint when
// XDG_CONFIG_HOME is unset, empty or relative (the XDG Base Directory rules). With no usable home
// either, the executable's folder, where a confirm then fails with the usual write error.
std::filesystem::path SettingsFolder(SettingsPlace place, const std::filesystem::path& executable,
                                     const EnvironmentLookup& environment);

// The settings folder of this build for the running program.
std::filesystem::path SettingsFolder(const std::filesystem::path& executable);

// Makes the missing folders of `folder`, outermost first, readable by the user alone, as the XDG
// rules ask for the folders of a user's files; false when one cannot be made.
bool MakeUserFolders(const std::filesystem::path& folder);

// Makes the folder of the settings file at `file` before a write, as the XDG rules ask: missing
// folders are created readable by the user alone. Nothing is done beside the executable. Throws
// EIniFileException "Unable to write to <file>" when a folder cannot be made, the same error a
// failed write gives.
void PrepareSettingsFolder(SettingsPlace place, const std::filesystem::path& file);

}  // namespace tapmint
