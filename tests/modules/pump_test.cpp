// The pump command fv_pump, driven by journals as a designer would: a pump
// picked in the ISO 3661 table and placed at a point, Next and Cancel, the
// flange data of the nozzles, and the inputs it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dialog/dialog.hpp"
#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/persistent.hpp"
#include "host/tables.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/files.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "fv/tables.hpp"
#include "fv/nozzle_flange.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

const char* const kAlongZ = "The X direction must not run along the Z direction !";

// Row 5 of the pump table is 65-50-160; column 9 ("132 L") holds base plate 4.
const char* const kMainRoad =
    "fv_pump\n:pump_table table-select \"FV_PUMP_D\" 5 9\n:origin 0,0,0\n:zdir dir 0,0,1\n:basedir dir 1,0,0\n";

class PumpTest : public ModuleJournalTest {
 protected:
  PumpTest() : ModuleJournalTest("pump", {"fv_common", "fv_polygon_pipe", "fv_pump"}) {}

  static std::vector<Value> pumps(const std::string& assy = "/") {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (fv(c, "Typ") == Value("PUMP")) out.push_back(c);
    return out;
  }
  static std::size_t parts_in(const std::string& assy = "/") {
    std::size_t n = 0;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_part_p(c)) ++n;
    return n;
  }
  static dialog::Run& run_of() { return *dialog::top(); }
  static Value var(const char* name) { return run_of().get(name); }
  static double num(const char* name) {
    const Value v = var(name);
    return v.is_number() ? v.as_number() : -1;
  }
};

TEST_F(PumpTest, PumpFromTableCellIsBuiltAsOnePartWithItsNozzleFlanges) {
  ASSERT_EQ(run(kMainRoad), 0);
  // The cell fills base plate, nozzles and pump dimensions; nothing is stored.
  EXPECT_EQ(var("baseplate_nr"), Value(4));
  EXPECT_EQ(num("pump_l1"), 1000.0);
  EXPECT_EQ(num("pump_b1"), 400.0);
  EXPECT_EQ(num("pump_hmax"), 100.0);
  EXPECT_EQ(var("pump_screwd"), Value("M20"));
  EXPECT_EQ(num("pump_h"), 332.0);
  EXPECT_EQ(num("pump_a"), 80.0);
  EXPECT_EQ(num("pump_h2"), 160.0);
  EXPECT_EQ(num("pump_a1"), 80.0);
  EXPECT_EQ(var("pump_dia1"), Value("DN65"));
  EXPECT_EQ(var("pump_dia2"), Value("DN50"));
  EXPECT_EQ(var("pclass"), Value("PN25"));
  EXPECT_TRUE(oli::sd_get_persistent_data("Fluvane", "PUMP_H").is_nil());

  ASSERT_EQ(run("complete"), 0);
  EXPECT_FALSE(dialog::running());
  const auto built = pumps();
  ASSERT_EQ(built.size(), 1u);
  const Value pump = built[0];
  EXPECT_EQ(parts_in(), 1u) << "the flanges are united into the pump";
  EXPECT_EQ(fv(pump, "Standard"), Value("EN 1092-1"));
  EXPECT_EQ(fv(pump, "Dia1"), Value("DN65"));
  EXPECT_EQ(fv(pump, "Dia2"), Value("DN50"));
  EXPECT_TRUE(oli::get_selection_all_at_top().empty()) << "no construction workplane left";

  // Suction sealing face at S = (500, 0, 332), pressure sealing face at D = (420, 0, 492);
  // the pressure flange (d 165) reaches x = 420 + 82.5.
  const auto box = oli::sd_inq_exact_box(pump);
  ASSERT_TRUE(box);
  const Point3 lo = box->first, hi = box->second;
  const Point3 want_lo{-500, -200, 0}, want_hi{502.5, 200, 492};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR((&lo.x)[i], (&want_lo.x)[i], 1e-3) << "axis " << i;
    EXPECT_NEAR((&hi.x)[i], (&want_hi.x)[i], 1e-3) << "axis " << i;
  }

  // The sealing faces, marked for the flange command: DN65 facing +X at x 500, DN50 facing +Z at z 492.
  std::vector<std::pair<std::string, Point3>> faces;
  for (const auto& f : oli::get_selection_in_part(SelType::Plane, pump)) {
    if (oli::sd_inq_item_attribute(f, "FV_FACE_INFO", "MIRRORFACE").is_nil()) continue;
    const auto g = oli::sd_inq_geo_props(f);
    ASSERT_TRUE(g);
    faces.emplace_back(oli::sd_inq_item_attribute(f, "FV_FACE_INFO", "Dia").as_text(), g->center);
  }
  ASSERT_EQ(faces.size(), 2u);
  std::sort(faces.begin(), faces.end(), [](auto& a, auto& b) { return a.first > b.first; });
  EXPECT_EQ(faces[0].first, "DN65");
  EXPECT_NEAR(faces[0].second.x, 500, 1e-6);
  EXPECT_EQ(faces[1].first, "DN50");
  EXPECT_NEAR(faces[1].second.z, 492, 1e-6);

  // 8 + 4 bolt holes of 18 mm: M16 on the back-face edges.
  int screws = 0;
  for (const auto& e : oli::get_selection_in_part(SelType::Arc3d, pump)) {
    const Value m = oli::sd_inq_item_attribute(e, "FV_SCREW_INFO", "M");
    if (m.is_nil()) continue;
    EXPECT_EQ(m, Value(16));
    ++screws;
  }
  EXPECT_EQ(screws, 12);
}

