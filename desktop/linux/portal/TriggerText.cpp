#include "desktop/linux/portal/TriggerText.h"

#include <array>
#include <utility>

namespace tapmint::linux_desktop {

namespace {

// GTK's modifier names and the legend's. No library of ours parses GTK accelerators (GTK does,
// but Tapmint does not link it), and these few names are all a trigger can hold.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kModifiers{{
    {"Control", "Ctrl"},
    {"Ctrl", "Ctrl"},
    {"Primary", "Ctrl"},
    {"Shift", "Shift"},
    {"Alt", "Alt"},
    {"Mod1", "Alt"},
    {"Super", "Super"},
    {"Meta", "Meta"},
}};

}  // namespace

std::string LegendTrigger(std::string_view description) {
  constexpr std::string_view kVerb = "Press ";
  std::string_view accelerator = description;
  if (accelerator.starts_with(kVerb)) accelerator.remove_prefix(kVerb.size());
  if (!accelerator.starts_with('<')) return std::string(accelerator);
  std::string legend;
  while (accelerator.starts_with('<')) {
    const std::size_t end = accelerator.find('>');
    if (end == std::string_view::npos) return std::string(description);
    const std::string_view name = accelerator.substr(1, end - 1);
    std::string_view shown = name;
    for (const auto& [gtk, ours] : kModifiers) {
      if (name == gtk) shown = ours;
    }
    legend.append(shown).append("+");
    accelerator.remove_prefix(end + 1);
  }
  return legend.append(accelerator);
}

}  // namespace tapmint::linux_desktop
