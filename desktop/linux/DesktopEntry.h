#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "settings/SettingsLocation.h"

namespace tapmint::linux_desktop {

// Newer desktop portals know a program only by a desktop entry named after its application id
// (GNOME 50 refuses a program without one). The Debian package installs that entry; a copy run
// from a folder of its own (the portable archive, a build folder) has none, so Tapmint writes one
// for itself into the user's $XDG_DATA_HOME/applications. The entry it writes carries a mark of
// its own, and Tapmint changes or removes no entry without it: the package's and the user's own
// stay as they are.

// What EnsureDesktopEntry did.
enum class DesktopEntryOutcome {
  Present,  // an entry of the package's or the user's serves, or Tapmint's own is up to date
  Written,  // Tapmint wrote its own entry, or brought it up to date for a moved program
  Removed,  // Tapmint's own entry went, since a system folder now holds one (the package's)
  Failed,   // the entry was needed but could not be written
};

// The entry that names `program` by its path, with the icon file beside it if there is one.
// Nothing for a path that an entry cannot name (one with a line break in it).
std::optional<std::string> OwnDesktopEntry(const std::filesystem::path& program,
                                           const std::optional<std::filesystem::path>& icon);

// Whether an entry's text is one that Tapmint wrote.
bool IsOwnDesktopEntry(std::string_view text);

// The Exec key's program, quoted as desktop entries quote arguments, escaped as their strings are.
std::string DesktopEntryExec(const std::string& program);

// Makes sure a desktop entry for the application id can be found, as above, by the variables
// XDG_DATA_HOME, HOME and XDG_DATA_DIRS of `environment`.
DesktopEntryOutcome EnsureDesktopEntry(const std::filesystem::path& program,
                                       const EnvironmentLookup& environment);

}  // namespace tapmint::linux_desktop
