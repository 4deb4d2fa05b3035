#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tapmint::linux_desktop {

// The desktop's restore token for the RemoteDesktop portal: a permission to control the pointer,
// kept in `folder` ($XDG_STATE_HOME/tapmint) as the file "remote-desktop-token" that only its owner
// may read. What the folder holds is not trusted: anything but a short token in a regular file of
// this user, reached without a symbolic link, counts as no token, and the desktop is asked again.

// $XDG_STATE_HOME/tapmint, or ~/.local/state/tapmint when XDG_STATE_HOME is unset or not absolute.
std::filesystem::path RestoreTokenFolder(const char* stateHome, const char* home);

// The stored token, or empty when there is none that can be used.
std::string ReadRestoreToken(const std::filesystem::path& folder);

// Stores `token` as a regular file of mode 0600 in a folder of mode 0700, replacing whatever had
// its name (a link, a file of another user, an empty folder) without following a link. Returns
// false, with the reason in `error`, when it cannot.
bool WriteRestoreToken(const std::filesystem::path& folder, std::string_view token,
                       std::string& error);

}  // namespace tapmint::linux_desktop
