#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "TapmintVersion.h"
#include "desktop/CommandLine.h"

namespace tapmint {
namespace {

struct Outcome {
  bool runs;
  int code;
  std::string out;
  std::string err;
};

Outcome Parse(std::vector<std::string_view> arguments,
              std::span<const CommandLineOption> options = TapmintOptions()) {
  const auto parsed = ParseCommandLine(arguments, options, "tapmint", TAPMINT_VERSION, "Clicks.");
  if (std::holds_alternative<CommandLine>(parsed)) return {true, 0, "", ""};
  const auto& exit = std::get<CommandLineExit>(parsed);
  return {false, exit.code, exit.standardOutput, exit.standardError};
}

const std::string kHint = "; see 'tapmint --help'\n";

TEST(CommandLine, TapmintAnswersVersionHelpAndUnknownOptions) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool runs;
    int code;
    std::string out;  // "*" when only the help's start is checked
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, true, 0, "", ""},
      {{"--version"}, false, 0, "tapmint " TAPMINT_VERSION "\n", ""},
      {{"--help"}, false, 0, "*", ""},
      {{"-h"}, false, 0, "*", ""},
      // The first option that ends the program decides.
      {{"--version", "--help"}, false, 0, "tapmint " TAPMINT_VERSION "\n", ""},
      {{"--help", "--frob"}, false, 0, "*", ""},
      {{"--frob", "--version"}, false, 2, "", "tapmint: unknown option '--frob'" + kHint},
      {{"--Version"}, false, 2, "", "tapmint: unknown option '--Version'" + kHint},
      {{"--vers"}, false, 2, "", "tapmint: unknown option '--vers'" + kHint},
      {{"-x"}, false, 2, "", "tapmint: unknown option '-x'" + kHint},
      {{"-hx"}, false, 2, "", "tapmint: unknown option '-hx'" + kHint},
      {{"---"}, false, 2, "", "tapmint: unknown option '---'" + kHint},
      {{"--=x"}, false, 2, "", "tapmint: unknown option '--=x'" + kHint},
      {{"--version=2"}, false, 2, "", "tapmint: option '--version' takes no value" + kHint},
      {{"file.ini"}, false, 2, "", "tapmint: unexpected argument 'file.ini'" + kHint},
      {{"-"}, false, 2, "", "tapmint: unexpected argument '-'" + kHint},
      {{""}, false, 2, "", "tapmint: unexpected argument ''" + kHint},
      {{"--"}, true, 0, "", ""},
      {{"--", "--version"}, false, 2, "", "tapmint: unexpected argument '--version'" + kHint},
      // Qt's own options are not passed on: the program takes no display or style from here.
      {{"-display", ":1"}, false, 2, "", "tapmint: unknown option '-display'" + kHint},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto a : c.arguments) {
      shown += '[';
      shown += a;
      shown += ']';
    }
    SCOPED_TRACE(shown);
    const Outcome outcome = Parse(c.arguments);
    EXPECT_EQ(outcome.runs, c.runs);
    EXPECT_EQ(outcome.code, c.code);
    if (c.out == "*") {
      EXPECT_EQ(outcome.out.rfind("Usage: tapmint [OPTION]...\n", 0), 0u) << outcome.out;
    } else {
      EXPECT_EQ(outcome.out, c.out);
    }
    EXPECT_EQ(outcome.err, c.err);
  }
}

TEST(CommandLine, HelpListsEveryOptionInAColumn) {
  const std::vector<CommandLineOption> options = {
      {.name = "platform",
       .valueName = "x11|wayland",
       .choices = {"x11", "wayland"},
       .help = "the display system to use"},
      {.name = "start", .help = "start clicking at once"},
  };
  EXPECT_EQ(Parse({"--help"}, options).out,
            "Usage: tapmint [OPTION]...\n"
            "Clicks.\n"
            "\n"
            "Options:\n"
            "      --platform=x11|wayland  the display system to use\n"
            "      --start                 start clicking at once\n"
            "  -h, --help                  show this help and exit\n"
            "      --version               show the version and exit\n");
}

TEST(CommandLine, OptionsWithValuesAndFlagsComeBackInOrder) {
  const std::vector<CommandLineOption> options = {
      {.name = "platform", .valueName = "x11|wayland", .choices = {"x11", "wayland"}},
      {.name = "name", .valueName = "TEXT"},
      {.name = "start", .shortName = 's'},
  };
  const std::vector<std::string_view> arguments = {"--platform=x11", "-s",      "--name", "a b",
                                                   "--platform",     "wayland", "--name="};
  const auto parsed = ParseCommandLine(arguments, options, "tapmint", "1", "");
  ASSERT_TRUE(std::holds_alternative<CommandLine>(parsed));
  const auto& line = std::get<CommandLine>(parsed);
  using Given = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(line.Given(), (Given{{"platform", "x11"},
                                 {"start", ""},
                                 {"name", "a b"},
                                 {"platform", "wayland"},
                                 {"name", ""}}));
  EXPECT_TRUE(line.Has("start"));
  EXPECT_FALSE(line.Has("stop"));
  EXPECT_EQ(line.Value("platform"), "wayland");  // the last one counts
  EXPECT_EQ(line.Value("stop"), std::nullopt);

  for (const auto& [arguments, error] :
       std::vector<std::pair<std::vector<std::string_view>, std::string>>{
           {{"--platform=mir"}, "tapmint: option '--platform' takes x11|wayland, not 'mir'"},
           {{"--platform"},
            "tapmint: option '--platform' needs a value, as in "
            "--platform=x11|wayland"},
           {{"--start=1"}, "tapmint: option '--start' takes no value"},
       }) {
    const Outcome outcome = Parse(arguments, options);
    EXPECT_EQ(outcome.code, kUsageExitCode);
    EXPECT_EQ(outcome.err, error + kHint);
  }
}

TEST(CommandLine, TapmintHelpNamesTheKeysAndBothOptions) {
  const auto parsed = ParseTapmintCommandLine(std::vector<std::string_view>{"--help"});
  ASSERT_TRUE(std::holds_alternative<CommandLineExit>(parsed));
  const std::string help = std::get<CommandLineExit>(parsed).standardOutput;
  EXPECT_NE(help.find("Ctrl+F11"), std::string::npos) << help;
  EXPECT_NE(help.find("--help"), std::string::npos);
  EXPECT_NE(help.find("--version"), std::string::npos);
}

}  // namespace
}  // namespace tapmint
