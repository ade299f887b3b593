// Sizes typed into any dialog obey the rules its table rows obey: an outside
// diameter and a wall greater than 0, the wall below half the diameter, a
// length greater than 0, and the limits each part's geometry sets. A typed
// size that breaks one is refused where it is typed, with its message: the
// variable keeps its value and nothing is built.
#include <gtest/gtest.h>

#include <string>

#include "host/dialog/engine.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

class TypedSizesTest : public ModuleJournalTest {
 protected:
  TypedSizesTest()
      : ModuleJournalTest("typed_sizes", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee",
                                          "fv_reduction", "fv_cap", "fv_flange", "fv_welding_valves",
                                          "fv_flange_valves", "fv_nozzle", "fv_pump", "fv_pipe_hangers", "fv_labeling",
                                          "fv_centerline_model"}) {}
};

const char* const kDiameter = "The outside diameter must be greater than 0 !";
const char* const kWall = "The wall thickness must be greater than 0 and less than half the outside diameter !";
// The pipe run, the straight and the elbow name the wall and the diameter.
std::string wall_named(const char* t, const char* dy) {
  return std::string("The wall thickness ") + t + " must be greater than 0 and below half the outside diameter " + dy +
         " !";
}

TEST_F(TypedSizesTest, ASizeNoRowCouldHaveIsRefusedWhereItIsTyped) {
  struct Case {
    const char* command;  // with what opens the typed sizes
    const char* variable;
    const char* typed;
    std::string message;
  };
  const Case cases[] = {
      {"fv_straight :dia1 \"DN50\" :editp :on", "t1", "40", wall_named("40.0", "60.3")},
      {"fv_straight :dia1 \"DN50\" :editp :on", "t1", "30.15", wall_named("30.15", "60.3")},
      {"fv_straight :dia1 \"DN50\" :editp :on", "dy", "5", wall_named("2.9", "5.0")},
      {"fv_elbow :editp :on", "t1", "31", wall_named("31.0", "60.3")},
      {"fv_elbow :editp :on", "dy", "-60", kDiameter},
      {"fv_elbow :editp :on", "t1", "0", wall_named("0.0", "60.3")},
      {"fv_tee :editp :on", "dy", "0", kDiameter},
      {"fv_tee :editp :on", "t1", "40", kWall},
      {"fv_tee :editp :on", "t2", "-1", kWall},
      {"fv_tee :editp :on", "dy2", "4", kWall},
      {"fv_tee :editp :on", "c", "0", "The length C must be greater than 0 !"},
      {"fv_tee :editp :on", "m", "-10", "The length M must be greater than 0 !"},
      {"fv_reducer :editp :on", "dy", "-5", kDiameter},
      {"fv_reducer :editp :on", "t2", "50", kWall},
      {"fv_reducer :editp :on", "l", "0", "The reducer length must be greater than 0 !"},
      {"fv_cap :normreihe \"Semiphere\" :editp :on", "t1", "40", kWall},
      {"fv_welding_valve_handwheel", "pipe_t1", "31", kWall},
      {"fv_flange_valve_handwheel", "pipe_t1", "40", kWall},
      {"fv_nozzle", "pipe_t1", "30.15", kWall},
      {"qel_create_polygon_pipe", "pipe_t1", "-2", wall_named("-2.0", "60.3")},
      {"qel_create_polygon_pipe", "eb_t1", "30.15", wall_named("30.15", "60.3")},
      // The limits of each part's geometry.
      {"fv_tee :editp :on", "c", "20", "The length C (20.0) must be greater than half the branch's outside diameter (30.15) !"},
      {"fv_tee :editp :on", "m", "30", "The length M (30.0) must be greater than half the run's outside diameter (30.15) !"},
      {"fv_tee :editp :on", "dy2", "140", "The length M (64.0) must be greater than half the run's outside diameter (70.0) !"},
      {"fv_reducer :dia2 \"DN80\" :editp :on", "l", "10", "The reducer length (10.0) must be greater than 15.05 (l2 + l3) !"},
      {"fv_elbow :editp :on", "rad", "30", "The bend radius (30.0) must be greater than half the outside diameter (30.15) !"},
      {"fv_elbow", "ang1", "0", "The bend angle must be greater than 0 and less than 360 degrees !"},
      {"fv_elbow", "delang", "0", "The rotation step must be greater than 0 and not more than 360 degrees !"},
      {"fv_cap :normreihe \"Cap(Kalott)\" :editp :on", "userad", "20",
       "The radius must be bigger than half the outside diameter (162.0) !"},
      {"qel_create_polygon_pipe", "eb_rad", "30", "Value must be bigger than 31 !"},
      {"qel_create_polygon_pipe", "filrad", "10", "Value must be bigger than 31 !"},
      {"fv_welding_valve_handwheel", "pipelen", "2000",
       "The height H 300.0 must be bigger than 328.33: the stem would end inside the valve body !"},
      {"fv_pipe_hanger_vertical", "a2", "20", "A2 20.0 must be larger than 36.36 to hold the rod's two bolts !"},
      {"fv_pipe_rod_vertical", "empty-between", "3", "B1 must be larger than 4 to leave room for the rod's eye !"},
      {"fv_pipe_hanger_horizontal", "springs", "2.5", "The number of springs must be a whole number from 1 !"},
      {"fv_pump :pump_table table-select \"FV_PUMP_D\" 5 9", "pump_h2", "40",
       "The height H2 40.0 must be bigger than 48.0, the length of the pressure flange: the casing would have no "
       "radius !"},
      {"fv_pump :pump_table table-select \"FV_PUMP_D\" 5 9", "pump_a1", "50",
       "The distance A 50.0 must be bigger than 51.0, the length of the suction flange less 1: the casing would have "
       "no length !"},
      // Below the typed tolerance an outline's points meet.
      {"fv_centerline_model", "usedia", "0.0001", "The diameter 0.0001 must be bigger than 0.001 to be drawn !"},
      {"fv_put_label_marker", "marker_size", "0.0005", "The marker size 0.0005 must be bigger than 0.001 to be drawn !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " :" + c.variable + " " + c.typed);
    ASSERT_EQ(run(c.command), 0);
    dialog::Run& r = *dialog::top();
    r.set_visible(c.variable, true);
    const Value before = r.get(c.variable);
    ui_log().messages.clear();
    EXPECT_EQ(run(std::string(":") + c.variable + " " + c.typed), 1);
    EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_EQ(dialog::top()->get(c.variable), before) << "the variable keeps its value";
    run("cancel");
    EXPECT_FALSE(dialog::running());
    EXPECT_TRUE(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).empty() ||
                oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).size() <= 1)
        << "nothing is built from the refused size";
  }
}

}  // namespace
