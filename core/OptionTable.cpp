/*
 * Describes each click option as a table entry of texts, limits and function pointers, so that
 * reading, writing, menu access and comparison can all walk one list. Templates that take a member
 * of ClickOptions as an argument supply the functions, builders such as WholeEntry and PointEntry
 * put them together, and small wrappers set single fields on the finished entry. The functions
 * after the table compare option values by their written text, never by the fields themselves. An
 * entry's `read` and `write` therefore have to agree, since defaults are also restored by writing
 * and reading them back.
 */
#include "core/OptionTable.h"

#include <algorithm>
#include <array>

namespace tapmint {

namespace {

// `options.*Member` on an lvalue has a reference type; stripping it leaves the field's own type,
// which the casts below need. The expression is only inspected, never run, so no ClickOptions is
// built.
template <auto Member>
using MemberType = std::remove_cvref_t<decltype(std::declval<ClickOptions&>().*Member)>;

// A whole number kept in a member of ClickOptions.
template <auto Member, std::uint32_t Max>
bool ReadWhole(std::string_view text, ClickOptions& options) {
  const auto value = ParseWhole(text, Max);
  if (!value) return false;
  // The cast narrows silently, so an entry's Max has to fit the type of its member. Max is a
  // template argument because `read` is a plain function pointer and has no place to carry a
  // limit.
  options.*Member = static_cast<MemberType<Member>>(*value);
  return true;
}

template <auto Member>
std::string WriteWhole(const ClickOptions& options) {
  return std::to_string(options.*Member);
}

template <auto Member>
std::optional<std::uint32_t> GetWhole(const ClickOptions& options) {
  return static_cast<std::uint32_t>(options.*Member);
}

// Checks no range, unlike ReadWhole: the caller has to keep `value` within the entry's `max`. On a
// bool member, any value but 0 becomes true.
template <auto Member>
void SetWhole(ClickOptions& options, std::uint32_t value) {
  options.*Member = static_cast<MemberType<Member>>(value);
}

// A value that `Parse` reads, kept in a member of ClickOptions.
template <auto Parse, auto Member>
bool ReadParsed(std::string_view text, ClickOptions& options) {
  // Parses into a separate value first, so a text that fails leaves the member untouched.
  const auto value = Parse(text);
  if (value) options.*Member = *value;
  return value.has_value();
}

template <auto Member>
std::string WriteFlag(const ClickOptions& options) {
  return options.*Member ? "1" : "0";
}

// Whole numbers that the menu asks for.
template <auto Member, std::uint32_t Max>
constexpr OptionEntry WholeEntry(std::string_view key, OptionMenu menu, MenuGroup group,
                                 std::string_view label, std::string_view prompt,
                                 std::string_view unit = {}) {
  OptionEntry entry{key, &ReadWhole<Member, Max>, &WriteWhole<Member>, menu, group};
  entry.label = label;
  entry.prompt = prompt;
  entry.unit = unit;
  // The same constant bounds ReadWhole, so the limit the menu shows and the one the file's reader
  // applies cannot drift apart.
  entry.max = Max;
  entry.get = &GetWhole<Member>;
  entry.set = &SetWhole<Member>;
  return entry;
}

template <auto Member>
constexpr OptionEntry FlagEntry(std::string_view key, MenuGroup group, std::string_view label) {
  OptionEntry entry{key, &ReadParsed<&ParseFlag, Member>, &WriteFlag<Member>, OptionMenu::Flag,
                    group};
  entry.label = label;
  entry.max = 1;
  // The whole-number accessors serve a bool as well: the casts turn false and true into 0 and 1
  // and back.
  entry.get = &GetWhole<Member>;
  entry.set = &SetWhole<Member>;
  return entry;
}

template <auto Member>
constexpr OptionEntry HotKeyEntry(std::string_view key, std::string_view label) {
  OptionEntry entry{key, &ReadParsed<&ParseKeyCombo, Member>,
                    [](const ClickOptions& options) { return KeyComboText(options.*Member); },
                    OptionMenu::HotKey, MenuGroup::Keys};
  entry.label = label;
  entry.prompt = "请按下新的组合键或鼠标侧键（Esc 取消）";
  entry.getKey = [](const ClickOptions& options) -> std::optional<KeyCombo> {
    return options.*Member;
  };
  entry.setKey = [](ClickOptions& options, std::optional<KeyCombo> combo) {
    // An empty combination is ignored, so a hot key can be replaced but not cleared this way;
    // PressedKeyEntry, in contrast, stores the empty value.
    if (combo) options.*Member = *combo;
  };
  return entry;
}

constexpr OptionChoice kButtons[] = {
    {static_cast<std::uint32_t>(MouseButton::Left), "左键"},
    {static_cast<std::uint32_t>(MouseButton::Right), "右键"},
    {static_cast<std::uint32_t>(MouseButton::Middle), "中键"},
};

constexpr OptionEntry ButtonEntry() {
  // Reading a stored button changes only `button` and leaves `key` alone, because the two are
  // separate entries in the file. Only `set` below makes one replace the other.
  OptionEntry entry{"Button",
                    &ReadParsed<&ParseButton, &ClickOptions::button>,
                    [](const ClickOptions& options) { return ButtonText(options.button); },
                    OptionMenu::Choice,
                    MenuGroup::What,
                    "鼠标按键"};
  entry.choices = kButtons;
  // A key pressed in place of the button leaves no button chosen.
  entry.get = [](const ClickOptions& options) -> std::optional<std::uint32_t> {
    if (options.key) return std::nullopt;
    return static_cast<std::uint32_t>(options.button);
  };
  // A button chosen in place of a key: the key goes.
  entry.set = [](ClickOptions& options, std::uint32_t value) {
    options.button = static_cast<MouseButton>(value);
    options.key.reset();
  };
  return entry;
}

std::string VariationText(std::uint32_t variation) {
  return variation == 0 ? "不浮动" : "±" + std::to_string(variation) + "%";
}

constexpr OptionChoice kVariations[] = {
    {0, "不浮动"}, {10, "±10%"}, {20, "±20%"}, {30, "±30%"}, {40, "±40%"}, {50, "±50%"},
};

constexpr OptionEntry VariationEntry() {
  OptionEntry entry{"Variation",
                    &ReadParsed<&ParseVariation, &ClickOptions::variation>,
                    &WriteWhole<&ClickOptions::variation>,
                    OptionMenu::Choice,
                    MenuGroup::What,
                    "间隔随机浮动"};
  entry.choices = kVariations;
  // Gives a text to values that the list lacks: 15 is shown as "±15%".
  entry.choiceText = &VariationText;
  entry.max = kMaxVariation;
  entry.get = &GetWhole<&ClickOptions::variation>;
  entry.set = &SetWhole<&ClickOptions::variation>;
  return entry;
}

// The two items of the point list: the pointer, or points picked on the screen.
constexpr OptionChoice kPointItems[] = {{0, "鼠标指针处"}, {1, "固定位置"}};

constexpr OptionEntry PointEntry() {
  OptionEntry entry{"Point",
                    &ReadParsed<&ParsePoints, &ClickOptions::points>,
                    [](const ClickOptions& options) { return PointsText(options.points); },
                    OptionMenu::Points,
                    MenuGroup::Where,
                    "点击位置"};
  entry.choices = kPointItems;
  entry.prompt = "请依次单击要点击的位置，按回车结束（退格撤销上一个，Esc 取消）";
  entry.needs = OptionNeeds::ClickAtPoint;
  // The return type has to be spelled out: without it the lambda would return a copy and no longer
  // match the pointer's type. The reference points into `options` and is good only as long as they
  // live.
  entry.getPoints = [](const ClickOptions& options) -> const std::vector<TPoint>& {
    return options.points;
  };
  entry.setPoints = [](ClickOptions& options, std::vector<TPoint> points) {
    options.points = std::move(points);
  };
  return entry;
}

constexpr OptionEntry PressedKeyEntry() {
  OptionEntry entry{"Key",
                    // Empty for the mouse button.
                    [](std::string_view text, ClickOptions& options) {
                      // The writer below gives an empty string when no key is set, so a blank text
                      // has to count as read and clear the key. That is how "no key" survives
                      // being written and read back.
                      if (text.find_first_not_of(" \t") == std::string_view::npos) {
                        options.key.reset();
                        return true;
                      }
                      const auto key = ParsePressedKey(text);
                      if (key) options.key = *key;
                      return key.has_value();
                    },
                    [](const ClickOptions& options) {
                      return options.key ? KeyComboText(*options.key) : std::string();
                    },
                    OptionMenu::PressedKey, MenuGroup::What, "鼠标按键"};
  // The submenu text just above is the same as ButtonEntry's, and the group is too, which is what
  // places both entries in one submenu.
  entry.label = "键盘按键";
  entry.title = "设置键盘按键";
  entry.prompt = "请按下每次要按的键（Esc 取消）";
  entry.getKey = [](const ClickOptions& options) { return options.key; };
  // Stores an empty value too, which returns the choice to the mouse button. `button` itself is
  // not touched, so the earlier button comes back.
  entry.setKey = [](ClickOptions& options, std::optional<KeyCombo> key) { options.key = key; };
  return entry;
}

// Takes the entry by value and returns the changed copy, as the next two do, so they nest in any
// order around a builder.
constexpr OptionEntry Scheduling(OptionEntry entry) {
  entry.schedules = true;
  return entry;
}

constexpr OptionEntry Needing(OptionEntry entry, OptionNeeds needs) {
  entry.needs = needs;
  return entry;
}

constexpr OptionEntry InSteps(OptionEntry entry) {
  entry.inSteps = true;
  return entry;
}

// In the order in which the file lists them. The menu shows them group by group, in this order
// within each group.
const std::array kEntries{
    InSteps(ButtonEntry()),
    InSteps(FlagEntry<&ClickOptions::doubleClick>("DoubleClick", MenuGroup::What, "双击")),
    WholeEntry<&ClickOptions::stopAfter, kMaxStopAfter>("StopAfter", OptionMenu::Number,
                                                        MenuGroup::What, "点击指定次数后停止",
                                                        "点击多少次后自动停止（0 为不限）：", "次"),
    VariationEntry(),
    HotKeyEntry<&ClickOptions::startKey>("StartKey", "设置起动热键"),
    HotKeyEntry<&ClickOptions::stopKey>("StopKey", "设置中止热键"),
    InSteps(PointEntry()),
    FlagEntry<&ClickOptions::holdToClick>("HoldToClick", MenuGroup::When, "按住起动热键时点击"),
    Scheduling(WholeEntry<&ClickOptions::interval, kMaxInterval>(
        "Interval", OptionMenu::Duration, MenuGroup::When, "点击间隔",
        "两次点击之间的时间（全为 0：按频率）：")),
    InSteps(Scheduling(WholeEntry<&ClickOptions::pressTime, kMaxPressTime>(
        "PressTime", OptionMenu::Number, MenuGroup::When, "按下时长",
        "每次按下保持多少毫秒（0 为立即松开）：", "毫秒"))),
    Scheduling(WholeEntry<&ClickOptions::stopAfterSeconds, kMaxStopAfterSeconds>(
        "StopAfterSeconds", OptionMenu::Number, MenuGroup::When, "运行指定时间后停止",
        "起动后多少秒自动停止（0 为不限）：", "秒")),
    Scheduling(WholeEntry<&ClickOptions::startDelay, kMaxStartDelay>(
        "StartDelay", OptionMenu::Number, MenuGroup::When, "起动延迟",
        "按下起动热键后多少毫秒开始点击：", "毫秒")),
    InSteps(PressedKeyEntry()),
    Needing(WholeEntry<&ClickOptions::stopOnMove, kMaxStopOnMove>(
                "StopOnMove", OptionMenu::Number, MenuGroup::Where, "移动鼠标时停止",
                "鼠标移开多少像素后停止（0 为不停止）：", "像素"),
            OptionNeeds::SeePointer),
    InSteps(Needing(WholeEntry<&ClickOptions::radius, kMaxRadius>(
                        "Radius", OptionMenu::Number, MenuGroup::Where, "随机偏移",
                        "每次点击落在离点多少像素之内（0 为不偏移）：", "像素"),
                    OptionNeeds::ClickAtPoint)),
};

const ClickOptions& Defaults() {
  static const ClickOptions defaults;
  return defaults;
}

}  // namespace

bool OptionEntry::AtDefault(const ClickOptions& options) const {
  // Comparing texts works for every option alike, whether its member is a number, a key or a list
  // of points, and needs no comparison per type.
  return write(options) == write(Defaults());
}

void OptionEntry::Reset(ClickOptions& options) const {
  // The result of `read` is dropped, so a new entry's `read` must accept what its own `write`
  // gives for the default; otherwise the option would silently keep its value.
  read(write(Defaults()), options);
}

std::span<const OptionEntry> OptionEntries() {
  return kEntries;
}

const OptionEntry* FindOption(std::string_view key) {
  // The key has to match exactly, letter case included. The pointer returned leads into the
  // constant table and stays valid throughout the run.
  const auto found = std::find_if(kEntries.begin(), kEntries.end(),
                                  [key](const OptionEntry& entry) { return entry.key == key; });
  return found == kEntries.end() ? nullptr : &*found;
}

bool KeepsSchedule(const ClickOptions& options) {
  return std::any_of(kEntries.begin(), kEntries.end(), [&](const OptionEntry& entry) {
    // One such entry is enough: a start delay alone makes the answer true, while a changed button
    // or radius has no effect on it.
    return entry.schedules && !entry.AtDefault(options);
  });
}

std::vector<std::string_view> ChangedOptionKeys(const ClickOptions& before,
                                                const ClickOptions& after) {
  std::vector<std::string_view> keys;
  for (const OptionEntry& entry : kEntries) {
    // Keys come out in table order, each at most once, and are views of the entries' own keys, so
    // they do not depend on `before` or `after`.
    if (entry.write(before) != entry.write(after)) keys.push_back(entry.key);
  }
  return keys;
}

ClickOptions OptionsFor(ClickOptions options, const PlatformAbilities& abilities) {
  for (const OptionEntry& entry : kEntries) {
    // `options` is the function's own copy, so the caller's choices stay as they were. With
    // clickAtPoint false and seePointer true, Point and Radius go back to their defaults and
    // StopOnMove is kept.
    if (!abilities.Have(entry.needs)) entry.Reset(options);
  }
  return options;
}

std::string DurationText(std::uint32_t milliseconds) {
  static constexpr std::array<std::pair<std::uint32_t, std::string_view>, 4> kUnits{{
      {3600000, "小时"},
      {60000, "分"},
      {1000, "秒"},
      {1, "毫秒"},
  }};
  // Without this case every count below would be 0 and the text would come out empty.
  if (milliseconds == 0) return "0 毫秒";
  std::string text;
  for (const auto& [size, name] : kUnits) {
    // The units run from largest to smallest and each takes its share of what is left: 5400000
    // gives 1 hour, the remaining 1800000 gives 30 minutes, and the rest is 0, so the text is "1
    // 小时 30 分". Hours have no upper limit and are not turned into days.
    const std::uint32_t count = milliseconds / size;
    milliseconds %= size;
    if (count == 0) continue;
    if (!text.empty()) text += ' ';
    text.append(std::to_string(count)).append(" ").append(name);
  }
  return text;
}

}  // namespace tapmint
