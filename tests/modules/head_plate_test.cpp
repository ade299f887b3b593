// The head plate command fv_profile_head_plate, driven by journals: a plate on
// the end face of a profile, rebuilt by a new thickness, a second plate after
// Next, and the thickness remembered for the next start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

using namespace host;

namespace {

class HeadPlateTest : public ModuleJournalTest {
 protected:
  HeadPlateTest() : ModuleJournalTest("head_plate", {"fv_common", "fv_profile_connections"}) {}

  // A profile 100 x 60 in cross-section, 1000 long along z.
  static Value profile() {
    Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Steel");
    Value part = elan_ui::create_part(assy, "Profile");
    Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Prof_wp", .owner = {}});
    ppg_ui::rectangle({-50, -30}, {50, 30});
    elan::extrude({.part = part, .wp = wp, .distance = 1000, .keep_wp = false});
    return part;
  }
  static std::vector<Value> plates() {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Steel")))
      if (oli::sd_inq_part_p(c) && oli::sd_inq_obj_basename(c) != Value("Profile")) out.push_back(c);
    return out;
  }
};

TEST_F(HeadPlateTest, PlateOnTheEndFaceIsRebuiltByEachInputAndNextStartsAnother) {
  ASSERT_TRUE(dialog::is_command("fv_profile_head_plate"));
  EXPECT_EQ(dialog::gui_keys("fv_profile_head_plate").size(), 41u);
  const Value prof = profile();
  elan::current_part(prof);
  ASSERT_EQ(run("fv_profile_head_plate\n:plate_t 12\n:delta_wid1 10\n:delta_h1 15\n:aface\n"
                "pick /Steel/Profile @ 10,10,1000"), 0);
  auto made = plates();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(oli::part_volume(made[0]), 129600, 1e-3);
  auto box = *oli::sd_inq_exact_box(made[0]);
  EXPECT_NEAR(box.first.x, -60, 1e-6);
  EXPECT_NEAR(box.second.x, 60, 1e-6);
  EXPECT_NEAR(box.first.y, -45, 1e-6);
  EXPECT_NEAR(box.second.y, 45, 1e-6);
  EXPECT_NEAR(box.first.z, 1000, 1e-6);
  EXPECT_NEAR(box.second.z, 1012, 1e-6);
  EXPECT_EQ(dialog::top()->get("tot_wid1"), Value(120.0));
  EXPECT_EQ(dialog::top()->get("tot_h1"), Value(90.0));
  EXPECT_TRUE(oli::sd_inq_item_attribute(made[0], "FV_INFO", "Typ").is_nil());
  EXPECT_EQ(top_workplanes(), 0);

  // A new thickness replaces the plate.
  ASSERT_EQ(run(":plate_t 25"), 0);
  made = plates();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_NEAR(oli::part_volume(made[0]), 120 * 90 * 25, 1e-3);

  // Next keeps it; the other end face gets a second plate.
  ASSERT_EQ(run(":next\n:aface\npick /Steel/Profile @ 10,10,0\ncomplete"), 0);
  made = plates();
  ASSERT_EQ(made.size(), 2u);
  for (const auto& p : made) EXPECT_NEAR(oli::part_volume(p), 120 * 90 * 25, 1e-3);
  EXPECT_EQ(top_workplanes(), 0);

  ASSERT_EQ(run("fv_profile_head_plate"), 0);
  EXPECT_DOUBLE_EQ(dialog::top()->get("plate_t").as_number(), 25);
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(plates().size(), 2u) << "Cancel deletes nothing";
}

// The same profile wherever it stands: the plate is measured in the profile's
// own frame (its width along the end face's longest edge), never in the
// frame the workplane rule lays on the face.
TEST_F(HeadPlateTest, ThePlateIsSizedInTheProfilesOwnFrameWhereverItStands) {
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Steel");
    Value part = elan_ui::create_part(assy, "Profile");
    Value wp = elan_ui::create_workplane_pt_dir(t.at({0, 0, 0}), t.dir({0, 0, 1}), {.name = "Prof_wp", .owner = {}},
                                                t.dir({1, 0, 0}));
    ppg_ui::rectangle({-50, -30}, {50, 30});
    elan::extrude({.part = part, .wp = wp, .distance = 1000, .keep_wp = false});
    ASSERT_EQ(run("fv_profile_head_plate\n:plate_t 12\n:delta_wid1 10\n:delta_h1 15\n:aface\npick /Steel/Profile @ " +
                  t.text({10, 10, 1000})),
              0);
    ASSERT_EQ(plates().size(), 1u);
    EXPECT_NEAR(oli::part_volume(plates()[0]), 120 * 90 * 12, 1e-3);
    EXPECT_NEAR(dialog::top()->get("tot_wid1").as_number(), 120, 1e-6);
    EXPECT_NEAR(dialog::top()->get("tot_h1").as_number(), 90, 1e-6);
    ASSERT_EQ(run("complete"), 0);
    elan::delete_3d(assy);
  }
}

