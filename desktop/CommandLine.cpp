#include "desktop/CommandLine.h"

#include <algorithm>

#include "TapmintVersion.h"

namespace tapmint {

// Written here rather than taken from getopt_long or QCommandLineParser: the answers must come
// before anything touches the display (QCommandLineParser needs the application object, which
// needs the display), the texts are ours to the letter, and the whole stays testable without a
// platform.

namespace {

constexpr std::string_view kHelpName = "help";
constexpr std::string_view kVersionName = "version";

const std::vector<CommandLineOption>& BuiltInOptions() {
  static const std::vector<CommandLineOption> options{
      {.name = kHelpName, .shortName = 'h', .help = "show this help and exit"},
      {.name = kVersionName, .help = "show the version and exit"},
  };
  return options;
}

// Appends rather than adds to a literal: GCC 12 warns falsely (-Wrestrict) on "--" + string.
std::string LongForm(const CommandLineOption& option) {
  std::string text = "--";
  text += option.name;
  return text;
}

std::string Shown(const CommandLineOption& option) {
  std::string text = LongForm(option);
  if (!option.valueName.empty()) {
    text += '=';
    text += option.valueName;
  }
  return text;
}

std::string ChoicesText(const CommandLineOption& option) {
  std::string text;
  for (const auto choice : option.choices) {
    if (!text.empty()) text += "|";
    text += choice;
  }
  return text;
}

CommandLineExit UsageError(std::string_view program, const std::string& problem) {
  return {.code = kUsageExitCode,
          .standardOutput = "",
          .standardError = std::string(program) + ": " + problem + "; see '" +
                           std::string(program) + " --help'\n"};
}

}  // namespace

void CommandLine::Add(std::string_view name, std::string value) {
  given_.emplace_back(std::string(name), std::move(value));
}

bool CommandLine::Has(std::string_view name) const {
  return std::any_of(given_.begin(), given_.end(),
                     [name](const auto& option) { return option.first == name; });
}

std::optional<std::string> CommandLine::Value(std::string_view name) const {
  for (auto it = given_.rbegin(); it != given_.rend(); ++it) {
    if (it->first == name) return it->second;
  }
  return std::nullopt;
}

std::string CommandLineHelp(std::span<const CommandLineOption> options, std::string_view program,
                            std::string_view summary) {
  std::vector<const CommandLineOption*> listed;
  for (const auto& option : options) listed.push_back(&option);
  for (const auto& option : BuiltInOptions()) listed.push_back(&option);

  std::vector<std::string> lefts;
  std::size_t width = 0;
  for (const auto* option : listed) {
    std::string left = option->shortName ? std::string("  -") + option->shortName + ", " : "      ";
    left += Shown(*option);
    width = std::max(width, left.size());
    lefts.push_back(std::move(left));
  }

  std::string text = "Usage: " + std::string(program) + " [OPTION]...\n";
  text += std::string(summary) + "\n\nOptions:\n";
  for (std::size_t i = 0; i < listed.size(); ++i) {
    text += lefts[i] + std::string(width + 2 - lefts[i].size(), ' ') + std::string(listed[i]->help);
    text += "\n";
  }
  return text;
}

std::variant<CommandLine, CommandLineExit> ParseCommandLine(
    std::span<const std::string_view> arguments, std::span<const CommandLineOption> options,
    std::string_view program, std::string_view version, std::string_view summary) {
  const auto find = [&](auto matches) -> const CommandLineOption* {
    for (const auto& option : options) {
      if (matches(option)) return &option;
    }
    for (const auto& option : BuiltInOptions()) {
      if (matches(option)) return &option;
    }
    return nullptr;
  };

  CommandLine line;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    const CommandLineOption* option = nullptr;
    std::optional<std::string> value;
    if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
      return UsageError(program, "unexpected argument '" + std::string(argument) + "'");
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    if (argument[1] == '-') {
      const std::string_view body = argument.substr(2);
      const auto equals = body.find('=');
      const std::string_view name = body.substr(0, equals);
      if (equals != std::string_view::npos) value = std::string(body.substr(equals + 1));
      option = find([name](const CommandLineOption& o) { return o.name == name; });
    } else if (argument.size() == 2) {
      option = find([letter = argument[1]](const CommandLineOption& o) {
        return o.shortName != 0 && o.shortName == letter;
      });
    }
    if (!option) {
      return UsageError(program, "unknown option '" + std::string(argument) + "'");
    }

    const std::string shown = LongForm(*option);
    if (option->valueName.empty()) {
      if (value) return UsageError(program, "option '" + shown + "' takes no value");
      value = "";
    } else if (!value) {
      if (i + 1 == arguments.size()) {
        return UsageError(program, "option '" + shown + "' needs a value, as in " + Shown(*option));
      }
      value = std::string(arguments[++i]);
    }
    if (!option->choices.empty() && std::find(option->choices.begin(), option->choices.end(),
                                              *value) == option->choices.end()) {
      return UsageError(program, "option '" + shown + "' takes " + ChoicesText(*option) +
                                     ", not '" + *value + "'");
    }

    if (option->name == kHelpName) {
      return CommandLineExit{.code = 0,
                             .standardOutput = CommandLineHelp(options, program, summary),
                             .standardError = ""};
    }
    if (option->name == kVersionName) {
      return CommandLineExit{
          .code = 0,
          .standardOutput = std::string(program) + " " + std::string(version) + "\n",
          .standardError = ""};
    }
    line.Add(option->name, std::move(*value));
  }
  return line;
}

std::span<const CommandLineOption> TapmintOptions() {
  // Further options take their place here; main() reads them from the CommandLine it gets back.
  static const std::vector<CommandLineOption> options;
  return options;
}

std::variant<CommandLine, CommandLineExit> ParseTapmintCommandLine(
    std::span<const std::string_view> arguments,
    std::span<const CommandLineOption> platformOptions) {
  std::vector<CommandLineOption> options(TapmintOptions().begin(), TapmintOptions().end());
  options.insert(options.end(), platformOptions.begin(), platformOptions.end());
  return ParseCommandLine(arguments, options, "tapmint", TAPMINT_VERSION,
                          "Clicks the left mouse button wherever the pointer stands, 10 to 100 "
                          "times a second.\nCtrl+F11 starts clicking, Ctrl+F12 stops.");
}

}  // namespace tapmint
