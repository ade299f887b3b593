// The prompts a designer reads while a variable of the support, head-plate,
// modify and recognition dialogs waits for input: one row per variable with a
// text of its own; where the text is the framework's, it is built from the
// variable's panel title.
#include <gtest/gtest.h>

#include <string>

#include "host/dialog/engine.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

// Opens one dialog command per table row, gives a variable's keyword and compares the text shown
// for the waiting variable with the expected prompt. The text comes from the dialog's one-line
// status, out of which prompt_of cuts the part behind the variable's name. The open dialog is
// state shared by all rows, so a row ends by cancelling its own dialog and checking that none is
// left running before the next command starts. No part is picked and no command is completed: the
// prompts alone are under test.
class SupportPromptsTest : public ModuleJournalTest {
 protected:
  // A command can be added to the table below if its module is in this list; a row whose command
  // does not start ends the test at the first assertion of the loop.
  SupportPromptsTest()
      : ModuleJournalTest("prompts", {"fv_common", "fv_pipe_hangers", "fv_profile_connections", "fv_modify",
                                      "fv_recognize"}) {}

  // What the waiting variable's state shows after its keyword was given.
  static std::string prompt_of(const std::string& variable) {
    const std::string line = dialog::status_line();
    // The " - " behind the name keeps one variable from matching another that starts alike: "waits
    // for pipe - " is not found in a line that says "waits for pipe_owner - ".
    const std::string waits = "waits for " + variable + " - ";
    const auto at = line.find(waits);
    // Keeps the whole rest of the line, trailing blanks included. For a1 the searched text has 15
    // characters, so the prompt starts 15 places after the match. When the variable is not
    // waiting, the full status line comes back in brackets, which equals no prompt of the table
    // and shows in the failure what the dialog was doing instead.
    return at == std::string::npos ? "(not waiting: " + line + ")" : line.substr(at + waits.size());
  }
};

