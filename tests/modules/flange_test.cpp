// The flange command fv_flange and the flange-screw command
// fv_flange_add_screws, driven by journals as a designer would: a flange at
// the end of a straight, its solid and marks, the counter flange face to face
// with its gasket, mirroring and turning, screws through the pair, the table
// choice and refused input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "fv/flange_body.hpp"
#include "fv/tables.hpp"
#include "host/dialog/engine.hpp"
#include "host/files.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/modelfile.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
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

struct Circle {
  Value edge;
  Point3 center;
  Point3 normal;
  double radius;
};

std::vector<Circle> circles_of(const Value& part, SelType t = SelType::Circle3d) {
  std::vector<Circle> out;
  for (const auto& e : oli::get_selection_in_part(t, part, true))
    if (auto rec = oli::sd_inq_geo_props(e))
      out.push_back({e, k2::sd_circle_center(*rec), k2::sd_circle_normal(*rec), k2::sd_circle_radius(*rec)});
  return out;
}

std::vector<Circle> marked(const Value& part, const char* attr, const char* key) {
  std::vector<Circle> out;
  for (const auto& c : circles_of(part, SelType::Arc3d))
    if (!oli::sd_inq_item_attribute(c.edge, attr, key).is_nil()) out.push_back(c);
  return out;
}

class FlangeTest : public ModuleJournalTest {
 protected:
  FlangeTest() : ModuleJournalTest("flange", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_flange"}) {}

  // A straight of the pipe run, in a colour of its own.
  static Value straight(const std::string& assy_name, const std::string& name, Point3 origin, Point3 dir, double length,
                        const std::string& standard = "DIN", const std::string& dia = "DN50", double dy = 60.3,
                        double t = 2.9) {
    return ModuleJournalTest::straight(
        assy_name, name, origin, dir, length,
        PipeMarks{.standard = standard, .dia = dia, .dy = dy, .t = t, .inst_color = Point3{0.2, 0.4, 0.6}});
  }

  static std::vector<Value> parts_of_kind(const std::string& assy, const char* typ) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value(typ)) out.push_back(c);
    return out;
  }

  static std::pair<Point3, Point3> box(const Value& part) { return oli::sd_inq_exact_box(part).value(); }

  static bool temp_wps_left() {
    for (const auto& wp : oli::get_selection_all_at_top()) {
      const Value name = oli::sd_inq_obj_basename(wp);
      if (name.is_text() && name.as_text().rfind("Qel_temp_wp", 0) == 0) return true;
    }
    return false;
  }

  static std::string path(const Value& obj) { return to_display(oli::sd_inq_obj_pathname(obj)); }
};

// ---------------------------------------------------------------------------

TEST_F(FlangeTest, RegistersBothDialogsWithTheirGuiUpdates) {
  ASSERT_TRUE(dialog::is_command("fv_flange"));
  ASSERT_TRUE(dialog::is_command("fv_flange_add_screws"));
  EXPECT_EQ(dialog::dialog_title("fv_flange"), "FLANGE");
  EXPECT_EQ(dialog::dialog_title("fv_flange_add_screws"), "Add Screws");
  EXPECT_EQ(dialog::gui_keys("fv_flange_add_screws").size(), 18u);
  // Panels: 28 items (another_part and plan-face have none), and 6.
  for (const auto& [command, items] :
       {std::pair<const char*, std::size_t>{"fv_flange", 28}, {"fv_flange_add_screws", 6}}) {
    const Value panel = dialog::panel_description(command);
    ASSERT_TRUE(panel.is_list() && panel.as_list().size() == 2) << to_display(panel);
    EXPECT_EQ(panel.as_list()[1].as_list().size(), items) << command;
  }
  const auto& keys = dialog::gui_keys("fv_flange");
  EXPECT_EQ(keys.size(), 76u);
  load_module(default_module_dir(), "fv_flange");
  EXPECT_EQ(dialog::gui_keys("fv_flange").size(), 76u);
  for (const char* c : {"fv_flange", "fv_flange_add_screws"})
    EXPECT_EQ(std::count(dialog::actions().begin(), dialog::actions().end(), c), 1) << c;
}

TEST_F(FlangeTest, FlangeAtThePipeEndWithItsSolidAndMarks) {
  const Value pipe = straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30"), 0);

  auto flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 1u) << "the flange goes into the straight's assembly";
  const Value flange = flanges[0];
  const auto [lo, hi] = box(flange);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1000, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1048, 1e-6);
  EXPECT_EQ(oli::sd_inq_part_color(flange), oli::sd_inq_part_color(pipe));
  // The turned profile less four holes of 18 through the 18 mm of plate.
  EXPECT_NEAR(oli::part_volume(flange), 367371, 1.0);

  EXPECT_EQ(fv(flange, "Typ"), Value("Flange"));
  EXPECT_EQ(fv(flange, "Standard"), Value("EN 1092-1"));
  EXPECT_EQ(fv(flange, "Dia1"), Value("DN50"));
  EXPECT_EQ(fv(flange, "Dy"), Value(60.3));
  EXPECT_EQ(fv(flange, "Edited"), Value(0));
  // The pipe's colour is its own: the record holds it.
  EXPECT_EQ(oli::sd_inq_item_attribute(flange, "FV_COLOR", "C"), oli::sd_rgb_to_color(oli::sd_inq_part_color(flange).as_point3()));
  EXPECT_EQ(oli::sd_inq_item_attribute(flange, "FV_SCREWHOLE", "Typ"), Value("x"));

  const List faces = fv::marked_faces(flange);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_NEAR(oli::sd_get_pnt_on_face(faces[0]).as_point3().x, 1048, 1e-6) << "the raised face";
  const auto ring = fv::sealing_face_ring(faces[0]);
  ASSERT_TRUE(ring);
  EXPECT_NEAR(ring->outer, 51, 1e-6);
  EXPECT_NEAR(ring->inner, 27.25, 1e-6);

  const auto screws = marked(flange, "FV_SCREW_INFO", "M");
  ASSERT_EQ(screws.size(), 4u);
  for (const auto& c : screws) {
    EXPECT_EQ(oli::sd_inq_item_attribute(c.edge, "FV_SCREW_INFO", "M"), Value(16));
    EXPECT_NEAR(c.center.x, 1028, 1e-6);
    EXPECT_NEAR(std::hypot(c.center.y, c.center.z), 62.5, 1e-6);
    EXPECT_NEAR(c.radius, 9, 1e-6);
  }
  const auto axes = marked(flange, "FV_ROTATE_INFO", "Rotaxis");
  ASSERT_EQ(axes.size(), 2u);
  for (const auto& c : axes) EXPECT_NEAR(c.radius, 30.15, 1e-6);
  const Value edge1 = oli::sd_edge_name_to_elem("edge1", flange);
  ASSERT_FALSE(edge1.is_nil());
  const auto weld = oli::sd_inq_geo_props(edge1).value();
  EXPECT_TRUE(oli::sd_vec_equal_p(weld.center, Point3{1000, 0, 0}));
  EXPECT_NEAR(weld.radius, 30.15, 1e-6);

  EXPECT_FALSE(temp_wps_left());
  EXPECT_TRUE(dialog::top()->get("zdir").is_nil()) << "the direction is used up";
}

TEST_F(FlangeTest, CounterFlangeFaceToFaceWithGasketMirrorAndRotation) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30"), 0);
  const Value first = parts_of_kind("/Piping1", "Flange").at(0);
  // Picked anywhere, a flange is met at its sealing face.
  ASSERT_EQ(run("pick " + path(first) + " @ 1010,0,80"), 0);
  auto flanges = parts_of_kind("/Piping1", "Flange");
  EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
  ASSERT_EQ(flanges.size(), 2u);
  const Value second = flanges[0] == first ? flanges[1] : flanges[0];
  auto [lo, hi] = box(second);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1049.5, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1097.5, 1e-6);
  // Its weld end points away from the pair.
  const auto weld = oli::sd_inq_geo_props(oli::sd_edge_name_to_elem("edge1", second)).value();
  EXPECT_NEAR(weld.center.x, 1097.5, 1e-6);

  auto gaskets = parts_of_kind("/Piping1", "Gasket");
  ASSERT_EQ(gaskets.size(), 1u);
  const Value gasket = gaskets[0];
  EXPECT_NEAR(oli::part_volume(gasket), kPi * (51 * 51 - 27.25 * 27.25) * 1.5, 0.05);
  EXPECT_NEAR(oli::part_volume(gasket), 8757.6, 0.1);
  EXPECT_EQ(fv(gasket, "D"), Value(54.5));
  EXPECT_EQ(oli::sd_inq_part_color(gasket), settings().get("gasket_color"));
  std::tie(lo, hi) = box(gasket);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1048, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1049.5, 1e-6);
  EXPECT_NEAR(std::max(hi.y, lo.y), 51, 1e-6);

  // The sealing face met takes no second flange; free again, without a gasket the two sealing faces meet.
  ui_log().clear();
  ASSERT_EQ(run(":add-gasket-p :off\n:connection_part\npick " + path(first) + " @ 1040,0,80"), 1);
  EXPECT_TRUE(messages_contain("The end of " + to_display(oli::sd_inq_obj_basename(first)) + " is taken by "))
      << ui_log().messages.front();
  EXPECT_EQ(parts_of_kind("/Piping1", "Flange").size(), 2u);
  elan::delete_3d(second);
  elan::delete_3d(gasket);
  ASSERT_EQ(run(":connection_part\npick " + path(first) + " @ 1040,0,80"), 0);
  flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 2u);
  const Value third = flanges[0] == first ? flanges[1] : flanges[0];
  std::tie(lo, hi) = box(third);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1048, 1e-6);
  EXPECT_TRUE(parts_of_kind("/Piping1", "Gasket").empty());
}

