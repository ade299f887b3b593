// The tee command fv_tee, driven by journals as a designer would: equal and
// reducing tees at the open end of a straight, their bodies and marks, turning
// and deleting them, insertion into a straight that is cut, positioning along
// it, and bad input that leaves the model as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../host/src/geom/ops_internal.hpp"
#include "fv/kept_parts.hpp"
#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/modelfile.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/seltype.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

struct Circle {
  Point3 center;
  double radius;
  Value edge;
};

std::vector<Circle> circles_of(const Value& part) {
  std::vector<Circle> out;
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
    if (auto rec = oli::sd_inq_geo_props(e))
      out.push_back({k2::sd_circle_center(*rec), k2::sd_circle_radius(*rec), e});
  return out;
}

bool near(const Point3& a, const Point3& b, double tol = 1e-6) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) < tol;
}

std::string show(const Point3& p) { return to_display(Value(p)); }

// The box of a part in global coordinates.
std::pair<Point3, Point3> box_of(const Value& part) { return *oli::sd_inq_exact_box(part, Space::global()); }

class TeeTest : public ModuleJournalTest {
protected:
  TeeTest() : ModuleJournalTest("tee", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee"}) {}
  TeeTest(std::string name, std::vector<std::string> modules) : ModuleJournalTest(std::move(name), std::move(modules)) {}

  // A straight as the pipe run builds it, with its length and a colour of its own.
  static Value straight(const std::string& assy_name, const std::string& name, Point3 origin, Point3 dir,
                        double length, const std::string& dia = "DN50", double dy = 60.3, double t = 2.9) {
    return ModuleJournalTest::straight(
        assy_name, name, origin, dir, length,
        PipeMarks{.dia = dia, .dy = dy, .t = t, .len = true, .inst_color = Point3{0.2, 0.4, 0.6}});
  }

  static std::vector<Value> tees_in(const std::string& assy) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("TEE")) out.push_back(c);
    return out;
  }

  static std::string path(const Value& obj) { return to_display(oli::sd_inq_obj_pathname(obj)); }
};

// ---------------------------------------------------------------------------

TEST_F(TeeTest, RegistersTheDialogWithItsGuiUpdatesAndBothPanels) {
  ASSERT_TRUE(dialog::is_command("fv_tee"));
  const auto& keys = dialog::gui_keys("fv_tee");
  EXPECT_EQ(keys.size(), 146u);
  EXPECT_EQ(dialog::dialog_title("fv_tee"), "TEE");
  for (const char* k : {"pers::on-fv_tee-verp->top-prompt", "pers::off-fv_tee-horp->top-prompt",
                        "pers::fv_tee-top-opt->options-for-insert", "pers::fv_tee-dist1-cancelled->top-opt",
                        "pers::fv_tee-insert_to_part->top-prompt-not-ok"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  const PList& data = dialog::dialog_ui_data("fv_tee");
  EXPECT_EQ(plist_get(data, Value::kw("variables-ui")).as_plist().size(), 52u);
  EXPECT_EQ(to_display(plist_get(data, Value::kw("mutual-exclusion"))), "((:verp :horp))");
  EXPECT_EQ(to_display(plist_get(data, Value::kw("external-dialog-shell-names"))),
            "(\"FV_TEE-OPTIONS-FOR-INSERT\")");
  // The paired switches send their bare keyword both ways.
  const std::string panel = to_display(dialog::panel_description("fv_tee"));
  EXPECT_NE(panel.find(":on-action \":verp\" :off-action \":verp\""), std::string::npos) << panel;
  EXPECT_NE(panel.find(":on-action \":reducep :on\""), std::string::npos);
  load_module(default_module_dir(), "fv_tee");
  EXPECT_EQ(dialog::gui_keys("fv_tee").size(), 146u);
}

TEST_F(TeeTest, EqualTeeAtTheOpenEndOfAStraight) {
  const Value pipe = straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
                "1000,30.15,0"),
            0);
  auto tees = tees_in("/Piping1");
  ASSERT_EQ(tees.size(), 1u) << "the tee goes into the straight's assembly";
  const Value tee = tees[0];
  EXPECT_EQ(oli::sd_inq_obj_basename(tee), Value("Tee1"));
  // The run from the connection point along the pipe, 2C long; the branch end
  // M from the run axis, across it.
  const auto [lo, hi] = box_of(tee);
  EXPECT_NEAR(lo.x, 1000, 1e-6);
  EXPECT_NEAR(hi.x, 1128, 1e-6);
  std::vector<Point3> centres;
  for (const auto& c : circles_of(tee))
    if (std::none_of(centres.begin(), centres.end(), [&](const Point3& p) { return near(p, c.center); }))
      centres.push_back(c.center);
  ASSERT_EQ(centres.size(), 3u);
  const Point3 branch_end = *std::find_if(centres.begin(), centres.end(), [](const Point3& p) {
    return !near(p, {1000, 0, 0}) && !near(p, {1128, 0, 0});
  });
  EXPECT_NEAR(branch_end.x, 1064, 1e-6) << show(branch_end);
  EXPECT_NEAR(std::hypot(branch_end.y, branch_end.z), 64, 1e-6) << show(branch_end);
  // The sharp tee's 81280.1 and its blends' 13.19 (outside less bore).
  EXPECT_NEAR(oli::part_volume(tee), 81293.3, 0.5);

  const std::vector<std::pair<const char*, Value>> expected = {
      {"Typ", Value("TEE")},  {"Standard", Value("DIN 2615")}, {"Usage", Value("Teil 1")}, {"Reduced", Value()},
      {"Dia1", Value("DN50")}, {"Dia2", Value("DN50")},        {"Dy1", Value(60.3)},       {"Dy2", Value(60.3)},
      {"t1", Value(2.9)},      {"t2", Value(2.9)},             {"C", Value(64.0)},         {"M", Value(64.0)},
      {"Edited", Value(0)}};
  for (const auto& [k, v] : expected) EXPECT_EQ(fv(tee, k), v) << k;
  EXPECT_EQ(oli::sd_inq_part_color(tee), oli::sd_inq_part_color(pipe));
  EXPECT_EQ(oli::sd_inq_item_attribute(tee, "FV_COLOR", "C"), oli::sd_rgb_to_color(oli::sd_inq_part_color(pipe).as_point3()));

  // The axis mark on the outer circle at the connection point, kept through
  // save and load.
  auto marked = [](const Value& part) {
    std::vector<Circle> out;
    for (const auto& c : circles_of(part))
      if (oli::sd_inq_item_attribute(c.edge, "FV_ROTATE_INFO", "Rotaxis") == Value("1")) out.push_back(c);
    return out;
  };
  auto m = marked(tee);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_TRUE(near(m[0].center, {1000, 0, 0}));
  EXPECT_NEAR(m[0].radius, 30.15, 1e-9);
  const fs::path file = fs::temp_directory_path() / ("fluvane_tee_" + std::to_string(::getpid()) + ".model");
  save_model(file.string());
  load_model(file.string());
  fs::remove(file);
  ASSERT_EQ(tees_in("/Piping1").size(), 1u);
  EXPECT_EQ(marked(tees_in("/Piping1")[0]).size(), 1u);
}

