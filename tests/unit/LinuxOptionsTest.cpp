/*
 * Checks that the Linux options, handed to the common command-line parser, are accepted, refused
 * and listed in the help. The parser answers with one of two types: a CommandLine if the program
 * is to run, or a CommandLineExit with a code and texts if it is to end at once. The tests make
 * sure which one came back before they read it.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "desktop/linux/LinuxOptions.h"

namespace tapmint::linux_desktop {
namespace {

TEST(LinuxOptions, ParseWithTheCommonOnesAndRejectWhatTheyDoNotKnow) {
  struct Case {
    std::vector<std::string_view> arguments;
    int exitCode;       // -1: the program runs
    std::string given;  // the options that come back, "name=value" joined by blanks
    // Left empty where the wording is not compared, as for "--platform" without a value; the exit
    // code still is.
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--platform=wayland"}, -1, "platform=wayland", ""},
      {{"--platform", "x11"}, -1, "platform=x11", ""},
      {{"--clicks=portal"}, -1, "clicks=portal", ""},
      {{"--start"}, -1, "start=", ""},
      {{"--stop"}, -1, "stop=", ""},
      {{"--platform=mir"},
       2,
       "",
       "tapmint: option '--platform' takes x11|wayland, not 'mir'; see 'tapmint --help'\n"},
      {{"--platform"}, 2, "", ""},
      {{"--start=now"}, 2, "", "tapmint: option '--start' takes no value; see 'tapmint --help'\n"},
      {{"--restart"}, 2, "", "tapmint: unknown option '--restart'; see 'tapmint --help'\n"},
  };
  for (const Case& sample : cases) {
    SCOPED_TRACE(std::string(sample.arguments.front()));
    const auto parsed = ParseTapmintCommandLine(sample.arguments, LinuxOptions());
    if (sample.exitCode < 0) {
      // An ASSERT, since std::get would throw on the other type.
      ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
      std::string given;
      for (const auto& [name, value] : std::get<CommandLine>(parsed).Given()) {
        // An option without a value comes back with an empty one, so "--start" reads "start=".
        given += (given.empty() ? "" : " ") + name + "=" + value;
      }
      EXPECT_EQ(given, sample.given);
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed));
    const auto& ending = std::get<CommandLineExit>(parsed);
    EXPECT_EQ(ending.code, sample.exitCode);
    EXPECT_EQ(ending.standardOutput, "");
    if (!sample.error.empty()) {
      EXPECT_EQ(ending.standardError, sample.error);
    }
  }
}

TEST(LinuxOptions, HelpListsThemBesideTheCommonOnes) {
  const auto parsed =
      ParseTapmintCommandLine(std::vector<std::string_view>{"--help"}, LinuxOptions());
  ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed));
  // Refers into parsed, which has to outlive it.
  const std::string& help = std::get<CommandLineExit>(parsed).standardOutput;
  // Looks for the spellings alone, so order and descriptions may change.
  for (const char* line : {"--platform=x11|wayland", "--clicks=wlroots|portal", "--start", "--stop",
                           "--toggle", "--help", "--version"}) {
    EXPECT_NE(help.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tapmint::linux_desktop