// The gasket's "D" is measured from the sealing face and snapped as measured
// numbers are: 54.5 wherever the flanges stand, never 54.500000000000014.
TEST_F(FlangeTest, TheGasketsDiameterIsTheSameNumberWhereverTheFlangesStand) {
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    straight("Piping1", "Straight1", t.at({0, 0, 0}), t.dir({1, 0, 0}), 1000);
    ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ " + t.text({1000, 0, 30})), 0);
    ASSERT_EQ(parts_of_kind("/Piping1", "Flange").size(), 1u);
    ASSERT_EQ(run("pick " + path(parts_of_kind("/Piping1", "Flange")[0]) + " @ " + t.text({1010, 0, 80}) + "\ncomplete"),
              0);
    const auto gaskets = parts_of_kind("/Piping1", "Gasket");
    ASSERT_EQ(gaskets.size(), 1u);
    EXPECT_EQ(fv(gaskets[0], "D"), Value(54.5));
    elan::delete_3d(oli::sd_pathname_to_obj("/Piping1"));
  }
}

TEST_F(FlangeTest, MirroredCopyWithGasketTurnsWithTheFlange) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30"), 0);
  const Value first = parts_of_kind("/Piping1", "Flange").at(0);
  ASSERT_EQ(run(":mirrnow\npick " + path(first)), 0);
  auto flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 2u) << "the copy stays in the picked flange's owner and keeps its marks";
  const Value copy = flanges[0] == first ? flanges[1] : flanges[0];
  auto [lo, hi] = box(copy);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1049.5, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1097.5, 1e-6);
  EXPECT_EQ(marked(copy, "FV_SCREW_INFO", "M").size(), 4u);
  EXPECT_EQ(marked(copy, "FV_ROTATE_INFO", "Rotaxis").size(), 2u);
  EXPECT_EQ(fv::marked_faces(copy).size(), 1u);
  auto gaskets = parts_of_kind("/Piping1", "Gasket");
  ASSERT_EQ(gaskets.size(), 1u);
  EXPECT_NEAR(oli::part_volume(gaskets[0]), 8757.6, 0.1);
  EXPECT_EQ(fv(gaskets[0], "D"), Value(54.5));
  std::tie(lo, hi) = box(gaskets[0]);
  EXPECT_NEAR(std::min(lo.x, hi.x), 1048, 1e-6);
  EXPECT_NEAR(std::max(lo.x, hi.x), 1049.5, 1e-6);

  // "Rot +" turns flange and copy about the flange's axis; "Rot -" brings both back.
  auto holes = [](const Value& p) {
    std::vector<Point3> out;
    for (const auto& c : marked(p, "FV_SCREW_INFO", "M")) out.push_back(c.center);
    return out;
  };
  const auto h1 = holes(first), h2 = holes(copy);
  ASSERT_EQ(run(":delang 30\n:rotp"), 0);
  const auto t1 = holes(first), t2 = holes(copy);
  EXPECT_NEAR(t1[0].x, h1[0].x, 1e-6);
  EXPECT_GT(oli::sd_vec_length(oli::sd_vec_subtract(t1[0], h1[0])), 1.0) << "the flange turned";
  EXPECT_GT(oli::sd_vec_length(oli::sd_vec_subtract(t2[0], h2[0])), 1.0) << "the copy turned";
  ASSERT_EQ(run(":rotm"), 0);
  const auto b1 = holes(first), b2 = holes(copy);
  for (std::size_t i = 0; i < h1.size(); ++i) {
    EXPECT_TRUE(oli::sd_vec_equal_p(b1[i], h1[i], 1e-6));
    EXPECT_TRUE(oli::sd_vec_equal_p(b2[i], h2[i], 1e-6));
  }
  // Cancel keeps everything built.
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(parts_of_kind("/Piping1", "Flange").size(), 2u);
  EXPECT_EQ(parts_of_kind("/Piping1", "Gasket").size(), 1u);
}

TEST_F(FlangeTest, TypeAndClassChooseTheTable) {
  ASSERT_EQ(run("fv_flange"), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("normreihe"), Value("EN 1092-1"));
  EXPECT_EQ(r.get("pclass"), Value("PN25"));
  EXPECT_EQ(r.get("datafilname"), Value("pipdat18d.dat"));
  EXPECT_EQ(r.get("dia1"), Value("DN10")) << "the first key of the section";
  EXPECT_EQ(r.get("flmat"), Value("P245GH"));
  EXPECT_DOUBLE_EQ(r.get("delang").as_number(), kPi / 2);
  EXPECT_EQ(r.get("gasket-t"), Value(1.5));

  struct Case {
    std::string input;
    std::string pclass, file, dia1, message;
  };
  const Case cases[] = {
      // The class stays when the new type offers it; otherwise the type's
      // remembered class (here its default) is taken.
      {":normreihe \"DIN Blind\"", "PN25", "pipdat19d.dat", "DN10", ""},
      {":normreihe \"ANSI Slip On\"", "400", "pipdat46.dat", "1/2", ""},
      {":pclass \"600\"", "600", "pipdat47.dat", "1/2", ""},
      {":normreihe \"ANSI Blind\"\n:pclass \"300\"", "300", "pipdat29b.dat", "1/2", ""},
      {":normreihe \"EN 1092-1\"\n:pclass \"PN64\"\n:normreihe \"DIN Blind (Stainless)\"", "PN25", "pipdat150.dat",
       "DN10", ""},
      {":pclass \"PN40\"", "PN40", "pipdat151.dat", "DN10", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ui_log().messages.clear();
    run(c.input);
    EXPECT_EQ(r.get("pclass"), Value(c.pclass));
    EXPECT_EQ(r.get("datafilname"), Value(c.file));
    EXPECT_EQ(r.get("dia1"), Value(c.dia1));
    if (!c.message.empty()) {
      EXPECT_TRUE(messages_contain(c.message));
    }
    EXPECT_FALSE(messages_contain("not found"));
  }
  // Entered classes are remembered per type.
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "PCLASS_DIN_BLIND_STAINLESS"), Value("PN40"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "PCLASS_ANSI"), Value("600"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "PCLASS_1092"), Value("PN64"));
  run("cancel");

  // A remembered class the type does not know gives way to the default.
  oli::sd_set_persistent_data("Fluvane", "PCLASS_1092", Value("900"));
  ASSERT_EQ(run("fv_flange"), 0);
  EXPECT_EQ(dialog::top()->get("pclass"), Value("PN25"));
  EXPECT_EQ(dialog::top()->get("datafilname"), Value("pipdat18d.dat"));
}

// Switching between the EN and the ANSI families, either way: the new type
// takes its remembered class (its default when it does not know the one
// remembered), reads that table at once and builds at the next pipe end; a
// class the new type offers stays. A blind flange is an EN 1092-1 flange.
TEST_F(FlangeTest, ATypeThatDoesNotOfferTheClassTakesItsRememberedClass) {
  straight("Piping1", "Ansi", {0, 0, 0}, {1, 0, 0}, 495, "ANSI", "2", 60.3, 3.91);
  straight("Piping1", "Din", {0, 1000, 0}, {1, 0, 0}, 495);
  const std::string ansi_end = "pick /Piping1/Ansi @ 495,30.15,0";
  const std::string din_end = "pick /Piping1/Din @ 495,1030.15,0";
  struct Case {
    std::string journal;
    const char* key;  // remembered class of the new type
    const char* remembered;
    const char* pclass;
    const char* file;
    std::string end;
    const char* dia1;
    const char* standard;
  };
  const Case cases[] = {
      {":normreihe \"EN 1092-1\"\n:pclass \"PN100\"\n:normreihe \"ANSI Welding Neck\"", "PCLASS_ANSI", "150", "150",
       "pipdat44.dat", ansi_end, "2", "ANSI B16.5 - ANSI Welding Neck"},
      {":normreihe \"EN 1092-1\"\n:pclass \"PN100\"\n:normreihe \"ANSI Welding Neck\"", "PCLASS_ANSI", "PN16", "400",
       "pipdat46.dat", ansi_end, "2", "ANSI B16.5 - ANSI Welding Neck"},
      {":normreihe \"ANSI Welding Neck\"\n:pclass \"600\"\n:normreihe \"EN 1092-1\"", "PCLASS_1092", "PN40", "PN40",
       "pipdat18e.dat", din_end, "DN50", "EN 1092-1"},
      {":normreihe \"ANSI Welding Neck\"\n:pclass \"600\"\n:normreihe \"DIN Blind\"", "PCLASS_DIN_BLIND", "PN16",
       "PN16", "pipdat19c.dat", din_end, "DN50", "EN 1092-1"},
      {":normreihe \"EN 1092-1\"\n:pclass \"PN100\"\n:normreihe \"DIN Blind (Stainless)\"",
       "PCLASS_DIN_BLIND_STAINLESS", "PN10", "PN10", "pipdat148.dat", din_end, "DN50", "EN 1092-1 (Stainless)"},
      // Offered by the new type: kept, its remembered class not consulted.
      {":normreihe \"EN 1092-1\"\n:pclass \"PN100\"\n:normreihe \"DIN Blind\"", "PCLASS_DIN_BLIND", "PN16", "PN100",
       "pipdat19g.dat", din_end, "DN50", "EN 1092-1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal + " with " + c.key + " " + c.remembered);
    oli::sd_set_persistent_data("Fluvane", c.key, Value(c.remembered));
    ui_log().clear();
    ASSERT_EQ(run("fv_flange\n" + c.journal), 0);
    dialog::Run& r = *dialog::top();
    EXPECT_FALSE(messages_contain("not found")) << "an ordinary switch of type";
    EXPECT_EQ(r.get("pclass"), Value(c.pclass));
    EXPECT_EQ(r.get("datafilname"), Value(c.file));
    EXPECT_NE(r.get("dia1"), Value("none")) << "the keys of the table read";
    ASSERT_EQ(run(":connection_part\n" + c.end + "\ncancel"), 0);
    const auto flanges = parts_of_kind("/Piping1", "Flange");
    ASSERT_EQ(flanges.size(), 1u);
    EXPECT_EQ(fv(flanges[0], "Dia1"), Value(c.dia1));
    EXPECT_EQ(fv(flanges[0], "Standard"), Value(c.standard));
    elan::delete_3d(flanges[0]);
  }
}

TEST_F(FlangeTest, AnsiWeldingNeckAndTheTypesNotBuilt) {
  straight("Piping1", "Ansi", {0, 0, 0}, {1, 0, 0}, 1000, "ANSI", "2", 60.3, 3.91);
  ASSERT_EQ(run("fv_flange\n:normreihe \"ANSI Welding Neck\"\n:pclass \"150\"\n"
                ":connection_part\npick /Piping1/Ansi @ 1000,0,30"),
            0);
  auto flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 1u);
  const Value flange = flanges[0];
  EXPECT_NEAR(oli::part_volume(flange), 326705, 1.0);
  EXPECT_EQ(fv(flange, "Standard"), Value("ANSI B16.5 - ANSI Welding Neck"));
  EXPECT_EQ(fv(flange, "Dia1"), Value("2"));
  // The weld bevel: 3.1 wide, 3.1 * tan 37.5 high, up to the hub circle of 60.3.
  const auto axes = marked(flange, "FV_ROTATE_INFO", "Rotaxis");
  ASSERT_EQ(axes.size(), 2u);
  double lowest = 1e9;
  for (const auto& c : axes) lowest = std::min(lowest, c.center.x);
  EXPECT_NEAR(lowest - 1000, 3.1 * std::tan(37.5 * kPi / 180), 1e-6);
  EXPECT_NEAR(lowest - 1000, 2.379, 1e-3);
  const Value edge1 = oli::sd_edge_name_to_elem("edge1", flange);
  ASSERT_FALSE(edge1.is_nil()) << "the weld end is named on ANSI flanges too";
  EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_inq_geo_props(edge1)->center, Point3{1000, 0, 0}));
  const auto screws = marked(flange, "FV_SCREW_INFO", "M");
  ASSERT_EQ(screws.size(), 4u);
  EXPECT_EQ(oli::sd_inq_item_attribute(screws[0].edge, "FV_SCREW_INFO", "M"), Value("ANSI"));

  // Its counter flange, and stud bolts sized from the inch holes: M16.
  ASSERT_EQ(run("pick " + path(flange) + " @ 1040,0,80"), 0);
  auto pair = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(pair.size(), 2u);
  const Value counter = pair[0] == flange ? pair[1] : pair[0];
  settings().set("qel_wt1::wt_path", join_path(default_install_dir(), "screws"));
  ASSERT_EQ(run("complete\nfv_flange_add_screws\n:rotpart1\npick " + path(flange) + "\n:rotpart2\npick " +
                path(counter) + "\n:bolt-type-p"),
            0);
  int bolts = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
    if (oli::sd_inq_item_attribute(c, "QEL-TABLE-INFO", "Dia2510") == Value(16)) ++bolts;
  EXPECT_EQ(bolts, 4);
  ASSERT_EQ(run("complete\nfv_flange\n:normreihe \"ANSI Welding Neck\""), 0);
  List others;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
    if (c != flange && c != oli::sd_pathname_to_obj("/Piping1/Ansi")) others.push_back(c);
  elan::delete_3d(Value(others));

  // The other ANSI types and the ANSI blind flange say so and build nothing.
  for (const auto& [type, message] :
       {std::pair<std::string, std::string>{"ANSI Slip On", "Flange ANSI Types - Not ready yet !"},
        {"ANSI Lap Joint", "Flange ANSI Types - Not ready yet !"},
        {"ANSI Blind", "Flange ANSI Std Blind - Not ready yet "}}) {
    SCOPED_TRACE(type);
    ui_log().messages.clear();
    ASSERT_EQ(run(":normreihe \"" + type + "\"\n:pclass \"150\"\n:connection_part\npick /Piping1/Ansi @ 0,0,30"), 1);
    EXPECT_TRUE(messages_contain(message));
    EXPECT_EQ(parts_of_kind("/Piping1", "Flange").size(), 1u);
    EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")).size(), 2u) << "no empty part is left";
    EXPECT_TRUE(dialog::running());
  }
}