TEST_F(PumpTest, NextBuildsAnotherPumpAndKeepsAllButTheOriginCancelKeepsBoth) {
  ASSERT_EQ(run(kMainRoad), 0);
  ASSERT_EQ(run(":next"), 0);
  EXPECT_EQ(pumps().size(), 1u);
  EXPECT_TRUE(var("origin").is_nil());
  EXPECT_FALSE(var("basedir").is_nil());
  EXPECT_EQ(var("pump_dia1"), Value("DN65"));
  ASSERT_EQ(run(":origin 0,2000,0\n:next"), 0);
  EXPECT_EQ(pumps().size(), 2u);
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(pumps().size(), 2u);
}

// Refusals name their reason, build nothing and keep the dialog with every
// value entered (Next empties the origin only after a pump). Z and X are
// checked as they arrive: the one along the other (within the host's angular
// tolerance) is refused and emptied.
TEST_F(PumpTest, RefusedInputsNameTheReasonBuildNothingAndKeepTheDialog) {
  const std::string picked = "fv_pump\n:pump_table table-select \"FV_PUMP_D\" 5 9\n:origin 0,0,0\n";
  const std::string unpicked = "fv_pump\n:origin 0,0,0\n:zdir dir 0,0,1\n:basedir dir 1,0,0\n";
  struct Case {
    const char* what;
    std::string journal;
    const char* message;
    std::string refused_direction = "";  // emptied as it arrived
  };
  const Case cases[] = {
      {"the DN1 column", "fv_pump\n:pump_table table-select \"FV_PUMP_D\" 5 0\n",
       "Please select a cell with the base plate nr for specific electro motor !"},
      {"a '-' cell", "fv_pump\n:pump_table table-select \"FV_PUMP_D\" 5 3\n",
       "Please select a cell with the base plate nr for specific electro motor !"},
      {"DN keys with an ANSI standard",
       "fv_pump\n:normreihe \"ANSI Welding Neck\"\n:pump_table table-select \"FV_PUMP_D\" 5 9\n",
       "has no flange for the pump nozzles DN65 and DN50"},
      {"OK without X direction", picked + ":zdir dir 0,0,1\ncomplete\n", "X Direction"},
      {"Next without origin", "fv_pump\n:pump_table table-select \"FV_PUMP_D\" 5 9\n:next\n", "Origin"},
      {"a stainless standard", "fv_pump\n:normreihe \"EN 1092-1 (Stainless)\"\n",
       "cannot be used for pump nozzles"},
      {"ANSI Slip On at OK",
       std::string(kMainRoad) + ":normreihe \"ANSI Slip On\"\n:origin 0,0,0\n:zdir dir 0,0,1\ncomplete\n",
       "Flange ANSI Types - Not ready yet !"},
      {"OK without a pump picked", unpicked + "complete", "Please select a pump from table"},
      {"Next without a pump picked", unpicked + ":next", "Please select a pump from table"},
      {"X along Z, then OK", picked + ":zdir dir 0,0,1\n:basedir dir 0,0,2\ncomplete", kAlongZ, "basedir"},
      {"Z against X, then OK", picked + ":basedir dir 1,0,0\n:zdir dir -1,0,0\ncomplete", kAlongZ, "zdir"},
      {"X 1e-7 rad off Z", picked + ":zdir dir 0,0,1\n:basedir dir 0.0000001,0,1\ncomplete", kAlongZ, "basedir"},
      {"X along Z, then Next", picked + ":zdir dir 0,0,1\n:basedir dir 0,0,-1\n:next", kAlongZ, "basedir"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ui_log().clear();
    run(c.journal);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(pumps().empty());
    EXPECT_EQ(parts_in(), 0u);
    ASSERT_TRUE(dialog::running());
    for (const std::string v : {"origin", "zdir", "basedir"}) {
      const bool entered = c.journal.rfind(":" + v + " ") != std::string::npos;
      EXPECT_EQ(!var(v.c_str()).is_nil(), entered && v != c.refused_direction) << v;
    }
    while (dialog::running()) run("cancel");
  }
  // An X slanted to Z is taken square to it: the pump of X along x.
  ui_log().clear();
  ASSERT_EQ(run(picked + ":zdir dir 0,0,1\n:basedir dir 1,0,0\ncomplete"), 0);
  ASSERT_EQ(run(picked + ":zdir dir 0,0,1\n:basedir dir 1,0,1\ncomplete"), 0);
  EXPECT_FALSE(messages_contain(kAlongZ));
  const auto built = pumps();
  ASSERT_EQ(built.size(), 2u);
  const auto a = oli::sd_inq_exact_box(built[0]), b = oli::sd_inq_exact_box(built[1]);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(oli::sd_vec_equal_p(a->first, b->first, 1e-6) && oli::sd_vec_equal_p(a->second, b->second, 1e-6));
}

// A nozzle flange row the table refuses (the DN50 row of PN16 with 0 bolt
// holes) refuses OK in one message: the row's, not a second that the table
// has no such flange.
TEST_F(PumpTest, ANozzleFlangeRowTheTableRefusesIsNamedOnce) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("fluvane_pump_rows_" + std::to_string(::getpid()));
  ASSERT_TRUE(use_data_with(dir, "pipdat18c.dat", "102  45  8   18  2  6   4   18", "102  45  8   18  2  6   0   18"));
  ASSERT_EQ(run(std::string(kMainRoad).insert(std::string("fv_pump\n").size(), ":pclass \"PN16\"\n")), 0);
  ui_log().clear();
  EXPECT_EQ(run("complete"), 1);
  EXPECT_EQ(ui_log().messages, std::vector<std::string>{"pump.jou:1:1: The flange row DN50 has no valid number of bolt holes (0.0) !"})
      << messages();
  EXPECT_TRUE(pumps().empty());
  while (dialog::running()) run("cancel");
  std::filesystem::remove_all(dir);
}

