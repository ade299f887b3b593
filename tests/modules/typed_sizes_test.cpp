// Sizes typed into any dialog obey the rules its table rows obey: an outside
// diameter and a wall greater than 0, the wall below half the diameter, a
// length greater than 0. A typed size that breaks one is refused where it is
// typed, with its message: the variable keeps its value and nothing is built.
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
                                          "fv_flange_valves", "fv_nozzle"}) {}
};

const char* const kDiameter = "The outside diameter must be greater than 0 !";
const char* const kWall = "The wall thickness must be greater than 0 and less than half the outside diameter !";

TEST_F(TypedSizesTest, ASizeNoRowCouldHaveIsRefusedWhereItIsTyped) {
  struct Case {
    const char* command;  // with what opens the typed sizes
    const char* variable;
    const char* typed;
    const char* message;
  };
  const Case cases[] = {
      {"fv_straight :dia1 \"DN50\" :editp :on", "t1", "40", kWall},
      {"fv_straight :dia1 \"DN50\" :editp :on", "t1", "30.15", kWall},
      {"fv_straight :dia1 \"DN50\" :editp :on", "dy", "5", kWall},
      {"fv_elbow :editp :on", "t1", "31", kWall},
      {"fv_elbow :editp :on", "dy", "-60", kDiameter},
      {"fv_elbow :editp :on", "t1", "0", kWall},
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
      {"qel_create_polygon_pipe", "pipe_t1", "-2", kWall},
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
