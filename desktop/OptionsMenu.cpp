#include "desktop/OptionsMenu.h"

#include <algorithm>

namespace tapmint {

namespace {

std::uint32_t CommandOf(std::size_t index, std::uint32_t item = 0) {
  return kCommandOption + static_cast<std::uint32_t>(index) * kCommandsPerOption + item;
}

MenuEntry Item(std::uint32_t command, std::string text, bool checked, bool radio = false) {
  return MenuEntry{command, std::move(text), checked, radio, {}};
}

// "（value）" after a label, for a value shown beside it.
std::string Shown(const std::string& value) {
  return "（" + value + "）";
}

// The menu items that show the entry at `index` as its kind does.
std::vector<MenuEntry> ItemsOf(const OptionEntry& entry, std::size_t index,
                               const ClickOptions& options, bool sequenceInForce) {
  const std::string label(entry.label);
  std::vector<MenuEntry> items;
  switch (entry.menu) {
    case OptionMenu::Choice: {
      const std::optional<std::uint32_t> current = entry.get(options);
      bool shown = false;
      for (const OptionChoice& choice : entry.choices) {
        // A value set by hand that the choices miss is shown in its place among them.
        if (!shown && current && entry.choiceText && *current < choice.value) {
          items.push_back(Item(CommandOf(index, *current), entry.choiceText(*current), true, true));
        }
        shown = shown || (current && *current <= choice.value);
        items.push_back(Item(CommandOf(index, choice.value), std::string(choice.label),
                             current == choice.value, true));
      }
      break;
    }
    case OptionMenu::Flag:
      items.push_back(Item(CommandOf(index), label, entry.get(options) != 0u));
      break;
    case OptionMenu::Number:
    case OptionMenu::Duration: {
      const std::uint32_t value = entry.get(options).value_or(0);
      const bool changed = !entry.AtDefault(options);
      std::string text = label;
      if (changed) {
        text += Shown(entry.menu == OptionMenu::Duration
                          ? DurationText(value)
                          : std::to_string(value) + " " + std::string(entry.unit));
      }
      items.push_back(Item(CommandOf(index), text + "…", changed));
      break;
    }
    case OptionMenu::HotKey:
      items.push_back(Item(
          CommandOf(index),
          label + Shown(KeyComboText(entry.getKey(options).value_or(KeyCombo{}))) + "…", false));
      break;
    case OptionMenu::PressedKey: {
      const std::optional<KeyCombo> key = entry.getKey(options);
      items.push_back(Item(CommandOf(index), label + (key ? Shown(KeyComboText(*key)) : "") + "…",
                           key.has_value(), true));
      break;
    }
    case OptionMenu::Points: {
      const std::size_t count = entry.getPoints(options).size();
      for (const OptionChoice& choice : entry.choices) {
        const bool pick = choice.value == kPointsPick;
        std::string text(choice.label);
        if (pick && count == 1) text += Shown(PointText(entry.getPoints(options).front()));
        if (pick && count > 1) text += Shown(std::to_string(count) + " 个点");
        items.push_back(Item(CommandOf(index, choice.value), pick ? text + "…" : text,
                             !sequenceInForce && pick == (count != 0), true));
      }
      break;
    }
  }
  return items;
}

}  // namespace

std::uint32_t OptionCommand(std::string_view key, std::uint32_t item) {
  const auto entries = OptionEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].key == key) return CommandOf(i, item);
  }
  return 0;
}

std::optional<OptionCommandTarget> OptionOfCommand(std::uint32_t command) {
  const auto entries = OptionEntries();
  if (command < kCommandOption) return std::nullopt;
  const std::size_t index = (command - kCommandOption) / kCommandsPerOption;
  if (index >= entries.size()) return std::nullopt;
  return OptionCommandTarget{&entries[index], (command - kCommandOption) % kCommandsPerOption};
}

std::vector<MenuEntry> OptionsMenu(const ClickOptions& options, const PlatformAbilities& abilities,
                                   std::size_t sequenceSteps) {
  const bool sequenceInForce = sequenceSteps != 0;
  std::vector<MenuEntry> menu;
  const auto entries = OptionEntries();
  for (const MenuGroup group :
       {MenuGroup::What, MenuGroup::When, MenuGroup::Keys, MenuGroup::Where}) {
    std::vector<MenuEntry> items;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const OptionEntry& entry = entries[i];
      if (entry.group != group || !abilities.Have(entry.needs)) continue;
      std::vector<MenuEntry> own = ItemsOf(entry, i, options, sequenceInForce);
      if (entry.submenu.empty()) {
        items.insert(items.end(), own.begin(), own.end());
        continue;
      }
      const auto shared = std::find_if(items.begin(), items.end(), [&](const MenuEntry& item) {
        return item.command == 0 && item.text == entry.submenu;
      });
      if (shared == items.end()) {
        items.push_back({0, std::string(entry.submenu), false, false, std::move(own)});
      } else {
        shared->submenu.push_back({});
        shared->submenu.insert(shared->submenu.end(), own.begin(), own.end());
      }
    }
    if (items.empty()) continue;
    if (!menu.empty()) menu.push_back({});
    menu.insert(menu.end(), items.begin(), items.end());
  }
  menu.push_back({});
  std::string sequence = "点击序列";
  if (sequenceInForce) sequence += Shown(std::to_string(sequenceSteps) + " 步");
  menu.push_back(Item(kCommandSequence, sequence + "…", sequenceInForce));
  return menu;
}

KeysInForce AskedKeys(const ClickOptions& options) {
  return {KeyComboText(options.startKey), KeyComboText(options.stopKey)};
}

std::string KeysLegend(const ClickOptions& options, const KeysInForce& keys,
                       std::size_t sequenceSteps) {
  std::string legend;
  if (options.holdToClick) {
    legend = "按住 " + keys.start + " 点击";
    if (!Toggles(options)) legend += "   中止热键：" + keys.stop;
  } else if (Toggles(options)) {
    legend = "起动/中止热键：" + keys.start;
  } else {
    legend = "起动热键：" + keys.start + "   中止热键：" + keys.stop;
  }
  if (options.interval != 0) legend += "   间隔 " + DurationText(options.interval);
  if (sequenceSteps != 0) legend += "   序列 " + std::to_string(sequenceSteps) + " 步";
  return legend;
}

}  // namespace tapmint