TEST_F(SupportPromptsTest, EveryWaitingVariableShowsItsOwnPrompt) {
  struct Case {
    const char* command;
    // Serves both as the keyword typed after the colon and as the name looked for in the status
    // line, so it must be spelled as the command spells it: one split command has "delpart", the
    // other "del-part".
    const char* variable;
    const char* prompt;
  };
  // Rows do not depend on each other or on their order, since each opens its command afresh.
  // Prompts are compared character by character, so the blank at the end of "Select origin on a
  // straight pipe " belongs to the expected text.
  const Case cases[] = {
      {"fv_pipe_hanger_horizontal", "pipe_owner", "Select owning assembly"},
      {"fv_pipe_hanger_horizontal", "thickness", "Enter THICKNESSs"},
      {"fv_pipe_hanger_horizontal", "a1", "Enter A1"},
      {"fv_pipe_hanger_horizontal", "empty-between", "Enter empty distance between 2 clamps at the ends"},
      {"fv_pipe_hanger_horizontal", "wid1", "Enter width"},
      {"fv_pipe_hanger_horizontal", "pipe", "Select origin on a straight pipe "},
      {"fv_pipe_hanger_horizontal", "refface", "Select straight or elbow pipe"},
      {"fv_pipe_hanger_horizontal", "use-refplane", "Select reference plane for measurement"},
      {"fv_pipe_hanger_horizontal", "dist", "Enter distance measure from ref plane for splitting point"},
      {"fv_pipe_rod_horizontal", "pipe", "Select origin on a straight pipe "},
      {"fv_pipe_rod_horizontal", "dist", "Enter distance measure from ref plane for splitting point"},
      {"fv_pipe_hanger_vertical", "a2", "Enter A2"},
      {"fv_pipe_hanger_vertical", "pipe", "Select origin on a straight pipe "},
      {"fv_pipe_rod_vertical", "a1", "Enter A1"},
      {"fv_pipe_rod_vertical", "a2", "Enter A2"},
      {"fv_put_anchor", "anchoredge", "Select circular edge on straight,elbow or reducer to put anchor"},
      {"fv_put_guide", "pipe", "Select origin of guide on a straight pipe "},
      {"fv_position_thermo_element", "thermopart", "Select thermo element"},
      {"fv_position_thermo_element", "refface", "Select straight pipe element"},
      {"fv_position_thermo_element", "use-refplane", "Select reference plane for distance measurement"},
      {"fv_position_thermo_element", "dist", "Enter distance measure from ref plane for positioning point"},
      {"fv_position_thermo_element", "pipe_owner", "Select owning assembly"},
      {"fv_position_thermo_element", "pipe", "Select origin on a straight pipe "},
      {"fv_position_thermo_element", "toposline", "Select construction line to position the thermo element"},
      {"fv_profile_head_plate", "owner", "Select owning assembly"},
      {"fv_profile_head_plate", "aface", "Select profile close to desired end"},
      {"fv_profile_head_plate", "base_direction", "Select base direction"},
      {"fv_profile_head_plate", "plate_t", "Enter head plate thickness"},
      {"fv_profile_head_plate", "delta_wid1", "Enter extra distance over the profile at each side in width"},
      {"fv_profile_head_plate", "delta_h1", "Enter extra distance over the profile at each side in length"},
      {"fv_profile_head_plate", "tot_wid1", "Enter total plate width"},
      {"fv_profile_head_plate", "tot_h1", "Enter total plate length"},
      {"fv_split_pipe_with_ref", "refface", "Select straight or elbow pipe"},
      {"fv_split_pipe_with_ref", "use-refplane", "Select reference plane for measurement"},
      {"fv_split_pipe_with_ref", "aface", "Select straight pipe to split"},
      {"fv_split_pipe_with_ref", "dist", "Enter distance measure from ref plane for splitting point"},
      {"fv_split_pipe_with_ref", "delpart", "Select part to delete"},
      {"fv_split_pipe_at_pos", "aface", "Select pipe at splitting point"},
      {"fv_split_pipe_at_pos", "del-part", "Select part to delete"},
      {"fv_unite_pipe", "aface1", "Select first pipe"},
      {"fv_unite_pipe", "aface2", "Select second pipe"},
      {"fv_bridge_unite_pipe", "aface1", "Select first pipe"},
      {"fv_bridge_unite_pipe", "aface2", "Select second pipe"},
      {"fv_object_rotate", "rotparts", "Select Fluvane part (Flange,Tee,Valve) to rotate"},
      {"fv_stretch_simple_straight", "aface", "Select Straight"},  // the framework's, from the title
      {"fv_stretch_simple_straight", "to_wp", "Select workplane to move to"},
      {"fv_stretch_simple_straight", "to_pipe", "Select straight pipe to move to"},
      {"fv_stretch_simple_straight", "to_pnt", "Select point to move to"},
      {"fv_stretch_simple_straight", "newpos", "Select point to move to"},
      {"fv_recognize_valve", "a_part", "Select part to attach Fluvane valve attributes !"},
      {"fv_recognize_valve", "edge1", "Select first outside edge"},
      {"fv_recognize_valve", "edge2", "Select second outside edge"},
      {"fv_recognize_clamp", "face1", "Select first side planar face"},
      {"fv_recognize_clamp", "face2", "Select second side planar face"},
      {"fv_recognize_pump", "face1", "Select first gasketface"},
      {"fv_recognize_pump", "dia1", "Select sunction side diameter"},
      {"fv_recognize_pump", "face2", "Select seocnd gasketface"},
      {"fv_recognize_pump", "dia2", "Select sunction side diameter"},
      {"fv_recognize_pump", "standard", "Select standard"},
      {"fv_recognize_suspension", "upedge", "Select upper circular edge which is connected to the pump"},
      {"fv_recognize_suspension", "lowface", "Select lower face (on the ground)"},
      {"fv_add_suspension_foot", "damperpart", "Select damper part"},
      {"fv_add_suspension_foot", "aface", "Select face of pump body to add suspensions"},
      {"fv_add_suspension_foot", "apos", "Select position"},
      {"fv_move_clamp", "apart", "Select user created model to move/copy"},
      {"fv_move_clamp", "cylface", "Select a point on a straight pipe to move to "},
      {"fv_move_clamp", "planface", "Select face for rod/spring direction"},
      {"fv_move_clamp", "hordir", "To rotate the part select rod/spring direction"},
  };
  for (const Case& c : cases) {
    // Names the row in a failure, for example "fv_put_guide :pipe", as the assertions below are
    // the same lines for the whole table.
    SCOPED_TRACE(std::string(c.command) + " :" + c.variable);
    ASSERT_EQ(run(c.command), 0);
    // Must hold before the next step, which goes through the topmost dialog. An assertion stops
    // the whole test here, not just the row.
    ASSERT_TRUE(dialog::running());
    // Variables that wait for an earlier pick are opened here: only the prompt is asked about.
    dialog::top()->set_enabled(c.variable, true);
    // Checked without stopping, so that a refused keyword still lets the prompt be compared, which
    // then prints the status line, and the dialog be cancelled.
    EXPECT_EQ(run(std::string(":") + c.variable), 0);
    EXPECT_EQ(prompt_of(c.variable), c.prompt);
    run("cancel");
    // Stops the test if the dialog survived the cancel: the next row's command would otherwise
    // start while this one is open, and its prompt could be read from the wrong dialog.
    ASSERT_FALSE(dialog::running());
  }
}

}  // namespace
