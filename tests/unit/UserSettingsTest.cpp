#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/Exceptions.h"
#include "settings/FileStore.h"
#include "settings/UserSettings.h"
#include "unit/Utf16Bytes.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tapmint {
namespace {
namespace fs = std::filesystem;
using test::Utf16BE;
using test::Utf16LE;

class UserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device entropy;
    folder = fs::temp_directory_path() / ("tapmint-test-" + std::to_string(entropy()));
    fs::create_directories(folder);
    ini = folder / "Tapmint.INI";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::permissions(folder, fs::perms::all, ignored);
    if (fs::exists(ini)) fs::permissions(ini, fs::perms::owner_all, ignored);
    fs::remove_all(folder, ignored);
  }

  void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  std::string Contents(const fs::path& path) { return ReadFileBytes(path).value_or("<missing>"); }
  std::size_t FilesInFolder() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
  }

  // Expects the write to fail with the path in its message and to leave the file as it was.
  void ExpectWriteRefused(const fs::path& path, const std::string& before,
                          const std::string& rate = "70") {
    try {
      WriteUserXXTo(path, UserXX{rate});
      ADD_FAILURE() << "write succeeded";
    } catch (const EIniFileException& e) {
      EXPECT_EQ(e.Message, "Unable to write to " + PathToUtf8(path));
    }
    EXPECT_EQ(Contents(path), before);
  }

  fs::path folder;
  fs::path ini;
};

TEST_F(UserSettingsTest, MissingFileSectionOrKeyGivesTheDefault) {
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "10");
  EXPECT_FALSE(fs::exists(ini));  // reading creates nothing
  WriteFile(ini, "[Other]\nTapmintJG=50\n");
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "10");
  WriteFile(ini, "[UserXX]\nOther=50\n");
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "10");
}

TEST_F(UserSettingsTest, StoredValuesAreTrimmedButNotReplaced) {
  const std::pair<std::string, std::string> cases[] = {
      {" \t 35\t  ", "35"},
      {"", ""},
      {"   ", ""},
      {"abc", "abc"},
      {"\x01" "7\x1f", "7"},
      {"\xC2\xA0" "7", "\xC2\xA0" "7"},  // codes 128 and above stay
  };
  for (const auto& [stored, rate] : cases) {
    WriteFile(ini, "[UserXX]\r\nTapmintJG=" + stored + "\r\n");
    EXPECT_EQ(ReadUserXXFrom(ini).Rate, rate) << stored;
  }
}

TEST_F(UserSettingsTest, LongValuesAreCutTo2047Characters) {
  WriteFile(ini, "[UserXX]\nTapmintJG=" + std::string(2046, '1') + "23 \n");
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, std::string(2046, '1') + "2");
  WriteFile(ini, "[UserXX]\nTapmintJG=" + std::string(2046, ' ') + "99\n");
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "9");
}

TEST_F(UserSettingsTest, ReadsQuotesSectionHeadersAndUtf16AsTheProfileServicesDo) {
  const std::pair<std::string, std::string> cases[] = {
      {"[UserXX]\r\nTapmintJG=\"50\"\r\n", "50"},
      {"[UserXX]\r\nTapmintJG='50'\r\n", "50"},
      {"[UserXX]\r\nTapmintJG= \" 35 \" \r\n", "35"},
      {"[UserXX]\r\nTapmintJG=\"50\r\n", "\"50"},
      {"[UserXX]\r\nTapmintJG=50'\r\n", "50'"},
      {"[UserXX]\r\nTapmintJG=\"\"\r\n", ""},
      {"[UserXX\r\nTapmintJG=50\r\n", "10"},
      {"[UserXX\r\nTapmintJG=50\r\n[UserXX]\r\nTapmintJG='60'\r\n", "60"},
      {Utf16LE(u"[UserXX]\r\nTapmintJG=50\r\n"), "50"},
      {Utf16LE(u"[Other]\rA=1\r[userxx]\rtapmintjg = \"45\" \r"), "45"},
      {Utf16LE(u"[UserXX\nTapmintJG=50\n"), "10"},
      {Utf16LE(u""), "10"},                                       // the mark alone
      {Utf16LE(u"[UserXX]\r\nTapmintJG=50\r\n") + "\x01", "50"},  // an odd last byte
      {Utf16LE(u"[UserXX]\r\nTapmintJG=\u00e9"
               u"5\r\n"),
       "\xC3\xA9"
       "5"},
      {Utf16LE(u"[UserXX]\r\nTapmintJG=\xD800"
               u"5\r\n"),
       "\xEF\xBF\xBD"
       "5"},
      {Utf16LE(u"[UserXX]\r\nTapmintJG=50\r\n", false), "10"},  // no mark: single-byte text
      {Utf16BE(u"[UserXX]\r\nTapmintJG=50\r\n"), "50"},
  };
  for (const auto& [contents, rate] : cases) {
    WriteFile(ini, contents);
    EXPECT_EQ(ReadUserXXFrom(ini).Rate, rate) << contents;
  }
}