// A type that is not built uses its placement up: choosing a built type
// afterwards must not put a flange of that type's first size there, and OK
// waits for no direction that could build nothing.
TEST_F(FlangeTest, ARefusedTypeUsesUpItsPlacement) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 495, "ANSI", "2", 60.3, 3.91);
  struct Case {
    const char* type;
    const char* placement;
    const char* message;
  };
  const char* const slip_on = "Flange ANSI Types - Not ready yet !";
  const char* const blind = "Flange ANSI Std Blind - Not ready yet ";
  const Case cases[] = {
      {"ANSI Slip On", ":connection_part\npick /Piping1/Straight1 @ 495,30.15,0", slip_on},
      {"ANSI Slip On", ":origin 495,0,0\n:zdir\ndir 1,0,0", slip_on},
      {"ANSI Blind", ":connection_part\npick /Piping1/Straight1 @ 495,30.15,0", blind},
      {"ANSI Blind", ":origin 495,0,0\n:zdir\ndir 1,0,0", blind},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " at " + c.placement);
    ASSERT_EQ(run(std::string("fv_flange\n:normreihe \"") + c.type + "\"\n:pclass \"150\"\n" + c.placement), 1);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(dialog::top()->get("zdir").is_nil());
    EXPECT_TRUE(dialog::top()->get("origin").is_nil());
    ASSERT_EQ(run(":normreihe \"ANSI Welding Neck\""), 0);
    EXPECT_TRUE(parts_of_kind("/Piping1", "Flange").empty()) << "nothing is built at the refused placement";
    // A new pick builds the flange of the pipe's size.
    ASSERT_EQ(run(":connection_part\npick /Piping1/Straight1 @ 495,30.15,0\ncancel"), 0);
    const auto flanges = parts_of_kind("/Piping1", "Flange");
    ASSERT_EQ(flanges.size(), 1u);
    EXPECT_EQ(fv(flanges[0], "Dia1"), Value("2"));
    EXPECT_EQ(fv(flanges[0], "Dy"), Value(60.3));
    elan::delete_3d(flanges[0]);
    ui_log().messages.clear();
    ASSERT_EQ(run(std::string("fv_flange\n:normreihe \"") + c.type + "\"\n:pclass \"150\"\n" + c.placement), 1);
    EXPECT_EQ(run("complete"), 0) << messages();
    EXPECT_FALSE(dialog::running());
    EXPECT_TRUE(parts_of_kind("/Piping1", "Flange").empty());
    ui_log().messages.clear();
  }
}

TEST_F(FlangeTest, FreePlacementBlindFlangeAndEightHoles) {
  // DN80 has eight holes: at 22.5 deg + k * 45 deg from the workplane's u axis.
  ASSERT_EQ(run("fv_flange\n:dia1 \"DN80\"\n:origin 0,0,0\n:zdir\ndir 0,0,1"), 0);
  auto flanges = parts_of_kind("/", "Flange");
  ASSERT_EQ(flanges.size(), 1u);
  const auto screws = marked(flanges[0], "FV_SCREW_INFO", "M");
  ASSERT_EQ(screws.size(), 8u);
  const Value wp = elan_ui::create_workplane_pt_dir({0, 0, 0}, {0, 0, 1});
  const Point3 u = oli::sd_inq_wp_u_dir(wp).as_point3();
  const Point3 v = oli::sd_inq_wp_v_dir(wp).as_point3();
  std::vector<double> angles;
  for (const auto& c : screws) {
    double a = std::atan2(dot(c.center, v), dot(c.center, u)) * 180 / kPi;
    angles.push_back(a < 0 ? a + 360 : a);
    EXPECT_NEAR(c.center.z, 58 - 24, 1e-6) << "on the back face of the plate";
  }
  std::sort(angles.begin(), angles.end());
  for (int k = 0; k < 8; ++k) EXPECT_NEAR(angles[k], 22.5 + 45 * k, 1e-6);

  // A blind flange: a disc with its raised face away from the origin; no "Dy".
  ASSERT_EQ(run(":normreihe \"DIN Blind\"\n:dia1 \"DN50\"\n:origin 0,500,0\n:zdir\ndir 0,0,1"), 0);
  flanges = parts_of_kind("/", "Flange");
  ASSERT_EQ(flanges.size(), 2u);
  const Value blind = flanges[1];
  EXPECT_TRUE(fv(blind, "Dy").is_nil());
  EXPECT_EQ(fv(blind, "Standard"), Value("EN 1092-1"));
  const List faces = fv::marked_faces(blind);
  ASSERT_EQ(faces.size(), 1u);
  EXPECT_GT(oli::sd_get_pnt_on_face(faces[0]).as_point3().z, 0);
  EXPECT_FALSE(oli::sd_edge_name_to_elem("edge1", blind).is_nil());
  // Its sealing face has one circle: the counter flange gets no gasket.
  ui_log().messages.clear();
  ASSERT_EQ(run(":connection_part\npick " + path(blind) + " @ 0,500,10"), 1) << "the gasket asked for is refused";
  EXPECT_TRUE(messages_contain(fv::kNoGasketRing));
  EXPECT_EQ(parts_of_kind("/", "Flange").size(), 3u);
  EXPECT_TRUE(parts_of_kind("/", "Gasket").empty());
  // A free placement after that is built at its origin, not face to face.
  ASSERT_EQ(run(":origin 0,1000,0\n:zdir\ndir 0,0,1"), 0);
  flanges = parts_of_kind("/", "Flange");
  ASSERT_EQ(flanges.size(), 4u);
  const auto [lo, hi] = box(flanges[3]);
  EXPECT_NEAR(std::min(lo.z, hi.z), 0, 1e-6);
  EXPECT_GT(std::max(lo.z, hi.z), 1);
  EXPECT_TRUE(parts_of_kind("/", "Gasket").empty());
}

