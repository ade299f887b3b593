// The support commands of fv_pipe_hangers, driven by journals as a designer
// would: horizontal and vertical hangers and rods on a DN50 straight, the move
// by a reference plane, anchors, guides, the thermo element and the inputs
// they refuse.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <TopExp_Explorer.hxx>

#include "fv/support_planes.hpp"
#include "host/geom/body.hpp"
#include "host/model.hpp"
#include "host/dialog/engine.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

class PipeHangersTest : public ModuleJournalTest {
protected:
  PipeHangersTest() : ModuleJournalTest("hangers", {"fv_common", "fv_pipe_hangers"}) {}

  // A DN50 straight (60.3 x 2.9) of length len along +X from x0 at height z0
  // in /Piping1, marked as the pipe run marks it.
  static Value straight(const std::string& name = "Straight1", double x0 = 0, double len = 1000, double z0 = 0,
                        double ro = 30.15, double ri = 27.25) {
    return ModuleJournalTest::straight("Piping1", name, {x0, 0, z0}, {1, 0, 0}, len,
                                       PipeMarks{.color_mark = false, .radii = std::pair{ro, ri}});
  }

  static std::vector<Value> children_of(const std::string& path) {
    return oli::sd_inq_obj_children(oli::sd_pathname_to_obj(path));
  }
  static std::vector<Value> holders() {
    std::vector<Value> out;
    for (const auto& c : children_of("/Piping1"))
      if (oli::sd_inq_assembly_p(c)) out.push_back(c);
    return out;
  }
  static std::vector<Value> marked_faces(const Value& part) {
    std::vector<Value> out;
    for (const auto& f : oli::get_selection_in_part(SelType::Face, part))
      if (!oli::sd_inq_item_attribute(f, "FV_FACE", "Dia").is_nil()) out.push_back(f);
    return out;
  }
  static std::size_t workplanes() { return oli::get_selection_all_at_top().size(); }
};

TEST_F(PipeHangersTest, RegistersEightCommandsAndRedSupportColours) {
  const std::pair<const char*, std::size_t> commands[] = {
      {"fv_hanger_vertical_end", 8}, {"fv_pipe_hanger_horizontal", 66}, {"fv_pipe_rod_horizontal", 62},
      {"fv_pipe_hanger_vertical", 64}, {"fv_pipe_rod_vertical", 60},   {"fv_put_anchor", 30},
      {"fv_put_guide", 13},           {"fv_position_thermo_element", 48}};
  for (const auto& [c, keys] : commands) {
    ASSERT_TRUE(dialog::is_command(c)) << c;
    EXPECT_EQ(dialog::gui_keys(c).size(), keys) << c;
  }
  // A second load makes a colour a designer bound red again.
  settings().set("*rod_color*", Value(Point3{0, 0, 1}));
  load_module(default_module_dir(), "fv_pipe_hangers");
  for (const char* c : {"*anchor_color*", "*guide_color*", "*hanger_color*", "*rod_color*"})
    EXPECT_EQ(settings().get(c), Value(Point3{1, 0, 0})) << c;
}

// The global box of the parts of an assembly.
std::optional<std::pair<Point3, Point3>> box_of(const Value& assy) {
  std::optional<std::pair<Point3, Point3>> out;
  for (const auto& p : oli::sd_inq_obj_children(assy)) {
    auto b = oli::sd_inq_exact_box(p, Space::global());
    if (!b) continue;
    if (!out) {
      out = b;
      continue;
    }
    out->first = {std::min(out->first.x, b->first.x), std::min(out->first.y, b->first.y),
                  std::min(out->first.z, b->first.z)};
    out->second = {std::max(out->second.x, b->second.x), std::max(out->second.y, b->second.y),
                   std::max(out->second.z, b->second.z)};
  }
  return out;
}

// The extents of that box along x, y and z.
std::vector<double> extents(const Value& assy) {
  auto box = box_of(assy);
  if (!box) return {0, 0, 0};
  return {box->second.x - box->first.x, box->second.y - box->first.y, box->second.z - box->first.z};
}

// Which half of a horizontal hanger or rod is the first (Clamp1) follows the
// pipe and the world's vertical, never the workplane rule: the upper half,
// however the pipe runs in plan and wherever the plant is turned.
TEST_F(PipeHangersTest, TheUpperHalfOfAHorizontalClampIsTheFirstHoweverThePipeRuns) {
  const Point3 runs[] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 1, 0}, {-3, 1, 0}};
  for (const Turn& t : kTurns) {
    if (t.axis.z != 1) continue;  // a horizontal clamp splits level on a level pipe
    for (const Point3& d : runs) {
      for (const char* command : {"fv_pipe_hanger_horizontal", "fv_pipe_rod_horizontal"}) {
        SCOPED_TRACE(std::string(t.name) + ", " + command + " along " + to_display(Value(d)));
        const Point3 along = *oli::sd_vec_normalize(d);
        ModuleJournalTest::straight("Piping1", "Straight1", t.at({0, 0, 0}), t.dir(along), 1000,
                                    PipeMarks{.color_mark = false});
        ASSERT_EQ(run(std::string(command) + "\n:pipe\npick /Piping1/Straight1 @ " +
                      t.text(oli::sd_vec_add(oli::sd_vec_scale(along, 400), {0, 0, 30.15})) + "\ncomplete"),
                  0);
        ASSERT_EQ(holders().size(), 1u);
        const double axis = t.at({0, 0, 0}).z;
        const std::string holder = to_display(oli::sd_inq_obj_pathname(holders()[0]));
        const auto upper = oli::sd_inq_exact_box(oli::sd_pathname_to_obj(holder + "/Clamp1"), Space::global());
        const auto lower = oli::sd_inq_exact_box(oli::sd_pathname_to_obj(holder + "/Clamp1_1"), Space::global());
        ASSERT_TRUE(upper && lower);
        EXPECT_GT(upper->first.z, axis) << "Clamp1 lies above the pipe";
        EXPECT_LT(lower->second.z, axis) << "Clamp1_1 lies below";
        for (const char* half : {"/Clamp1", "/Clamp1_1"})
          for (const auto& f : marked_faces(oli::sd_pathname_to_obj(holder + half)))
            EXPECT_EQ(oli::sd_inq_item_attribute(f, "FV_FACE", "Dia"), Value(82.3)) << "measured, snapped";
        elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
      }
    }
  }
}

