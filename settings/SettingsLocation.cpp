/*
 * Works out which folder holds the settings file and creates it before a write. The place fixed at
 * build time and an environment lookup go into SettingsFolder, which takes the user's
 * configuration folder from UserBaseFolder or falls back to the executable's folder. Working out
 * the path creates nothing, so PrepareSettingsFolder has to run before the first write.
 */
#include "settings/SettingsLocation.h"

#include <cstdlib>
#include <system_error>
#include <vector>

#include "core/Exceptions.h"
#include "settings/FileStore.h"
#include "settings/SystemPaths.h"

namespace tapmint {
namespace fs = std::filesystem;

SettingsPlace BuiltSettingsPlace() {
#ifdef TAPMINT_XDG_CONFIG
  return SettingsPlace::UserConfigFolder;
#else
  return SettingsPlace::BesideExecutable;
#endif
}

std::optional<std::string> ProcessEnvironment(std::string_view name) {
  // A variable that is set but empty comes back as an empty string, so an empty HOME does not
  // reach the account lookup below.
  if (const char* value = std::getenv(std::string(name).c_str())) return std::string(value);
  if (name == "HOME") return AccountHomeFolder();
  return std::nullopt;
}

std::optional<fs::path> UserBaseFolder(std::string_view variable, const fs::path& belowHome,
                                       const EnvironmentLookup& environment) {
  // Relative values are to be ignored, the XDG rules say: they would depend on the working folder.
  const auto absolute = [&](std::string_view name) -> std::optional<fs::path> {
    const auto value = environment(name);
    if (!value || value->empty()) return std::nullopt;
    fs::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
  };
  // The variable's value is the base itself, while HOME gets `belowHome` added: with HOME=/home/u,
  // XDG_CONFIG_HOME=/cfg gives /cfg, but a relative "cfg" gives /home/u/.config.
  if (const auto base = absolute(variable)) return *base;
  if (const auto home = absolute("HOME")) return *home / belowHome;
  return std::nullopt;
}

fs::path SettingsFolder(SettingsPlace place, const fs::path& executable,
                        const EnvironmentLookup& environment) {
  const fs::path besideExecutable = executable.parent_path();
  if (place == SettingsPlace::BesideExecutable) return besideExecutable;
  if (const auto config = UserBaseFolder("XDG_CONFIG_HOME", ".config", environment)) {
    return *config / "tapmint";
  }
  return besideExecutable;
}

fs::path SettingsFolder(const fs::path& executable) {
  return SettingsFolder(BuiltSettingsPlace(), executable, ProcessEnvironment);
}

bool MakeUserFolders(const fs::path& folder) {
  // The missing folders, outermost first.
  std::vector<fs::path> missing;
  std::error_code error;
  for (fs::path step = folder; !step.empty() && !fs::exists(step, error);
       step = step.parent_path()) {
    if (error) break;
    missing.insert(missing.begin(), step);
    // A root is its own parent, so without this check the walk upwards would never end.
    if (step == step.parent_path()) break;
  }
  for (const auto& step : missing) {
    fs::create_directory(step, error);
    // Only folders from the missing list are narrowed to the owner; those that existed before keep
    // their permissions.
    if (!error) fs::permissions(step, fs::perms::owner_all, fs::perm_options::replace, error);
    if (error) return false;
  }
  return true;
}

void PrepareSettingsFolder(SettingsPlace place, const fs::path& file) {
  if (place == SettingsPlace::BesideExecutable) return;
  if (!MakeUserFolders(file.parent_path())) {
    throw EIniFileException::UnableToWrite(PathToUtf8(file));
  }
}

}  // namespace tapmint
