// Any file contents give a rate: the stored value cut to 2047 characters and trimmed, or the
// default; never a crash, a hang or undefined behaviour. The same characters saved as UTF-16
// (either byte order) give the same rate, and a UTF-16 file's rate is always valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "settings/IniText.h"
#include "settings/UserSettings.h"
#include "tests/fuzz/Latin1.h"

namespace {

void ExpectTrimmed(const std::string& rate) {
  if (!rate.empty() && (static_cast<unsigned char>(rate.front()) <= 32 ||
                        static_cast<unsigned char>(rate.back()) <= 32)) {
    std::abort();
  }
}

// The rate of any file, checked for what holds of every rate.
std::string RateOf(std::string_view contents) {
  const std::string rate = tapmint::UserXXFromContents(contents).Rate;
  ExpectTrimmed(rate);
  if (tapmint::DecodeIniFile(contents).encoding == tapmint::IniEncoding::Bytes) {
    if (rate.size() > tapmint::kReadBufferSize - 1) std::abort();
  } else {
    // Valid UTF-8 of at most 2047 UTF-16 code units: two bytes each and the mark.
    const auto asUtf16 = tapmint::EncodeIniFile(tapmint::IniEncoding::Utf16LittleEndian, rate);
    if (!asUtf16 || asUtf16->size() > 2 + 2 * (tapmint::kReadBufferSize - 1)) std::abort();
  }
  return rate;
}

// The bytes as Latin-1 characters, saved as UTF-16 of the given byte order with its mark.
std::string AsUtf16(std::string_view bytes, bool littleEndian) {
  std::string file = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : bytes) {
    file += littleEndian ? c : '\0';
    file += littleEndian ? '\0' : c;
  }
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const std::string rate = RateOf(contents);
  // A mark at the start means something else to a single-byte file than to the UTF-16 one.
  if (tapmint::DecodeIniFile(contents).encoding != tapmint::IniEncoding::Bytes ||
      contents.starts_with("\xEF\xBB\xBF")) {
    return 0;
  }
  const std::string expected = Latin1ToUtf8(rate);
  if (RateOf(AsUtf16(contents, true)) != expected) std::abort();
  if (RateOf(AsUtf16(contents, false)) != expected) std::abort();
  return 0;
}