TEST_F(PipeHangersTest, HorizontalHangerOnAStraight) {
  straight();
  const std::size_t wps = workplanes();
  ASSERT_EQ(run("fv_pipe_hanger_horizontal\n:pipe\npick /Piping1/Straight1 @ 400,0,30.15"), 0);
  const auto hs = holders();
  ASSERT_EQ(hs.size(), 1u);
  const auto parts = oli::sd_inq_obj_children(hs[0]);
  ASSERT_EQ(parts.size(), 2u);
  // The profile (2,819.2 mm2) 200 wide, less two bolt holes of radius 10 through 10 mm lugs.
  for (const auto& p : parts) {
    EXPECT_NEAR(oli::part_volume(p), 557563, 10);
    EXPECT_EQ(fv(p, "Typ"), Value("HHanger"));
    EXPECT_EQ(fv(p, "Dir"), Value(1));
    EXPECT_EQ(fv(p, "Springs"), Value(2));
    EXPECT_EQ(oli::sd_inq_part_color(p), Value(Point3{1, 0, 0}));
    const auto faces = marked_faces(p);
    ASSERT_EQ(faces.size(), 2u);
    for (const auto& f : faces) EXPECT_NEAR(oli::sd_inq_item_attribute(f, "FV_FACE", "Dia").as_number(), 82.3, 1e-9);
  }
  auto box = box_of(hs[0]);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->first.x, 300, 1e-6);
  EXPECT_NEAR(box->second.x, 500, 1e-6);
  const double dy = box->second.y - box->first.y, dz = box->second.z - box->first.z;
  EXPECT_NEAR(std::min(dy, dz), 82.3, 1e-3);
  EXPECT_NEAR(std::max(dy, dz), 261.49, 1e-2);
  EXPECT_EQ(workplanes(), wps) << "no profile workplane left";
  EXPECT_TRUE(dialog::top()->get("pipe").is_nil()) << "the pick waits for the next support";

  // Rot + and Rot - turn the holder about the pipe axis; a quarter turn swaps its cross extents.
  ASSERT_EQ(run(":delang 30\n:rotp"), 0);
  auto turned = box_of(hs[0]);
  EXPECT_GT(turned->second.y - turned->first.y, std::min(dy, dz) + 1);
  EXPECT_GT(turned->second.z - turned->first.z, std::min(dy, dz) + 1);
  ASSERT_EQ(run(":rotm\n:delang 90\n:rotp"), 0);
  auto quarter = box_of(hs[0]);
  EXPECT_NEAR(quarter->second.y - quarter->first.y, dz, 1e-3);
  EXPECT_NEAR(quarter->second.z - quarter->first.z, dy, 1e-3);

  // A second pick builds a second support; OK keeps both.
  ASSERT_EQ(run(":pipe\npick /Piping1/Straight1 @ 700,0,-30.15\ncomplete"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(holders().size(), 2u);
}

TEST_F(PipeHangersTest, HorizontalRodAndTheSupportChoices) {
  straight();
  // A1 takes the second lug with it; Supporting gives "Dir" 0; the rod has no springs.
  ASSERT_EQ(run("fv_pipe_rod_horizontal\n:supporting-p :on\n:a1 50\n:pipe\npick /Piping1/Straight1 @ 400,0,30.15"), 0);
  EXPECT_FALSE(dialog::top()->get("hanging-p").truthy());
  const auto hs = holders();
  ASSERT_EQ(hs.size(), 1u);
  for (const auto& p : oli::sd_inq_obj_children(hs[0])) {
    EXPECT_EQ(fv(p, "Typ"), Value("HRod"));
    EXPECT_EQ(fv(p, "Dir"), Value(0));
    EXPECT_TRUE(fv(p, "Springs").is_nil());
  }
  const auto e = extents(hs[0]);
  EXPECT_NEAR(e[1] + e[2] - 82.3, 2 * 80.746, 1e-2) << "two lugs of 50";
}

// A part of the holder by its name prefix.
Value part_named(const Value& holder, const std::string& prefix) {
  for (const auto& p : oli::sd_inq_obj_children(holder))
    if (oli::sd_inq_obj_basename(p).as_text().rfind(prefix, 0) == 0) return p;
  return {};
}

TEST_F(PipeHangersTest, VerticalHangerAndRod) {
  straight();
  const std::size_t wps = workplanes();
  ASSERT_EQ(run("fv_pipe_hanger_vertical\n:pipe\npick /Piping1/Straight1 @ 700,0,30.15\ncomplete"), 0);
  auto hs = holders();
  ASSERT_EQ(hs.size(), 1u);
  EXPECT_EQ(oli::sd_inq_obj_children(hs[0]).size(), 5u) << "two halves, bolt, rod, spring";
  int halves = 0;
  for (const auto& p : oli::sd_inq_obj_children(hs[0])) {
    if (fv(p, "Typ").is_nil()) continue;
    ++halves;
    // Lugs of 100 and 200, three holes of radius 6.
    EXPECT_NEAR(oli::part_volume(p), 760453, 10);
    EXPECT_EQ(fv(p, "Typ"), Value("VHanger"));
    EXPECT_EQ(fv(p, "Springs"), Value(2));
    EXPECT_EQ(marked_faces(p).size(), 2u);
  }
  EXPECT_EQ(halves, 2);
  EXPECT_NEAR(oli::part_volume(part_named(hs[0], "ClampBolt")), 25 * kPi * 70, 1e-3);
  const Value spring = part_named(hs[0], "Spring");
  EXPECT_NEAR(oli::part_volume(spring), 2500 * kPi * 200, 1e-2);
  ASSERT_FALSE(part_named(hs[0], "Rod").is_nil());
  // The spring sits 371.746..571.746 from the pipe axis along the lugs, the shank ends at 671.746.
  auto far_from_axis = [](const Value& part) {
    auto b = oli::sd_inq_exact_box(part, Space::global());
    double lo = 1e9, hi = 0;
    for (double c : {b->first.y, b->second.y, b->first.z, b->second.z}) hi = std::max(hi, std::abs(c));
    // the near end: the smaller bound along the direction that reaches farthest
    const bool along_y = std::max(std::abs(b->first.y), std::abs(b->second.y)) == hi;
    lo = along_y ? std::min(std::abs(b->first.y), std::abs(b->second.y))
                 : std::min(std::abs(b->first.z), std::abs(b->second.z));
    return std::pair{lo, hi};
  };
  const auto [s0, s1] = far_from_axis(spring);
  EXPECT_NEAR(s0, 371.746, 1e-2);
  EXPECT_NEAR(s1, 571.746, 1e-2);
  EXPECT_NEAR(far_from_axis(part_named(hs[0], "Rod")).second, 671.746, 1e-2);
  EXPECT_EQ(workplanes(), wps) << "no clamp or rod workplane left";

  // The vertical rod: no spring, "VRod" without springs.
  ASSERT_EQ(run("fv_pipe_rod_vertical\n:pipe\npick /Piping1/Straight1 @ 300,0,30.15\ncomplete"), 0);
  hs = holders();
  ASSERT_EQ(hs.size(), 2u);
  EXPECT_EQ(oli::sd_inq_obj_children(hs[1]).size(), 4u);
  EXPECT_TRUE(part_named(hs[1], "Spring").is_nil());
  for (const auto& p : oli::sd_inq_obj_children(hs[1]))
    if (!fv(p, "Typ").is_nil()) {
      EXPECT_EQ(fv(p, "Typ"), Value("VRod"));
      EXPECT_TRUE(fv(p, "Springs").is_nil());
    }
}

TEST_F(PipeHangersTest, MovesTheSupportByAReferencePlane) {
  straight();
  const Value here = oli::sd_inq_curr_wp();
  // Before any pick there is nothing to move.
  ASSERT_EQ(run("fv_pipe_hanger_horizontal\n:dist 100"), 1);
  EXPECT_TRUE(messages_contain("Please select a straight pipe !"));
  EXPECT_TRUE(dialog::top()->get("dist").is_nil());
  ASSERT_EQ(run(":pipe\npick /Piping1/Straight1 @ 400,0,30.15"), 0);
  elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Ref0", .owner = {}});
  elan_ui::create_workplane_pt_dir({500, 0, 0}, {1, 0, 0}, {.name = "Ref500", .owner = {}});
  if (!here.is_nil()) elan::current_wp(here);
  const std::size_t wps = workplanes();
  ASSERT_EQ(run(":use-refplane\npick /Ref0"), 0);
  EXPECT_EQ(dialog::top()->get("dist"), Value(400.0));

  ASSERT_EQ(run(":dist 250"), 0);
  auto hs = holders();
  ASSERT_EQ(hs.size(), 1u) << "the old holder goes once the new one stands";
  auto box = box_of(hs[0]);
  EXPECT_NEAR(box->first.x, 150, 1e-6);
  EXPECT_NEAR(box->second.x, 350, 1e-6);
  EXPECT_EQ(workplanes(), wps) << "no trial plane left";

  // Refusals keep the support and leave no trial plane.
  struct Case {
    const char* input;
    const char* message;
    bool plane_emptied;
  };
  const Case cases[] = {
      {":dist 1200", "This workplane cannot be used to shift the hanger along its axis !", false},
      {":use-refplane\npick /Ref500\n:dist 200",
       "There are 2 positions on the straight ! - Please select a new reference plane !", true},
  };
  for (const auto& c : cases) {
    ui_log().clear();
    ASSERT_EQ(run(c.input), 1) << c.input;
    EXPECT_TRUE(messages_contain(c.message)) << c.input;
    EXPECT_TRUE(dialog::top()->get("dist").is_nil()) << c.input;
    EXPECT_EQ(dialog::top()->get("use-refplane").is_nil(), c.plane_emptied) << c.input;
    EXPECT_EQ(workplanes(), wps) << c.input;
    ASSERT_EQ(holders().size(), 1u);
    EXPECT_NEAR(box_of(holders()[0])->first.x, 150, 1e-6) << c.input;
  }
}

// A vertical straight beside a horizontal pipe, the layout turned in plan and
// typed to 4 decimals: one of its two reference planes runs across the pipe
// however both stand, and the hanger moves to 900 from it (x = 300 along the
// pipe) as it does along the axes.
TEST_F(PipeHangersTest, ReferencePlanesAtAVerticalStraightWhereverThePlantIsTurnedInPlan) {
  for (const Turn& t : kTurns) {
    if (t.axis.z != 1) continue;  // a horizontal hanger hangs on a level pipe
    SCOPED_TRACE(t.name);
    auto typed_straight = [&](const char* name, const Point3& a, const Point3& b) {
      const Point3 from = t.at(a), run = oli::sd_vec_subtract(t.at(b), from);
      ModuleJournalTest::straight("Piping1", name, from, run, oli::sd_vec_length(run),
                                  PipeMarks{.color_mark = false});
    };
    typed_straight("Straight1", {0, 0, 0}, {2000, 0, 0});
    typed_straight("Cross", {1200, 300, -500}, {1200, 300, 500});
    const std::size_t wps = workplanes();
    ui_log().clear();
    ASSERT_EQ(run("fv_pipe_hanger_horizontal\n:pipe\npick /Piping1/Straight1 @ " + t.text({1000, 0, 30.15}) +
                  "\n:create_refplanes\npick /Piping1/Cross @ " + t.text({1230.15, 300, 0}) + "\n:dist 900"),
              0);
    EXPECT_FALSE(messages_contain("Please select a reference plane")) << "no plane across the pipe";
    EXPECT_EQ(workplanes(), wps + 1) << "the other candidate is deleted";
    ASSERT_EQ(holders().size(), 1u);
    const auto box = box_of(holders()[0]);
    const Point3 centre = oli::sd_vec_scale(oli::sd_vec_add(box->first, box->second), 0.5);
    EXPECT_NEAR(t.back(centre).x, 300, 1e-3);
    ASSERT_EQ(run("complete"), 0);
    elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
  }
}

TEST_F(PipeHangersTest, ReferencePlanesAtACrossingStraight) {
  straight();
  // A straight along y at x = -100: the plane of its axis normal to x serves.
  Value assy = oli::sd_pathname_to_obj("/Piping1");
  Value cross = elan_ui::create_part(assy, "Cross");
  Value wp = elan_ui::create_workplane_pt_dir({-100, -500, 0}, {0, 1, 0}, {.name = "Cross_wp", .owner = {}});
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::extrude({.part = cross, .wp = wp, .distance = 1000, .keep_wp = false});
  const std::size_t wps = workplanes();
  ASSERT_EQ(run("fv_pipe_hanger_horizontal\n:pipe\npick /Piping1/Straight1 @ 400,0,30.15\n:create_refplanes\n"
                "pick /Piping1/Cross @ -100,0,30.15"),
            0);
  dialog::Run& r = *dialog::top();
  ASSERT_FALSE(r.get("use-refplane").is_nil());
  EXPECT_NEAR(r.get("dist").as_number(), 500, 1e-6);
  EXPECT_EQ(workplanes(), wps + 1) << "the other candidate is deleted";
  // Planes along the supported straight itself: neither serves, both stay until the end.
  ASSERT_EQ(run(":create_refplanes\npick /Piping1/Straight1 @ 600,0,30.15"), 0);
  EXPECT_EQ(workplanes(), wps + 3);
  EXPECT_NEAR(r.get("dist").as_number(), 500, 1e-6) << "the chosen plane stays";
  ASSERT_EQ(run("complete"), 0);
  EXPECT_EQ(workplanes(), wps) << "OK deletes the reference planes";
  EXPECT_EQ(holders().size(), 1u);
}

// The number of solids of a part's body.
int solids_of(const Value& part) {
  const host::Object* o = host::model().get(host::handle_of(part));
  int n = 0;
  if (o && o->contents && o->contents->body && !o->contents->body->empty())
    for (TopExp_Explorer ex(o->contents->body->shape(), TopAbs_SOLID); ex.More(); ex.Next()) ++n;
  return n;
}

std::vector<Value> in_anchor_assembly(const std::string& prefix) {
  std::vector<Value> out;
  for (const auto& p : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Anchors_and_guides")))
    if (oli::sd_inq_obj_basename(p).as_text().rfind(prefix, 0) == 0) out.push_back(p);
  return out;
}

TEST_F(PipeHangersTest, AnchorAtAnOpenEnd) {
  const Value pipe = straight();
  const std::size_t wps = workplanes();
  const double r = 30.15, ring = kPi * (1.44 - 1) * r * r * 2 * r / 3, leg = kPi * r * r * r / 48;
  ASSERT_EQ(run("fv_put_anchor\n:next"), 1);
  EXPECT_TRUE(messages_contain("Please select a position to create a anchor !"));
  ASSERT_EQ(run(":anchoredge\npick /Piping1/Straight1 @ 1000,30.15,0\n:next"), 1);
  EXPECT_TRUE(messages_contain("Please select one or more constraints !"));
  ASSERT_EQ(run(":x-fix :on"), 0);
  EXPECT_EQ(in_anchor_assembly("Leg_").size(), 2u);
  ASSERT_EQ(run(":next"), 0);
  auto anchors = in_anchor_assembly("Anchor_");
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_TRUE(in_anchor_assembly("Leg_").empty()) << "legs united into the ring";
  EXPECT_NEAR(ring, 25257, 1);
  EXPECT_NEAR(oli::part_volume(anchors[0]), ring + 2 * leg, 2);
  EXPECT_EQ(oli::sd_inq_item_attribute(anchors[0], "FV_ANCHOR", "Id"), oli::sd_inq_obj_sysid(pipe));
  auto box = oli::sd_inq_exact_box(anchors[0], Space::global());
  EXPECT_NEAR(box->first.x, 1000 - r / 3, 1e-6);
  EXPECT_NEAR(box->second.x, 1000 + r / 3, 1e-6);
  EXPECT_EQ(workplanes(), wps) << "the anchor's workplane goes with Next";

  // All Fix: eight legs; Del Last of an unfinished anchor takes ring and legs together.
  ASSERT_EQ(run(":anchoredge\npick /Piping1/Straight1 @ 0,30.15,0\n:all-fix :on"), 0);
  EXPECT_EQ(in_anchor_assembly("Leg_").size(), 8u);
  ASSERT_EQ(run(":dellast"), 0);
  EXPECT_TRUE(in_anchor_assembly("Leg_").empty());
  EXPECT_EQ(in_anchor_assembly("Anchor_").size(), 1u);
  ASSERT_EQ(run(":anchoredge\npick /Piping1/Straight1 @ 0,30.15,0\n:all-fix :on\ncomplete"), 0);
  anchors = in_anchor_assembly("Anchor_");
  ASSERT_EQ(anchors.size(), 2u);
  EXPECT_NEAR(oli::part_volume(anchors[1]), ring + 8 * leg, 8) << "OK finishes the anchor";
  // Each leg's point enters the ring by 0.01 r: the union is one solid.
  EXPECT_EQ(solids_of(anchors[0]), 1);
  EXPECT_EQ(solids_of(anchors[1]), 1);
  ASSERT_EQ(run("fv_put_anchor\n:anchoredge\npick /Piping1/Straight1 @ 1000,30.15,0\n:all-fix :on\ncomplete"), 0);
  anchors = in_anchor_assembly("Anchor_");
  ASSERT_EQ(anchors.size(), 3u);
  EXPECT_EQ(solids_of(anchors[2]), 1) << "a leg on the diagonal was left a solid of its own";
  EXPECT_EQ(workplanes(), wps);

  // A ring without legs is removed at the end; a tee is refused.
  Value tee = straight("Tee1", 0, 300, 500);
  oli::sd_attach_item_attribute(tee, "FV_INFO", List{"Typ", "TEE"});
  ui_log().clear();
  ASSERT_EQ(run("fv_put_anchor\n:anchoredge\npick /Piping1/Tee1 @ 0,30.15,500"), 1);
  EXPECT_TRUE(messages_contain("You can only put an anchor to the ends of a straight, elbow or reducer !"));
  ASSERT_EQ(run(":anchoredge\npick /Piping1/Straight1 @ 1000,30.15,0\ncancel"), 0);
  EXPECT_EQ(in_anchor_assembly("Anchor_").size(), 3u);
  EXPECT_EQ(workplanes(), wps);
}


// An anchor at the edge of model space is built whole or not at all: legs
// that would reach out are refused at once (the ring waits for others), a
// ring that would reach out is refused, and an anchor 10 m inside on a slanted
// axis is the anchor built at the origin. None is left half built.
TEST_F(PipeHangersTest, AnAnchorAtTheEdgeOfModelSpaceIsBuiltWholeOrNotAtAll) {
  const double r = 30.15, ring = kPi * (1.44 - 1) * r * r * 2 * r / 3, leg = kPi * r * r * r / 48;
  const double edge = 1e7;
  const Point3 slanted = *oli::sd_vec_normalize({1, 1, 0});
  struct Case {
    const char* name;
    Point3 end, along;  // the straight's open end and its direction
    const char* fix;
    const char* message;  // nullptr: none
    double volume;        // of the anchor; 0: none stands
  };
  const Case cases[] = {
      {"all legs 10 m inside on a slanted axis", {edge - 10000, edge - 10000, 0}, slanted, ":all-fix :on", nullptr,
       ring + 8 * leg},
      {"legs along x reaching out", {edge - 50, 0, 0}, {0, 1, 0}, ":x-fix :on", "lies outside model space", 0},
      {"all legs, those along x reaching out", {edge - 50, 0, 0}, {0, 1, 0}, ":all-fix :on",
       "lies outside model space", 0},
      {"legs along z beside them", {edge - 50, 0, 0}, {0, 1, 0}, ":y-fix :on", nullptr, ring + 2 * leg},
      {"a ring reaching out", {edge - 20, 0, 0}, {0, 1, 0}, ":y-fix :on", "The anchor's ring lies outside model space",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModuleJournalTest::straight("Piping1", "Straight1", oli::sd_vec_subtract(c.end, oli::sd_vec_scale(c.along, 1000)),
                                c.along, 1000, PipeMarks{.color_mark = false});
    ui_log().clear();
    ASSERT_EQ(run("fv_put_anchor\n:anchoredge\npick /Piping1/Straight1 @ " +
                  to_display(Value(oli::sd_vec_add(c.end, {0, 0, r}))) + "\n" + c.fix + "\ncomplete"),
              c.message ? 1 : 0);
    if (c.message) EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(in_anchor_assembly("Leg_").empty()) << "no leg left loose";
    const auto anchors = in_anchor_assembly("Anchor_");
    ASSERT_EQ(anchors.size(), c.volume > 0 ? 1u : 0u) << "a whole anchor or none";
    if (c.volume > 0) EXPECT_NEAR(oli::part_volume(anchors[0]), c.volume, 8);
    elan::delete_3d(List{oli::sd_pathname_to_obj("/Piping1"), oli::sd_pathname_to_obj("/Anchors_and_guides")});
  }
}
TEST_F(PipeHangersTest, GuidesOnAStraight) {
  const Value pipe = straight();
  Value elbow = straight("Elbow1", 0, 300, 500);
  oli::sd_attach_item_attribute(elbow, "FV_INFO", List{"Typ", "ELBOW"});
  const std::size_t wps = workplanes();
  ASSERT_EQ(run("fv_put_guide\n:pipe\npick /Piping1/Straight1 @ 50,0,30.15\n"
                "pick /Piping1/Straight1 @ 300,30.15,0\npick /Piping1/Straight1 @ 600,0,-30.15"),
            0);
  auto guides = in_anchor_assembly("Guide_");
  ASSERT_EQ(guides.size(), 3u);
  EXPECT_NEAR(oli::part_volume(guides[0]), 26960, 1);
  EXPECT_EQ(oli::sd_inq_item_attribute(guides[0], "FV_GUIDE", "Id"), oli::sd_inq_obj_sysid(pipe));
  EXPECT_NEAR(oli::sd_inq_exact_box(guides[0], Space::global())->first.x, 50 - 30.15 / 3, 1e-6);
  ASSERT_EQ(run(":dellast"), 0);
  EXPECT_EQ(in_anchor_assembly("Guide_").size(), 2u);
  ASSERT_EQ(run(":pipe\npick /Piping1/Elbow1 @ 100,0,530.15"), 1);
  EXPECT_TRUE(messages_contain("You can only put a guide on a straight pipe object !"));
  ASSERT_EQ(run("complete"), 0);
  EXPECT_EQ(in_anchor_assembly("Guide_").size(), 2u);
  EXPECT_EQ(workplanes(), wps);
}

// A cone of radii 20 -> 5 over 60 along +z from (500, 500, 0), named name in owner.
Value thermo_cone(const Value& owner, const std::string& name) {
  Value part = elan_ui::create_part(owner, name);
  Value wp = elan_ui::create_workplane_pt_dir({500, 500, 0}, {0, 1, 0}, {.name = "Cone_wp", .owner = {}},
                                              Point3{1, 0, 0});
  const Point3 v = oli::sd_inq_wp_v_dir(wp).as_point3();
  const double s = v.z < 0 ? -1 : 1;  // profile towards +z whatever the v sense
  ppg_ui::polygon({{0, 0}, {20, 0}, {5, s * 60}, {0, s * 60}, {0, 0}});
  elan::turn({.part = part, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {500, 500, 0},
              .b = {500, 500, 60}, .angle = 2 * kPi, .keep_wp = false});
  return part;
}

// The centres of the part's circles of radius rad.
std::vector<Point3> circle_centres(const Value& part, double rad) {
  std::vector<Point3> out;
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part))
    if (auto g = oli::sd_inq_geo_props(e, Space::global()); g && std::abs(g->radius - rad) < 1e-6)
      out.push_back(g->center);
  return out;
}

TEST_F(PipeHangersTest, ThermoElementMovedOrShareCopiedOntoAPipe) {
  // A vertical pipe of radius 50 in /Piping1; a cone "T" at the top and a part "T" in /Piping1.
  Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Piping1");
  Value pipe = elan_ui::create_part(assy, "Pipe50");
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1}, {.name = "Pipe_wp", .owner = {}});
  ppg_ui::circle({0, 0}, 50);
  ppg_ui::circle({0, 0}, 45);
  elan::extrude({.part = pipe, .wp = wp, .distance = 1000, .keep_wp = false});
  elan_ui::create_part(assy, "T");
  const Value cone = thermo_cone(oli::sd_pathname_to_obj("/"), "T");
  const std::size_t wps = workplanes();

  ASSERT_EQ(run("fv_position_thermo_element\n:pipe_owner\npick /Piping1\n:thermopart\npick /T\n:pipe\npick /Piping1/Pipe50 @ 50,0,300"), 0);
  const Value ourwp = oli::sd_inq_curr_wp();
  ASSERT_EQ(workplanes(), wps + 1) << "the construction workplane";
  const Point3 u = oli::sd_inq_wp_u_dir(ourwp).as_point3();
  const Point3 on_line = oli::sd_vec_add(Point3{0, 0, 300}, oli::sd_vec_scale(u, 60));
  ASSERT_EQ(run(host::format(":toposline\npick / @ ~a,~a,~a", {Value(on_line.x), Value(on_line.y), Value(on_line.z)})), 0);
  EXPECT_EQ(oli::sd_inq_obj_pathname(cone), Value("/Piping1/T.1")) << "renamed under its new owner";
  const Point3 start = oli::sd_vec_add(Point3{0, 0, 300}, oli::sd_vec_scale(u, 50));
  auto wide = circle_centres(cone, 20), narrow = circle_centres(cone, 5);
  ASSERT_EQ(wide.size(), 1u);
  ASSERT_EQ(narrow.size(), 1u);
  EXPECT_TRUE(oli::sd_vec_equal_p(wide[0], start, 1e-6));
  EXPECT_TRUE(oli::sd_vec_equal_p(narrow[0], oli::sd_vec_subtract(start, oli::sd_vec_scale(u, 60)), 1e-6))
      << "axis towards the pipe axis";
  EXPECT_TRUE(dialog::top()->get("thermopart").is_nil());
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Thermo_frame1").is_nil()) << "no helper part left";

  // ShareCopy leaves the element and adds a copy on the new line.
  const std::size_t parts = oli::sd_inq_obj_children(assy).size();
  ASSERT_EQ(run(":share-p :on\n:thermopart\npick /Piping1/T.1\n:pipe\npick /Piping1/Pipe50 @ 50,0,600"), 0);
  const Point3 u2 = oli::sd_inq_wp_u_dir(oli::sd_inq_curr_wp()).as_point3();
  const Point3 on2 = oli::sd_vec_add(Point3{0, 0, 600}, oli::sd_vec_scale(u2, 60));
  ASSERT_EQ(run(host::format(":toposline\npick / @ ~a,~a,~a", {Value(on2.x), Value(on2.y), Value(on2.z)})), 0);
  EXPECT_TRUE(oli::sd_vec_equal_p(circle_centres(cone, 20)[0], start, 1e-6)) << "the element stays";
  EXPECT_EQ(oli::sd_inq_obj_children(assy).size(), parts + 1);
  ASSERT_EQ(run("complete"), 0);
  EXPECT_EQ(workplanes(), wps) << "OK deletes the construction workplane";
}