TEST_F(FlangeTest, RefusedConnectionsShowTheirMessageAndBuildNothing) {
  straight("Piping1", "Ansi", {0, 0, 0}, {1, 0, 0}, 500, "ANSI", "2", 60.3, 3.91);
  const Value cap = straight("Piping1", "Cap", {0, 500, 0}, {1, 0, 0}, 50);
  oli::sd_attach_item_attribute(cap, "FV_INFO", List{"Typ", "CAP", "Dia1", "DN50"});
  const Value plain = straight("Piping1", "Plain", {0, 1000, 0}, {1, 0, 0}, 50);
  oli::sd_detach_item_attribute(plain, "FV_INFO");
  struct Case {
    std::string pick;
    std::string message;
  };
  const Case cases[] = {
      {"/Piping1/Cap @ 50,500,30",
       "You can only position to Straights,Elbows, Reducers,Flanges and Tees !\nPlease select position and direction "
       "manually !"},
      {"/Piping1/Plain @ 50,1000,30", "Not a Fluvane object !\nPlease select position and direction manually !"},
      {"/Piping1/Ansi @ 500,0,30", "Selected part is for 2 but it is not available for the selected flange type !"},
  };
  ASSERT_EQ(run("fv_flange\n:connection_part"), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pick);
    ui_log().messages.clear();
    run("pick " + c.pick);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(parts_of_kind("/Piping1", "Flange").empty());
    EXPECT_EQ(dialog::top()->get("dia1"), Value("DN10"));
    EXPECT_TRUE(dialog::top()->get("origin").is_nil());
    EXPECT_EQ(dialog::waiting_variable(), "connection_part") << "the dialog stays open";
  }
}

// The pair of the acceptance figures: a DN50 flange at the end of a straight
// and its counter flange with a 1.5 mm gasket, saved and read again.
class FlangeScrewTest : public FlangeTest {
 protected:
  Value first, second;
  fs::path model_file;

  void SetUp() override {
    FlangeTest::SetUp();
    settings().set("qel_wt1::wt_path", join_path(default_install_dir(), "screws"));
    straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
    ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30\n"
                  "pick /Piping1/Flange1 @ 1040,0,80\ncomplete"),
              0);
    ASSERT_EQ(parts_of_kind("/Piping1", "Flange").size(), 2u);
    model_file = fs::temp_directory_path() / ("fluvane_flange_" + std::to_string(::getpid()) + ".fvm");
    save_model(model_file.string());
    load_model(model_file.string());
    auto flanges = parts_of_kind("/Piping1", "Flange");
    ASSERT_EQ(flanges.size(), 2u);
    first = oli::sd_pathname_to_obj("/Piping1/Flange1");
    second = flanges[0] == first ? flanges[1] : flanges[0];
  }
  void TearDown() override {
    FlangeTest::TearDown();
    fs::remove(model_file);
  }

  std::vector<Value> made(const char* prefix) const {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (to_display(oli::sd_inq_obj_basename(c)).find(prefix) != std::string::npos) out.push_back(c);
    return out;
  }

  // The x extents of the parts, sorted.
  static std::vector<std::pair<double, double>> spans(const std::vector<Value>& parts) {
    std::vector<std::pair<double, double>> out;
    for (const auto& p : parts) {
      const auto [lo, hi] = oli::sd_inq_exact_box(p).value();
      out.emplace_back(std::round(std::min(lo.x, hi.x) * 1000) / 1000, std::round(std::max(lo.x, hi.x) * 1000) / 1000);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FlangeScrewTest, StudBoltsWithTwoNutsThroughThePair) {
  ASSERT_EQ(run("fv_flange_add_screws\n:rotpart1\npick " + path(first) + "\n:rotpart2\npick " + path(second)), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("screw_len"), Value(42)) << "41.5 rounded up";
  EXPECT_EQ(plist_get(r.fw.long_names_plist, Value::kw("screw_len")), Value("Flange Dist"));
  ASSERT_EQ(run(":bolt-type-p"), 0);
  EXPECT_EQ(r.get("screw_len"), Value(75.0)) << "the M16 x 75 row: the first longer than 74";
  EXPECT_EQ(plist_get(r.fw.long_names_plist, Value::kw("screw_len")), Value("Screw Length"));
  EXPECT_TRUE(r.get("rotpart1").is_nil());
  EXPECT_TRUE(r.get("rotpart2").is_nil());

  const auto bolts = made("Stud_bolt");
  ASSERT_EQ(bolts.size(), 4u) << "one part and three shared instances";
  for (const auto& [lo, hi] : spans(bolts)) {
    EXPECT_NEAR(lo, 1011.5, 1e-6);
    EXPECT_NEAR(hi, 1086.5, 1e-6);
  }
  for (const auto& b : bolts) {
    const auto [lo, hi] = oli::sd_inq_exact_box(b).value();
    EXPECT_NEAR(std::hypot((lo.y + hi.y) / 2, (lo.z + hi.z) / 2), 62.5, 1e-6);
  }
  const auto nuts = made("Nut");
  ASSERT_EQ(nuts.size(), 8u);
  const auto ns = spans(nuts);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(ns[i].first, 1015, 1e-6);
    EXPECT_NEAR(ns[i].second, 1028, 1e-6);
    EXPECT_NEAR(ns[i + 4].first, 1069.5, 1e-6);
    EXPECT_NEAR(ns[i + 4].second, 1082.5, 1e-6);
  }
  // The pair is used up: a second push is refused and makes nothing.
  ASSERT_EQ(run(":bolt-type-p"), 1);
  EXPECT_EQ(made("Stud_bolt").size(), 4u);
  EXPECT_EQ(made("Nut").size(), 8u);
  ASSERT_EQ(run("complete"), 0);
  EXPECT_EQ(made("Stud_bolt").size(), 4u) << "OK keeps the screws";
}

TEST_F(FlangeScrewTest, HexScrewsWithOneNut) {
  ASSERT_EQ(run("fv_flange_add_screws\n:rotpart1\npick " + path(first) + "\n:rotpart2\npick " + path(second) +
                "\n:hex-type-p"),
            0);
  EXPECT_EQ(dialog::top()->get("screw_len"), Value(60.0)) << "M16 x 60: the first longer than 58";
  const auto screws = made("Screw");
  ASSERT_EQ(screws.size(), 4u);
  for (const auto& [lo, hi] : spans(screws)) EXPECT_NEAR(hi, 1088, 1e-6) << "the shank runs 60 from 1028";
  const auto nuts = made("Nut");
  ASSERT_EQ(nuts.size(), 4u);
  for (const auto& [lo, hi] : spans(nuts)) EXPECT_NEAR(lo, 1069.5, 1e-6);
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(made("Screw").size(), 4u) << "Cancel keeps the screws";
}

// A pair bolted once takes no second set: whichever set went in first and
// whichever part is picked first, the pick of the pair is refused naming the
// bolts and nuts in its holes, and neither button makes screws into them.
TEST_F(FlangeScrewTest, ABoltedPairRefusesASecondSetNamingIt) {
  struct Case {
    const char* first_set;
    bool reversed;
  };
  const Case cases[] = {{":bolt-type-p", false}, {":bolt-type-p", true}, {":hex-type-p", false}, {":hex-type-p", true}};
  std::string a = path(first), b = path(second);
  if (b < a) std::swap(a, b);
  const std::string named = "- the bolts and nuts of '" + a + "' and '" + b + "'";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first_set) + (c.reversed ? " reversed" : ""));
    load_model(model_file.string());
    first = oli::sd_pathname_to_obj("/Piping1/Flange1");
    auto flanges = parts_of_kind("/Piping1", "Flange");
    ASSERT_EQ(flanges.size(), 2u);
    second = flanges[0] == first ? flanges[1] : flanges[0];
    ASSERT_EQ(run("fv_flange_add_screws\n:rotpart1\npick " + path(first) + "\n:rotpart2\npick " + path(second) + "\n" +
                  c.first_set),
              0);
    const std::size_t studs = made("Stud_bolt").size(), screws = made("Screw").size(), nuts = made("Nut").size();
    ASSERT_EQ(studs + screws, 4u);
    ui_log().clear();
    const Value one = c.reversed ? second : first, two = c.reversed ? first : second;
    EXPECT_EQ(run(":rotpart1\npick " + path(one) + "\n:rotpart2\npick " + path(two)), 1);
    EXPECT_TRUE(messages_contain("The screw holes of the pair are taken already: no second set of screws is added !\n" +
                                 named))
        << messages();
    EXPECT_TRUE(dialog::top()->get("rotpart2").is_nil());
    EXPECT_TRUE(dialog::top()->get("screw_len").is_nil());
    run(":bolt-type-p\n:hex-type-p");
    EXPECT_EQ(made("Stud_bolt").size(), studs);
    EXPECT_EQ(made("Screw").size(), screws);
    EXPECT_EQ(made("Nut").size(), nuts) << "nothing in the holes the first set fills";
    ASSERT_EQ(run("cancel"), 0);
  }
}

