// Numbers from text, and the few numeric helpers every module shares.
//
// One strict parser serves table fields, typed input, persisted values and
// message indices. It reads numbers only: nothing in a text is ever evaluated.
//
//   number   := blanks sign? body blanks
//   sign     := "+" | "-"
//   body     := digits                          -> Int
//             | digits "." digits? exponent?    -> Real   ("3.", "2.9", "1.0e+20")
//             | "." digits exponent?            -> Real   (".5")
//             | digits exponent                 -> Real   ("1e3")
//             | digits "/" digits               -> Real n/m ("1/3"), m > 0
//   exponent := ("e" | "E") sign? digits
//   blanks   := any run of blanks, tabs, CR or LF
//
// Exponents are accepted so that every real the host prints (format_real uses
// the exponent form outside 1e-4 <= |x| < 1e15) reads back; data files never
// use them. A fraction n/m gives the double nearest n/m (the host keeps no exact
// rationals): "4/2" is the Real 2.0, not the integer 2. Refused (no number):
// empty or blank texts, anything else after the number ("1+1", "12 mm"),
// "#.(...)", "0x10", "inf", "nan", "1/0", an integer beyond 64 bits and a real
// beyond the double range ("1e400", "1e-400").
#pragma once

#include <numbers>
#include <optional>
#include <string_view>

#include "host/value.hpp"

namespace host {

// The number the whole text holds (surrounding blanks allowed), or nullopt.
std::optional<Value> parse_number(std::string_view text);

// The number held by the first blank-separated token of the text (the runtime
// reader's rule: "  12 mm" gives 12), or nullopt when that token is no number.
std::optional<Value> parse_first_number(std::string_view text);

// Nearest integral value, exact halves to the even neighbour (2.5 -> 2.0,
// 3.5 -> 4.0, -2.5 -> -2.0). NaN and infinities come back unchanged.
double round_half_even(double x);

inline constexpr double pi = std::numbers::pi;
// Angles: radians are the unit of every modelling call, degrees of dialogs.
// rad_to_deg multiplies by 180/pi (so pi/2 gives exactly 90.0).
inline constexpr double deg_to_rad(double deg) { return deg * (pi / 180.0); }
inline constexpr double rad_to_deg(double rad) { return rad * (180.0 / pi); }

}  // namespace host
