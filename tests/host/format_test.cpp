#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "host/error.hpp"
#include "host/format.hpp"

using host::format;
using host::List;
using host::Value;

TEST(Format, Directives) {
  const struct {
    const char* control;
    List args;
    const char* out;
  } cases[] = {
      // ~a / ~s: printed and readable forms
      {"~a/~a", {"/opt/fv", "data"}, "/opt/fv/data"},
      {"~A (S)", {2.65}, "2.65 (S)"},
      {"~a ~a ~a ~a", {Value(), 16, 3.0, Value::kw("pipe_dia1")}, "NIL 16 3.0 :pipe_dia1"},
      {":ZDIR :FACE_NORMAL  ~A", {host::Point3{1000, 0, 12.5}}, ":ZDIR :FACE_NORMAL  1000,0,12.5"},
      {"The ECASE key value ~s is illegal.", {Value::kw("a-title")}, "The ECASE key value :a-title is illegal."},
      {"~s", {"say \"hi\""}, "\"say \\\"hi\\\"\""},
      {"[~5a]", {"ab"}, "[ab   ]"},
      {"[~5@a]", {"ab"}, "[   ab]"},
      {"[~2a]", {"abcd"}, "[abcd]"},
      {"[~4,1,0,'.a]", {1}, "[1...]"},
      // ~f: plain decimal, shortest digits, at least one after the point
      {"~f", {3}, "3.0"},
      {"~f", {2.65}, "2.65"},
      {"~f", {2.905}, "2.905"},
      {"~F", {4.0}, "4.0"},
      {"~f", {-0.5}, "-0.5"},
      {"~f", {1e20}, "100000000000000000000.0"},
      {"~f", {1.5e-7}, "0.00000015"},
      {"~f", {90.0}, "90.0"},
      {"~f", {Value()}, "NIL"},  // a non-number prints as ~a
      {"~f", {"2.9"}, "2.9"},
      {"~f", {std::numeric_limits<double>::quiet_NaN()}, "NaN"},
      {"~,2f", {2.0}, "2.00"},
      {"~,2f", {3}, "3.00"},
      {"~,2f", {0.125}, "0.12"},  // exact value, ties to even
      {"~,2f", {0.375}, "0.38"},
      {"~,2f", {2.675}, "2.67"},  // 2.675 is 2.67499999... as a double
      {"[~8,3f]", {3.14159}, "[   3.142]"},
      {"[~3,3f]", {-3.14159}, "[-3.142]"},  // never cut
      {"[~6f]", {2.5}, "[   2.5]"},
      {"~@f", {2.5}, "+2.5"},
      {"~,0f", {2.5}, "2."},
      // ~d / ~x
      {"~d", {42}, "42"},
      {"~D", {-7}, "-7"},
      {"~d", {2.5}, "2.5"},  // not an integer: as ~a
      {"~d", {Value()}, "NIL"},
      {"~@d", {5}, "+5"},
      {"[~4d]", {7}, "[   7]"},
      {"[~4,'0d]", {7}, "[0007]"},
      {"#~2,'0X~2,'0X~2,'0X", {255, 255, 0}, "#FFFF00"},
      {"#~2,'0X~2,'0X~2,'0X", {10, 0, 171}, "#0A00AB"},
      {"~x", {-255}, "-FF"},
      {"~x", {std::numeric_limits<std::int64_t>::min()}, "-8000000000000000"},
      // ~% ~~
      {"You cannot connect !~%Please select", {}, "You cannot connect !\nPlease select"},
      {"~3%", {}, "\n\n\n"},
      {"100~~", {}, "100~"},
      {"no directives", {}, "no directives"},
      {"", {}, ""},
      {"~a", {1, 2, 3}, "1"},  // extra arguments are ignored
  };
  for (const auto& c : cases) EXPECT_EQ(format(c.control, c.args), c.out) << c.control;
}

TEST(Format, InitializerListAndNoArgumentForms) {
  EXPECT_EQ(format("Dy     : ~f", {60.3}), "Dy     : 60.3");
  EXPECT_EQ(format("~a - ~a", {"3.2", "4.0"}), "3.2 - 4.0");
  EXPECT_EQ(format("~%*** Warning ***"), "\n*** Warning ***");
}

TEST(Format, ArgumentsAreOnlyPrinted) {
  // A text that looks like a control text or code is inserted as it stands.
  EXPECT_EQ(format("~a", {"~a #.(run) ~%"}), "~a #.(run) ~%");
}

TEST(Format, ErrorsNameTheControlText) {
  const struct {
    const char* control;
    List args;
  } cases[] = {
      {"~a/~a", {"only one"}},  // too few arguments
      {"~f", {}},
      {"100 ~", {}},            // a tilde at the end
      {"~q", {1}},              // unknown directive
      {"~:d", {1}},             // unsupported modifier
      {"~v,2f", {1, 2}},        // parameters taken from arguments are not supported
      {"~1,2,3f", {1.0}},       // too many parameters
      {"~'xd", {1}},            // a character where a number belongs
      {"~99999%", {}},          // absurd repeat count
      {"~,-1f", {1.0}},
  };
  for (const auto& c : cases) {
    try {
      format(c.control, c.args);
      ADD_FAILURE() << "no error for " << c.control;
    } catch (const host::HostError& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("\"") + c.control + "\""), std::string::npos) << e.what();
    }
  }
}

TEST(Format, ShownLengthsRoundToHundredthsOfAMillimetre) {
  const std::pair<double, const char*> cases[] = {
      {161.66666666666666, "161.67"}, {20, "20.0"}, {30.15, "30.15"}, {0.125, "0.12"},
      {-0.001, "0.0"},                {396.5, "396.5"}, {1e7, "10000000.0"},
  };
  for (const auto& [mm, text] : cases) EXPECT_EQ(host::shown_length(mm), text) << mm;
}

TEST(Format, ShownAnglesAndPointsRoundAsLengthsDo) {
  EXPECT_EQ(host::shown_angle(116.56505117707799), "116.57");
  EXPECT_EQ(host::shown_angle(90), "90.0");
  EXPECT_EQ(host::shown_point({707.1067811865476, -0.001, 1000}), "707.11,0,1000");
}

// A value a message calls beyond a limit keeps the digits that put it there.
TEST(Format, ShownValuesBeyondALimitKeepTheDigitsThatPutThemThere) {
  struct Case {
    double x, limit;
    const char* text;
  };
  const Case cases[] = {
      {90.0020054, 90, "90.002"}, {116.56505117707799, 90, "116.57"}, {90.0000004, 90, "90.0000004"},
      {29.996, 30, "29.996"},     {30.151, 30.15, "30.151"},          {30.15, 30.15, "30.15"},
  };
  for (const auto& c : cases) EXPECT_EQ(host::shown_beyond(c.x, c.limit), c.text) << c.x << " beyond " << c.limit;
}