TEST_F(FlangeScrewTest, PairsThatAreRefused) {
  // A pump as the first part, a valve-less part of another kind, the same
  // flange twice, axes across each other, parallel axes side by side, eight
  // holes against four, and holes that do not face each other (either part
  // picked first).
  const Value pipe = oli::sd_pathname_to_obj("/Piping1/Straight1");
  ASSERT_EQ(run("fv_flange\n:dia1 \"DN80\"\n:origin 1300,0,0\n:zdir\ndir -1,0,0\n:dia1 \"DN50\"\n"
                ":origin 1100,0,0\n:zdir\ndir 0,1,0\n:origin 1048,0,300\n:zdir\ndir -1,0,0\n"
                ":origin 1000,1200,0\n:zdir\ndir 1,0,0\n:origin 1000,1500,0\n:zdir\ndir 1,0,0\ncomplete"),
            0);
  auto by_origin = [&](Point3 at) {
    for (const auto& f : parts_of_kind("/Piping1", "Flange"))
      if (oli::sd_vec_equal_p(oli::sd_inq_geo_props(oli::sd_edge_name_to_elem("edge1", f))->center, at)) return f;
    return Value();
  };
  // Counter flanges to two flanges like the first, each face free: one turned
  // by 45 degrees, one of PN64 (another bolt circle); their nearest holes do
  // not face theirs.
  auto counter = [&](const std::string& journal) {
    const auto before = parts_of_kind("/Piping1", "Flange");
    EXPECT_EQ(run("fv_flange\n" + journal + "\ncomplete"), 0);
    for (const auto& f : parts_of_kind("/Piping1", "Flange"))
      if (std::find(before.begin(), before.end(), f) == before.end()) return f;
    return Value();
  };
  const Value under_turned = by_origin({1000, 1200, 0}), under_pn64 = by_origin({1000, 1500, 0});
  ASSERT_FALSE(under_turned.is_nil());
  ASSERT_FALSE(under_pn64.is_nil());
  const Value turned = counter(":connection_part\npick " + path(under_turned) + " @ 1040,1200,80\n:delang 45\n:rotp");
  const Value pn64 = counter(":pclass \"PN64\"\n:connection_part\npick " + path(under_pn64) + " @ 1040,1500,80");
  ASSERT_FALSE(turned.is_nil());
  ASSERT_FALSE(pn64.is_nil());
  const Value eight = by_origin({1300, 0, 0});
  const Value across = by_origin({1100, 0, 0});
  const Value beside = by_origin({1048, 0, 300});
  ASSERT_FALSE(eight.is_nil());
  ASSERT_FALSE(across.is_nil());
  ASSERT_FALSE(beside.is_nil());
  const Value pump = straight("Piping1", "Pump", {0, 900, 0}, {1, 0, 0}, 50);
  oli::sd_attach_item_attribute(pump, "FV_INFO", List{"Typ", "PUMP"});

  struct Case {
    Value one, two;
    std::string message;
  };
  const Case cases[] = {
      {pump, {}, "Please select pump and valve flanges as second flange !"},
      {pipe, {}, "Not a Flange from Fluvane !"},
      {first, pipe, "Not a Flange from Fluvane !"},
      {first, first, "You should select 2 different flanges !"},
      {first, across, "Both flanges must have same rotating axis !"},
      {first, beside, "The screw holes are not co-axial on both parts !"},
      {first, eight, "Both flanges must have same number of screw holes !"},
      {under_turned, turned, "The screw holes are not co-axial on both parts !"},
      {turned, under_turned, "The screw holes are not co-axial on both parts !"},
      {under_pn64, pn64, "The screw holes are not co-axial on both parts !"},
      {pn64, under_pn64, "The screw holes are not co-axial on both parts !"},
  };
  ASSERT_EQ(run("fv_flange_add_screws"), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // An accepted pair first: its flange distance is not kept for the refused one.
    ASSERT_EQ(run(":rotpart1\npick " + path(first) + "\n:rotpart2\npick " + path(second)), 0);
    EXPECT_EQ(dialog::top()->get("screw_len"), Value(42));
    ui_log().messages.clear();
    run(":rotpart1\npick " + path(c.one));
    if (!c.two.is_nil()) run(":rotpart2\npick " + path(c.two));
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(dialog::top()->get(c.two.is_nil() ? "rotpart1" : "rotpart2").is_nil());
    EXPECT_TRUE(dialog::top()->get("screw_len").is_nil()) << "the Flange Dist of the pair before";
    run(":bolt-type-p\n:hex-type-p");
    EXPECT_TRUE(made("Stud_bolt").empty() && made("Screw").empty() && made("Nut").empty()) << "no pair, no screws";
  }
}

TEST_F(FlangeScrewTest, SecondFlangeWaitsForAnAcceptedFirst) {
  ASSERT_EQ(run("fv_flange_add_screws"), 0);
  ui_log().messages.clear();
  run(":rotpart2");
  EXPECT_TRUE(messages_contain("2. Flange is disabled"));
  EXPECT_NE(dialog::waiting_variable(), "rotpart2");
  const Value pump = straight("Piping1", "Pump", {0, 900, 0}, {1, 0, 0}, 50);
  oli::sd_attach_item_attribute(pump, "FV_INFO", List{"Typ", "PUMP"});
  run(":rotpart1\npick " + path(pump));
  ui_log().messages.clear();
  run(":rotpart2");
  EXPECT_TRUE(messages_contain("2. Flange is disabled")) << "a refused kind enables nothing";
  ASSERT_EQ(run(":rotpart1\npick " + path(first) + "\n:rotpart2"), 0);
  EXPECT_EQ(dialog::waiting_variable(), "rotpart2");
}

// The big bolt holes take the screws of their size: EN 1092-1's 39 mm holes
// M36, as the standard bolts them; the inch holes of the big ASME flanges the
// metric sizes below them (38.1 and 41.3 M36, 44.5 M42, 50.8 M48, 60.3 M60,
// 66.7 M64, 73.0 M72, 79.4 M76, 92.1 M90). The stud bolts, hex screws and
// nuts of those sizes are in the tables, so a pair gets screws of its holes'
// size with their nuts, long enough without a word; a hex screw longer than
// DIN 931's longest is said at the push. A hole no row of a designer's edited
// tables fits refuses the first flange with a message, and nothing is made.
TEST_F(FlangeScrewTest, BigHolesGetScrewsAndNutsOfTheirSize) {
  struct Case {
    const char* type;
    const char* pclass;
    const char* dia;
    int holes;
    int size;
    bool studs;
    const char* message = "";  // said at the push or the first pick: nothing is made
    bool edited = false;       // screw tables without the size's rows
  };
  const Case cases[] = {
      {"EN 1092-1", "PN40", "DN400", 16, 36, true},
      {"EN 1092-1", "PN25", "DN600", 20, 36, false},
      {"ANSI Welding Neck", "600", "14", 20, 36, true},
      {"ANSI Welding Neck", "600", "14", 20, 36, false},
      {"ANSI Welding Neck", "300", "24", 24, 36, true},
      {"ANSI Welding Neck", "600", "18", 20, 42, true},
      {"ANSI Welding Neck", "600", "24", 24, 48, false},
      {"ANSI Welding Neck", "1500", "14", 16, 60, true},
      {"ANSI Welding Neck", "900", "24", 20, 64, false},
      {"ANSI Welding Neck", "2500", "12", 12, 72, true},
      {"ANSI Welding Neck", "1500", "20", 16, 76, false},
      {"ANSI Welding Neck", "1500", "24", 16, 90, true},
      {"ANSI Welding Neck", "1500", "24", 16, 90, false,
       "Could not find a screw DIN 931 -  M90 with length 511 mm in data files !"},
      {"ANSI Welding Neck", "1500", "24", 16, 90, true,
       "No screw of the tables fits the bolt holes of 92.1 mm: M90 is in neither DIN 2510 nor DIN 931 - no screws "
       "can be added !",
       true},
  };
  const fs::path edited = fs::temp_directory_path() / ("fluvane_screws_edited_" + std::to_string(::getpid()));
  const std::vector<Value> first_gaskets = made("Gasket");
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.pclass + " " + c.dia + (c.studs ? " studs" : " hex screws") +
                 (c.edited ? " edited tables" : ""));
    List all;
    for (const char* kind : {"Flange", "Stud_bolt", "Screw", "Nut"})
      for (const auto& p : made(kind)) all.push_back(p);
    // The gasket of the case before would take the sealing face of a flange of its size.
    for (const auto& p : made("Gasket"))
      if (std::find(first_gaskets.begin(), first_gaskets.end(), p) == first_gaskets.end()) all.push_back(p);
    elan::delete_3d(Value(all));
    const std::string screws_dir = join_path(default_install_dir(), "screws");
    if (c.edited) {
      // The designer's copy of the tables without the size's stud bolts and hex screws.
      fs::create_directories(edited / "data");
      for (const char* file : {"din2510.dat", "din931.dat", "din934.dat"}) {
        std::ifstream in(fs::path(screws_dir) / "data" / file);
        std::ofstream out(edited / "data" / file);
        for (std::string line; std::getline(in, line);)
          if (std::string(file) == "din934.dat" || line.rfind(std::to_string(c.size) + " ", 0) != 0) out << line << "\n";
      }
      settings().set("qel_wt1::wt_path", edited.string());
    }
    ui_log().clear();
    const std::string start = std::string("fv_flange :normreihe \"") + c.type + "\" :pclass \"" + c.pclass + "\"";
    ASSERT_EQ(run(start + " :dia1 \"" + c.dia + "\" :origin 0,3000,0 :zdir dir 1,0,0\ncomplete"), 0);
    ASSERT_EQ(made("Flange").size(), 1u);
    const Value one = made("Flange")[0];
    const auto [lo, hi] = oli::sd_inq_exact_box(one).value();
    ASSERT_EQ(run(start + " :connection_part pick " + path(one) + " @ " + to_display(Value(hi.x)) + ",3000," +
                  to_display(Value(hi.z - 5)) + "\ncomplete"),
              0);
    ASSERT_EQ(made("Flange").size(), 2u);
    const Value two = made("Flange")[0] == one ? made("Flange")[1] : made("Flange")[0];
    ui_log().clear();
    run("fv_flange_add_screws :rotpart1 pick " + path(one) + " :rotpart2 pick " + path(two) +
        (c.studs ? " :bolt-type-p" : " :hex-type-p"));
    if (*c.message) {
      EXPECT_TRUE(messages_contain(c.message));
      if (c.edited) {
        EXPECT_TRUE(dialog::top()->get("rotpart1").is_nil());
      }
      EXPECT_TRUE(made(c.studs ? "Stud_bolt" : "Screw").empty());
      EXPECT_TRUE(made("Nut").empty());
      run("cancel");
      settings().set("qel_wt1::wt_path", screws_dir);
      continue;
    }
    for (const auto& m : ui_log().messages) ADD_FAILURE() << m;
    const auto screws = made(c.studs ? "Stud_bolt" : "Screw");
    ASSERT_EQ(screws.size(), static_cast<std::size_t>(c.holes));
    EXPECT_EQ(oli::sd_inq_item_attribute(screws[0], "QEL-TABLE-INFO", c.studs ? "Dia2510" : "Dia931-2"), Value(c.size));
    for (const auto& p : screws) {
      // Along the axis the screw's shank is as thick as its size (a hex screw's head stands beyond the flange).
      const auto [slo, shi] = oli::sd_inq_exact_box(p).value();
      if (c.studs) {
        EXPECT_NEAR(std::min(shi.y - slo.y, shi.z - slo.z), c.size, 1e-6);
      }
      EXPECT_LT(slo.x, hi.x) << "through both flanges, across the sealing faces";
      EXPECT_GT(shi.x, hi.x) << "through both flanges, across the sealing faces";
    }
    const auto nuts = made("Nut");
    ASSERT_EQ(nuts.size(), static_cast<std::size_t>(c.studs ? 2 * c.holes : c.holes));
    EXPECT_EQ(oli::sd_inq_item_attribute(nuts[0], "QEL-TABLE-INFO", "Dia934"), Value(c.size));
    run("cancel");
  }
  fs::remove_all(edited);
}