TEST_F(TeeTest, RotDeleteLastAndTheNextTee) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_tee :connection_part pick /Piping1/Straight1 @ 1000,30.15,0"), 0);
  const Value tee = tees_in("/Piping1").at(0);
  auto branch_end = [&] {
    for (const auto& c : circles_of(tee))
      if (std::abs(c.center.x - 1064) < 1e-6) return c.center;
    ADD_FAILURE() << "no branch end";
    return Point3{};
  };
  const Point3 e0 = branch_end();
  // Quarter turns about X through the connection point.
  ASSERT_EQ(run(":rotp"), 0);
  const Point3 e1 = branch_end();
  EXPECT_TRUE(near(oli::sd_vec_subtract(e1, {1064, 0, 0}), cross(Point3{1, 0, 0}, oli::sd_vec_subtract(e0, {1064, 0, 0}))))
      << show(e1);
  ASSERT_EQ(run(":rotm"), 0);
  EXPECT_TRUE(near(branch_end(), e0));
  // Delete Last twice deletes the tee once: the second finds none and is refused.
  ASSERT_EQ(run(":del_last\n:del_last"), 1);
  EXPECT_TRUE(messages_contain("Delete Last is disabled"));
  EXPECT_TRUE(tees_in("/Piping1").empty());
  EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")).size(), 1u);
  EXPECT_EQ(run("complete"), 0);
  EXPECT_FALSE(dialog::running());
}