// Typed sizes that leave the casing no radius or no length are refused where
// they are typed (TypedSizesTest); set from elsewhere, the build refuses them
// with the same text and builds nothing.
TEST_F(PumpTest, SizesThatLeaveNoCasingBuildNothing) {
  ASSERT_EQ(run("fv_pump\n:pump_table table-select \"FV_PUMP_D\" 5 9\n"), 0);
  run_of().set("pump_h2", Value(48.0));
  ui_log().clear();
  run(":origin 0,0,0\n:zdir dir 0,0,1\n:basedir dir 1,0,0\n:next");
  EXPECT_TRUE(messages_contain("The height H2 48.0 must be bigger than 48.0, the length of the pressure flange"));
  EXPECT_TRUE(pumps().empty());
  EXPECT_EQ(parts_in(), 0u);
}

TEST_F(PumpTest, ASlipOnFlangeRefusesOkUntilABuiltTypeIsChosen) {
  ASSERT_EQ(run(std::string(kMainRoad) + ":normreihe \"ANSI Slip On\"\ncomplete\n"), 1);
  ASSERT_TRUE(dialog::running()) << "OK is refused, the values stay";
  EXPECT_EQ(var("normreihe"), Value("ANSI Slip On"));
  EXPECT_TRUE(pumps().empty());
  // Back to the welding-neck flanges of the main road, OK builds.
  ASSERT_EQ(run(":normreihe \"EN 1092-1\"\n:pump_table table-select \"FV_PUMP_D\" 5 9\n:origin 0,0,0\n:zdir dir 0,0,1\n"
                "complete\n"), 0);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(pumps().size(), 1u);
}

