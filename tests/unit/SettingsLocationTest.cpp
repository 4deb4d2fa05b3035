#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>

#include "core/Exceptions.h"
#include "settings/FileStore.h"
#include "settings/SettingsLocation.h"
#include "settings/UserSettings.h"

namespace tapmint {
namespace {
namespace fs = std::filesystem;

EnvironmentLookup Environment(std::map<std::string, std::string> variables) {
  return [variables](std::string_view name) -> std::optional<std::string> {
    const auto found = variables.find(std::string(name));
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// The configuration folder is where the Linux package keeps the file; the paths here are POSIX
// ones.
#ifndef _WIN32
TEST(SettingsLocation, FollowsTheXdgRulesForTheInstalledProgram) {
  const fs::path executable = "/usr/bin/tapmint";
  struct Case {
    std::map<std::string, std::string> environment;
    fs::path folder;
  };
  const std::vector<Case> cases = {
      {{{"XDG_CONFIG_HOME", "/home/ann/cfg"}, {"HOME", "/home/ann"}}, "/home/ann/cfg/tapmint"},
      {{{"HOME", "/home/ann"}}, "/home/ann/.config/tapmint"},
      {{{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/ann"}}, "/home/ann/.config/tapmint"},
      // A relative value would depend on the working folder; the rules say to ignore it.
      {{{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/ann"}}, "/home/ann/.config/tapmint"},
      {{{"XDG_CONFIG_HOME", "/home/ann/my config/"}}, "/home/ann/my config/tapmint"},
      {{{"HOME", "/home/zoë"}}, "/home/zoë/.config/tapmint"},
      // Nowhere to go: beside the executable, where a confirm shows the usual write error.
      {{}, "/usr/bin"},
      {{{"HOME", "relative"}}, "/usr/bin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    EXPECT_EQ(
        SettingsFolder(SettingsPlace::UserConfigFolder, executable, Environment(c.environment)),
        c.folder);
  }
}
#endif

TEST(SettingsLocation, BesideTheExecutableIgnoresTheEnvironment) {
  EXPECT_EQ(SettingsFolder(SettingsPlace::BesideExecutable, "/opt/my tools/tapmint",
                           Environment({{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/ann"}})),
            "/opt/my tools");
}

class SettingsFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device entropy;
    root = fs::temp_directory_path() / ("tapmint-location-" + std::to_string(entropy()));
    fs::create_directories(root);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(root, fs::perms::owner_all, ignored);
    fs::remove_all(root, ignored);
  }
  fs::path root;
};

#ifndef _WIN32
TEST_F(SettingsFolderTest, TheFirstWriteMakesTheMissingFoldersForTheUserAlone) {
  const fs::path file = root / "config" / "tapmint" / "Tapmint.INI";
  PrepareSettingsFolder(SettingsPlace::UserConfigFolder, file);
  WriteUserXXTo(file, UserXX{"42"});
  EXPECT_EQ(ReadUserXXFrom(file).Rate, "42");
  for (const auto& folder : {root / "config", root / "config" / "tapmint"}) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  }
  // A folder that is already there is left as it is.
  fs::permissions(root / "config" / "tapmint",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  PrepareSettingsFolder(SettingsPlace::UserConfigFolder, file);
  EXPECT_EQ(fs::status(root / "config" / "tapmint").permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}
#endif

TEST_F(SettingsFolderTest, BesideTheExecutableNothingIsMade) {
  const fs::path file = root / "missing" / "Tapmint.INI";
  PrepareSettingsFolder(SettingsPlace::BesideExecutable, file);
  EXPECT_FALSE(fs::exists(root / "missing"));
}

TEST_F(SettingsFolderTest, AFolderThatCannotBeMadeGivesTheWriteError) {
  // A file where the folder should be stops the creation for every user, root included.
  std::ignore = ReplaceFileContents(root / "config", "not a folder");
  const fs::path file = root / "config" / "tapmint" / "Tapmint.INI";
  try {
    PrepareSettingsFolder(SettingsPlace::UserConfigFolder, file);
    FAIL() << "no error";
  } catch (const EIniFileException& error) {
    EXPECT_EQ(error.Message, "Unable to write to " + PathToUtf8(file));
  }
}

}  // namespace
}  // namespace tapmint