TEST_F(UserSettingsTest, LongValuesOfUtf16FilesAreCutTo2047Characters) {
  WriteFile(ini, Utf16LE(u"[UserXX]\r\nTapmintJG=" + std::u16string(2046, u'1') + u"23\r\n"));
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, std::string(2046, '1') + "2");
  std::string accents;
  for (int i = 0; i < 2047; ++i) accents += "\xC3\xA9";
  WriteFile(ini, Utf16LE(u"[UserXX]\r\nTapmintJG=" + std::u16string(3000, u'\u00e9')));
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, accents);
  // The quotes go before the cut, as the profile services drop them before copying out.
  WriteFile(ini, "[UserXX]\nTapmintJG=\"" + std::string(3000, '7') + "\"\n");
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, std::string(2047, '7'));
}

TEST_F(UserSettingsTest, Utf16FileIsWrittenInPlaceInUtf16) {
  const std::u16string eol = NativeLineEnd() == "\r\n" ? u"\r\n" : u"\n";
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"[UserXX]\r\nTapmintJG=50\r\n", u"[UserXX]\r\nTapmintJG=70\r\n"},
      {u"[UserXX]\rTapmintJG=\"5\"\r", u"[UserXX]\rTapmintJG=70\r"},
      {u"; \u00e9\U0001F600\r\n[Other]\r\nk=\u20ac\r\n",
       u"; \u00e9\U0001F600\r\n[Other]\r\nk=\u20ac\r\n[UserXX]\r\nTapmintJG=70\r\n"},
      {u"[UserXX]\nA=\u00e9\n\n[B]\n", u"[UserXX]\nA=\u00e9\nTapmintJG=70\n\n[B]\n"},
      {u"", u"[UserXX]" + eol + u"TapmintJG=70" + eol},
  };
  for (const auto& [before, after] : cases) {
    WriteFile(ini, Utf16LE(before));
    WriteUserXXTo(ini, UserXX{"70"});
    EXPECT_EQ(Contents(ini), Utf16LE(after));
    EXPECT_EQ(ReadUserXXFrom(ini).Rate, "70");
  }
  WriteUserXXTo(ini, UserXX{"\xC3\xA9 7"});  // the program's UTF-8 goes out as UTF-16
  EXPECT_EQ(Contents(ini), Utf16LE(u"[UserXX]" + eol + u"TapmintJG=\u00e9 7" + eol));
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(UserSettingsTest, Utf16FileThatCannotKeepItsBytesIsRefusedAndKept) {
  const std::string refused[] = {
      Utf16BE(u"[UserXX]\r\nTapmintJG=50\r\n"),
      Utf16LE(u"[UserXX]\r\nTapmintJG=50\r\n") + "\x01",
      "\xFF\xFE\x01",
      Utf16LE(u"; \xDC00\r\n[UserXX]\r\nTapmintJG=50\r\n"),
      Utf16LE(u"[UserXX]\r\nTapmintJG=50\xD800\r\n"),
  };
  for (const auto& before : refused) {
    WriteFile(ini, before);
    ExpectWriteRefused(ini, before);
  }
  // A rate that is no UTF-8 cannot be put into UTF-16 text; a single-byte file takes it as it is.
  const std::string utf16 = Utf16LE(u"[UserXX]\r\nTapmintJG=50\r\n");
  WriteFile(ini, utf16);
  ExpectWriteRefused(ini, utf16, "7\xE9");
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(UserSettingsTest, FirstWriteCreatesSectionAndEntry) {
  WriteUserXXTo(ini, UserXX{"10"});
  EXPECT_EQ(Contents(ini), std::string("[UserXX]") + std::string(NativeLineEnd()) + "TapmintJG=10" +
                               std::string(NativeLineEnd()));
  WriteUserXXTo(ini, UserXX{"10"});
  EXPECT_EQ(Contents(ini), std::string("[UserXX]") + std::string(NativeLineEnd()) + "TapmintJG=10" +
                               std::string(NativeLineEnd()));
  EXPECT_EQ(FilesInFolder(), 1u);  // no temporary file left behind
}

TEST_F(UserSettingsTest, WriteRemovesTemporaryFilesOfWritersThatAreGoneOnly) {
  WriteFile(ini, "[UserXX]\nTapmintJG=5\n");
  // name, whether a write removes it
  const std::vector<std::pair<std::string, bool>> cases = {
#ifdef _WIN32
      {"Tapmint.INI.864090.tmp", false},       // the Windows build always named its writer
      {"Tapmint.INI.4000000000-4.new", true},  // whole, but the settings file is there
      {"Tapmint.INI.4000000000-5.bak", true},
#else
      {"Tapmint.INI.864090.tmp", true},  // the naming of older Linux builds
#endif
      {"Tapmint.INI.4000000000-3.tmp", true},  // a process id that no process has
      {"Tapmint.INI.backup.tmp", false},       // not of our naming
      {"Tapmint.INI.tmp", false},
      {"Other.INI.12-1.tmp", false},
      {"Tapmint.INI.12-1.tmp.keep", false},
  };
  for (const auto& [name, removed] : cases) WriteFile(folder / name, "[UserXX]\nTapmintJG=9");
#ifndef _WIN32
  // A writer that lives holds the lock on its file: the file stays while it is held.
  const fs::path live = folder / "Tapmint.INI.1-1.tmp";
  WriteFile(live, "partial");
  const int held = open(live.c_str(), O_RDONLY);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
#endif
  WriteUserXXTo(ini, UserXX{"60"});
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "60");
  for (const auto& [name, removed] : cases) EXPECT_EQ(!fs::exists(folder / name), removed) << name;
#ifndef _WIN32
  EXPECT_TRUE(fs::exists(live));
  close(held);
  WriteUserXXTo(ini, UserXX{"70"});
  EXPECT_FALSE(fs::exists(live));
#endif
}