TEST_F(TeeTest, ReducingAndHorizontalTees) {
  straight("Piping1", "Straight80", {0, 0, 0}, {1, 0, 0}, 1000, "DN80", 88.9, 3.2);
  ASSERT_EQ(run("fv_tee :reducep :on :dia1 \"DN80\" :dia2 \"DN50\""), 0);
  dialog::Run& r = *dialog::top();
  const Value range = plist_get(dialog::range_plist("fv_tee"), Value::kw("t1_do"));
  EXPECT_NE(to_display(range).find("\"3.2 - 2.9 (S)\""), std::string::npos) << to_display(range);
  EXPECT_EQ(r.get("c"), Value(86.0));
  EXPECT_EQ(r.get("m"), Value(76.0));
  EXPECT_TRUE(r.get("verp").truthy());
  EXPECT_FALSE(r.get("horp").truthy());
  EXPECT_FALSE(r.enabled("horp", false)) << "a reducing tee's form is forced";
  ASSERT_EQ(run(":connection_part pick /Piping1/Straight80 @ 1000,44.45,0"), 0);
  const Value tee = tees_in("/Piping1").at(0);
  EXPECT_EQ(fv(tee, "Reduced"), Value(true));
  EXPECT_EQ(fv(tee, "Dy1"), Value(88.9));
  EXPECT_EQ(fv(tee, "Dy2"), Value(60.3));
  int run_end = 0;
  for (const auto& c : circles_of(tee)) run_end += near(c.center, {1000, 0, 0}) && std::abs(c.radius - 44.45) < 1e-9;
  EXPECT_EQ(run_end, 1) << "the run's outer circle sits on the connection point";
  // The blends add under 0.2 % to the sharp body.
  const double sharp = 159433;
  EXPECT_GT(oli::part_volume(tee), sharp * 0.999);
  EXPECT_LT(oli::part_volume(tee), sharp * 1.002);
  ASSERT_EQ(run("cancel"), 0);

  // Horizontal equal tee: the branch along the direction, the run across.
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :horp :origin 0,0,500 :zdir dir 0,0,1"), 0);
  const auto tees = tees_in("/Piping1");  // the owner of the current part
  ASSERT_EQ(tees.size(), 2u);
  const auto [lo, hi] = box_of(tees[1]);
  EXPECT_NEAR(lo.z, 500, 1e-6);
  EXPECT_NEAR(hi.z, 500 + 64 + 30.15, 1e-6);
  EXPECT_NEAR(std::max(hi.x - lo.x, hi.y - lo.y), 128, 1e-6);
  EXPECT_NEAR(oli::part_volume(tees[1]), 81293.3, 0.5);
  EXPECT_TRUE(dialog::top()->get("horp").truthy());
  EXPECT_FALSE(dialog::top()->get("verp").truthy());
}

// Tees typed with two walls, at the open end of a straight and placed freely
// in either form, each a tee at once: blended where the branch bore is the
// narrower, with sharp seams and the host's text where it is the wider (the
// ledge it leaves at the run's axis takes no fillet). OpenCASCADE's fillet is
// not run: on the first of these it walked for over four minutes.
TEST_F(TeeTest, TeesTypedWithTwoWallsAreBuiltAtOnce) {
  struct Case {
    const char* name;
    const char *tee, *walls;
    bool at_open_end, blended;
  };
  const char* equal = ":reducep :off :dia1 \"DN50\"";
  const char* reducing = ":reducep :on :dia1 \"DN50\" :dia2 \"DN40\"";
  const Case cases[] = {
      {"run 3.2, branch 2.9", equal, " :verp :editp :on :t1 3.2 :t2 2.9", true, false},
      {"run 2.9, branch 3.2", equal, " :verp :editp :on :t1 2.9 :t2 3.2", true, true},
      {"horizontal, branch 3.2, run 2.9", equal, " :horp :editp :on :t1 3.2 :t2 2.9", false, true},
      {"horizontal, branch 2.9, run 3.2", equal, " :horp :editp :on :t1 2.9 :t2 3.2", false, false},
      {"DN50 x DN40 of one bore", reducing, " :editp :on :t1 6.3 :t2 0.3", false, true},
      {"DN50 x DN40, the branch bore wider", reducing, " :editp :on :t1 6.3 :t2 0.2", false, false},
  };
  auto blend_faces = [](const Value& part) {
    return oli::get_selection_in_part(SelType::Face, part, false).size() -
           oli::get_selection_in_part(SelType::Plane, part, false).size() -
           oli::get_selection_in_part(SelType::Cylinder, part, false).size();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fv::forget_kept_parts();
    straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
    ui_log().clear();
    const std::size_t fillets = host::geom::detail::fillets_tried();
    ASSERT_EQ(run(std::string("fv_tee :normreihe \"DIN\" ") + c.tee + c.walls +
                  (c.at_open_end ? " :connection_part pick /Piping1/Straight1 @ 1000,30.15,0"
                                 : " :origin 0,500,0 :zdir dir 0,0,1") +
                  "\ncomplete"),
              c.blended ? 0 : 1)
        << "a refused blend is the journal's one error";
    EXPECT_EQ(host::geom::detail::fillets_tried(), fillets);
    const auto tees = tees_in("/Piping1");
    ASSERT_EQ(tees.size(), 1u);
    EXPECT_TRUE(k2_ui::check_part(tees[0]));
    EXPECT_EQ(blend_faces(tees[0]), c.blended ? 4u : 0u);
    ASSERT_EQ(ui_log().messages.size(), c.blended ? 0u : 1u);
    if (!c.blended) { EXPECT_TRUE(messages_contain(": Blend failed: the fillet does not fit")); }
    elan::delete_3d(Value(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))));
  }
}

// The length of a straight piece along X: its box.
double x_length(const Value& part) {
  const auto [lo, hi] = box_of(part);
  return hi.x - lo.x;
}

