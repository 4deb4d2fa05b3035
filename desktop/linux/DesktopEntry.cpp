/*
 * Keeps one desktop entry for the program findable in the system's or the user's data folders. The
 * user's file is read first, and it is replaced or removed only when it carries the mark line. The
 * wanted text is built afresh on each call and compared with the file byte for byte, so a moved
 * program or an icon that has appeared leads to a rewrite.
 */
#include "desktop/linux/DesktopEntry.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "desktop/linux/ApplicationId.h"
#include "settings/FileStore.h"
#include "settings/SettingsLocation.h"

namespace tapmint::linux_desktop {

namespace fs = std::filesystem;

namespace {

// Matched as a whole line by IsOwnDesktopEntry: with another text here, entries written earlier
// would count as the user's and would no longer be updated or removed.
constexpr char kOwnMark[] = "X-Tapmint-Written-By-Tapmint=true";
constexpr char kIconFile[] = "org.tapmint.Tapmint.svg";

std::string EntryFileName() {
  return std::string(kApplicationId) + ".desktop";
}

// A string value of a desktop entry: backslash and the control characters it names escaped.
std::string EscapeString(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '\\':
        escaped += "\\\\";
        break;
      case '\t':
        escaped += "\\t";
        break;
      case '\r':
        escaped += "\\r";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::vector<fs::path> SystemDataFolders(const EnvironmentLookup& environment) {
  std::string list = environment("XDG_DATA_DIRS").value_or("");
  if (list.empty()) list = "/usr/local/share/:/usr/share/";
  std::vector<fs::path> folders;
  std::size_t begin = 0;
  // For "/a:/b" the first pass takes "/a" and moves to 3; the second finds no colon, takes "/b" up
  // to the size 5 and moves to 6, which ends the loop.
  while (begin <= list.size()) {
    const std::size_t end = std::min(list.find(':', begin), list.size());
    // Relative entries are invalid and ignored, as the base directory rules say.
    if (end > begin && list[begin] == '/') folders.emplace_back(list.substr(begin, end - begin));
    begin = end + 1;
  }
  return folders;
}

// The error_code overload does not throw, so a path that cannot be examined counts as absent.
bool Exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

}  // namespace

std::string DesktopEntryExec(const std::string& program) {
  // Reserved characters make a quoted argument; inside the quotes `"`, `` ` ``, `$` and `\` are
  // escaped, and the field codes' `%` is doubled.
  constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";
  const bool quote = program.find_first_of(reserved) != std::string::npos;
  std::string argument;
  for (const char c : program) {
    if (c == '%') {
      argument += "%%";
      continue;
    }
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
    argument += c;
  }
  // Quoting comes before string escaping, so a backslash passes through both: `a\b` becomes
  // `"a\\b"` as an argument and `"a\\\\b"` in the file.
  return EscapeString(quote ? "\"" + argument + "\"" : argument);
}

std::optional<std::string> OwnDesktopEntry(const fs::path& program,
                                           const std::optional<fs::path>& icon) {
  const std::string path = program.string();
  // EscapeString passes a line break through unchanged, and in the entry it would end the value
  // and start a new line.
  if (path.find('\n') != std::string::npos ||
      (icon && icon->string().find('\n') != std::string::npos)) {
    return std::nullopt;
  }
  std::string entry =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Tapmint\n"
      "Comment=Click the mouse automatically at a chosen rate or interval\n";
  entry += "Exec=" + DesktopEntryExec(path) + "\n";
  // TryExec holds a plain path, not a command line: it is escaped as a string, but neither quoted
  // nor given a doubled `%`.
  entry += "TryExec=" + EscapeString(path) + "\n";
  entry += "Icon=" + (icon ? EscapeString(icon->string()) : std::string(kApplicationId)) + "\n";
  // For the desktop's portal, which knows programs by their entry; the menu keeps the entries
  // that the user installed.
  entry +=
      "NoDisplay=true\n"
      "Terminal=false\n"
      "StartupWMClass=tapmint\n";
  entry += std::string(kOwnMark) + "\n";
  return entry;
}

bool IsOwnDesktopEntry(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const std::size_t end = std::min(text.find('\n', begin), text.size());
    // Only the exact line counts; one with a trailing space or carriage return does not match.
    if (text.substr(begin, end - begin) == kOwnMark) return true;
    begin = end + 1;
  }
  return false;
}

DesktopEntryOutcome EnsureDesktopEntry(const fs::path& program,
                                       const EnvironmentLookup& environment) {
  const std::string fileName = EntryFileName();
  bool systemHasOne = false;
  for (const fs::path& folder : SystemDataFolders(environment)) {
    systemHasOne = systemHasOne || Exists(folder / "applications" / fileName);
  }
  const std::optional<fs::path> userData =
      UserBaseFolder("XDG_DATA_HOME", fs::path(".local") / "share", environment);
  // Without a user data folder nothing can be written, so only a system entry can serve.
  if (!userData) return systemHasOne ? DesktopEntryOutcome::Present : DesktopEntryOutcome::Failed;
  const fs::path folder = *userData / "applications";
  const fs::path path = folder / fileName;
  const ExistingFile existing = ReadExistingFile(path);
  // A file that cannot be read may be the user's own, so it is left alone.
  if (existing.state == ExistingFile::State::Unreadable) return DesktopEntryOutcome::Present;
  const bool ours =
      existing.state == ExistingFile::State::Found && IsOwnDesktopEntry(existing.bytes);
  if (existing.state == ExistingFile::State::Found && !ours) return DesktopEntryOutcome::Present;
  if (systemHasOne) {
    // The package's entry serves now; one of ours would hide it and name another program.
    if (!ours) return DesktopEntryOutcome::Present;
    std::error_code error;
    // When nothing could be removed, the entry is taken to be still in place and reported as
    // Present.
    return fs::remove(path, error) ? DesktopEntryOutcome::Removed : DesktopEntryOutcome::Present;
  }
  const fs::path icon = program.parent_path() / kIconFile;
  const std::optional<std::string> wanted =
      OwnDesktopEntry(program, Exists(icon) ? std::optional<fs::path>(icon) : std::nullopt);
  if (!wanted) return DesktopEntryOutcome::Failed;
  // An up-to-date file is not written again, so repeated calls leave it untouched.
  if (ours && existing.bytes == *wanted) return DesktopEntryOutcome::Present;
  if (!MakeUserFolders(folder)) return DesktopEntryOutcome::Failed;
  return ReplaceFileContents(path, *wanted) ? DesktopEntryOutcome::Written
                                            : DesktopEntryOutcome::Failed;
}

}  // namespace tapmint::linux_desktop
