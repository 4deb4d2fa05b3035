#include <gtest/gtest.h>

#include <map>

#include "desktop/linux/ClickWays.h"
#include "desktop/linux/KeyGrants.h"
#include "desktop/linux/SessionChoice.h"

namespace tapmint::linux_desktop {
namespace {

struct SessionCase {
  const char* name;
  std::map<std::string, std::string> environment;
  std::optional<SessionKind> forced;
  SessionKind expected;
};

class SessionChoiceTest : public testing::TestWithParam<SessionCase> {};

TEST_P(SessionChoiceTest, PicksTheSessionKind) {
  const SessionCase& sample = GetParam();
  const auto environment = [&](const char* name) -> std::optional<std::string> {
    const auto found = sample.environment.find(name);
    if (found == sample.environment.end()) return std::nullopt;
    return found->second;
  };
  EXPECT_EQ(ChooseSession(sample.forced, environment), sample.expected);
}

using Env = std::map<std::string, std::string>;
constexpr auto X11 = SessionKind::X11;
constexpr auto Wayland = SessionKind::Wayland;

INSTANTIATE_TEST_SUITE_P(
    Environments, SessionChoiceTest,
    testing::Values(
        SessionCase{"Nothing", {}, std::nullopt, X11},
        SessionCase{"X11Only", Env{{"DISPLAY", ":0"}}, std::nullopt, X11},
        SessionCase{"WaylandSession",
                    Env{{"WAYLAND_DISPLAY", "wayland-0"},
                        {"DISPLAY", ":0"},
                        {"XDG_SESSION_TYPE", "wayland"}},
                    std::nullopt, Wayland},
        SessionCase{"WaylandWithoutDisplay", Env{{"WAYLAND_DISPLAY", "wayland-0"}}, std::nullopt,
                    Wayland},
        // An X11 session with a nested compositor, or a leftover variable, stays on X11.
        SessionCase{
            "X11SessionWithWaylandDisplay",
            Env{{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"XDG_SESSION_TYPE", "x11"}},
            std::nullopt, X11},
        SessionCase{"EmptyWaylandDisplay",
                    Env{{"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "wayland"}}, std::nullopt,
                    X11},
        SessionCase{"VariableForcesX11",
                    Env{{"WAYLAND_DISPLAY", "wayland-0"},
                        {"XDG_SESSION_TYPE", "wayland"},
                        {"TAPMINT_PLATFORM", "x11"}},
                    std::nullopt, X11},
        SessionCase{"VariableForcesWayland",
                    Env{{"DISPLAY", ":0"}, {"TAPMINT_PLATFORM", "wayland"}}, std::nullopt, Wayland},
        SessionCase{"UnknownVariableIsIgnored", Env{{"DISPLAY", ":0"}, {"TAPMINT_PLATFORM", "mir"}},
                    std::nullopt, X11},
        SessionCase{"OptionWinsOverVariable",
                    Env{{"DISPLAY", ":0"}, {"TAPMINT_PLATFORM", "wayland"}}, X11, X11}),
    [](const testing::TestParamInfo<SessionCase>& info) { return info.param.name; });

TEST(ParseSessionKind, KnowsExactlyTheTwoNames) {
  EXPECT_EQ(ParseSessionKind("x11"), X11);
  EXPECT_EQ(ParseSessionKind("wayland"), Wayland);
  EXPECT_EQ(ParseSessionKind("X11"), std::nullopt);
  EXPECT_EQ(ParseSessionKind(""), std::nullopt);
  EXPECT_EQ(ParseSessionKind("xcb"), std::nullopt);
}

TEST(ClickWaysToTry, CompositorFirstAndAForcedWayAlone) {
  using enum ClickWay;
  struct Case {
    const char* name;
    std::optional<ClickWay> option;
    const char* variable;  // TAPMINT_CLICKS, or null when it is not set
    bool wlroots;
    bool portal;
    std::vector<ClickWay> expected;
  };
  const std::vector<Case> cases = {
      // sway on a machine that also has another desktop's portals: the compositor's own way,
      // and the portal only if that way should ever fail.
      {"both offered", std::nullopt, nullptr, true, true, {WlrootsPointer, RemoteDesktopPortal}},
      {"KDE or GNOME", std::nullopt, nullptr, false, true, {RemoteDesktopPortal}},
      {"sway alone", std::nullopt, nullptr, true, false, {WlrootsPointer}},
      {"neither", std::nullopt, nullptr, false, false, {}},
      {"option", RemoteDesktopPortal, nullptr, true, true, {RemoteDesktopPortal}},
      {"option wins", WlrootsPointer, "portal", true, true, {WlrootsPointer}},
      {"variable", std::nullopt, "portal", true, true, {RemoteDesktopPortal}},
      {"unknown variable",
       std::nullopt,
       "uinput",
       true,
       true,
       {WlrootsPointer, RemoteDesktopPortal}},
      // A forced way that the desktop does not offer leaves none: no other is tried in its place.
      {"forced but absent", WlrootsPointer, nullptr, false, true, {}},
  };
  for (const Case& sample : cases) {
    SCOPED_TRACE(sample.name);
    const auto environment = [&](const char* name) -> std::optional<std::string> {
      if (std::string(name) == kClickWayVariable && sample.variable) return sample.variable;
      return std::nullopt;
    };
    EXPECT_EQ(ClickWaysToTry(sample.option, sample.wlroots, sample.portal, environment),
              sample.expected);
  }
  EXPECT_EQ(ParseClickWay("wlroots"), WlrootsPointer);
  EXPECT_EQ(ParseClickWay("portal"), RemoteDesktopPortal);
  EXPECT_EQ(ParseClickWay("Portal"), std::nullopt);
}

// Which keys warn: only a desktop's own refusal does, and a second instance's keys, which belong
// to the first.
TEST(KeyGrantsTest, OnlyARefusalOrASecondInstanceWarns) {
  struct Case {
    const char* name;
    bool holdsCommandLine;
    std::optional<DesktopKeyAnswer> desktop;
    bool bound;
  };
  const Case cases[] = {
      {"no service", true, std::nullopt, true},
      {"granted", true, DesktopKeyAnswer::Granted, true},
      {"refused", true, DesktopKeyAnswer::Refused, false},
      {"service that binds nothing", true, DesktopKeyAnswer::NoService, true},
      {"another desktop's service", true, DesktopKeyAnswer::ForeignService, true},
      {"second instance", false, std::nullopt, false},
      {"second instance, granting desktop", false, DesktopKeyAnswer::Granted, false},
  };
  for (const Case& sample : cases) {
    SCOPED_TRACE(sample.name);
    EXPECT_EQ(KeyCountsAsBound(sample.holdsCommandLine, sample.desktop), sample.bound);
  }
  EXPECT_EQ(RefusalKind(true, false, true), DesktopKeyAnswer::NoService);
  EXPECT_EQ(RefusalKind(false, true, false), DesktopKeyAnswer::ForeignService);
  // A service that answered speaks for this desktop, even in a compositor with its own keys.
  EXPECT_EQ(RefusalKind(false, true, true), DesktopKeyAnswer::Refused);
  EXPECT_EQ(RefusalKind(false, false, false), DesktopKeyAnswer::Refused);
}

}  // namespace
}  // namespace tapmint::linux_desktop
