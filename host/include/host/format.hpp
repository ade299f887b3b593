// Text formatting with control texts ("~a/~a", "Dy     : ~f", "#~2,'0X~2,'0X~2,'0X").
//
// A directive is "~", optional parameters separated by commas (a decimal
// integer, or ' followed by a character), an optional "@", then a letter.
// Supported directives (letters are case-insensitive):
//
//   ~a        the value's printed form (to_display): a text as its characters,
//             nil as NIL, 16, 2.65, :name, 1000,0,0.5
//   ~s        the readable form (to_readable): texts in double quotes
//             ~mincol,colinc,minpad,padchar a / s: padded on the right with
//             padchar (blank) to at least mincol characters, at least minpad
//             pad characters, grown in steps of colinc; with "@" padded on the left
//   ~d        an integer in decimal; ~mincol,padchar d pads on the left;
//             "@" prints "+" before a non-negative integer
//   ~x        an integer in upper-case hexadecimal ("~2,'0X" of 10 gives "0A");
//             parameters and "@" as for ~d
//   ~f        a number in plain decimal, never with an exponent:
//             ~f       the shortest digits that read back to the same number, at
//                      least one digit after the point (3 -> "3.0", 2.65 -> "2.65")
//             ~,df     exactly d digits after the point, the exact value rounded
//                      with ties to even (~,2f of 0.125 -> "0.12")
//             ~w,df    the same, padded on the left with blanks to w characters
//                      (never cut: a wider number prints in full)
//             "@" prints "+" before a non-negative number; NaN and infinities
//             print as ~a prints them
//   ~%        a line break ("\n"); ~n% n line breaks
//   ~~        a tilde; ~n~ n tildes
//
// A value that is not an integer under ~d or ~x, or not a number under ~f,
// prints as ~a prints it (nil gives NIL). Arguments beyond those the control
// text uses are ignored. Errors (HostError naming the control text): too few
// arguments, an unknown directive or modifier, a "~" at the end. Nothing is
// ever evaluated: arguments are only printed.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "host/value.hpp"

namespace host {

std::string format(std::string_view control, std::initializer_list<Value> args);
std::string format(std::string_view control, const List& args);
std::string format(std::string_view control);

// A computed length (a limit, a derived size) as messages print it: rounded
// to 0.01 mm, ties to even, in the printed form of a real ("161.67", "20.0").
std::string shown_length(double mm);
// A computed angle in degrees as messages print it: rounded to 0.01 degree
// the same way ("135.0").
std::string shown_angle(double degrees);
// A computed length or angle that a message says is beyond a limit: as above,
// with as many more decimals as keep it beyond the limit (90.002 over 90 is
// "90.002", not "90.0").
std::string shown_beyond(double x, double limit);
// A computed point as messages print it: each coordinate a shown length, in
// the printed form of a point ("707.11,0,-0.5").
std::string shown_point(const Point3& p);

}  // namespace host
