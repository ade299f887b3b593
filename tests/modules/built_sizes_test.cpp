// What is built keeps its size: a pipe run whose type or diameter changes
// while a leg stands.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace {

using host::List;
using host::Point3;
using host::Value;

constexpr double kPi = 3.14159265358979323846;
double tube(double dy, double t, double len) { return kPi * (dy * dy - (dy - 2 * t) * (dy - 2 * t)) / 4 * len; }

std::optional<double> number(const Value& part, const char* key) {
  const Value v = oli::sd_inq_item_attribute(part, "FV_INFO", key);
  if (v.is_number()) return v.as_number();
  return std::nullopt;
}

class BuiltSizes : public ModuleJournalTest {
 protected:
  BuiltSizes() : ModuleJournalTest("sizes", host::standard_modules()) {}

  static std::string messages() {
    std::string s;
    for (const auto& m : host::ui_log().messages) s += m + "\n";
    return s;
  }
  static std::vector<Value> run_parts(const char* kind) {
    std::vector<Value> out;
    const Value owner = oli::sd_pathname_to_obj("/Piping1");
    if (owner.is_nil()) return out;
    for (const Value& p : oli::sd_inq_obj_children(owner))
      if (fv(p, "Typ") == Value(kind)) out.push_back(p);
    return out;
  }
  // Every straight and elbow of /Piping1 is DIN DN100 114.3 x t.
  static void expect_run_of(double t) {
    for (const char* kind : {"STRAIGHT", "ELBOW"})
      for (const Value& p : run_parts(kind)) {
        SCOPED_TRACE(oli::sd_inq_obj_pathname(p).as_text());
        EXPECT_EQ(fv(p, "Dia1"), Value("DN100"));
        EXPECT_EQ(number(p, "Dy"), 114.3);
        EXPECT_EQ(number(p, "t"), t);
      }
  }
};

// ---------------------------------------------------------------------------
// A pipe run's size while a leg stands

const char* const kRun100 =
    "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0\n";

TEST_F(BuiltSizes, ARunTakesNoOtherTypeOrDiameterWhileALegStandsAndBackRestoresItsLegs) {
  const char* const changes[] = {":pipe_dia1 \"DN80\"", ":normreihe \"ANSI\""};
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    host::model().reset();
    ASSERT_EQ(run(kRun100), 0) << messages();
    host::ui_log().clear();
    EXPECT_EQ(run(change), 1);
    EXPECT_TRUE(messages_contain("The run is built DIN DN100 of 114.3 outside diameter: its pipe type and diameter "
                                 "stay until the run ends (OK or Next) or goes back to its start point, since another "
                                 "size meets its last leg only through a reducer !"))
        << messages();
    ASSERT_EQ(run(":pntx 2000,1000,0"), 0) << messages();
    ASSERT_EQ(run_parts("STRAIGHT").size(), 3u);
    ASSERT_EQ(run_parts("ELBOW").size(), 2u);
    expect_run_of(3.6);
    // Back rebuilds the last leg whole, in the size it was built with.
    ASSERT_EQ(run(":back\ncomplete"), 0) << messages();
    ASSERT_EQ(run_parts("STRAIGHT").size(), 2u);
    expect_run_of(3.6);
    const Value leg2 = oli::sd_pathname_to_obj("/Piping1/Straight2");
    ASSERT_FALSE(leg2.is_nil());
    EXPECT_NEAR(oli::part_volume(leg2), tube(114.3, 3.6, 1000 - 152.4), 1e-3);
  }
}

TEST_F(BuiltSizes, AWallChangedMidRunLeavesEveryLegBuiltItsOwn) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\n"
                ":pipe_t1 8.8\n:pntx 1000,1000,0"),
            0)
      << messages();
  // The first leg, cut back at the corner, keeps its 3.6; the elbow and the new leg are 8.8.
  const Value leg1 = oli::sd_pathname_to_obj("/Piping1/Straight1");
  ASSERT_FALSE(leg1.is_nil());
  EXPECT_EQ(number(leg1, "t"), 3.6);
  EXPECT_NEAR(oli::part_volume(leg1), tube(114.3, 3.6, 1000 - 152.4), 1e-3);
  EXPECT_EQ(number(oli::sd_pathname_to_obj("/Piping1/Elbow1"), "t"), 8.8);
  EXPECT_EQ(number(oli::sd_pathname_to_obj("/Piping1/Straight2"), "t"), 8.8);
  // Back gives the first leg back whole, still 3.6.
  ASSERT_EQ(run(":back\ncomplete"), 0) << messages();
  const Value back = oli::sd_pathname_to_obj("/Piping1/Straight1");
  ASSERT_FALSE(back.is_nil());
  EXPECT_EQ(number(back, "t"), 3.6);
  EXPECT_NEAR(oli::part_volume(back), tube(114.3, 3.6, 1000), 1e-3);
}

TEST_F(BuiltSizes, ARunTakesAnotherSizeOnceNoLegStands) {
  struct Case {
    const char* what;
    const char* before;  // what ends the run or takes its legs back
  };
  const Case cases[] = {{"after Next", ":next :pnt1 0,3000,0"}, {"back at its start", ":back :back"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::model().reset();
    ASSERT_EQ(run(kRun100), 0) << messages();
    // The diameter it has is taken again and changes nothing.
    ASSERT_EQ(run(":pipe_dia1 \"DN100\""), 0) << messages();
    ASSERT_EQ(run(c.before), 0) << messages();
    ASSERT_EQ(run(":pipe_dia1 \"DN80\" :pntx 500,3000,0\ncomplete"), 0) << messages();
    const std::vector<Value> straights = run_parts("STRAIGHT");
    ASSERT_FALSE(straights.empty());
    EXPECT_EQ(number(straights.back(), "Dy"), 88.9);
  }
}

}  // namespace