TEST_F(PipeHangersTest, ThermoOriginAtADistanceFromAnEndPlane) {
  straight();
  const std::size_t wps = workplanes();
  ASSERT_EQ(run("fv_position_thermo_element\n:pipe\npick /Piping1/Straight1 @ 400,0,30.15\n"
                ":create_refplanes\npick /Piping1/Straight1 @ 600,0,30.15"),
            0);
  dialog::Run& r = *dialog::top();
  const Value ref = r.get("use-refplane");
  ASSERT_FALSE(ref.is_nil()) << "the end plane across the pipe serves";
  const double end_x = oli::sd_inq_wp_origin(ref).as_point3().x;
  ASSERT_EQ(run(":dist 250"), 0);
  EXPECT_NEAR(oli::sd_inq_wp_origin(oli::sd_inq_curr_wp()).as_point3().x, end_x == 0 ? 250 : 750, 1e-6)
      << "the construction at 250 from the end";
  ui_log().clear();
  ASSERT_EQ(run(":dist 1200"), 1);
  EXPECT_TRUE(messages_contain("This workplane cannot be used !"));
  elan_ui::create_workplane_pt_dir({0, 0, 900}, {0, 0, 1}, {.name = "Other_wp", .owner = {}});
  ui_log().clear();
  ASSERT_EQ(run(":use-refplane\npick /Other_wp"), 1);
  EXPECT_TRUE(messages_contain("Selected workplane is not reference plane !"));
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(workplanes(), wps + 1) << "only the designer's own workplane stays";
}