// The size marked on a bolt hole: the bolt EN 1092-1 puts through it, or
// "ANSI" for any other hole (an inch hole, a hole between the steps).
TEST(FlangeScrewSize, MarkOfABoltHole) {
  struct Case {
    double hole;
    Value mark;
  };
  const Case cases[] = {{14, Value(12)},         {36, Value(33)},         {39, Value(36)},      {42, Value(39)},
                        {62, Value(56)},         {70, Value(64)},         {78, Value(72)},      {38.1, Value("ANSI")},
                        {41.3, Value("ANSI")},   {40, Value("ANSI")},     {52, Value("ANSI")},  {73.0, Value("ANSI")}};
  for (const auto& c : cases) EXPECT_EQ(fv::screw_size_of_hole(c.hole), c.mark) << c.hole;
}

TEST(FlangeScrewSize, GoodDiameterOfAnAnsiHole) {
  struct Case {
    double hole;
    std::optional<int> size;
  };
  const Case cases[] = {{18.5, 16}, {18, 16},   {16, 12},          {19.1, 16}, {95, 90},
                        {85, 80},   {200, 160}, {5, std::nullopt}, {5.5, 5}};
  for (const auto& c : cases) EXPECT_EQ(fv::get_a_good_dia(c.hole), c.size) << c.hole;
}