TEST_F(TeeTest, InsertionCutsTheStraightAndPositioningMovesTeeAndCutEnds) {
  const Value pipe = straight("Piping1", "Straight1", {0, 1000, 0}, {1, 0, 0}, 1000);
  straight("Piping1", "Cross", {100, 0, 0}, {0, 1, 0}, 500);
  ASSERT_EQ(run("fv_tee :insert_to_part pick /Piping1/Straight1 @ 400,1030.15,0"), 0);
  const auto tees = tees_in("/Piping1");
  ASSERT_EQ(tees.size(), 1u);
  const Value tee = tees[0];
  auto tee_run = [&] {
    const auto [lo, hi] = box_of(tee);
    return std::pair{lo.x, hi.x};
  };
  EXPECT_NEAR(tee_run().first, 336, 1e-6);
  EXPECT_NEAR(tee_run().second, 464, 1e-6);
  // Two pieces, both straights with the same marks and their own lengths.
  std::vector<Value> pieces;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
    if (fv(c, "Typ") == Value("STRAIGHT") && c != oli::sd_pathname_to_obj("/Piping1/Cross")) pieces.push_back(c);
  ASSERT_EQ(pieces.size(), 2u);
  std::sort(pieces.begin(), pieces.end(), [&](const Value& a, const Value& b) { return x_length(a) < x_length(b); });
  EXPECT_NEAR(x_length(pieces[0]), 336, 1e-6);
  EXPECT_NEAR(x_length(pieces[1]), 536, 1e-6);
  for (const auto& p : pieces) {
    EXPECT_EQ(fv(p, "Dia1"), Value("DN50"));
    EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_COLOR", "C"), oli::sd_rgb_to_color({0.2, 0.4, 0.6}));
    EXPECT_NEAR(fv(p, "Len").as_number(), x_length(p), 1e-6);
  }
  dialog::Run& r = *dialog::top();
  EXPECT_TRUE(r.get("options-for-insert").truthy()) << "the positioning options open";
  EXPECT_TRUE(r.get("insert_to_part").is_nil());

  // A reference plane on the crossing straight: the tee's centre is 300 from it.
  ASSERT_EQ(run(":ref-plane-create\npick /Piping1/Cross @ 130.15,250,0"), 0);
  const Value plane = r.get("ref-plane");
  ASSERT_FALSE(plane.is_nil());
  EXPECT_NEAR(oli::sd_inq_wp_origin(plane).as_point3().x, 100, 1e-6);
  EXPECT_NEAR(r.get("dist1").as_number(), 300, 1e-6);
  // 250 from the plane: the tee and both cut ends follow.
  ASSERT_EQ(run(":dist1 250"), 0);
  EXPECT_NEAR(tee_run().first, 286, 1e-6);
  EXPECT_NEAR(tee_run().second, 414, 1e-6);
  EXPECT_NEAR(x_length(pieces[0]), 286, 1e-6);
  EXPECT_NEAR(x_length(pieces[1]), 586, 1e-6);
  // Steps: both cut ends move with the tee.
  const double x0 = tee_run().first;
  ASSERT_EQ(run(":movep"), 0);
  const double dx = tee_run().first - x0;
  EXPECT_NEAR(std::abs(dx), 10, 1e-6);
  EXPECT_NEAR(x_length(pieces[0]) + x_length(pieces[1]), 872, 1e-6);
  EXPECT_NEAR(x_length(pieces[0]), 286 + dx, 1e-6);
  ASSERT_EQ(run(":movem"), 0);
  EXPECT_NEAR(tee_run().first, x0, 1e-6);
  // OK leaves no reference workplane and the starting one current.
  ASSERT_EQ(run("complete"), 0);
  EXPECT_TRUE(oli::sd_inq_obj_pathname(plane).is_nil() || !oli::sd_inq_workplane_p(plane));
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    EXPECT_FALSE(oli::sd_inq_workplane_p(c)) << path(c);
}

