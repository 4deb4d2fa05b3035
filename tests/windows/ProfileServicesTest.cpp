// Tapmint's settings file against the Windows profile services, side by side in one process. For
// every file of the table, the rate Tapmint reads must be the one GetPrivateProfileStringA reads
// (trimmed as Tapmint trims); after Tapmint writes a new rate, the services must read that rate
// and list every other section and entry as before. Under Wine the services are Wine's: where Wine
// departs from what Windows documents, the case says so and Tapmint is held to the documentation.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Exceptions.h"
#include "settings/FileStore.h"
#include "settings/IniText.h"
#include "settings/UserSettings.h"
#include "unit/Utf16Bytes.h"

namespace tapmint {
namespace {
namespace fs = std::filesystem;
using test::Utf16BE;
using test::Utf16LE;

struct Case {
  const char* name;
  std::optional<std::string> file;  // the settings file's bytes; nothing for no file at all
  // Tapmint keeps the file as it is rather than change its encoding or lose some of its bytes.
  bool writeRefused = false;
  // Where Wine departs from Windows' documented behaviour: the documentation's words, and the rate
  // that Windows therefore reads, which Tapmint must read.
  const char* wineDeparts = nullptr;
  std::string documentedRate{};
};

constexpr std::string_view kNewRate = "77";

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// Tapmint's texts are UTF-8 and the services' narrow texts are in the ANSI code page. A file with
// a byte-order mark is Unicode text to both, so Tapmint's reading of it is compared in the ANSI
// code page; any other file is single-byte text to both and compared byte for byte.
std::string AsServicesSeeIt(const std::string& rate, const std::optional<std::string>& file) {
  const bool unicode = file && DecodeIniFile(*file).encoding != IniEncoding::Bytes;
  const bool utf8Mark = file && file->starts_with("\xEF\xBB\xBF");
  if (!unicode && !utf8Mark) return rate;
  std::wstring wide(rate.size(), L'\0');
  wide.resize(MultiByteToWideChar(CP_UTF8, 0, rate.data(), static_cast<int>(rate.size()),
                                  wide.data(), static_cast<int>(wide.size())));
  std::string ansi(wide.size() * 2, '\0');
  ansi.resize(WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()),
                                  ansi.data(), static_cast<int>(ansi.size()), nullptr, nullptr));
  return ansi;
}

std::string ServicesRate(const std::string& path) {
  std::string value(kReadBufferSize, '\0');
  value.resize(GetPrivateProfileStringA("UserXX", "TapmintJG", "10", value.data(), kReadBufferSize,
                                        path.c_str()));
  return Trim(value);
}

// The strings of a list of NUL-ended strings.
std::vector<std::string> Strings(const std::string& list, DWORD length) {
  std::vector<std::string> strings;
  for (std::size_t pos = 0; pos < length;) {
    const std::size_t end = std::min<std::size_t>(list.find('\0', pos), length);
    strings.push_back(list.substr(pos, end - pos));
    pos = end + 1;
  }
  return strings;
}

using Listing = std::vector<std::pair<std::string, std::vector<std::string>>>;

Listing ServicesListing(const std::string& path) {
  constexpr DWORD kSize = 1 << 20;
  std::string names(kSize, '\0');
  Listing listing;
  const DWORD length = GetPrivateProfileSectionNamesA(names.data(), kSize, path.c_str());
  for (const std::string& name : Strings(names, length)) {
    std::string entries(kSize, '\0');
    const DWORD got = GetPrivateProfileSectionA(name.c_str(), entries.data(), kSize, path.c_str());
    listing.emplace_back(name, Strings(entries, got));
  }
  return listing;
}

// The listing expected after the rate is written: the key's first entry in the first "UserXX"
// section takes the rate, or it is added to that section, or the section is added at the end. The
// services show the entries of a name's first section for every section of that name.
Listing WithNewRate(Listing listing) {
  const std::string entry = "TapmintJG=" + std::string(kNewRate);
  bool sectionFound = false;
  for (auto& [name, entries] : listing) {
    if (!EqualsIgnoringCase(name, "UserXX")) continue;
    sectionFound = true;
    const auto key = std::find_if(entries.begin(), entries.end(), [](const std::string& line) {
      return EqualsIgnoringCase(line.substr(0, line.find('=')), "TapmintJG");
    });
    if (key == entries.end()) {
      entries.push_back(entry);
    } else {
      *key = key->substr(0, key->find('=') + 1) + std::string(kNewRate);
    }
  }
  if (!sectionFound) listing.emplace_back("UserXX", std::vector<std::string>{entry});
  return listing;
}

