#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tapmint {

// One long option of a program's command line. A flag is given as "--name"; an option that takes
// a value as "--name=value" or "--name value".
struct CommandLineOption {
  std::string_view name;  // without the leading "--"
  // A one-letter form, "-x", or 0 for none.
  char shortName = 0;
  // What the value looks like in the help, "" for a flag that takes none.
  std::string_view valueName = "";
  // The values allowed; empty when any value goes.
  std::vector<std::string_view> choices = {};
  std::string_view help = "";
};

// What the program was asked for: the options given, in their order, each with its value ("" for
// a flag). Unknown options never get here.
class CommandLine {
 public:
  void Add(std::string_view name, std::string value);
  bool Has(std::string_view name) const;
  // The value of the last occurrence of the option, nothing when it was not given.
  std::optional<std::string> Value(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& Given() const { return given_; }

 private:
  std::vector<std::pair<std::string, std::string>> given_;
};

// The program ends before it touches the display: text for standard output or standard error, and
// the exit code.
struct CommandLineExit {
  int code = 0;
  std::string standardOutput;
  std::string standardError;
};

// Exit code for a command line the program does not understand (as getopt-based tools do).
inline constexpr int kUsageExitCode = 2;

// Tapmint's own options, beyond --help and --version which every program has.
std::span<const CommandLineOption> TapmintOptions();

// Reads the arguments after the program name. "--help" and "--version" are answered here, as every
// program with a command line answers them; "--" ends the options. Anything else that is not in
// `options` (the two above are added to it) ends the program with one line on standard error.
std::variant<CommandLine, CommandLineExit> ParseCommandLine(
    std::span<const std::string_view> arguments, std::span<const CommandLineOption> options,
    std::string_view program, std::string_view version, std::string_view summary);

// The help text: usage line, summary and one line per option.
std::string CommandLineHelp(std::span<const CommandLineOption> options, std::string_view program,
                            std::string_view summary);

// Tapmint's command line with its options, name, version and summary.
std::variant<CommandLine, CommandLineExit> ParseTapmintCommandLine(
    std::span<const std::string_view> arguments);

}  // namespace tapmint