#ifdef _WIN32
TEST_F(UserSettingsTest, AReplaceThatACrashInterruptedIsFinishedAtTheNextRead) {
  // Wine's ReplaceFileW moves the old file away before it moves the new one in; a crash in
  // between leaves only the writer's whole new file.
  WriteFile(folder / "Tapmint.INI.4000000000-0.new", "[UserXX]\r\nTapmintJG=40\r\n");
  WriteFile(folder / "Tapmint.INI.4000000000-1.tmp", "[UserXX]\r\nTapm");
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "40");
  EXPECT_EQ(Contents(ini), "[UserXX]\r\nTapmintJG=40\r\n");
  EXPECT_EQ(FilesInFolder(), 1u);
}
#endif

TEST_F(UserSettingsTest, WriteKeepsEverythingElseByteForByte) {
  WriteFile(ini, "[Other]\r\nA = 1 \r\n; note\r\n[UserXX]\r\nKeep=yes\r\nTapmintJG= 5 \r\n[Z]\r\n");
  WriteUserXXTo(ini, UserXX{" 35 "});  // exactly as held: no trimming, no range
  EXPECT_EQ(Contents(ini),
            "[Other]\r\nA = 1 \r\n; note\r\n[UserXX]\r\nKeep=yes\r\nTapmintJG= 35 \r\n[Z]\r\n");
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "35");
}

TEST_F(UserSettingsTest, ValueWithALineBreakIsRefused) {
  WriteFile(ini, "[UserXX]\nTapmintJG=5\n");
  try {
    WriteUserXXTo(ini, UserXX{"5\n[Evil]"});
    ADD_FAILURE();
  } catch (const EIniFileException&) {
  }
  EXPECT_EQ(Contents(ini), "[UserXX]\nTapmintJG=5\n");
}

TEST_F(UserSettingsTest, PathThatIsAFolderIsRefused) {
  fs::create_directory(ini);
  try {
    WriteUserXXTo(ini, UserXX{"70"});
    ADD_FAILURE();
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message, "Unable to write to " + PathToUtf8(ini));
  }
  EXPECT_TRUE(fs::is_directory(ini));
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "10");
}

TEST_F(UserSettingsTest, OnlyAMissingFileOrFolderCountsAsAbsent) {
  EXPECT_EQ(ReadExistingFile(ini).state, ExistingFile::State::Absent);
  EXPECT_EQ(ReadExistingFile(folder / "missing" / "Tapmint.INI").state,
            ExistingFile::State::Absent);
  WriteFile(ini, "x");
  const ExistingFile found = ReadExistingFile(ini);
  EXPECT_EQ(found.state, ExistingFile::State::Found);
  EXPECT_EQ(found.bytes, "x");
  fs::create_directory(folder / "sub");
  EXPECT_EQ(ReadExistingFile(folder / "sub").state, ExistingFile::State::Unreadable);
}

TEST_F(UserSettingsTest, MissingFolderGivesTheWriteError) {
  ExpectWriteRefused(folder / "missing" / "Tapmint.INI", "<missing>");
}

TEST_F(UserSettingsTest, LongFolderPathsWorkOrGiveTheWriteError) {
  // Deeper than Windows' classic limit of 260 characters.
  fs::path deep = folder;
  while (deep.native().size() < 300) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  const fs::path file = deep / "Tapmint.INI";
  WriteFile(file, "[UserXX]\r\nTapmintJG=5\r\n");
  EXPECT_EQ(ReadUserXXFrom(file).Rate, "5");
  WriteUserXXTo(file, UserXX{"60"});
  EXPECT_EQ(ReadUserXXFrom(file).Rate, "60");
}

