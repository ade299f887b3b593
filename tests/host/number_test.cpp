#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "host/number.hpp"

using host::Value;

namespace {
std::string show(const std::optional<Value>& v) {
  if (!v) return "<none>";
  return (v->is_int() ? "Int " : v->is_real() ? "Real " : "? ") + host::to_display(*v);
}
}  // namespace

TEST(Number, ParseAcceptsIntegersDecimalsFractions) {
  const struct {
    const char* text;
    Value value;
  } cases[] = {
      {"16", 16},
      {"  -7\t", -7},
      {"+5", 5},
      {"007", 7},
      {"-0", 0},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"2.9", 2.9},
      {" 60.3 ", 60.3},
      {".5", 0.5},
      {"-.5", -0.5},
      {"-3.", -3.0},
      {"10.0", 10.0},  // stays a real: 10 and 10.0 are distinct values
      {"1e3", 1000.0},
      {"2.5E-2", 0.025},
      {"1.0e+20", 1e20},  // the printed form of large reals reads back
      {"1/4", 0.25},
      {"-1/3", -1.0 / 3.0},
      {"4/2", 2.0},  // a fraction is always a real
      {"2\r\n", 2},
  };
  for (const auto& c : cases) {
    const auto v = host::parse_number(c.text);
    EXPECT_EQ(show(v), show(c.value)) << '"' << c.text << '"';
    if (v) {
      EXPECT_TRUE(*v == c.value) << c.text;  // kind and value exact
    }
  }
}

TEST(Number, ParseRefusesEverythingElse) {
  const char* cases[] = {
      "",        "   ",     "1+1",     "#.(run)", "(+ 1 2)", "0x10",    "inf",    "-inf",     "nan",
      "NaN",     "1e400",   "-1e400",  "1e-400",  "1e99999999999999999999", "99999999999999999999",
      "1/0",     "1/-2",    "1.5/2",   "/2",      "1/",      ".",       "-",      "+",        "+-1",
      "--1",     "1e",      "1e+",     "e3",      ".e3",     "1.2.3",   "12 mm",  "1 2",      "DN50",
      "1,5",     "1_000",   "\xef\xbc\x91",  // full-width digit one
      "1d0",     "2.9s",
  };
  for (const char* text : cases) EXPECT_EQ(show(host::parse_number(text)), "<none>") << '"' << text << '"';
  EXPECT_FALSE(host::parse_number(std::string("1\0" "2", 3)));
}

TEST(Number, ParseFirstTokenOnly) {
  const struct {
    const char* text;
    std::optional<Value> value;
  } cases[] = {
      {"  12 mm", Value(12)}, {"2.9\tS", Value(2.9)}, {"1/2 x", Value(0.5)},
      {"", std::nullopt},     {"   ", std::nullopt},  {"abc 12", std::nullopt},
      {"1+1 2", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(show(host::parse_first_number(c.text)), show(c.value)) << c.text;
}

TEST(Number, PrintedRealsReadBackExactly) {
  const double values[] = {2.905, 0.1 + 0.2, 1e-5, 123456789.125, 1e300, -4.9e-324, 1.0 / 3.0, 1e15};
  for (double d : values) {
    const auto v = host::parse_number(host::format_real(d));
    ASSERT_TRUE(v) << host::format_real(d);
    EXPECT_EQ(v->as_real(), d) << host::format_real(d);
  }
}

TEST(Number, RoundHalfEven) {
  const std::pair<double, double> cases[] = {
      {2.5, 2.0},      {3.5, 4.0},   {-2.5, -2.0}, {-3.5, -4.0},         {0.5, 0.0},
      {2.4999, 2.0},   {2.5001, 3.0}, {-0.4, 0.0},  {29050.0, 29050.0},  {29049.5, 29050.0},
      {1e300, 1e300},  {4503599627370497.0, 4503599627370497.0},  // beyond 2^52 every double is whole
  };
  for (const auto& [x, r] : cases) EXPECT_EQ(host::round_half_even(x), r) << x;
  EXPECT_TRUE(std::isnan(host::round_half_even(std::nan(""))));
  // The four-decimal reduction of a wall thickness.
  EXPECT_EQ(host::round_half_even(2.905 * 10000) / 10000, 2.905);
}

TEST(Number, DegreesAndRadians) {
  EXPECT_EQ(host::rad_to_deg(host::pi / 2), 90.0);
  EXPECT_EQ(host::rad_to_deg(host::pi), 180.0);
  EXPECT_EQ(host::deg_to_rad(180.0), host::pi);
  EXPECT_NEAR(host::deg_to_rad(host::rad_to_deg(1.0)), 1.0, 1e-15);
}