TEST_F(PipeHangersTest, ThermoPartWithoutAConeIsRefused) {
  straight();
  ASSERT_EQ(run("fv_position_thermo_element\n:thermopart\npick /Piping1/Straight1"), 1);
  EXPECT_TRUE(messages_contain("Conical face expected on selected part but not found !"));
  EXPECT_TRUE(dialog::top()->get("thermopart").is_nil());
}

TEST_F(PipeHangersTest, RefusedInputsBuildNothingAndLeaveNoHelper) {
  straight("Straight1", 0, 1000, 0, 30, 27);
  const Value own = elan_ui::create_workplane_pt_dir({0, 0, 800}, {0, 0, 1}, {.name = "Own_wp", .owner = {}});
  const std::size_t wps = workplanes();
  // Sizes no clamp can have are refused where they are typed; sizes that do
  // not fit the picked pipe (radius 30) are refused at the pick, before
  // anything is drawn, with the size to change.
  struct Case {
    const char* command;
    const char* inputs;
    const char* message;
    bool typed;  // refused where typed, else at the pick
  };
  const Case cases[] = {
      {"fv_pipe_hanger_horizontal", ":empty-between 62", "Data given doesnt make sense !", false},
      {"fv_pipe_rod_vertical", ":empty-between 62", "Data given doesnt make sense !", false},
      {"fv_pipe_hanger_horizontal", ":a1 8",
       "The lug A1 8.0 is too short for the bends of a clamp of t 10.0 round this pipe: it must be longer than 8.11 !",
       false},
      {"fv_pipe_rod_horizontal", ":thickness 400",
       "The lug A1 100.0 is too short for the bends of a clamp of t 400.0 round this pipe: it must be longer than "
       "117.72 !",
       false},
      {"fv_pipe_hanger_vertical", ":a1 100 :a2 15", "A2 15.0 must be larger than 36.36 to hold the rod's two bolts !",
       true},
      {"fv_pipe_hanger_vertical", ":empty-between 4", "B1 must be larger than 4 to leave room for the rod's eye !",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.inputs);
    ui_log().clear();
    ASSERT_EQ(run(std::string(c.command) + "\n" + c.inputs), c.typed ? 1 : 0);
    if (!c.typed) ASSERT_EQ(run(":pipe\npick /Piping1/Straight1 @ 400,0,30"), 1);
    EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    EXPECT_EQ(ui_log().messages.size(), 1u) << "no kernel text follows the designer's";
    ASSERT_EQ(run("cancel"), 0);
    EXPECT_TRUE(holders().empty());
    EXPECT_EQ(workplanes(), wps);
    EXPECT_EQ(oli::sd_inq_curr_wp(), own) << "the designer's workplane is current again";
  }

  // Springs: a whole number from 1; a refused number keeps the last one.
  ASSERT_EQ(run("fv_pipe_hanger_horizontal\n:springs 3"), 0);
  for (const char* bad : {":springs 0", ":springs 2.5", ":springs -1"}) {
    ui_log().clear();
    ASSERT_EQ(run(bad), 1) << "refused where it is typed";
    EXPECT_TRUE(messages_contain("The number of springs must be a whole number from 1 !")) << bad;
    EXPECT_EQ(dialog::top()->get("springs"), Value(3)) << bad;
  }
  ASSERT_EQ(run(":pipe\npick /Piping1/Straight1 @ 400,0,30\ncomplete"), 0);
  ASSERT_EQ(holders().size(), 1u);
  EXPECT_EQ(fv(oli::sd_inq_obj_children(holders()[0])[0], "Springs"), Value(3));
}