// Every object below the root, depth first: what a refused input must leave alone.
std::vector<std::string> model_paths() {
  std::vector<std::string> out;
  std::vector<Value> todo{oli::sd_pathname_to_obj("/")};
  while (!todo.empty()) {
    const Value o = todo.back();
    todo.pop_back();
    for (const auto& c : oli::sd_inq_obj_children(o)) {
      out.push_back(to_display(oli::sd_inq_obj_pathname(c)) + " " + std::to_string(oli::part_volume(c)));
      todo.push_back(c);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST_F(TeeTest, BadInputBuildsAndCutsNothingAndTheDialogStaysOpen) {
  straight("Piping1", "Straight1", {0, 1000, 0}, {1, 0, 0}, 1000);
  // A size the table lacks, under a key it lacks.
  straight("Piping1", "Odd", {0, 2000, 0}, {1, 0, 0}, 500, "DN999", 64, 3);
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ 1000,1030.15,0"), 0);
  const std::string tee = path(tees_in("/Piping1").at(0));
  {
    // Something that is no tee in the table's sense: a cap.
    const Value cap = elan_ui::create_part(oli::sd_pathname_to_obj("/Piping1"), "Cap1");
    Value wp = elan_ui::create_workplane_pt_dir({0, 3000, 0}, {1, 0, 0}, {.name = "Cap_wp", .owner = {}});
    ppg_ui::circle({0, 0}, 30.15);
    elan::extrude({.part = cap, .wp = wp, .distance = 20, .keep_wp = false});
    oli::sd_attach_item_attribute(cap, "FV_INFO", List{"Typ", "CAP", "Dia1", "DN50"});
  }
  struct Case {
    const char* what;
    std::string input;
    const char* message;  // the command's own or the framework's
  };
  const std::vector<Case> cases = {
      {"insert into a tee", ":insert_to_part pick " + tee + " @ 1064,1064,0", "Not a Fluvane straight pipe !"},
      {"insert 50 from an end", ":insert_to_part pick /Piping1/Straight1 @ 50,1030.15,0",
       "There is not enough space to insert a tee on this straight at the selected position "},
      {"connect to a cap", ":connection_part pick /Piping1/Cap1 @ 20,3000,0",
       "You can only position to Straights,Elbows, Reducers,Flanges and Tees !"},
      {"connect to a size the table lacks", ":connection_part pick /Piping1/Odd @ 500,2032,0",
       "Selected part is for DN999 but it is not available for the selected tee type !"},
      {"distance before a reference plane", ":dist1 100", "Select first a referance plane"},
      {"a diameter outside the range", ":dia1 \"DN7\"", "is not in the range of From Dia"},
      {"a non-length for C", ":editp :on :c \"wide\"", "is not a valid input for C"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = model_paths();
    ui_log().clear();
    run(c.input + "\n:origin 0,0,0");
    EXPECT_TRUE(messages_contain(c.message)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
    ASSERT_TRUE(dialog::running());
    EXPECT_EQ(dialog::top()->get("dia1"), Value("DN50"));
    EXPECT_EQ(model_paths(), before);
    run(":editp :off");
  }
}

// A tee inserted across a punched hole (the layout of tests/fixtures/motion):
// its cut end would border the hole's bore, which cannot follow it, so the
// insertion is refused naming the hole and nothing is built. A move across
// the hole once crashed in the kernel's offset, which refuses it now too
// (GeomLocal.LocalOperationsRefuseWhatOpenCascadeCannotTake).
class TeeOverAHole : public TeeTest {
protected:
  TeeOverAHole() : TeeTest("tee_hole", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_nozzle", "fv_tee"}) {}
};

TEST_F(TeeOverAHole, AnInsertionAcrossTheHoleIsRefusedAndBuildsNothing) {
  std::ifstream in(fs::path(FV_TEST_FIXTURES) / "motion" / "tee_moved_across_a_punched_hole.jou");
  const std::string journal((std::istreambuf_iterator<char>(in)), {});
  const std::size_t tee = journal.find("fv_tee ");
  ASSERT_NE(tee, std::string::npos);
  ASSERT_EQ(run(journal.substr(0, tee)), 0);
  const std::vector<std::string> before = model_paths();
  ui_log().clear();
  EXPECT_NE(run(journal.substr(tee)), 0);
  EXPECT_TRUE(std::any_of(ui_log().messages.begin(), ui_log().messages.end(), [](const std::string& m) {
    return m.find("The tee's insertion is refused") != std::string::npos;
  })) << ::testing::PrintToString(ui_log().messages);
  EXPECT_TRUE(tees_in("/Piping1").empty());
  EXPECT_EQ(model_paths(), before);
}

TEST_F(TeeTest, InsertionNeedsMoreThanTheGapOnBothSides) {
  // C = 64: a pick 64 from the end, or short of 64 by less than where the
  // straight's typed direction puts its end over its 1000 (0.201: it would
  // leave a piece of 0.0004 or 0.1), is refused; 64.3 takes the tee.
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\""), 0);
  for (const char* x : {"64", "64.0004", "935.9996", "935.9"}) {
    SCOPED_TRACE(x);
    ui_log().clear();
    ASSERT_EQ(run(std::string(":insert_to_part pick /Piping1/Straight1 @ ") + x + ",30.15,0"), 1);
    EXPECT_TRUE(tees_in("/Piping1").empty());
    EXPECT_TRUE(messages_contain("There is not enough space"));
  }
  ASSERT_EQ(run(":insert_to_part pick /Piping1/Straight1 @ 935.7,30.15,0"), 0);
  ASSERT_EQ(tees_in("/Piping1").size(), 1u);
  EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")).size(), 3u);
}

TEST_F(TeeTest, ReferencePlanesOnObliqueStraightsAndElbows) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  straight("Piping1", "Oblique", {800, 200, 0}, {1, 1, 0}, 300);
  // A quarter elbow from (600,500,0) along +Y, its other end along +X: corner (600,576,0).
  {
    const Value elbow = elan_ui::create_part(oli::sd_pathname_to_obj("/Piping1"), "Elbow1");
    Value wp = elan_ui::create_workplane_pt_dir({600, 500, 0}, {0, -1, 0}, {.name = "Elbow_wp", .owner = {}});
    ppg_ui::circle({0, 0}, 30.15);
    ppg_ui::circle({0, 0}, 27.25);
    elan::turn({.part = elbow, .wp = wp, .axis = elan::TurnOpts::Axis::TwoPoints, .a = {676, 500, -10},
                .b = {676, 500, 10}, .angle = -3.14159265358979323846 / 2, .keep_wp = false});
    oli::sd_attach_item_attribute(elbow, "FV_INFO", List{"Typ", "ELBOW", "Dia1", "DN50"});
  }
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :insert_to_part pick /Piping1/Straight1 @ 400,30.15,0"), 0);
  dialog::Run& r = *dialog::top();
  const Value start_wp = oli::sd_inq_curr_wp();
  auto workplanes = [] {
    int n = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) n += oli::sd_inq_workplane_p(c);
    return n;
  };
  const int wps = workplanes();
  struct Case {
    const char* what;
    const char* pick;
    const char* message;
  };
  // Refused: the 45-degree straight (made, found oblique, deleted), a piece of
  // the tee's own straight (parallel).
  for (const Case& c : {Case{"45 degrees", "/Piping1/Oblique @ 900,300,30.15",
                             "This straight cannot be used for positioning !"},
                        Case{"parallel", "/Piping1/Straight1 @ 700,30.15,0",
                             "This straight cannot be used for positioning !"}}) {
    SCOPED_TRACE(c.what);
    ui_log().clear();
    ASSERT_EQ(run(std::string(":ref-plane-create\npick ") + c.pick), 1);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(r.get("ref-plane").is_nil());
    EXPECT_TRUE(r.get("refface").is_nil());
    EXPECT_EQ(workplanes(), wps);
    EXPECT_EQ(oli::sd_inq_curr_wp(), start_wp);
  }
  // The elbow: one plane through its corner, normal to the end along the pipe.
  ASSERT_EQ(run(":ref-plane-create\npick /Piping1/Elbow1 @ 622.26,553.74,30.15"), 0);
  const Value plane = r.get("ref-plane");
  ASSERT_FALSE(plane.is_nil());
  EXPECT_EQ(workplanes(), wps + 1);
  EXPECT_TRUE(near(oli::sd_inq_wp_origin(plane).as_point3(), {600, 576, 0}, 1e-6))
      << to_display(oli::sd_inq_wp_origin(plane));
  EXPECT_NEAR(r.get("dist1").as_number(), 200, 1e-6);
  // Cancel keeps the tee and the cut straight, and deletes the plane.
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(tees_in("/Piping1").size(), 1u);
  EXPECT_EQ(workplanes(), wps);
  int straights = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
    straights += fv(c, "Typ") == Value("STRAIGHT");
  EXPECT_EQ(straights, 3);
}

// A second run square to the tee's straight, its points typed to 4 decimals,
// gives the reference plane wherever the layout stands; a slant of 0.5 mm
// along its 500 mm (1e-3 rad, beyond what typed directions allow) is refused
// everywhere.
TEST_F(TeeTest, ReferencePlaneOnASquareStraightWhereverTheLayoutStands) {
  for (const Turn& t : kTurns) {
    for (const double slant : {0.0, 0.5}) {
      SCOPED_TRACE(std::string(t.name) + (slant == 0 ? "" : ", slanted"));
      auto typed_straight = [&](const char* name, const Point3& a, const Point3& b) {
        const Point3 from = t.at(a), run = oli::sd_vec_subtract(t.at(b), from);
        straight("Piping1", name, from, run, oli::sd_vec_length(run));
      };
      typed_straight("Straight1", {0, 0, 0}, {1000, 0, 0});
      typed_straight("Cross", {100, 300, 0}, {100 + slant, 800, 0});
      ASSERT_EQ(run("fv_tee :insert_to_part pick /Piping1/Straight1 @ " + t.text({400, 0, 30.15})), 0);
      ASSERT_EQ(tees_in("/Piping1").size(), 1u);
      const Value tee = tees_in("/Piping1")[0];
      dialog::Run& r = *dialog::top();
      ui_log().clear();
      ASSERT_EQ(run(":ref-plane-create\npick /Piping1/Cross @ " + t.text({100, 550, 30.15})), slant != 0 ? 1 : 0);
      if (slant != 0) {
        EXPECT_TRUE(messages_contain("This straight cannot be used for positioning !"));
        EXPECT_TRUE(r.get("ref-plane").is_nil());
      } else {
        EXPECT_FALSE(messages_contain("cannot be used")) << "refused";
        ASSERT_FALSE(r.get("ref-plane").is_nil());
        EXPECT_NEAR(r.get("dist1").as_number(), 300, 1e-3);
        ASSERT_EQ(run(":dist1 250"), 0);
        // The tee's run ends stand 250 -+ 64 from the plane, in the layout's own terms.
        double lo = 1e9, hi = -1e9;
        for (const auto& c : circles_of(tee)) {
          const double x = t.back(c.center).x;
          lo = std::min(lo, x), hi = std::max(hi, x);
        }
        EXPECT_NEAR(lo, 286, 1e-3);
        EXPECT_NEAR(hi, 414, 1e-3);
      }
      ASSERT_EQ(run("cancel"), 0);
      elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
    }
  }
}

// A pipe to position for that meets the tee where a reference plane put it
// already, as typed (three straights laid by directions to 6 decimals, their
// lines 2.9e-5 mm apart along the run): the step is none, the tee stays and
// nothing is refused, as the stretch keeps a target level with its straight.
TEST_F(TeeTest, APipeTheTeeMeetsAlreadyAsTypedLeavesItWhereItStands) {
  ASSERT_EQ(run("fv_straight :normreihe \"DIN\" :dia1 \"DN65\" :pipe_owner pick / :pipelen 1500 :origin 14000,51000,0 "
                ":zdir dir 0.5,-0.866025,0\n"
                ":next :pipelen 500 :origin 14397.4109,50963.8642,0 :zdir dir 0.866025,0.5,0\n"
                ":next :pipelen 500 :origin 14727.4109,50392.2874,0 :zdir dir 0.866025,0.5,0\ncomplete"),
            0);
  ASSERT_EQ(run("fv_tee :normreihe \"DIN\" :dia1 \"DN65\" :dia2 \"DN65\" :insert_to_part pick /Straight1 @ "
                "14604.0477,49877.6586,0\n:ref-plane-create pick /Straight2 @ 14613.9172,51088.8642,38.05 :dist1 660"),
            0);
  ASSERT_EQ(tees_in("/").size(), 1u);
  const Value tee = tees_in("/")[0];
  const auto before = circles_of(tee);
  ui_log().clear();
  EXPECT_EQ(run(":for-pipe pick /Straight3 @ 14943.9172,50517.2874,38.05"), 0);
  EXPECT_FALSE(messages_contain("Move not possible"));
  const auto after = circles_of(tee);
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t i = 0; i < after.size(); ++i)
    EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(after[i].center, before[i].center)), 1e-9) << "circle " << i;
  ASSERT_EQ(run("complete"), 0);
}

