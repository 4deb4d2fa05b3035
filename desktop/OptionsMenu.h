#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OptionTable.h"
#include "desktop/Platform.h"

namespace tapmint {

// The commands of the window's context menu: each option of OptionEntries() has a block of its
// own, kCommandOption + its index * kCommandsPerOption, and an item within it: a Choice's value,
// the two items of Points, 0 for the others.
inline constexpr std::uint32_t kCommandOption = 1000;
inline constexpr std::uint32_t kCommandsPerOption = 100;
// The sequence editor, an item of its own after the options' groups.
inline constexpr std::uint32_t kCommandSequence = 900;

// The items of a Points option.
inline constexpr std::uint32_t kPointsAtPointer = 0;
inline constexpr std::uint32_t kPointsPick = 1;

// The command of `item` of the option `key`; 0, which no entry has, for a key the table lacks.
std::uint32_t OptionCommand(std::string_view key, std::uint32_t item = 0);

struct OptionCommandTarget {
  const OptionEntry* entry;
  std::uint32_t item;
};
// The option and item of a menu command; nothing for 0 or a command of no option.
std::optional<OptionCommandTarget> OptionOfCommand(std::uint32_t command);

// The menu for the options as they stand, in the window's language, built from the option table:
// group by group, each option as its kind shows it, and last the sequence editor. An option that
// the platform cannot carry out is left out. Where a sequence of `sequenceSteps` steps is in force,
// its steps take the place of the points, whose items then show no choice.
std::vector<MenuEntry> OptionsMenu(const ClickOptions& options, const PlatformAbilities& abilities,
                                   std::size_t sequenceSteps = 0);

// The start and stop keys as the legend names them: the desktop may have bound another
// combination than the one asked for.
struct KeysInForce {
  std::string start;
  std::string stop;
};
// The keys that `options` ask for, in their own words.
KeysInForce AskedKeys(const ClickOptions& options);

// The legend above the slider: the keys in force and how they act, the interval where one stands
// in for the slider's rate, and the steps of a sequence in force.
std::string KeysLegend(const ClickOptions& options, const KeysInForce& keys,
                       std::size_t sequenceSteps = 0);

// What the menu says of a key to press that is the start or the stop key, or the other way round.
inline constexpr char kKeyClash[] =
    "The key to press and the start or stop key must differ: pressing it would start or stop "
    "Tapmint itself.";

// What the start-up says of a settings file that is there but cannot be read.
inline constexpr char kSettingsUnreadable[] =
    "Tapmint.INI cannot be read: it is no ordinary file, it is larger than 128 MB, or it may not "
    "be read. The defaults are used, and the file is left as it is.";

// What the start-up says where the steps of a sequence name points that the desktop cannot click.
inline constexpr char kStepsAtThePointer[] =
    "Tapmint.INI, [Sequence]: this desktop lets no program place the pointer; the steps click "
    "where it stands.";

}  // namespace tapmint