// Every pick on a pipe builds a support and the pick is asked for again, in
// each of the four hanger and rod dialogs.
TEST_F(PipeHangersTest, EveryPipePickBuildsASupportAndAsksForTheNext) {
  straight();
  for (const char* command :
       {"fv_pipe_hanger_horizontal", "fv_pipe_rod_horizontal", "fv_pipe_hanger_vertical", "fv_pipe_rod_vertical"}) {
    SCOPED_TRACE(command);
    const std::size_t before = holders().size();
    EXPECT_EQ(run(std::string(command) +
                  "\n:pipe\npick /Piping1/Straight1 @ 200,0,30.15\npick /Piping1/Straight1 @ 500,0,30.15"),
              0);
    EXPECT_EQ(holders().size(), before + 2);
    EXPECT_EQ(dialog::waiting_variable(), "pipe");
    ASSERT_EQ(run("complete"), 0);
  }
}

// Rod and spring of a vertical support stand above the pipe when it hangs and
// below when it supports, whichever way the pipe runs.
TEST_F(PipeHangersTest, VerticalSupportsHangFromAboveAndStandOnBelow) {
  struct Case {
    Point3 dir;
    const char* command;
    const char* part;  // the part that shows the sense
  };
  const Case cases[] = {
      {{1, 0, 0}, "fv_pipe_hanger_vertical", "Spring"},  {{0, 1, 0}, "fv_pipe_hanger_vertical", "Spring"},
      {{-1, 0, 0}, "fv_pipe_hanger_vertical", "Spring"}, {{1, 1, 0}, "fv_pipe_hanger_vertical", "Spring"},
      {{2, 3, 6}, "fv_pipe_hanger_vertical", "Spring"},  {{1, 0, 0}, "fv_pipe_rod_vertical", "Rod"},
      {{0, -1, 0}, "fv_pipe_rod_vertical", "Rod"},
  };
  const Point3 origin{3000, -2000, 1500};
  int n = 0;
  for (const Case& c : cases) {
    for (const bool hanging : {true, false}) {
      const std::string name = "Run" + std::to_string(++n);
      SCOPED_TRACE(name + " " + c.command + (hanging ? " hanging" : " supporting"));
      const Point3 d = *oli::sd_vec_normalize(c.dir);
      const Value pipe = ModuleJournalTest::straight(name, "S", origin, d, 1000,
                                                     PipeMarks{.dia = "DN100", .dy = 114.3, .t = 3.6});
      // Straight up, square to the pipe: where a hanger's rod goes.
      const Point3 up = *oli::sd_vec_normalize(oli::sd_vec_subtract({0, 0, 1}, oli::sd_vec_scale(d, d.z)));
      const Point3 foot = oli::sd_vec_add(origin, oli::sd_vec_scale(d, 400));
      const Point3 at = oli::sd_vec_add(foot, oli::sd_vec_scale(up, 57.15));
      ASSERT_EQ(run(host::format("~a~a\n:pipe\npick /~a/S @ ~a,~a,~a\ncomplete",
                                 {Value(c.command), Value(hanging ? "" : "\n:supporting-p :on"), Value(name),
                                  Value(at.x), Value(at.y), Value(at.z)})),
                0);
      Value holder;
      for (const auto& o : children_of("/" + name))
        if (oli::sd_inq_assembly_p(o)) holder = o;
      ASSERT_FALSE(holder.is_nil());
      const auto b = oli::sd_inq_exact_box(part_named(holder, c.part), Space::global());
      ASSERT_TRUE(b);
      const Point3 centre = oli::sd_vec_scale(oli::sd_vec_add(b->first, b->second), 0.5);
      const Point3 off = oli::sd_vec_subtract(centre, foot);
      const Point3 want = hanging ? up : oli::sd_vec_scale(up, -1);
      EXPECT_GT(host::dot(off, want), 300) << "on the far side of the lug";
      EXPECT_NEAR(oli::sd_vec_length(host::cross(off, want)), 0, 1e-3) << "straight above or below the axis";
      EXPECT_EQ(hanging, centre.z > foot.z);
    }
  }
}

