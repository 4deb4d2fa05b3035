#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "core/Conversions.h"
#include "core/Exceptions.h"

namespace tapmint {
namespace {

struct Accepted {
  std::string text;
  std::int32_t value;
};

TEST(StrToInt, AcceptsEveryStoredForm) {
  const Accepted cases[] = {
      {"0", 0},
      {"10", 10},
      {"010", 10},
      {"+050", 50},
      {"-5", -5},
      {"   7", 7},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
      {"$20", 32},
      {"x1F", 31},
      {"X1f", 31},
      {"0x10", 16},
      {"0XfF", 255},
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"-$10", -16},
      {"-$80000000", INT32_MIN},
      {"$000000001", 1},
      {"0000000000002147483647", INT32_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToInt(c.text), c.value) << "text: [" << c.text << "]";
  }
}

TEST(StrToInt, RejectsWithTheWholeTextUnchanged) {
  const std::string cases[] = {
      "", " ", "abc", "12abc", "7 ", "- 5", "--5", "+-5", "-", "+", "$", "0x", "x", "$G",
      "2147483648", "-2147483649", "99999999999999999999", "$100000000", "\t7", "1.5", "1e3",
      std::string("1\0" "2", 3), "\xEF\xBC\x91",  // a NUL inside, a full-width digit
  };
  for (const auto& text : cases) {
    try {
      StrToInt(text);
      ADD_FAILURE() << "accepted [" << text << "]";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message, "'" + text + "' is not a valid integer value");
    }
  }
}

TEST(IntToStr, PlainSignedDecimal) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(37), "37");
  EXPECT_EQ(IntToStr(-5), "-5");
  EXPECT_EQ(IntToStr(INT32_MIN), "-2147483648");
}

TEST(RatePeriod, TruncatesTowardZero) {
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {10, 100}, {20, 50}, {30, 33}, {37, 27}, {40, 25}, {55, 18}, {60, 16}, {70, 14},
      {80, 12},  {90, 11}, {100, 10}, {5, 200}, {3, 333}, {1, 1000}, {-5, -200}, {-1000, -1},
      {-1001, 0}, {INT32_MIN, 0}};
  for (const auto& [rate, period] : cases) EXPECT_EQ(RatePeriod(rate), period) << rate;
}

}  // namespace
}  // namespace tapmint
