#include "desktop/linux/portal/TriggerText.h"

#include <array>
#include <utility>

#include "core/KeyVocabulary.h"

namespace tapmint::linux_desktop {

namespace {

// GTK's names of modifiers that the key vocabulary does not know by those names. No library of
// ours parses GTK accelerators (GTK does, but Tapmint does not link it), and these few names are
// all a trigger can hold.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 2> kGtkModifiers{{
    {"Primary", kModCtrl},
    {"Mod1", kModAlt},
}};

// A modifier as the legend names it: the vocabulary's name for any of its names ("Control",
// "Super", "Meta"), others as the desktop wrote them.
std::string_view LegendModifier(std::string_view name) {
  std::optional<std::uint32_t> bit = ModifierOf(name);
  for (const auto& [gtk, gtkBit] : kGtkModifiers) {
    if (name == gtk) bit = gtkBit;
  }
  if (!bit) return name;
  for (const ModifierName& modifier : kModifiers) {
    if (modifier.bit == *bit) return modifier.name;
  }
  return name;
}

}  // namespace

std::string LegendTrigger(std::string_view description) {
  constexpr std::string_view kVerb = "Press ";
  std::string_view accelerator = description;
  if (accelerator.starts_with(kVerb)) accelerator.remove_prefix(kVerb.size());
  std::string legend;
  if (!accelerator.starts_with('<')) {
    // "Meta+F11", as KDE writes it: modifiers joined by "+", then the key.
    for (std::size_t plus = accelerator.find('+'); plus != std::string_view::npos && plus > 0;
         plus = accelerator.find('+')) {
      legend.append(LegendModifier(accelerator.substr(0, plus))).append("+");
      accelerator.remove_prefix(plus + 1);
    }
    return legend.append(accelerator);
  }
  while (accelerator.starts_with('<')) {
    const std::size_t end = accelerator.find('>');
    if (end == std::string_view::npos) return std::string(description);
    legend.append(LegendModifier(accelerator.substr(1, end - 1))).append("+");
    accelerator.remove_prefix(end + 1);
  }
  return legend.append(accelerator);
}

}  // namespace tapmint::linux_desktop
