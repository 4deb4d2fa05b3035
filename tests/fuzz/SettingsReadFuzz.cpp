// Any file contents give a rate: the stored value cut to 2047 characters and trimmed, or the
// default; never a crash, a hang or undefined behaviour.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "settings/UserSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view contents(reinterpret_cast<const char*>(data), size);
  const tapmint::UserXX user = tapmint::UserXXFromContents(contents);
  if (user.Rate.size() > tapmint::kReadBufferSize - 1) std::abort();
  if (!user.Rate.empty() && (static_cast<unsigned char>(user.Rate.front()) <= 32 ||
                             static_cast<unsigned char>(user.Rate.back()) <= 32)) {
    std::abort();
  }
  return 0;
}