// The nozzle flange alone, in the frame the pump gives it: bolt holes half a
// pitch off the workplane's u axis, "edge1" on the weld end of both forms.
TEST_F(PumpTest, NozzleFlangeAloneMarksItsHolesAndItsWeldEnd) {
  struct Case {
    int code;
    const char* file;
    const char* pclass;
    const char* key;
    double weld_end_radius;  // the outer circle of the weld end: the hub, or the ANSI root face
    std::vector<double> hole_angles;  // degrees from u, sorted
    const char* screw;
  };
  const Case cases[] = {
      {1, "pipdat18c.dat", "PN16", "DN50", 60.3 / 2, {45, 135, 225, 315}, "16"},
      {4, "pipdat44.dat", "150", "2", 52.5 / 2 + 1.6, {45, 135, 225, 315}, "ANSI"},
  };
  const Point3 origin{100, 200, 300}, n{0, 0, 1};
  const Value wp = elan_ui::create_workplane_pt_dir(origin, n, {.name = "Probe", .owner = {}});
  const Point3 u = oli::sd_inq_wp_u_dir(wp).as_point3(), v = oli::sd_inq_wp_v_dir(wp).as_point3();
  elan::delete_3d(wp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(fv::read_flange_data(c.code, c.file, c.pclass));
    const auto dims = fv::flange_lookup(c.code, c.key);
    ASSERT_TRUE(dims);
    const Value part = fv::create_nozzle_flange(oli::sd_pathname_to_obj("/"), "Flange", *dims, c.key, origin, n);
    ASSERT_FALSE(part.is_nil());
    EXPECT_EQ(oli::sd_inq_item_attribute(part, "FV_SCREWHOLE", "Typ"), Value("x"));
    std::vector<double> angles;
    // A hole cutting into an ANSI flange's rim fillet leaves an arc.
    List edges = oli::get_selection_in_part(SelType::Circle3d, part, true);
    for (const auto& e : oli::get_selection_in_part(SelType::Arc3d, part, true))
      if (std::find(edges.begin(), edges.end(), e) == edges.end()) edges.push_back(e);
    for (const auto& e : edges) {
      const Value m = oli::sd_inq_item_attribute(e, "FV_SCREW_INFO", "M");
      if (m.is_nil()) continue;
      EXPECT_EQ(to_display(m), c.screw);
      const auto g = oli::sd_inq_geo_props(e);
      ASSERT_TRUE(g);
      const Point3 d = oli::sd_vec_subtract(k2::sd_circle_center(*g), origin);
      double a = std::atan2(host::dot(d, v), host::dot(d, u)) * 180 / M_PI;
      if (a < 0) a += 360;
      angles.push_back(a);
    }
    std::sort(angles.begin(), angles.end());
    ASSERT_EQ(angles.size(), c.hole_angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i) EXPECT_NEAR(angles[i], c.hole_angles[i], 1e-6);
    const Value edge1 = oli::sd_edge_name_to_elem("edge1", part);
    ASSERT_FALSE(edge1.is_nil()) << "the weld-end circle is named";
    const auto ring = oli::sd_inq_geo_props(edge1);
    EXPECT_NEAR(k2::sd_circle_radius(*ring), c.weld_end_radius, 1e-6);
    EXPECT_NEAR(oli::sd_vec_length(oli::sd_vec_subtract(k2::sd_circle_center(*ring), origin)), 0, 1e-6);
    int marked = 0;
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, part))
      if (oli::sd_inq_item_attribute(f, "FV_FACE_INFO", "Dia") == Value(c.key)) ++marked;
    EXPECT_EQ(marked, 1) << "one sealing face names the key";
    elan::delete_3d(part);
  }
}

TEST_F(PumpTest, RegistrationFilesEveryTransitionAndOffersNineTypes) {
  EXPECT_EQ(dialog::gui_keys("fv_pump").size(), 116u);
  const Value types = plist_get(dialog::range_plist("fv_pump"), Value::kw("normreihe"));
  ASSERT_TRUE(types.is_list());
  EXPECT_EQ(types.as_list().size(), 9u);
  EXPECT_EQ(types.as_list()[0], Value("EN 1092-1"));
  EXPECT_EQ(types.as_list()[1], Value("EN 1092-1"));
}