#ifdef _WIN32
TEST_F(UserSettingsTest, SymbolicLinkKeepsItsLinkAndUpdatesTheTarget) {
  // The C++ library sees no links on Windows, so the test asks the system itself.
  const auto isLink = [](const fs::path& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
  };
  const fs::path real = folder / "real" / "settings.ini";
  fs::create_directories(real.parent_path());
  WriteFile(real, "[UserXX]\r\nTapmintJG=5\r\n");
  if (!CreateSymbolicLinkW(ini.c_str(), real.c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      !isLink(ini)) {
    GTEST_SKIP() << "this system makes no symbolic links here (error " << GetLastError() << ")";
  }
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "5");
  WriteUserXXTo(ini, UserXX{"80"});
  EXPECT_TRUE(isLink(ini));
  EXPECT_EQ(Contents(real), "[UserXX]\r\nTapmintJG=80\r\n");
}

TEST_F(UserSettingsTest, ReadOnlyFileIsRefusedAndKept) {
  WriteFile(ini, "[UserXX]\r\nTapmintJG=5\r\n");
  fs::permissions(ini, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  ExpectWriteRefused(ini, "[UserXX]\r\nTapmintJG=5\r\n");
}
#else
// Root ignores file permissions, so these cases run in a child that has given up root.
template <typename Body>
void AsUnprivilegedUser(Body body) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
}

TEST_F(UserSettingsTest, ReadOnlyFileAndFolderAreRefusedAndKept) {
  const std::string before = "[UserXX]\nTapmintJG=5\n";
  WriteFile(ini, before);
  fs::permissions(folder, fs::perms::all);
  fs::permissions(ini, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  AsUnprivilegedUser([&] { ExpectWriteRefused(ini, before); });

  // A folder without write access: the file itself is writable, the folder takes no new file.
  fs::permissions(ini, fs::perms::all);
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  AsUnprivilegedUser([&] { ExpectWriteRefused(ini, before); });
  EXPECT_EQ(FilesInFolder(), 1u);
}

TEST_F(UserSettingsTest, FileThatCannotBeInspectedIsNotTakenForAbsent) {
  // A loop of links cannot be followed: the links stay, and no file with only the rate appears.
  fs::create_symlink("loop-b", folder / "loop-a");
  fs::create_symlink("loop-a", folder / "loop-b");
  fs::create_symlink("loop-a", ini);
  ExpectWriteRefused(ini, "<missing>");
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(ini)));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(folder / "loop-a")));
  EXPECT_EQ(FilesInFolder(), 3u);

  // A file this user may not read: the write error, and the file as it was.
  fs::remove(ini);
  const std::string before = "[A]\nkeep=1\n[UserXX]\nTapmintJG=5\n";
  WriteFile(ini, before);
  fs::permissions(folder, fs::perms::all);
  fs::permissions(ini, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write);
  AsUnprivilegedUser([&] {
    EXPECT_EQ(ReadExistingFile(ini).state, ExistingFile::State::Unreadable);
    try {
      WriteUserXXTo(ini, UserXX{"70"});
      ADD_FAILURE() << "write succeeded";
    } catch (const EIniFileException&) {
    }
  });
  fs::permissions(ini, fs::perms::owner_all);
  EXPECT_EQ(Contents(ini), before);
}

TEST_F(UserSettingsTest, SymbolicLinkKeepsItsLinkAndUpdatesTheTarget) {
  const fs::path real = folder / "real" / "settings.ini";
  fs::create_directories(real.parent_path());
  WriteFile(real, "[UserXX]\nTapmintJG=5\n");
  fs::create_symlink(fs::path("real") / "settings.ini", ini);
  EXPECT_EQ(ReadUserXXFrom(ini).Rate, "5");
  WriteUserXXTo(ini, UserXX{"80"});
  EXPECT_TRUE(fs::is_symlink(ini));
  EXPECT_EQ(Contents(real), "[UserXX]\nTapmintJG=80\n");
}
#endif

TEST(SettingsFilePath, LiesBesideTheExecutableWhateverTheWorkingFolder) {
  const fs::path previous = fs::current_path();
  fs::current_path(fs::temp_directory_path());
  const fs::path path = SettingsFilePath("Tapmint.INI");
  fs::current_path(previous);
  EXPECT_EQ(path, ExecutablePath().parent_path() / "Tapmint.INI");
  EXPECT_TRUE(fs::exists(ExecutablePath()));
  EXPECT_TRUE(path.is_absolute());
}

}  // namespace
}  // namespace tapmint
