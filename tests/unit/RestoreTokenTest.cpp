/*
 * Exercises the storing of a restore token on real files below a temporary folder. A token that
 * cannot be used reads as an empty string, while a write either leaves a private regular file or
 * fails and gives a reason. The fixture only works out the paths; the folder and the token are
 * made by WriteRestoreToken or set up by a test as an obstacle.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "desktop/linux/portal/RestoreToken.h"

namespace tapmint::linux_desktop {
namespace {
namespace fs = std::filesystem;

constexpr char kToken[] = "5e3f1c2a-8d0b-4c4e-9a51-0f6b7d2c9e11";

// GoogleTest makes a new object for each test, so no test sees another's files.
class RestoreTokenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device entropy;
    // The random number keeps test runs at the same time apart.
    base = fs::temp_directory_path() / ("tapmint-token-" + std::to_string(entropy()));
    fs::create_directories(base);
    // Only base exists so far; "state" and the folder in it are left missing on purpose, for the
    // first write to make.
    folder = RestoreTokenFolder((base / "state").c_str(), "/nonexistent");
    // Has to be the name that WriteRestoreToken uses, or the obstacles would stand beside the
    // token and not in its place.
    token = folder / "remote-desktop-token";
  }
  void TearDown() override {
    // With an error_code, remove_all does not throw on a failed clean-up.
    std::error_code ignored;
    fs::remove_all(base, ignored);
  }
  static void Write(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next step.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  static std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  fs::path base;
  fs::path folder;
  fs::path token;
};

TEST(RestoreTokenFolder, FollowsTheBaseDirectorySpecification) {
  // An absolute state path wins; a null, empty or relative one gives way to .local/state under the
  // home folder.
  EXPECT_EQ(RestoreTokenFolder("/s", "/h"), fs::path("/s/tapmint"));
  EXPECT_EQ(RestoreTokenFolder(nullptr, "/h"), fs::path("/h/.local/state/tapmint"));
  EXPECT_EQ(RestoreTokenFolder("", "/h"), fs::path("/h/.local/state/tapmint"));
  EXPECT_EQ(RestoreTokenFolder("relative", "/h"), fs::path("/h/.local/state/tapmint"));
}

TEST_F(RestoreTokenTest, FirstWriteMakesPrivateFolderAndFileAndReadsBack) {
  EXPECT_EQ(ReadRestoreToken(folder), "");
  std::string error;
  ASSERT_TRUE(WriteRestoreToken(folder, kToken, error)) << error;
  EXPECT_EQ(ReadRestoreToken(folder), kToken);
  EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
  EXPECT_EQ(fs::status(token).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  // The token is the only entry: no helper file may stay behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST_F(RestoreTokenTest, ABadTokenFileCountsAsNoneAndIsReplacedByARegularPrivateFile) {
  const fs::path elsewhere = base / "elsewhere";
  // The link case points here; the last check of the loop shows that the write replaced the link
  // and did not follow it.
  Write(elsewhere, "someone else's file");
  // what stands in the token's place
  const std::vector<std::pair<const char*, std::function<void()>>> cases = {
      {"empty", [&] { Write(token, ""); }},
      {"garbage", [&] { Write(token, std::string("\x01\xff token with spaces\n", 22)); }},
      {"1 MB", [&] { Write(token, std::string(1 << 20, 'a')); }},
      {"a folder", [&] { fs::create_directory(token); }},
      {"unreadable",
       [&] {
         Write(token, kToken);
         fs::permissions(token, fs::perms::none);
       }},
      {"another user's",
       [&] {
         Write(token, kToken);
         // Without root the file stays ours and readable, so the read check is skipped for that
         // case. The "(void)!" quiets the warning about an unused result.
         if (geteuid() == 0) (void)!chown(token.c_str(), 65534, 65534);
       }},
      {"a link elsewhere", [&] { fs::create_symlink(elsewhere, token); }},
      {"a FIFO", [&] { mkfifo(token.c_str(), 0600); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // The case before left a good token, which would hide what this one sets up.
    fs::remove_all(folder);
    fs::create_directories(folder);
    make();
    // Root reads a file of mode 0, and only root can give a file to another user.
    const bool root = geteuid() == 0;
    // name is a char pointer; a string makes the comparisons below go by text and not by address.
    const std::string what(name);
    if (!(what == "unreadable" && root) && !(what == "another user's" && !root)) {
      // A plain blocking open of the FIFO would wait here for a writer and hang the test.
      EXPECT_EQ(ReadRestoreToken(folder), "");
    }
    std::string error;
    ASSERT_TRUE(WriteRestoreToken(folder, kToken, error)) << error;
    EXPECT_EQ(ReadRestoreToken(folder), kToken);
    // symlink_status looks at the entry itself; status would follow a link and report its target
    // as a regular file.
    const auto status = fs::symlink_status(token);
    EXPECT_TRUE(fs::is_regular_file(status));
    EXPECT_EQ(status.permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all);
    EXPECT_EQ(Contents(elsewhere), "someone else's file");
  }
}

TEST_F(RestoreTokenTest, AFolderThatIsALinkOrNotOursIsNotUsed) {
  const fs::path real = base / "real";
  fs::create_directories(real);
  Write(real / "remote-desktop-token", kToken);
  // Makes the parent only, so that the link can take the folder's own name.
  fs::create_directories(folder.parent_path());
  fs::create_directory_symlink(real, folder);
  // The token behind the link is a good one, so the empty result comes from the link alone.
  EXPECT_EQ(ReadRestoreToken(folder), "");
  std::string error;
  EXPECT_FALSE(WriteRestoreToken(folder, "new", error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Contents(real / "remote-desktop-token"), kToken);
}

TEST_F(RestoreTokenTest, AnUnwritableStateFolderFailsWithAReason) {
  // A file in the way stops root as well, which taking permissions away would not.
  Write(base / "state", "a file where the folder should be");
  std::string error;
  EXPECT_FALSE(WriteRestoreToken(folder, kToken, error));
  EXPECT_NE(error.find("tapmint"), std::string::npos) << error;
  EXPECT_EQ(ReadRestoreToken(folder), "");
}

TEST_F(RestoreTokenTest, ATokenThatIsNoneIsNotWritten) {
  std::string error;
  // One text has a blank, the other is too long at 300 characters; neither may leave a file.
  EXPECT_FALSE(WriteRestoreToken(folder, "two words", error));
  EXPECT_FALSE(WriteRestoreToken(folder, std::string(300, 'x'), error));
  EXPECT_FALSE(fs::exists(token));
}

}  // namespace
}  // namespace tapmint::linux_desktop
