#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "desktop/linux/DesktopEntry.h"
#include "settings/FileStore.h"

namespace tapmint::linux_desktop {
namespace {
namespace fs = std::filesystem;

TEST(DesktopEntry, ExecQuotesAndEscapesThePathAsEntriesRequire) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/tapmint/tapmint", "/opt/tapmint/tapmint"},
      {"/home/ann/My Apps/tapmint", R"("/home/ann/My Apps/tapmint")"},
      // Inside quotes ", `, $ and \ take a backslash, which the string rules double again.
      {R"(/tmp/a"b/tapmint)", R"("/tmp/a\\"b/tapmint")"},
      {"/tmp/$HOME/tapmint", R"("/tmp/\\$HOME/tapmint")"},
      {R"(/tmp/back\slash/tapmint)", R"("/tmp/back\\\\slash/tapmint")"},
      {"/tmp/100%/tapmint", "/tmp/100%%/tapmint"},
      {"/tmp/it's/tapmint", R"("/tmp/it's/tapmint")"},
  };
  for (const auto& [path, exec] : cases) EXPECT_EQ(DesktopEntryExec(path), exec) << path;
}

TEST(DesktopEntry, NamesTheProgramAndCarriesItsMark) {
  const auto entry = OwnDesktopEntry("/opt/t/tapmint", fs::path("/opt/t/org.tapmint.Tapmint.svg"));
  ASSERT_TRUE(entry);
  EXPECT_NE(entry->find("\nExec=/opt/t/tapmint\n"), std::string::npos);
  EXPECT_NE(entry->find("\nIcon=/opt/t/org.tapmint.Tapmint.svg\n"), std::string::npos);
  EXPECT_TRUE(IsOwnDesktopEntry(*entry));
  EXPECT_FALSE(IsOwnDesktopEntry("[Desktop Entry]\nName=Tapmint\nExec=tapmint\n"));
  EXPECT_FALSE(OwnDesktopEntry("/tmp/line\nbreak/tapmint", std::nullopt));
}

#ifndef _WIN32
class EnsureDesktopEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device entropy;
    top_ = fs::temp_directory_path() / ("tapmint-entry-" + std::to_string(entropy()));
    fs::create_directories(top_ / "system");
    fs::create_directories(top_ / "app");
    variables_ = {{"HOME", (top_ / "home").string()},
                  {"XDG_DATA_DIRS", (top_ / "system").string()}};
  }
  void TearDown() override { fs::remove_all(top_); }

  DesktopEntryOutcome Ensure(const fs::path& program) {
    return EnsureDesktopEntry(program, [this](std::string_view name) -> std::optional<std::string> {
      const auto found = variables_.find(std::string(name));
      if (found == variables_.end()) return std::nullopt;
      return found->second;
    });
  }
  fs::path UserEntry() const {
    return top_ / "home/.local/share/applications/org.tapmint.Tapmint.desktop";
  }
  std::string UserEntryText() const { return ReadFileBytes(UserEntry()).value_or(""); }
  static void Write(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }

  fs::path top_;
  std::map<std::string, std::string> variables_;
};

TEST_F(EnsureDesktopEntryTest, WritesItsOwnEntryOnceAndFollowsAMovedProgram) {
  const fs::path program = top_ / "app/tapmint";
  EXPECT_EQ(Ensure(program), DesktopEntryOutcome::Written);
  EXPECT_NE(UserEntryText().find("Exec=" + program.string() + "\n"), std::string::npos);
  // The folders it made are the user's alone.
  EXPECT_EQ(fs::status(UserEntry().parent_path()).permissions() & fs::perms::all,
            fs::perms::owner_all);
  EXPECT_EQ(Ensure(program), DesktopEntryOutcome::Present);

  const fs::path moved = top_ / "moved folder/tapmint";
  Write(moved.parent_path() / "org.tapmint.Tapmint.svg", "<svg/>");
  EXPECT_EQ(Ensure(moved), DesktopEntryOutcome::Written);
  EXPECT_NE(UserEntryText().find("Exec=\"" + moved.string() + "\"\n"), std::string::npos);
  EXPECT_NE(UserEntryText().find("Icon=" + moved.parent_path().string()), std::string::npos);
}

TEST_F(EnsureDesktopEntryTest, LeavesEveryEntryItDidNotWrite) {
  const std::string users = "[Desktop Entry]\nType=Application\nName=Mine\nExec=tapmint\n";
  Write(UserEntry(), users);
  EXPECT_EQ(Ensure(top_ / "app/tapmint"), DesktopEntryOutcome::Present);
  EXPECT_EQ(UserEntryText(), users);

  fs::remove(UserEntry());
  Write(top_ / "system/applications/org.tapmint.Tapmint.desktop", users);
  EXPECT_EQ(Ensure(top_ / "app/tapmint"), DesktopEntryOutcome::Present);
  EXPECT_FALSE(fs::exists(UserEntry()));
}

TEST_F(EnsureDesktopEntryTest, RemovesItsOwnOnceThePackagesEntryIsInstalled) {
  EXPECT_EQ(Ensure(top_ / "app/tapmint"), DesktopEntryOutcome::Written);
  Write(top_ / "system/applications/org.tapmint.Tapmint.desktop", "[Desktop Entry]\n");
  EXPECT_EQ(Ensure("/usr/bin/tapmint"), DesktopEntryOutcome::Removed);
  EXPECT_FALSE(fs::exists(UserEntry()));
}

TEST_F(EnsureDesktopEntryTest, FailsWhereTheFolderCannotBeMade) {
  Write(top_ / "home/.local", "a file where the folder should be");
  EXPECT_EQ(Ensure(top_ / "app/tapmint"), DesktopEntryOutcome::Failed);
}
#endif

}  // namespace
}  // namespace tapmint::linux_desktop
