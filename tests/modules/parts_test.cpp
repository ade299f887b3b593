// Part creation with free names and the end centres of a part.
#include <gtest/gtest.h>

#include "fv/parts.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"

using namespace host;

namespace {
struct PartsTest : ::testing::Test {
  void SetUp() override {
    model().reset();
    ui_log().clear();
    ppg_ui::geometry_mode(Value::kw("real"));
  }
  Value tube(const Value& part, const Point3& o, const Point3& d, double len) {
    elan_ui::create_workplane_pt_dir(o, d, {.name = "Temp_wp"});
    ppg_ui::circle({0, 0}, 30.15);
    ppg_ui::circle({0, 0}, 27.25);
    elan::extrude({.part = part, .distance = len, .keep_wp = false});
    return part;
  }
};
}  // namespace

TEST_F(PartsTest, CreatesNamedPartsInsideAnAssemblyGivenAsObjectOrPath) {
  Value assy = elan_ui::create_assembly("/", "Piping1");
  Value p1 = fv::create_next_empty_part_item_inside_assembly(assy, "Straight");
  Value p2 = fv::create_next_empty_part_item_inside_assembly("/Piping1", "Straight");
  EXPECT_EQ(oli::sd_inq_obj_pathname(p1), Value("/Piping1/Straight1"));
  EXPECT_EQ(oli::sd_inq_obj_pathname(p2), Value("/Piping1/Straight2"));
  // The root as owner: the part is found again through "//name".
  Value w = fv::create_next_empty_part_item_inside_assembly(model().root(), "Temp_wire");
  EXPECT_EQ(oli::sd_inq_obj_pathname(w), Value("/Temp_wire1"));
  EXPECT_TRUE(ui_log().messages.empty());
}

TEST_F(PartsTest, RefusesOwnersThatAreNoAssembly) {
  Value p = elan_ui::create_part("/", "P");
  const auto count = model().object_count();
  for (const Value& owner : {Value("/Missing"), Value("/P"), p}) {
    EXPECT_TRUE(fv::create_next_empty_part_item_inside_assembly(owner, "X").is_nil());
  }
  EXPECT_EQ(model().object_count(), count);
  ASSERT_EQ(ui_log().messages.size(), 3u);
  EXPECT_EQ(ui_log().messages[0], "Assembly '/Missing' does not exist ! Cannot create a part inside !");
}

TEST_F(PartsTest, BothMidpointsOfAStraightAndNoneOtherwise) {
  Value s = tube(elan_ui::create_part("/", "S"), {0, 0, 0}, {1, 0, 0}, 850);
  Value mids = fv::get_both_midpnts(s);
  ASSERT_TRUE(mids.is_list());
  // The centre met later in the edge order stands first: the far end.
  EXPECT_EQ(mids.as_list()[0], Value(Point3{850, 0, 0}));
  EXPECT_EQ(mids.as_list()[1], Value(Point3{0, 0, 0}));
  // A part without circular edges, an empty part: none.
  EXPECT_TRUE(fv::get_both_midpnts(elan_ui::create_part("/", "Empty")).is_nil());
  // A tee-like part has three distinct end centres: none.
  Value run = tube(elan_ui::create_part("/", "Run"), {0, 0, 0}, {1, 0, 0}, 400);
  Value branch = tube(elan_ui::create_part("/", "Branch"), {200, 30, 0}, {0, 1, 0}, 200);
  elan::unite_3d(run, branch);
  EXPECT_TRUE(fv::get_both_midpnts(run).is_nil());
  // A wire part with only a line has no circles.
  Value wire = elan_ui::create_part("/", "Wire");
  links_ui::create_straight(wire, {0, 0, 0}, {100, 0, 0});
  EXPECT_TRUE(fv::get_both_midpnts(wire).is_nil());
}

// A part's centres read again after it changed are those it has now: moved,
// lengthened, deleted; another part's are its own.
TEST_F(PartsTest, CircleCentresFollowEveryChangeOfThePart) {
  Value s = tube(elan_ui::create_part("/", "S"), {0, 0, 0}, {1, 0, 0}, 850);
  Value t = tube(elan_ui::create_part("/", "T"), {0, 500, 0}, {0, 0, 1}, 300);
  using Centres = std::vector<Point3>;
  EXPECT_EQ(fv::circle_centres(s), (Centres{{850, 0, 0}, {0, 0, 0}}));
  EXPECT_EQ(fv::circle_centres(t), (Centres{{0, 500, 300}, {0, 500, 0}}));
  elan::position_pa_translate(s, {0, 0, 1}, 100);
  EXPECT_EQ(fv::circle_centres(s), (Centres{{850, 0, 100}, {0, 0, 100}}));
  tube(s, {0, 0, 100}, {-1, 0, 0}, 150);
  EXPECT_EQ(fv::circle_centres(s), fv::circle_centres(oli::sd_inq_part_circles(s)));
  EXPECT_NE(fv::circle_centres(s), (Centres{{850, 0, 100}, {0, 0, 100}}));
  elan::delete_3d(s);
  EXPECT_TRUE(fv::circle_centres(s).empty());
}