// A hanger, a guide or an anchor picked on the bore of a DN100 straight is the
// one picked on its outside.
TEST_F(PipeHangersTest, SupportsPickedOnTheBoreAreSizedFromTheOutside) {
  const double ro = 57.15;
  straight("Straight1", 0, 1000, 0, ro, 53.55);
  const auto newest = [](const std::vector<Value>& parts) { return parts.empty() ? Value() : parts.back(); };
  struct Case {
    const char* start;
    const char* outside;  // the pick on the outside
    const char* bore;     // the same pick on the bore
    std::function<double()> measure;
    double expected;
  };
  const Case cases[] = {
      {"fv_pipe_hanger_horizontal\n:pipe\n", "pick /Piping1/Straight1 @ 400,0,57.15",
       "pick /Piping1/Straight1 @ 400,0,53.55",
       [&] {
         const auto halves = oli::sd_inq_obj_children(newest(holders()));
         const auto faces = halves.empty() ? std::vector<Value>{} : marked_faces(halves[0]);
         return faces.empty() ? 0.0 : oli::sd_inq_item_attribute(faces[0], "FV_FACE", "Dia").as_number();
       },
       2 * (ro + 1 + 10)},
      {"fv_put_guide\n:pipe\n", "pick /Piping1/Straight1 @ 400,0,57.15", "pick /Piping1/Straight1 @ 400,0,53.55",
       [&] { return oli::part_volume(newest(in_anchor_assembly("Guide_"))); },
       kPi * 0.44 * (ro + 1) * (ro + 1) * 2 * ro / 3},
      {"fv_put_anchor\n:anchoredge\n", "pick /Piping1/Straight1 @ 1000,57.15,0",
       "pick /Piping1/Straight1 @ 1000,53.55,0", [&] { return oli::part_volume(newest(in_anchor_assembly("Anchor_"))); },
       kPi * 0.44 * ro * ro * 2 * ro / 3},
  };
  for (const Case& c : cases) {
    for (const char* pick : {c.outside, c.bore}) {
      SCOPED_TRACE(std::string(c.start) + pick);
      ASSERT_EQ(run(std::string(c.start) + pick), 0);
      EXPECT_NEAR(c.measure(), c.expected, 1e-3 * c.expected);
      ASSERT_EQ(run("cancel"), 0);
    }
  }
}

