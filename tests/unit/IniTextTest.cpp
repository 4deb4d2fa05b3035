#include <gtest/gtest.h>

#include <string>

#include "settings/IniText.h"

namespace tapmint {
namespace {

std::optional<std::string> Find(const std::string& content) {
  return FindIniValue(content, "UserXX", "TapmintJG");
}

std::string Set(const std::string& content, const std::string& value) {
  return SetIniValue(content, "UserXX", "TapmintJG", value, "\n");
}

TEST(IniText, FindsTheKeyInItsSection) {
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"", std::nullopt},
      {"[UserXX]\nTapmintJG=55\n", "55"},
      {"[userxx]\ntapmintjg=55", "55"},                      // letter case
      {"  [ UserXX ]  \n  TapmintJG  = 55 \n", " 55 "},      // blanks around names; value whole
      {"[UserXX]\r\nTapmintJG=1\r\n", "1"},                  // CRLF
      {"[UserXX]\rTapmintJG=2\r", "2"},                      // CR only
      {"\xEF\xBB\xBF[UserXX]\nTapmintJG=3\n", "3"},          // byte-order mark
      {"[UserXX]\nTapmintJG=a=b\n", "a=b"},                  // after the first "="
      {"[UserXX]\nTapmintJG=\n", ""},                        // present but empty
      {"[UserXX]\n;TapmintJG=4\n", std::nullopt},            // comment
      {"[Other]\nTapmintJG=5\n", std::nullopt},              // other section
      {"[UserXX]\nOther=1\n[Next]\nTapmintJG=6\n", std::nullopt},
      {"[UserXX]\nTapmintJG=7\nTapmintJG=8\n", "7"},         // the first entry counts
      {"TapmintJG=9\n[UserXX]\n", std::nullopt},             // outside any section
      {"[UserXX]\nTapmintJGX=1\nXTapmintJG=2\n", std::nullopt},
      {std::string("[UserXX]\nTapmintJG=1\0" "2\n", 23), std::string("1\0" "2", 3)},
  };
  for (const auto& [content, value] : cases) EXPECT_EQ(Find(content), value) << content;
}

TEST(IniText, ReplacesOnlyTheValue) {
  const std::string before =
      "; my settings\r\n[Other]\r\nKey=1\r\n\r\n[ userxx ]\r\n  tapmintjg = 35 \r\nMore=x\r\n";
  EXPECT_EQ(Set(before, "70"),
            "; my settings\r\n[Other]\r\nKey=1\r\n\r\n[ userxx ]\r\n  tapmintjg =70\r\nMore=x\r\n");
}

TEST(IniText, AddsAMissingKeyToItsSectionWithTheFileLineEnding) {
  EXPECT_EQ(Set("[UserXX]\r\nOther=1\r\n\r\n[Next]\r\nA=b\r\n", "10"),
            "[UserXX]\r\nOther=1\r\nTapmintJG=10\r\n\r\n[Next]\r\nA=b\r\n");
  EXPECT_EQ(Set("[UserXX]\rOther=1", "10"), "[UserXX]\rOther=1\rTapmintJG=10");
}

TEST(IniText, AddsAMissingSectionAtTheEnd) {
  EXPECT_EQ(Set("", "10"), "[UserXX]\nTapmintJG=10\n");
  EXPECT_EQ(SetIniValue("", "UserXX", "TapmintJG", "10", "\r\n"), "[UserXX]\r\nTapmintJG=10\r\n");
  EXPECT_EQ(Set("[A]\r\nx=1", "10"), "[A]\r\nx=1\r\n[UserXX]\r\nTapmintJG=10\r\n");
  EXPECT_EQ(Set("\xEF\xBB\xBF[A]\nx=1\n", "5"), "\xEF\xBB\xBF[A]\nx=1\n[UserXX]\nTapmintJG=5\n");
  EXPECT_EQ(Set("\xEF\xBB\xBF", "5"), "\xEF\xBB\xBF[UserXX]\nTapmintJG=5\n");
}

TEST(IniText, WrittenValueReadsBackExactly) {
  const std::string values[] = {"", " 35 ", "abc", std::string(5000, '7'), "a=b", ";x", "[y]"};
  const std::string files[] = {"", "[UserXX]\nTapmintJG=1\n", "[A]\r\nB=2", "\xEF\xBB\xBF"};
  for (const auto& file : files) {
    for (const auto& value : values) EXPECT_EQ(Find(Set(file, value)), value) << file;
  }
}

}  // namespace
}  // namespace tapmint