TEST_F(TeeTest, AConnectedTeeIsNotPositioned) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0"), 0);
  const Value tee = tees_in("/Piping1").at(0);
  const auto before = box_of(tee);
  ui_log().clear();
  run(":movep");
  EXPECT_TRUE(messages_contain("Move + is disabled")) << "the moves wait for an insertion";
  run(":dist1 100");
  const auto after = box_of(tee);
  EXPECT_TRUE(near(before.first, after.first) && near(before.second, after.second));
  EXPECT_TRUE(dialog::running());
}

TEST_F(TeeTest, TypeTableAndRememberedDiameter) {
  // A stored type that is none of the five falls back to "DIN"; the wall
  // pairs of an equal tee are offered once each.
  oli::sd_set_persistent_data("Fluvane", "TEE_TYPE", Value("../../etc"));
  ASSERT_EQ(run("fv_tee"), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("normreihe"), Value("DIN"));
  EXPECT_EQ(r.get("datafilname"), Value("pipdat167.dat"));
  EXPECT_EQ(r.get("dia1"), Value("DN50"));
  EXPECT_EQ(r.get("dia2"), Value("DN50"));
  EXPECT_EQ(to_display(plist_get(dialog::range_plist("fv_tee"), Value::kw("t1_do"))),
            "((0 :label \"2.9 - 2.9 (S)\") (1 :label \"5.6 - 5.6\"))");
  EXPECT_EQ(r.get("t1"), Value(2.9));
  // Another first diameter is remembered for the type.
  ASSERT_EQ(run(":dia1 \"DN80\""), 0);
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TEE_DIA1_DIN"), Value("DN80"));
  EXPECT_EQ(r.get("c"), Value(86.0));
  // The Stainless ANSI table is not shipped: nothing of the DIN table stays offered.
  ui_log().clear();
  ASSERT_EQ(run(":normreihe \"Stainless ANSI\""), 1);
  EXPECT_TRUE(messages_contain("Cannot find tee data file :"));
  EXPECT_TRUE(plist_get(dialog::range_plist("fv_tee"), Value::kw("dia1")).as_list().empty());
  EXPECT_TRUE(r.get("dy").is_nil());
  ASSERT_EQ(run(":origin 0,0,0 :zdir dir 1,0,0"), 0);
  EXPECT_TRUE(tees_in("/").empty()) << "no sizes, no tee";
}