TEST_F(FlangeScrewTest, StudBoltRowsAndTheirFallbacks) {
  // Screw tables of our own; the pair wants L = 42 + 2 * 16 = 74.
  const fs::path dir = fs::temp_directory_path() / ("fluvane_screws_" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  settings().set("qel_wt1::wt_path", dir.string());
  const std::string bolt_row = "  24  8  16  12.0  4  2  3.0\n";
  struct Case {
    std::vector<std::string> rows;  // "size pitch length"
    bool nut;
    double length;
    std::string message;
  };
  const Case cases[] = {
      {{"16 2 74", "16 2 80", "16 2 90"}, true, 80, ""},  // a row of exactly L is not taken
      {{"16 2 60", "16 2 74"}, true, 80, "Could not find necessary length of 80 mm of screw DIN 2510 -  M16"},
      {{"12 1.75 60", "20 2.5 100"}, true, 80, "Could not find necessary diameter of M16 for screw DIN 2510"},
      {{"16 2 75"}, false, 75, "Could not find a nut DIN 934 -  M16 in data files !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows.front());
    std::ofstream bolts(dir / "data" / "din2510.dat");
    bolts << "VOID\nsize pitch length b1 s1 d1 d2 r z1 z2\n";
    for (const auto& r : c.rows) bolts << r << bolt_row;
    bolts.close();
    std::ofstream(dir / "data" / "din934.dat") << "VOID\nsize pitch m s\n"
                                               << (c.nut ? "16 2 13 24\n" : "12 1.75 10 19\n");
    for (const auto& p : made("Stud_bolt")) elan::delete_3d(p);
    for (const auto& p : made("Nut")) elan::delete_3d(p);
    ui_log().messages.clear();
    ASSERT_EQ(run("fv_flange_add_screws\n:rotpart1\npick " + path(first) + "\n:rotpart2\npick " + path(second) +
                  "\n:bolt-type-p"),
              c.nut ? 0 : 1)
        << "only a missing nut refuses the screws";
    EXPECT_EQ(dialog::top()->get("screw_len"), Value(c.length));
    if (!c.message.empty()) {
      EXPECT_TRUE(messages_contain(c.message));
    }
    const auto bolts_made = made("Stud_bolt");
    ASSERT_EQ(bolts_made.size(), 4u);
    for (const auto& [lo, hi] : spans(bolts_made)) EXPECT_NEAR(hi - lo, c.length, 1e-6);
    EXPECT_EQ(made("Nut").size(), c.nut ? 8u : 0u);
    run("cancel");
  }
  fs::remove_all(dir);
}

TEST_F(FlangeTest, LookupTakesThePreferredRowAndRefusesTextForNumbers) {
  const fs::path dir = fs::temp_directory_path() / ("fluvane_flange_tables_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const std::string installed = settings().text("fv_data_path");
  settings().set("fv_data_path", dir.string());
  const std::string row = " 17.2 1.8 90 28 40 35 6 16 2 4 4 14 60 0";
  std::ofstream(dir / "t.dat") << "PN25\ntitles\n"
                               << "DN10" << row << "\n"  // two unmarked rows: the earlier one
                               << "DN10 99" << row.substr(5) << "\n"
                               << "DN15 21.3" << row.substr(5) << " s\n"  // a marked row wins over an earlier
                               << "DN15 22" << row.substr(5) << "\n"
                               << "DN20 x" << row.substr(5) << "\n";  // no number: no row
  ASSERT_TRUE(fv::read_flange_data(1, "t.dat", "PN25"));
  struct Case {
    int code;
    std::string key;
    std::optional<double> dy;
  };
  const Case cases[] = {{1, "DN10", 17.2},         {1, "DN15", 21.3},         {1, "DN20", std::nullopt},
                        {1, "dn10", std::nullopt}, {4, "DN10", std::nullopt}, {0, "DN10", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key + " code " + std::to_string(c.code));
    const auto dims = fv::flange_lookup(c.code, c.key);
    EXPECT_EQ(dims.has_value(), c.dy.has_value());
    if (dims && c.dy) {
      EXPECT_EQ(dims->dy, *c.dy);
    }
  }
  EXPECT_TRUE(messages_contain("\"x\" is not a number"));
  fs::remove_all(dir);

  // A row without bolt holes is refused once, or left to the caller that makes it its own one message.
  settings().set("fv_data_path", installed);
  // The DN50 row of PN16 with 0 bolt holes.
  ASSERT_TRUE(use_data_with(dir, "pipdat18c.dat", "102  45  8   18  2  6   4   18", "102  45  8   18  2  6   0   18"));
  const std::string no_holes = "The flange row DN50 has no valid number of bolt holes (0.0) !";
  ASSERT_TRUE(fv::read_flange_data(1, "pipdat18c.dat", "PN16"));
  ui_log().messages.clear();
  EXPECT_FALSE(fv::flange_lookup(1, "DN50"));
  EXPECT_EQ(ui_log().messages, std::vector<std::string>{no_holes});
  std::string refused;
  EXPECT_FALSE(fv::flange_lookup(1, "DN50", &refused));
  EXPECT_EQ(refused, no_holes);
  EXPECT_EQ(ui_log().messages.size(), 1u) << "left to the caller";
  // The flange command refuses the placement, and OK with it, in one message each, and waits.
  ASSERT_EQ(run("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :dia1 \"DN50\""), 0);
  for (const char* step : {":origin 0,0,0 :zdir dir 1,0,0", "complete"}) {
    SCOPED_TRACE(step);
    ui_log().messages.clear();
    EXPECT_EQ(run(step), 1);
    ASSERT_EQ(ui_log().messages.size(), 1u) << messages();
    EXPECT_NE(ui_log().messages[0].find(no_holes), std::string::npos);
    EXPECT_TRUE(dialog::running());
  }
  EXPECT_TRUE(parts_of_kind("/", "Flange").empty());
  run("cancel");
  fs::remove_all(dir);

  // A part without planar faces has no width.
  const Value empty = elan_ui::create_part(oli::sd_pathname_to_obj("/"), "Empty");
  ui_log().messages.clear();
  EXPECT_FALSE(fv::flange_width(empty, {0, 0, 0}, {1, 0, 0}));
  EXPECT_TRUE(messages_contain("The flange has no planar faces"));
}

TEST_F(FlangeTest, PlacementIsTakenBeforeTheDiameterAndOneFlangeIsBuilt) {
  // The dialog holds DN10; the straight is DN80: one DN80 flange at its end.
  straight("Piping1", "Straight80", {0, 0, 0}, {0, 1, 0}, 500, "DIN", "DN80", 88.9, 3.2);
  ASSERT_EQ(run("fv_flange\n:origin 0,0,-300\n:connection_part\npick /Piping1/Straight80 @ 0,500,40"), 0);
  auto flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 1u);
  EXPECT_EQ(fv(flanges[0], "Dia1"), Value("DN80"));
  EXPECT_EQ(dialog::top()->get("dia1"), Value("DN80"));
  const auto [lo, hi] = box(flanges[0]);
  EXPECT_NEAR(std::min(lo.y, hi.y), 500, 1e-6);

  // Take-over reads both written forms of "Standard".
  struct Source {
    std::string standard, dia;
    double dy;
  };
  for (const auto& [standard, dia, dy] : {Source{"DIN", "DN65", 76.1}, Source{"DIN 2448", "DN100", 114.3}}) {
    SCOPED_TRACE(standard);
    const Value src = straight("Piping1", "Src" + dia, {0, 0, 900}, {1, 0, 0}, 100, standard, dia, dy, 2.9);
    ASSERT_EQ(run(":same_like_other\npick " + path(src)), 0);
    EXPECT_EQ(dialog::top()->get("dia1"), Value(dia));
  }
  // A picked planar face gives the direction: its outward normal.
  ASSERT_EQ(run(":origin 0,0,-900\n:plan-face\npick /Piping1/Straight80 @ 0,500,40"), 0);
  flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 2u);
  const auto [plo, phi] = box(flanges[1]);
  EXPECT_NEAR(std::min(plo.y, phi.y), 0, 1e-6) << "built from the origin along +y";
  EXPECT_NEAR((plo.z + phi.z) / 2, -900, 1e-6);
  // "Next" empties the placement.
  ASSERT_EQ(run(":origin 0,0,2000\n:next"), 0);
  EXPECT_TRUE(dialog::top()->get("origin").is_nil());
  EXPECT_TRUE(dialog::top()->get("zdir").is_nil());
  ASSERT_EQ(run("complete"), 0);
  EXPECT_EQ(parts_of_kind("/Piping1", "Flange").size(), 2u) << "OK keeps the flanges";
  EXPECT_FALSE(dialog::running());
}

TEST_F(FlangeTest, AFlangeThatCannotBeBuiltLeavesNoPart) {
  // A hub fillet larger than the hub: the profile cannot be drawn.
  const fs::path dir = fs::temp_directory_path() / ("fluvane_flange_bad_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "pipdat18d.dat") << "PN25\ntitles\nDN50 60.3 2.9 165 75 102 48 8 20 2 60 4 18 125 0 S\n";
  settings().set("fv_data_path", dir.string());
  ASSERT_EQ(run("fv_flange\n:origin 0,0,0\n:zdir\ndir 1,0,0"), 1) << "the failure counts";
  EXPECT_EQ(dialog::top()->get("dia1"), Value("DN50"));
  EXPECT_FALSE(ui_log().messages.empty()) << "the failure is shown";
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    EXPECT_FALSE(oli::sd_inq_part_p(c)) << "no part is left: " << path(c);
  EXPECT_FALSE(temp_wps_left());
  fs::remove_all(dir);
}

TEST_F(FlangeTest, MirrorRefusesOtherKindsAndUnmarkedParts) {
  const Value pipe = straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 100);
  const Value plain = straight("Piping1", "Plain", {0, 500, 0}, {1, 0, 0}, 100);
  oli::sd_detach_item_attribute(plain, "FV_INFO");
  struct Case {
    Value part;
    std::string message;
    bool emptied;
  };
  const Case cases[] = {{pipe, "Not a Flange from Fluvane !", true},
                        {plain, "Marked face for Mirror Plane Definition not found !", false}};
  ASSERT_EQ(run("fv_flange"), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ui_log().messages.clear();
    run(":mirrnow\npick " + path(c.part));
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_EQ(dialog::top()->get("mirrorpart").is_nil(), c.emptied);
    EXPECT_EQ(oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")).size(), 2u) << "nothing is built";
  }
}

// A part marked like a pump nozzle or a flanged valve: DN50 flanges built by
// the shared flange construction, with the kind's marks.
Value marked_part(const std::string& name, const char* typ, const std::vector<std::pair<Point3, Point3>>& ends) {
  fv::read_flange_data(1, "pipdat18d.dat", "PN25");
  const Value part = elan_ui::create_part(oli::sd_pathname_to_obj("/"), name);
  for (const auto& [origin, n] : ends) {
    const Value piece = elan_ui::create_part(oli::sd_pathname_to_obj("/"), name + "_end");
    EXPECT_TRUE(fv::build_flange_body(*fv::flange_lookup(1, "DN50"), piece, origin, n).ok);
    elan::unite_3d(part, piece);
  }
  oli::sd_attach_item_attribute(part, "FV_INFO", List{"Typ", typ, "Dia1", "DN50"});
  for (const auto& f : fv::marked_faces(part))
    oli::sd_attach_item_attribute(f, "FV_FACE_INFO", List{"MIRRORFACE", "1", "Dia", "DN50"});
  return part;
}

TEST_F(FlangeTest, FaceToFaceAtPumpsAndFlangedValves) {
  // A pump nozzle facing +z at z = 48, a valve whose second flange lies 400 further on.
  const Value pump = marked_part("Pump1", "PUMP", {{{0, 0, 0}, {0, 0, 1}}});
  const Value valve = marked_part("Valve1", "F_VALVE_WHEEL", {{{548, 0, 0}, {-1, 0, 0}}, {{900, 0, 0}, {1, 0, 0}}});
  const Value lone = marked_part("Valve2", "F_VALVE_HANDLE", {{{0, 900, 0}, {1, 0, 0}}});
  ASSERT_EQ(fv::marked_faces(valve).size(), 2u);
  ASSERT_EQ(run("fv_flange\n:connection_part\npick " + path(pump) + " @ 0,60,40"), 0);
  auto flanges = parts_of_kind("/", "Flange");
  ASSERT_EQ(flanges.size(), 1u);
  auto [lo, hi] = box(flanges[0]);
  EXPECT_NEAR(std::min(lo.z, hi.z), 49.5, 1e-6) << "beyond the pump's face and the gasket";
  EXPECT_NEAR(std::max(lo.z, hi.z), 97.5, 1e-6);
  EXPECT_EQ(parts_of_kind("/", "Gasket").size(), 1u);

  // The valve end nearer the pick, with its own gasket.
  ASSERT_EQ(run("pick " + path(valve) + " @ 560,0,80"), 0);
  flanges = parts_of_kind("/", "Flange");
  ASSERT_EQ(flanges.size(), 2u);
  std::tie(lo, hi) = box(flanges[1]);
  EXPECT_NEAR(std::max(lo.x, hi.x), 500 - 1.5, 1e-6) << "in front of the first valve flange";
  EXPECT_NEAR(std::min(lo.x, hi.x), 500 - 49.5, 1e-6);
  EXPECT_EQ(parts_of_kind("/", "Gasket").size(), 2u);

  ui_log().messages.clear();
  ASSERT_EQ(run("pick " + path(lone) + " @ 20,900,80"), 1);
  EXPECT_TRUE(messages_contain("Cannot find marked faces on Valve to make connection !"));
  EXPECT_EQ(parts_of_kind("/", "Flange").size(), 2u);

  // The flange on the pump nozzle takes stud bolts through both.
  settings().set("qel_wt1::wt_path", join_path(default_install_dir(), "screws"));
  ui_log().messages.clear();
  ASSERT_EQ(run("complete\nfv_flange_add_screws\n:rotpart1\npick " + path(flanges[0]) + "\n:rotpart2\npick " +
                path(pump) + "\n:bolt-type-p"),
            0);
  EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
  int bolts = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    bolts += to_display(oli::sd_inq_obj_basename(c)).find("Stud_bolt") != std::string::npos;
  EXPECT_EQ(bolts, 4);
}

TEST_F(FlangeTest, WeldedValveEndsByTheirNames) {
  // A body marked as a welded valve: its outer end circles named edge1 and edge2.
  const Value valve = straight("Piping1", "Valve", {0, 0, 0}, {1, 0, 0}, 300);
  oli::sd_attach_item_attribute(valve, "FV_INFO", List{"Typ", "W_VALVE_WHEEL", "Dia1", "DN50"});
  for (const auto& c : circles_of(valve))
    if (std::abs(c.radius - 30.15) < 1e-6) elan::define_element_name(c.edge, c.center.x < 1 ? "edge1" : "edge2");
  ASSERT_EQ(run("fv_flange\n:connection_part\npick /Piping1/Valve @ 290,0,30\npick /Piping1/Valve @ 10,0,30"), 0);
  const auto flanges = parts_of_kind("/Piping1", "Flange");
  ASSERT_EQ(flanges.size(), 2u);
  std::vector<std::pair<double, double>> spans;
  for (const auto& f : flanges) {
    const auto [lo, hi] = box(f);
    spans.emplace_back(std::min(lo.x, hi.x), std::max(lo.x, hi.x));
  }
  std::sort(spans.begin(), spans.end());
  EXPECT_NEAR(spans[0].first, -48, 1e-6);
  EXPECT_NEAR(spans[0].second, 0, 1e-6);
  EXPECT_NEAR(spans[1].first, 300, 1e-6);
  EXPECT_NEAR(spans[1].second, 348, 1e-6);
  EXPECT_TRUE(parts_of_kind("/Piping1", "Gasket").empty()) << "a welded end is no flange face";
}

// ---- mating pairs bolted however they stand ----

// Flanges, a flanged valve and a tilted pump's nozzles with their counter
// flanges, drawn along the axes and turned: every mating pair takes its bolts.
class BoltedPairs : public ModuleJournalTest, public ::testing::WithParamInterface<Turn> {
 protected:
  BoltedPairs()
      : ModuleJournalTest("bolted", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_flange", "fv_flange_valves",
                                     "fv_pump"}) {}
  void SetUp() override {
    ModuleJournalTest::SetUp();
    settings().set("qel_wt1::wt_path", join_path(default_install_dir(), "screws"));
  }
  static std::string dir(const Point3& d) {
    return "dir " + to_display(Value(*oli::sd_vec_normalize(GetParam().dir(d))));
  }
  static std::string at(const Point3& p) { return GetParam().text(p); }
  static int count(const char* prefix) {
    int n = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      n += to_display(oli::sd_inq_obj_basename(c)).rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_P(BoltedPairs, EveryMatingPairTakesItsBolts) {
  SCOPED_TRACE(GetParam().name);
  const std::string flange = "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick ";
  // A DN80 straight with a flange and its counter flange; another with a
  // flange, a flanged valve against it and a counter flange on the valve's
  // far end; a pump DN100 x DN80 with counter flanges on both nozzles.
  const std::string layout =
      "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :pipelen 1000 :origin " + at({0, 0, 0}) + " :zdir " +
      dir({1, 0, 0}) + "\ncomplete\n" + flange + "/Straight1 @ " + at({1000, 44.45, 0}) + " pick /Flange1 @ " +
      at({1040, 0, 80}) + "\ncomplete\n" +
      "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :pipelen 1000 :origin " + at({0, 1000, 0}) + " :zdir " +
      dir({1, 0, 0}) + "\ncomplete\n" + flange + "/Straight2 @ " + at({1000, 1044.45, 0}) + "\ncomplete\n" +
      "fv_flange_valve_handle :pclass \"PN25\" :pipelen 300 :wheel_at_h 150 :wheel_rad 200 :connection_part pick "
      "/Flange3 @ " + at({1040, 1000, 80}) + "\ncomplete\n" + flange + "/FValve1 @ " + at({1300, 1000, 80}) +
      "\ncomplete\n" +
      "fv_pump :pump_table table-select \"FV_PUMP_D\" 14 8 :origin " + at({0, -1500, 0}) + " :zdir " +
      dir({0, 0, 1}) + " :basedir " + dir({1, 0, 0}) + "\ncomplete\n" + flange + "/Pump1 @ " +
      at({450, -1500, 560}) + "\ncomplete\n" + flange + "/Pump1 @ " + at({500, -1450, 360}) + "\ncomplete";
  ASSERT_EQ(run(layout), 0);
  ASSERT_EQ(count("Flange"), 6);
  // Each flange's first hole stands where the layout puts it: half a pitch
  // off the pick at a pipe end, taken from the part met face to face.
  const Point3 first_holes[] = {{1034, 73.9104, -30.6147},     {1083.5, 73.9104, 30.6147},
                                {1034, 1073.9104, -30.6147},   {1385, 1073.9104, 30.6147},
                                {430.6147, -1573.9104, 585.5}, {525.5, -1536.3549, 447.7686}};
  for (int k = 1; k <= 6; ++k) {
    const std::string name = "/Flange" + std::to_string(k);
    SCOPED_TRACE(name);
    std::optional<Point3> first;
    for (const auto& e : oli::get_selection_in_part(SelType::Arc3d, oli::sd_pathname_to_obj(name)))
      if (!first && !oli::sd_inq_item_attribute(e, "FV_SCREW_INFO", "M").is_nil())
        first = GetParam().back(k2::sd_circle_center(*oli::sd_inq_geo_props(e, host::Space::global())));
    ASSERT_TRUE(first);
    EXPECT_LT(oli::sd_vec_length(oli::sd_vec_subtract(*first, first_holes[k - 1])), 1e-3)
        << to_display(Value(*first));
  }
  const std::pair<const char*, const char*> pairs[] = {{"/Flange1", "/Flange2"},
                                                       {"/Flange3", "/FValve1"},
                                                       {"/Flange4", "/FValve1"},
                                                       {"/Flange5", "/Pump1"},
                                                       {"/Flange6", "/Pump1"}};
  for (const auto& [one, two] : pairs) {
    SCOPED_TRACE(std::string(one) + " and " + two);
    int holes = 0;
    for (const auto& e : oli::get_selection_in_part(SelType::Arc3d, oli::sd_pathname_to_obj(one)))
      holes += !oli::sd_inq_item_attribute(e, "FV_SCREW_INFO", "M").is_nil();
    EXPECT_EQ(holes, 8);
    const int studs = count("Stud_bolt");
    ui_log().clear();
    EXPECT_EQ(run(std::string("fv_flange_add_screws :rotpart1 pick ") + one + " :rotpart2 pick " + two +
                  " :bolt-type-p\ncomplete"),
              0);
    EXPECT_TRUE(ui_log().messages.empty()) << ui_log().messages.front();
    EXPECT_EQ(count("Stud_bolt") - studs, holes);
  }
}

// The layouts of the turned-layout table, and a pump stood on
// Z (0, 0.2, 0.98) with X (1, 0, 0).
std::vector<Turn> bolted_turns() {
  std::vector<Turn> out(std::begin(kTurns), std::end(kTurns));
  out.push_back({"pump on Z 0,0.2,0.98", {1, 0, 0}, -std::atan2(0.2, 0.98) * 180 / M_PI, {0, 0, 0}});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, BoltedPairs, ::testing::ValuesIn(bolted_turns()), [](const auto& i) {
  std::string n = i.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
});

// A flange on a pump the designer modelled and recognised goes on the gasket
// face picked, or is refused naming why: never onto the other face.
class RecognisedPumpFlangeTest : public ModuleJournalTest {
 protected:
  RecognisedPumpFlangeTest()
      : ModuleJournalTest("pump_flange", {"fv_common", "fv_straight", "fv_flange", "fv_recognize"}) {}
  static std::vector<std::string> parts() {
    std::vector<std::string> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_part_p(c)) out.push_back(oli::sd_inq_obj_basename(c).as_text());
    return out;
  }
};

TEST_F(RecognisedPumpFlangeTest, TheFlangeGoesOnTheGasketFacePickedOrIsRefused) {
  // A box 600 long with a DN80 stub on its -x face (Gasketface 1) and a plain +x face (Gasketface 2).
  ASSERT_EQ(run("op elan_ui::create_part :owner / :name \"Pump\"\n"
                "op elan_ui::create_workplane :new :name \"Model_wp\" :pt_dir :origin 0,0,0 :normal 0,0,1\n"
                "op ppg_ui::rectangle -300,-150 300,150\n"
                "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Pump :distance 300\n"
                "op elan_ui::create_workplane :new :name \"Stub_wp\" :pt_dir :origin -300,0,150 :normal -1,0,0\n"
                "op ppg_ui::circle :cen_rad 0,0 44.45\n"
                "op ppg_ui::circle :cen_rad 0,0 41.25\n"
                "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Pump :distance 100\n"
                "fv_recognize_pump :face1 pick /Pump @ -400,0,192.85 :dia1 \"DN80\" :face2 pick /Pump @ 300,0,150 "
                ":dia2 \"DN65\"\ncomplete"),
            0);
  ASSERT_EQ(oli::sd_inq_item_attribute(oli::sd_pathname_to_obj("/Pump"), "FV_INFO", "Typ"), Value("PUMP"));
  const std::vector<std::string> pump_only{"Pump"};
  ASSERT_EQ(parts(), pump_only);

  // The plain face has no circle to centre a flange on: refused, nothing built.
  ui_log().clear();
  run("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Pump @ 300,0,150");
  EXPECT_TRUE(messages_contain("Cannot find marked face to determine reference point "));
  EXPECT_EQ(parts(), pump_only) << "no flange on the stub 600 away";

  // The stub's face: the flange and its gasket stand there, outside the pump, DN80.
  ASSERT_EQ(run(":connection_part pick /Pump @ -400,0,192.85\ncomplete"), 0);
  const Value flange = oli::sd_pathname_to_obj("/Flange1");
  ASSERT_FALSE(flange.is_nil());
  EXPECT_EQ(oli::sd_inq_item_attribute(flange, "FV_INFO", "Dia1"), Value("DN80"));
  const auto box = *oli::sd_inq_exact_box(flange);
  EXPECT_LT(box.second.x, -400 + 1e-6);
  EXPECT_NEAR((box.first.y + box.second.y) / 2, 0, 1e-6);
  EXPECT_NEAR((box.first.z + box.second.z) / 2, 150, 1e-6);

  // A box pump with no circle at all is refused, naming why.
  ASSERT_EQ(run("op elan_ui::create_part :owner / :name \"Bare\"\n"
                "op elan_ui::create_workplane :new :name \"Bare_wp\" :pt_dir :origin 0,2000,0 :normal 0,0,1\n"
                "op ppg_ui::rectangle -200,-150 200,150\n"
                "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Bare :distance 300\n"
                "fv_recognize_pump :face1 pick /Bare @ -200,2000,150 :dia1 \"DN80\" :face2 pick /Bare @ 200,2000,150 "
                ":dia2 \"DN65\"\ncomplete"),
            0);
  const auto before = parts();
  ui_log().clear();
  run("fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Bare @ 200,2000,150");
  EXPECT_TRUE(messages_contain("Cannot find marked face to determine reference point "));
  EXPECT_EQ(parts(), before);
}

// A flange takes its size over from a flange, tee or reducer as from a
// straight: the key of the part's first end, built where it is then placed;
// a key the flange table lacks is said, and nothing is built.
class FlangeTakeOverTest : public ModuleJournalTest {
 protected:
  FlangeTakeOverTest()
      : ModuleJournalTest("flange_take_over", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_tee",
                                               "fv_reduction", "fv_flange"}) {}
  static std::vector<Value> flanges() {
    std::vector<Value> out;
    for (const Handle& h : model().tree(model().root()))
      if (oli::sd_inq_item_attribute(Value(h), "FV_INFO", "Typ") == Value("Flange")) out.push_back(Value(h));
    return out;
  }
};

TEST_F(FlangeTakeOverTest, AFlangeTakesTheSizeOfTheFirstEndOfAFlangeTeeOrReducer) {
  struct Case {
    const char* what;
    const char* source;   // builds the part taken over
    const char* pick;
    const char* dia1;     // the flange then built; nullptr: the take-over is refused
    double dy;
    const char* refusal;  // when refused
  };
  const Case cases[] = {
      {"a flange",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN80\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "fv_flange :connection_part pick /Piping1/Straight1 @ 1000,0,44.45\ncomplete",
       "/Piping1/Flange1", "DN80", 88.9, nullptr},
      {"a reducing tee",
       "fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"DN100\" :dia2 \"DN80\" :origin 0,0,0 :zdir dir 1,0,0\ncomplete",
       "/Tee1", "DN100", 114.3, nullptr},
      {"a reducer",
       "fv_reducer :normreihe \"DIN\" :dia1 \"DN150\" :dia2 \"DN100\" :origin 0,0,0 :zdir dir 1,0,0\ncomplete",
       "/Reducer1", "DN150", 168.3, nullptr},
      {"an ANSI tee", "fv_tee :normreihe \"ANSI\" :dia1 \"4\" :origin 0,0,0 :zdir dir 1,0,0\ncomplete", "/Tee1",
       nullptr, 0, "Selected part is for 4 but it is not available for the selected flange type !"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    model().reset();
    ASSERT_EQ(run(c.source), 0) << messages();
    const std::size_t before = flanges().size();
    ui_log().clear();
    const std::string take_over = std::string("fv_flange :same_like_other pick ") + c.pick;
    if (!c.dia1) {
      EXPECT_EQ(run(take_over), 1) << messages();
      EXPECT_TRUE(messages_contain(c.refusal)) << messages();
      EXPECT_EQ(dialog::top()->get("dia1"), Value("DN10")) << "the size held stays";
      EXPECT_EQ(flanges().size(), before);
      ASSERT_EQ(run("cancel"), 0);
      continue;
    }
    EXPECT_EQ(run(take_over + " :origin 0,2000,0 :zdir dir 1,0,0\ncomplete"), 0) << messages();
    const std::vector<Value> built = flanges();
    ASSERT_EQ(built.size(), before + 1);
    const Value flange = built.back();
    EXPECT_EQ(fv(flange, "Dia1"), Value(c.dia1));
    EXPECT_EQ(fv(flange, "Dy"), Value(c.dy));
    const auto [lo, hi] = *oli::sd_inq_exact_box(flange);
    EXPECT_NEAR(std::min(lo.x, hi.x), 0, 1e-6) << "at the typed origin";
    EXPECT_NEAR((lo.y + hi.y) / 2, 2000, 1e-6);
  }
}

}  // namespace