// An entered total size builds the plate that size: the margin follows. A total
// that leaves no margin over the profile is refused and the plate stays.
TEST_F(HeadPlateTest, AnEnteredTotalSizeSetsThePlateAndTheMarginFollows) {
  profile();
  ASSERT_EQ(run("fv_profile_head_plate\n:delta_wid1 10\n:delta_h1 15\n:aface\npick /Steel/Profile @ 10,10,1000"), 0);
  struct Case {
    const char* input;
    double width, length;    // the plate afterwards (the profile is 100 x 60)
    double margin_w, margin_h;
    const char* message;     // nullptr: accepted
  };
  const Case cases[] = {
      {":tot_wid1 300", 300, 90, 100, 15, nullptr},
      {":tot_h1 100", 300, 100, 100, 20, nullptr},
      {":tot_wid1 100", 300, 100, 100, 20, "The total width must be larger than the profile's width !"},
      {":tot_h1 40", 300, 100, 100, 20, "The total length must be larger than the profile's length !"},
      {":delta_wid1 5", 110, 100, 5, 20, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ui_log().clear();
    ASSERT_EQ(run(c.input), c.message ? 1 : 0) << "a refused total is a refused input";
    const auto made = plates();
    ASSERT_EQ(made.size(), 1u);
    const auto box = *oli::sd_inq_exact_box(made[0]);
    EXPECT_NEAR(box.second.x - box.first.x, c.width, 1e-6);
    EXPECT_NEAR(box.second.y - box.first.y, c.length, 1e-6);
    EXPECT_NEAR(dialog::top()->get("tot_wid1").as_number(), c.width, 1e-9);
    EXPECT_NEAR(dialog::top()->get("tot_h1").as_number(), c.length, 1e-9);
    EXPECT_NEAR(dialog::top()->get("delta_wid1").as_number(), c.margin_w, 1e-9);
    EXPECT_NEAR(dialog::top()->get("delta_h1").as_number(), c.margin_h, 1e-9);
    if (c.message) {
      EXPECT_TRUE(messages_contain(c.message));
    } else {
      EXPECT_TRUE(ui_log().messages.empty());
    }
  }
  ASSERT_EQ(run("complete"), 0);
}

TEST_F(HeadPlateTest, AStoredSizeThatIsNoPositiveNumberFallsBackToTen) {
  oli::sd_set_persistent_data("Fluvane", "HEAD_PLATE_T", Value("../x"));
  oli::sd_set_persistent_data("Fluvane", "HEAD_PLATE_W", Value(-4));
  ASSERT_EQ(run("fv_profile_head_plate"), 0);
  EXPECT_EQ(dialog::top()->get("plate_t"), Value(10));
  EXPECT_EQ(dialog::top()->get("delta_wid1"), Value(10));
  ASSERT_EQ(run("cancel"), 0);
}

}  // namespace