TEST_F(TeeTest, EditedSizesAreRecordedAndLeavingEditRestoresTheTable) {
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :editp :on :c 100 :m 90 :origin 0,0,0 :zdir dir 1,0,0"), 0);
  auto tees = tees_in("/");
  ASSERT_EQ(tees.size(), 1u);
  EXPECT_EQ(fv(tees[0], "Edited"), Value(1));
  EXPECT_EQ(fv(tees[0], "C"), Value(100.0));
  EXPECT_EQ(fv(tees[0], "M"), Value(90.0));
  ASSERT_EQ(run(":editp :off :origin 0,500,0 :zdir dir 1,0,0"), 0);
  tees = tees_in("/");
  ASSERT_EQ(tees.size(), 2u);
  const Value second = fv(tees[0], "Edited") == Value(0) ? tees[0] : tees[1];
  EXPECT_EQ(fv(second, "Edited"), Value(0));
  EXPECT_EQ(fv(second, "C"), Value(64.0));
  EXPECT_EQ(fv(second, "M"), Value(64.0));
}

// A take-over of a tee whose C and M were typed: only the first end's size is
// taken, so the new tee is built from the table, records "Edited" 0 and says
// what it did not take; a tee of a typed first wall is typed again.
TEST_F(TeeTest, ATakeOverOfATypedTeeSaysWhatItDoesNotTake) {
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :editp :on :c 100 :m 90 :origin 0,0,0 :zdir dir 1,0,0\ncomplete"), 0);
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :editp :on :t1 4 :t2 4 :origin 0,500,0 :zdir dir 1,0,0\ncomplete"), 0);
  auto tees = tees_in("/");
  ASSERT_EQ(tees.size(), 2u);
  const Value typed_cm = fv(tees[0], "C") == Value(100.0) ? tees[0] : tees[1];
  const Value typed_wall = typed_cm == tees[0] ? tees[1] : tees[0];
  ui_log().clear();
  ASSERT_EQ(run("fv_tee :same_like_other pick " + path(typed_cm) + " :origin 0,1000,0 :zdir dir 1,0,0\ncomplete"), 0);
  EXPECT_TRUE(messages_contain("Of " + oli::sd_inq_obj_basename(typed_cm).as_text() +
                               " only the first end's size is taken over, not C 100.0, M 90.0 !"));
  ASSERT_EQ(run("fv_tee :same_like_other pick " + path(typed_wall) + " :origin 0,1500,0 :zdir dir 1,0,0\ncomplete"),
            0);
  std::map<double, Value> by_y;
  for (const Value& t : tees_in("/")) by_y[std::round(oli::sd_inq_exact_box(t)->first.y)] = t;
  ASSERT_EQ(by_y.size(), 4u);
  const Value from_cm = std::next(by_y.begin(), 2)->second, from_wall = std::next(by_y.begin(), 3)->second;
  EXPECT_EQ(fv(from_cm, "Edited"), Value(0));
  EXPECT_EQ(fv(from_cm, "C"), Value(64.0));
  EXPECT_EQ(fv(from_cm, "t1"), Value(2.9));
  EXPECT_EQ(fv(from_wall, "Edited"), Value(1));
  EXPECT_EQ(fv(from_wall, "t1"), Value(4.0));
  EXPECT_EQ(fv(from_wall, "t2"), Value(4.0)) << "an equal tee's branch is of the same pipe";
  EXPECT_EQ(fv(from_wall, "C"), Value(64.0));
}

