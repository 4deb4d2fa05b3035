// Any bytes give either a value or EConvertError with the whole text, and an accepted text reads
// back the same through IntToStr and StrToInt.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Conversions.h"
#include "core/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const std::int32_t value = tapmint::StrToInt(text);
    if (tapmint::StrToInt(tapmint::IntToStr(value)) != value) std::abort();
    if (value != 0) (void)tapmint::RatePeriod(value);
  } catch (const tapmint::EConvertError& error) {
    if (error.Message != "'" + text + "' is not a valid integer value") std::abort();
  }
  return 0;
}