TEST_F(PumpTest, ClassAndStandardSelectTheFlangeSectionAndOfferItsKeysToBothNozzles) {
  ASSERT_EQ(run("fv_pump\n:pclass \"PN40\"\n"), 0);
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "PCLASS_1092"), Value("PN40"));
  EXPECT_EQ(var("pclass"), Value("PN40"));
  // The first key of section "PN40" of pipdat18e.dat.
  const Value first = var("pump_dia1");
  ASSERT_TRUE(first.is_text());
  EXPECT_EQ(var("pump_dia2"), first);
  EXPECT_EQ(first.as_text().rfind("DN", 0), 0u);
  ASSERT_EQ(run("cancel\nfv_pump\n"), 0);
  EXPECT_EQ(var("pclass"), Value("PN40")) << "the class remembered for the standard comes back";

  ASSERT_EQ(run(":normreihe \"ANSI Threaded\"\n"), 0);
  EXPECT_EQ(var("pclass"), Value("400"));
  EXPECT_TRUE(oli::sd_get_persistent_data("Fluvane", "PCLASS_ANSI").is_nil());
  ASSERT_TRUE(var("pump_dia1").is_text());
  EXPECT_NE(var("pump_dia1").as_text().rfind("DN", 0), 0u) << "NPS keys of pipdat46.dat";

  // A stored class the standard does not offer gives way to its default.
  oli::sd_set_persistent_data("Fluvane", "PCLASS_ANSI", Value("PN16"));
  ASSERT_EQ(run(":normreihe \"ANSI Welding Neck\"\n"), 0);
  EXPECT_EQ(var("pclass"), Value("400"));
}