TEST_F(TeeTest, TakeOverReadsEitherStandardFormAndSizesOnlyFromFittings) {
  const Value s80 = straight("Piping1", "S80", {0, 0, 0}, {1, 0, 0}, 500, "DN80", 88.9, 3.2);
  oli::sd_attach_item_attribute(s80, "FV_INFO", List{"Typ", "STRAIGHT", "Standard", "DIN 2448", "Dia1", "DN80"});
  const Value lower = straight("Piping1", "Lower", {0, 500, 0}, {1, 0, 0}, 500, "DN100", 114.3, 3.6);
  oli::sd_attach_item_attribute(lower, "FV_INFO", List{"Typ", "TEE", "Standard", "din 2615", "Dia1", "DN100"});
  // A DN50 tee of the thicker wall pair.
  ASSERT_EQ(run("fv_tee :dia1 \"DN50\" :t1_do 1 :origin 0,2000,0 :zdir dir 1,0,0\ncomplete"), 0);
  std::vector<Value> all;
  for (const char* a : {"/Piping1", "/"})
    for (const auto& t : tees_in(a))
      if (fv(t, "Standard") == Value("DIN 2615")) all.push_back(t);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(fv(all[0], "t1"), Value(5.6));
  struct Case {
    std::string source;
    const char* dia1;
    double t1;
  };
  for (const Case& c : {Case{"/Piping1/S80", "DN80", 3.2},       // the straight norm names the type
                        Case{"/Piping1/Lower", "DN100", 3.6},    // "din 2615" names none: nothing taken
                        Case{path(all[0]), "DN50", 5.6}}) {      // a tee: its wall pair too
    SCOPED_TRACE(c.source);
    const std::string start = c.source == "/Piping1/Lower" ? "DN100" : "DN65";
    ASSERT_EQ(run("fv_tee :dia1 \"" + start + "\" :same_like_other pick " + c.source), 0);
    dialog::Run& r = *dialog::top();
    EXPECT_EQ(r.get("normreihe"), Value("DIN"));
    EXPECT_EQ(r.get("dia1"), Value(c.dia1));
    EXPECT_EQ(r.get("t1"), Value(c.t1));
    run("cancel");
  }
}

}  // namespace
