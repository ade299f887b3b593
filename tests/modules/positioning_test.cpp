// What the commands that insert a part into a straight (tee, nozzle) share
// for positioning it along the pipe, driven by journals: the "Positioning
// Options" sub-panel, hidden until an insertion or its button opens it and
// closed by a second press, and the reference plane "Create" makes, after
// which the designer's workplane is current again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

class PositioningTest : public ModuleJournalTest {
 protected:
  PositioningTest()
      : ModuleJournalTest("positioning",
                          {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee", "fv_nozzle"}) {}

  // A DN100 straight along x to insert into, a DN50 straight crossing above
  // it for reference planes, and the designer's own workplane, current.
  Value designer_wp;
  void SetUp() override {
    ModuleJournalTest::SetUp();
    fresh_model();
  }
  void fresh_model() {
    elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
    straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000,
             PipeMarks{.dia = "DN100", .dy = 114.3, .t = 3.6, .len = true});
    straight("Piping1", "Cross", {100, -500, 300}, {0, 1, 0}, 1000, PipeMarks{.len = true});
    designer_wp = elan_ui::create_workplane_pt_dir({0, 0, -500}, {0, 0, 1}, {.name = "Designer_wp", .owner = {}});
  }

  // Whether the panel of the running dialog shows the variable.
  static bool on_panel(const std::string& var) {
    return dialog::panel_text().find(":" + var + " \"") != std::string::npos;
  }
};

struct Command {
  const char* start;
  std::vector<const char*> members;  // shown with the sub-panel ("Refface" is never shown)
  const char* title;                 // the sub-panel's subtitle row, or nullptr
};
const Command kCommands[] = {
    {"fv_tee", {"for-pipe", "ref-plane-create", "ref-plane", "dist1", "delmove", "movep", "movem"},
     "  -- Move Part Dynamically --"},
    {"fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 200",
     {"for-pipe", "ref-plane-create", "ref-plane", "dist1", "delmove", "movep", "movem"}, nullptr},
};
const char* const kInsert = ":insert_to_part pick /Piping1/Straight1 @ 400,57.15,0";

TEST_F(PositioningTest, OptionsAreHiddenUntilAnInsertionOrTheButtonAndASecondPressHidesThem) {
  const std::string press = ":options-for-insert";
  struct Case {
    std::string inputs;
    bool open;
  };
  const Case cases[] = {
      {"", false},
      {press, true},
      {press + "\n" + press, false},
      {kInsert, true},
      {std::string(kInsert) + "\n" + press, false},
      {press + "\n" + kInsert, true},
  };
  for (const auto& cmd : kCommands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(cmd.start) + " then " + c.inputs);
      fresh_model();
      ASSERT_EQ(run(std::string(cmd.start) + "\n" + c.inputs), 0);
      EXPECT_EQ(dialog::top()->get("options-for-insert").truthy(), c.open);
      for (const char* m : cmd.members) EXPECT_EQ(on_panel(m), c.open) << m;
      if (cmd.title) {
        EXPECT_EQ(dialog::panel_text().find(cmd.title) != std::string::npos, c.open) << cmd.title;
      }
      EXPECT_FALSE(on_panel("refface")) << "the pick that follows Create";
      // The button itself shows once a part is inserted.
      const bool inserted = c.inputs.find("insert_to_part") != std::string::npos;
      EXPECT_EQ(on_panel("options-for-insert"), inserted);
      run("cancel");
    }
  }
}

// The workplane current before "Create" is current after it, also when none
// was (the reference plane must not become the designer's workplane).
TEST_F(PositioningTest, CreateLeavesTheWorkplaneCurrentBeforeIt) {
  for (const auto& cmd : kCommands) {
    for (const bool designer : {true, false}) {
      SCOPED_TRACE(std::string(cmd.start) + (designer ? ", a workplane current" : ", no workplane current"));
      fresh_model();
      ASSERT_EQ(run(std::string(cmd.start) + "\n" + kInsert), 0);
      if (!designer) elan::delete_3d(designer_wp);
      const Value before = oli::sd_inq_curr_wp();
      ASSERT_EQ(before, designer ? designer_wp : Value()) << "the insertion leaves it current";
      ASSERT_EQ(run(":ref-plane-create\npick /Piping1/Cross @ 130.15,250,300"), 0);
      const Value plane = dialog::top()->get("ref-plane");
      ASSERT_FALSE(plane.is_nil());
      EXPECT_NEAR(dialog::top()->get("dist1").as_number(), 300, 1e-6);
      EXPECT_EQ(oli::sd_inq_curr_wp(), before) << to_display(oli::sd_inq_obj_pathname(oli::sd_inq_curr_wp()));
      ASSERT_EQ(run("cancel"), 0);
      EXPECT_EQ(oli::sd_inq_curr_wp(), before);
    }
  }
}

}  // namespace