const Case kCases[] = {
    // Where Tapmint and the services agreed before.
    {"no file", std::nullopt},
    {"empty file", ""},
    {"plain", "[UserXX]\r\nTapmintJG=50\r\n"},
    {"letter case, spaces around =", "[userxx]\r\n  tapmintjg  =  45  \r\n"},
    {"comments", "; TapmintJG=1\r\n[UserXX]\r\n;TapmintJG=2\r\nTapmintJG=35\r\n"},
    {"LF ends", "[Other]\nA=1\n[UserXX]\nTapmintJG=20\n"},
    {"CR ends", "[UserXX]\rTapmintJG=40\r"},
    {"no final line end", "[A]\r\nB=2\r\n[UserXX]\r\nTapmintJG=15"},
    {"duplicate sections", "[UserXX]\r\nA=1\r\n[Other]\r\nB=2\r\n[USERXX]\r\nTapmintJG=60\r\n"},
    {"key twice", "[UserXX]\r\nTapmintJG=20\r\nTapmintJG=90\r\n"},
    {"UTF-8 mark", "\xEF\xBB\xBF[UserXX]\r\nTapmintJG=30\r\n"},
    {"NUL bytes", std::string("[A]\r\nx=\0\0\r\n[UserXX]\r\nTapmintJG=30\r\n", 31)},
    {"only other sections", "[Other]\r\nTapmintJG=50\r\n"},
    {"section without the key", "[UserXX]\r\nOther=50\r\n\r\n[Next]\r\nA=b\r\n"},
    {"empty value", "[UserXX]\r\nTapmintJG=\r\n"},
    {"no integer", "[UserXX]\r\nTapmintJG=abc\r\n"},
    {"5000 characters", "[UserXX]\r\nTapmintJG=" + std::string(5000, '7') + "\r\n"},
    // Where Tapmint now reads as the services do: quotes, headers without "]", UTF-16.
    {"double quotes", "[UserXX]\r\nTapmintJG=\"50\"\r\n"},
    {"single quotes", "[UserXX]\r\nTapmintJG='50'\r\n"},
    {"blanks inside quotes", "[UserXX]\r\nTapmintJG= \" 35 \" \r\n"},
    {"a quote on one side", "[UserXX]\r\nTapmintJG=\"50\r\n"},
    {"quotes that differ", "[UserXX]\r\nTapmintJG=\"50'\r\n"},
    {"empty quotes", "[UserXX]\r\nTapmintJG=\"\"\r\n"},
    {"a control character before the quotes", "[UserXX]\r\nTapmintJG=\x01\"50\"\r\n"},
    {"header without ]", "[UserXX\r\nTapmintJG=50\r\n"},
    {"header without ] inside the section", "[UserXX]\r\n[Other\r\nTapmintJG=50\r\n"},
    {"UTF-16", Utf16LE(u"[UserXX]\r\nTapmintJG=50\r\n")},
    {"UTF-16, mark only", Utf16LE(u"")},
    {"UTF-16, other sections only", Utf16LE(u"[Other]\r\nA=\u00e9\u20ac\r\n")},
    {"UTF-16, odd byte count", Utf16LE(u"[UserXX]\r\nTapmintJG=50\r\n") + "\x01", true},
    {"UTF-16, unpaired surrogate", Utf16LE(u"; \xD800\r\n[UserXX]\r\nTapmintJG=50\r\n"), true},
    {"UTF-16 big-endian", Utf16BE(u"[UserXX]\r\nTapmintJG=50\r\n"), true},
    // Mixed.
    {"UTF-16, CR ends, quotes, header without ]",
     Utf16LE(u"[UserXX\rTapmintJG=1\r[A]\rk=\U0001F600\r[userxx]\rtapmintjg = '45' \r")},
    {"UTF-16, LF ends, accented value", Utf16LE(u"[UserXX]\nTapmintJG=\u00e9 5\n")},
    {"UTF-8 mark, CR ends, quotes, header without ]",
     "\xEF\xBB\xBF[UserXX\rTapmintJG=1\r[UserXX]\rTapmintJG=\"25\"\r[Z\r"},
    {"quoted value of 2047 characters",
     "[UserXX]\r\nTapmintJG=\"" + std::string(2047, '7') + "\"\r\n", false,
     "GetPrivateProfileString documents that quotation marks around a value are discarded and "
     "that only a string too long for the buffer is truncated. Without its quotes this value has "
     "2047 characters and fits the buffer of 2048; Wine cuts the value with its closing quote to "
     "2047 characters and then removes the last of them.",
     std::string(2047, '7')},
};

TEST(ProfileServices, TapmintReadsAndWritesAsTheServicesRead) {
  char temporary[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temporary), 0u);
  const fs::path folder =
      fs::path(temporary) / ("tapmint-profile-" + std::to_string(GetCurrentProcessId()));
  fs::create_directories(folder);
  int index = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // A file of its own per case, so that no cached copy of the services carries over.
    const fs::path file = folder / ("case" + std::to_string(++index) + ".ini");
    const std::string path = file.string();
    if (c.file) std::ofstream(file, std::ios::binary) << *c.file;

    const std::string ours = ReadUserXXFrom(file).Rate;
    const std::string theirs = ServicesRate(path);
    if (c.wineDeparts) {
      const std::string& documented = c.documentedRate;
      EXPECT_EQ(ours, documented);
      EXPECT_NE(theirs, documented) << "the services now follow the documentation";
      std::printf("%s: Wine departs from Windows' documentation; Tapmint follows it.\n  %s\n",
                  c.name, c.wineDeparts);
    } else {
      EXPECT_EQ(AsServicesSeeIt(ours, c.file), theirs);
    }

    const Listing before = ServicesListing(path);
    const auto bytesBefore = ReadFileBytes(file);
    bool written = true;
    try {
      WriteUserXXTo(file, UserXX{std::string(kNewRate)});
    } catch (const EIniFileException&) {
      written = false;
    }
    EXPECT_EQ(written, !c.writeRefused);
    // The documented way to make the services drop any cached copy of the file.
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, path.c_str());
    const auto bytesAfter = ReadFileBytes(file);
    if (!written) {
      EXPECT_EQ(bytesAfter, bytesBefore);
      continue;
    }
    EXPECT_EQ(ServicesRate(path), kNewRate);
    EXPECT_EQ(ReadUserXXFrom(file).Rate, kNewRate);
    EXPECT_EQ(ServicesListing(path), WithNewRate(before));
    EXPECT_EQ(DecodeIniFile(bytesAfter.value_or("")).encoding,
              DecodeIniFile(bytesBefore.value_or("")).encoding);
  }
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
}  // namespace tapmint