// Picking the line before a thermo part reminds the designer to pick the part;
// the line pick goes on all the same.
TEST_F(PipeHangersTest, LineBeforeAThermoPartAsksForTheThermoElementFirst) {
  const auto reminded = [] {
    const auto& m = ui_log().messages;
    return std::find(m.begin(), m.end(), "Select thermo element first ") != m.end();
  };
  ASSERT_EQ(run("fv_position_thermo_element\n:toposline"), 0) << "a reminder, no refusal";
  EXPECT_TRUE(reminded());
  EXPECT_EQ(dialog::waiting_variable(), "toposline");
  thermo_cone(oli::sd_pathname_to_obj("/"), "T");
  ui_log().clear();
  ASSERT_EQ(run(":thermopart\npick /T\n:toposline"), 0);
  EXPECT_FALSE(reminded());
  EXPECT_EQ(dialog::waiting_variable(), "toposline");
}

TEST_F(PipeHangersTest, VerticalEndIsNotImplemented) {
  const std::size_t objects = oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).size();
  ASSERT_EQ(run("fv_hanger_vertical_end"), 0);
  EXPECT_TRUE(messages_contain("This function is not implemented yet !"));
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")).size(), objects);
}

TEST_F(PipeHangersTest, ReferencePlanesOfAnElbowMeetAtItsCorner) {
  // A 90 degree elbow of bend radius 100 from the origin (leg along x) to (100, 100, 0) (leg along y).
  Value assy = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Piping1");
  Value elbow = elan_ui::create_part(assy, "Elbow1");
  Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {1, 0, 0}, {.name = "Elbow_wp", .owner = {}});
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::turn({.part = elbow, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {0, 100, 0}, .b = {0, 100, 1},
              .angle = kPi / 2, .keep_wp = false});
  const Value before = elan_ui::create_workplane_pt_dir({0, 0, -500}, {0, 0, 1}, {.name = "Own_wp", .owner = {}});
  const std::size_t wps = workplanes();
  const List tori = oli::get_selection_in_part(SelType::Torus, elbow);
  ASSERT_FALSE(tori.empty());
  const auto planes = fv::wps_on_elbow(tori[0]);
  ASSERT_TRUE(planes);
  EXPECT_EQ(workplanes(), wps + 2) << "two planes, no helper";
  EXPECT_EQ(oli::sd_inq_curr_wp(), before);
  for (const Value& p : {planes->wp1, planes->wp2})
    EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_inq_wp_origin(p).as_point3(), Point3{100, 0, 0}, 1e-6))
        << "through the corner";
  EXPECT_TRUE(oli::sd_vec_colinear_p(oli::sd_inq_wp_w_dir(planes->wp1).as_point3(), Point3{1, 0, 0}) !=
              oli::sd_vec_colinear_p(oli::sd_inq_wp_w_dir(planes->wp2).as_point3(), Point3{1, 0, 0}))
      << "one plane normal to each leg";
  // A plate with two holes has four circle centres: refused, nothing made.
  Value plate = elan_ui::create_part(assy, "Plate");
  Value pwp = elan_ui::create_workplane_pt_dir({0, 500, 0}, {0, 0, 1}, {.name = "Plate_wp", .owner = {}});
  ppg_ui::rectangle({-100, -50}, {100, 50});
  ppg_ui::circle({-50, 0}, 10);
  ppg_ui::circle({50, 0}, 10);
  elan::extrude({.part = plate, .wp = pwp, .distance = 10, .keep_wp = false});
  elan::current_wp(before);
  const std::size_t now = workplanes();
  const List holes = oli::get_selection_in_part(SelType::Cylinder, plate);
  ASSERT_FALSE(holes.empty());
  EXPECT_FALSE(fv::wps_on_straight(holes[0]));
  EXPECT_EQ(workplanes(), now);
}

}  // namespace