// A class or standard change keeps each nozzle size of the pump picked when
// the new section holds it, whichever comes first, and the pump is built with
// them; a size the section lacks takes its first key and is named.
TEST_F(PumpTest, AClassChangeKeepsTheNozzleSizesTheNewSectionHolds) {
  const std::string pick = ":pump_table table-select \"FV_PUMP_D\" 5 9\n";
  struct Case {
    std::string journal;
    const char* dia1;
    const char* dia2;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {pick + ":pclass \"PN40\"\n", "DN65", "DN50", {}},
      {":pclass \"PN40\"\n" + pick, "DN65", "DN50", {}},
      {pick + ":pclass \"PN10\"\n:pclass \"PN100\"\n", "DN65", "DN50", {}},
      {pick + ":normreihe \"ANSI Welding Neck\"\n",
       "1/2",
       "1/2",
       {"ANSI Welding Neck 400 has no flange for the suction nozzle DN65 - it takes 1/2 !",
        "ANSI Welding Neck 400 has no flange for the pressure nozzle DN50 - it takes 1/2 !"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    ui_log().clear();
    ASSERT_EQ(run("fv_pump\n" + c.journal), 0);
    EXPECT_EQ(var("pump_dia1"), Value(c.dia1));
    EXPECT_EQ(var("pump_dia2"), Value(c.dia2));
    for (const auto& m : c.messages) EXPECT_TRUE(messages_contain(m)) << m;
    EXPECT_EQ(messages_contain("has no flange for the"), !c.messages.empty());
    ASSERT_EQ(run(":origin 0,0,0\n:zdir dir 0,0,1\n:basedir dir 1,0,0\ncomplete"), 0);
    const auto built = pumps();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(fv(built[0], "Dia1"), Value(c.dia1));
    EXPECT_EQ(fv(built[0], "Dia2"), Value(c.dia2));
    elan::delete_3d(built[0]);
  }
}

TEST_F(PumpTest, TableLinesThatDoNotFitAreReportedAndTheOthersRead) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("fluvane_pump_tables_" + std::to_string(::getpid()));
  fs::create_directories(dir / "data");
  const fs::path real = fs::path(default_install_dir()) / "data";
  fs::copy_file(real / "pump_iso_3661_baseplate1.dat", dir / "data" / "pump_iso_3661_baseplate1.dat");
  {
    std::ofstream f(dir / "data" / "pump_iso_3661_dimensions.dat", std::ios::binary);
    f << "# sizes\r\n"
      << "50,32,125,2,2,2,2,3,-,-,-,-,-,-,-,-,-,-,-,-,-,312,80,140,80  # trailing comment\r\n"
      << "50,32,160,-,2,2,2,3,3,-,-,-,-,-,-,-,-,-,-,-,312,80,140,80\r\n"          // 24 fields
      << "50,32,160,-,2,2,2,3,3,-,-,-,-,-,-,-,-,-,-,-,-,-,312,80,140,80\r\n"      // 26 fields
      << "65,50,160,-,-,-,2,3,3,4,4,-,-,-,-,-,-,-,-,-,-,,80,160,80\r\n"           // HMAX empty
      << "65,50,125,-,2,2,2,3,3,-,-,-,-,-,-,-,-,-,-,-,-,312,80,140,80\r\n";
  }
  const Value saved = settings().get("fv_path");
  settings().set("fv_path", Value(dir.string()));
  ASSERT_EQ(run("fv_pump\n"), 3) << "each line left out is a refusal";
  const LogicalTable* t = tables().logical("FV_PUMP_L");
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->rows.size(), 2u);
  EXPECT_EQ(t->rows[0].back(), Value(80)) << "the trailing comment and CR are gone";
  const auto shown = [](const std::string& text) {
    const auto& box = ui_log().output_box;
    return std::count_if(box.begin(), box.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  EXPECT_EQ(shown("Line Nr. 3 - 25 values expected !"), 1);
  EXPECT_EQ(shown("Line Nr. 4 - 25 values expected !"), 1);
  EXPECT_EQ(shown("Line Nr. 5 - HMAX is not a number !"), 1);
  ASSERT_EQ(run("cancel\n"), 0);

  // A missing file: its message, the table not offered, no rows of the earlier start shown.
  fs::remove(dir / "data" / "pump_iso_3661_dimensions.dat");
  ui_log().clear();
  ASSERT_EQ(run("fv_pump\n"), 1) << "the pump command cannot offer its pumps";
  EXPECT_TRUE(messages_contain("File with pump standard dimensions not found !"));
  EXPECT_FALSE(functions().call("fv_pump_show_pump_table").truthy());
  run(":pump_table table-select \"FV_PUMP_D\" 0 9\n");
  EXPECT_TRUE(var("pump_l1").is_nil());
  run("cancel\n");
  settings().set("fv_path", saved);
  fs::remove_all(dir);
}

TEST_F(PumpTest, CasingRadiusIsLimitedByPlateWidthShaftHeightAndPressureFlange) {
  struct Case {
    const char* what;
    const char* change;
    double radius;
  };
  // 65-50-160 on base plate 4: H2 - w2 = 160 - 48 = 112 rules unless changed.
  const Case cases[] = {
      {"pressure flange", "", 112},
      {"narrow plate", ":bp_parameters_expand :pump_b1 200\n", 200 / 2.1},
      {"low pressure nozzle", ":pump_parameters_expand :pump_h2 100\n", 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(run(std::string(kMainRoad) + c.change + "complete\n"), 0);
    const auto built = pumps();
    ASSERT_EQ(built.size(), 1u);
    bool casing = false, nozzle = false;
    for (const auto& f : oli::get_selection_in_part(SelType::Cylinder, built[0])) {
      const auto g = oli::sd_inq_geo_props(f);
      if (!g) continue;
      casing = casing || std::abs(g->radius - c.radius) < 1e-6;
      nozzle = nozzle || std::abs(g->radius - 60.3 / 2) < 0.02;  // DN50 weld end
    }
    EXPECT_TRUE(casing);
    EXPECT_TRUE(nozzle);
    elan::delete_3d(built[0]);
  }
}

TEST_F(PumpTest, AnOriginOnAPlanarFaceTakesItsNormalAsZ) {
  ASSERT_EQ(run(kMainRoad), 0);
  ASSERT_EQ(run(":next\n:zdir dir 0,1,0\n"), 0);
  // The top of the first pump's base plate, clear of the motor feet.
  ASSERT_FALSE(oli::get_selection_face_at({-450, 150, 100}).is_nil());
  ASSERT_EQ(run(":origin -450,150,100\n"), 0);
  EXPECT_FALSE(var("plan-face").is_nil());
  const auto z = var("zdir");
  ASSERT_TRUE(z.is_list());
  const Point3* n = z.as_list().front().point3_if();
  ASSERT_NE(n, nullptr);
  EXPECT_NEAR(n->z, 1, 1e-9);
}

}  // namespace
