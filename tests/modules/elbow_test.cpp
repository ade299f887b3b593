// The elbow command fv_elbow, driven by journals as a designer would: elbows at
// the open end of a straight, their solid and marks, turning them, runs that
// go on from the elbow's free end, take-over, Edit and refused sizes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/journal.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/session.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "module_journal_test.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Circle {
  Point3 center;
  double radius;
};

std::vector<Circle> circles_of(const Value& part) {
  std::vector<Circle> out;
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
    if (auto rec = oli::sd_inq_geo_props(e)) out.push_back({k2::sd_circle_center(*rec), k2::sd_circle_radius(*rec)});
  return out;
}

bool near(const Point3& a, const Point3& b, double tol = 1e-6) {
  return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z) < tol;
}

std::string show(const Point3& p) { return to_display(Value(p)); }

class ElbowTest : public ModuleJournalTest {
protected:
  ElbowTest() : ModuleJournalTest("elbow", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow"}) {}

  static std::vector<Value> elbows_in(const std::string& assy) {
    std::vector<Value> out;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj(assy)))
      if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("ELBOW")) out.push_back(c);
    return out;
  }

  // The centre of the elbow's end that is not at start.
  static Point3 free_end(const Value& elbow, const Point3& start) {
    for (const auto& c : circles_of(elbow))
      if (!near(c.center, start, 1e-3)) return c.center;
    ADD_FAILURE() << "no free end";
    return {};
  }
};

// ---------------------------------------------------------------------------

TEST_F(ElbowTest, RegistersTheDialogWithItsSeventyEightGuiUpdates) {
  ASSERT_TRUE(dialog::is_command("fv_elbow"));
  EXPECT_EQ(dialog::gui_keys("fv_elbow").size(), 78u);
  EXPECT_EQ(dialog::dialog_title("fv_elbow"), "ELBOW");
  const auto& keys = dialog::gui_keys("fv_elbow");
  for (const char* k : {"pers::on-fv_elbow-editp->top-prompt", "pers::fv_elbow-top-opt->go_to_dialog",
                        "pers::fv_elbow-plan-face-cancelled->top-opt", "pers::fv_elbow-connection_part->top-prompt"})
    EXPECT_NE(std::find(keys.begin(), keys.end(), k), keys.end()) << k;
  // Loading the module again replaces the registration.
  load_module(default_module_dir(), "fv_elbow");
  EXPECT_EQ(dialog::gui_keys("fv_elbow").size(), 78u);
  EXPECT_EQ(std::count(dialog::actions().begin(), dialog::actions().end(), dialog::actions().back()), 1);
}

TEST_F(ElbowTest, StartsWithTheStoredTypeItsRememberedDiameterAndTheStandardWall) {
  ASSERT_EQ(run("fv_elbow"), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("normreihe"), Value("DIN"));
  EXPECT_EQ(r.get("datafilname"), Value("pipdat12.dat"));
  EXPECT_EQ(r.get("dia1"), Value("DN50"));
  // DN50 rows 2.0, 2.9 s, 3.6, 5.6 in file order: choices from the last row.
  const Value range = plist_get(dialog::range_plist("fv_elbow"), Value::kw("t1_do"));
  EXPECT_NE(to_display(range).find("\"2.9 (S)\""), std::string::npos) << to_display(range);
  EXPECT_EQ(r.get("t1_do"), Value(2));
  EXPECT_EQ(r.get("t1"), Value(2.9));
  EXPECT_EQ(r.get("dy"), Value(60.3));
  EXPECT_EQ(r.get("rad"), Value(76.0));
  EXPECT_DOUBLE_EQ(r.get("ang1").as_number(), kPi / 2);
  EXPECT_DOUBLE_EQ(r.get("delang").as_number(), kPi / 2);
  EXPECT_EQ(r.get("pipe_owner"), oli::sd_pathname_to_obj("/"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "ELBOW_TYPE"), Value("DIN"));

  // Another diameter is remembered for the type; a stored type that is none of
  // the five falls back to "DIN".
  ASSERT_EQ(run(":dia1 \"DN80\"\ncancel"), 0);
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "ELBOW_DIA1_DIN"), Value("DN80"));
  oli::sd_set_persistent_data("Fluvane", "ELBOW_TYPE", Value("../../etc"));
  ASSERT_EQ(run("fv_elbow"), 0);
  EXPECT_EQ(dialog::top()->get("normreihe"), Value("DIN"));
  EXPECT_EQ(dialog::top()->get("dia1"), Value("DN80"));
}

TEST_F(ElbowTest, ElbowAtTheEndOfAStraightTurnsAndTheRunGoesOnFromItsFreeEnd) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_elbow\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30"), 0);

  auto elbows = elbows_in("/Piping1");
  ASSERT_EQ(elbows.size(), 1u) << "the elbow goes into the straight's assembly";
  const Value elbow = elbows[0];
  const Point3 O{1000, 0, 0};
  // Its first end circles lie at the connection point.
  int at_o = 0;
  for (const auto& c : circles_of(elbow))
    if (near(c.center, O)) {
      ++at_o;
      EXPECT_TRUE(std::abs(c.radius - 30.15) < 1e-6 || std::abs(c.radius - 27.25) < 1e-6) << c.radius;
    }
  EXPECT_EQ(at_o, 2);
  // A quarter torus of bend radius 76 swept by the DN50 wall.
  const double area = kPi * (30.15 * 30.15 - 27.25 * 27.25);
  EXPECT_NEAR(oli::part_volume(elbow), area * 2 * kPi * 76 / 4, 1e-3);
  EXPECT_EQ(fv(elbow, "Typ"), Value("ELBOW"));
  EXPECT_EQ(fv(elbow, "Standard"), Value("DIN 2605"));
  EXPECT_EQ(fv(elbow, "Dia1"), Value("DN50"));
  EXPECT_EQ(fv(elbow, "Dy"), Value(60.3));
  EXPECT_EQ(fv(elbow, "t"), Value(2.9));
  EXPECT_EQ(fv(elbow, "Rad"), Value(76.0));
  EXPECT_DOUBLE_EQ(fv(elbow, "Ang").as_number(), kPi / 2);
  EXPECT_EQ(fv(elbow, "Edited"), Value(0));
  EXPECT_EQ(oli::sd_inq_item_attribute(elbow, "FV_COLOR", "C"), Value(-1));

  // The free end: one bend radius along the pipe and one across it.
  const Point3 bend_centre{1076, 0, 0};
  const Point3 e0 = free_end(elbow, O);
  EXPECT_NEAR(e0.x, 1076, 1e-6) << show(e0);
  EXPECT_NEAR(std::hypot(e0.y, e0.z), 76, 1e-6) << show(e0);
  // The placement is used up; the dialog asks for the next part to connect to.
  dialog::Run& r = *dialog::top();
  EXPECT_TRUE(r.get("origin").is_nil());
  EXPECT_TRUE(r.get("zdir").is_nil());
  EXPECT_TRUE(r.get("connection_part").is_nil());
  EXPECT_EQ(dialog::waiting_variable(), "connection_part");

  // "Rot +", "Rot +", "Rot -": quarter turns about the pipe axis through the
  // connection point.
  auto offset = [&](const Point3& e) { return oli::sd_vec_subtract(e, bend_centre); };
  ASSERT_EQ(run(":rotp"), 0);
  const Point3 e1 = free_end(elbow, O);
  ASSERT_EQ(run(":rotp"), 0);
  const Point3 e2 = free_end(elbow, O);
  ASSERT_EQ(run(":rotm"), 0);
  const Point3 e3 = free_end(elbow, O);
  EXPECT_TRUE(near(offset(e1), cross(Point3{1, 0, 0}, offset(e0)))) << show(e1);
  EXPECT_TRUE(near(offset(e2), oli::sd_vec_scale(offset(e0), -1.0))) << show(e2);
  EXPECT_TRUE(near(e3, e1)) << show(e3);
  EXPECT_EQ(at_o, 2);
  int still_at_o = 0;
  for (const auto& c : circles_of(elbow)) still_at_o += near(c.center, O) ? 1 : 0;
  EXPECT_EQ(still_at_o, 2) << "the first end face stays in place";
  EXPECT_DOUBLE_EQ(dialog::top()->get("rotang").as_number(), kPi / 2);

  // The run goes on from the free end: a straight connected there starts at its
  // centre and leaves along the elbow's end direction.
  const Point3 out_dir = oli::sd_vec_normalize(offset(e3)).value();
  if (dialog::is_command("fv_straight")) {
    run("complete\nfv_straight\n:pipelen 500\n:connection_part\npick " + to_display(oli::sd_inq_obj_pathname(elbow)) +
        " @ " + std::to_string(e3.x) + "," + std::to_string(e3.y) + "," + std::to_string(e3.z));
    int straights_on_end = 0;
    Value on_end;
    for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1")))
      if (fv(c, "Typ") == Value("STRAIGHT"))
        for (const auto& k : circles_of(c))
          if (near(k.center, e3, 1e-6)) ++straights_on_end, on_end = c;
    EXPECT_EQ(straights_on_end, 2) << "the straight starts on the elbow's free end";
    // That end is taken now: free again for the next elbow.
    while (dialog::running()) run("complete");
    if (!on_end.is_nil()) elan::delete_3d(on_end);
  }
  // Another elbow set on the free end continues from there, bending on.
  if (!dialog::running() || dialog::stack().back() != "fv_elbow") {
    while (dialog::running()) run("complete");
    ASSERT_EQ(run("fv_elbow"), 0);
  }
  const std::string at = std::to_string(e3.x) + "," + std::to_string(e3.y) + "," + std::to_string(e3.z);
  ASSERT_EQ(run(":connection_part\npick " + to_display(oli::sd_inq_obj_pathname(elbow)) + " @ " + at), 0);
  elbows = elbows_in("/Piping1");
  ASSERT_EQ(elbows.size(), 2u);
  const Value second = elbows[1] == elbow ? elbows[0] : elbows[1];
  int shared = 0;
  for (const auto& c : circles_of(second)) shared += near(c.center, e3, 1e-6) ? 1 : 0;
  EXPECT_EQ(shared, 2) << "the next elbow starts on the free end";
  const auto rotvec = dialog::top()->get("rotvec").as_point3();
  EXPECT_TRUE(near(rotvec, out_dir, 1e-9)) << show(rotvec) << " leaves the first elbow along its end direction";
  EXPECT_EQ(run("complete"), 0);
  EXPECT_EQ(elbows_in("/Piping1").size(), 2u) << "OK keeps the elbows";
}

TEST_F(ElbowTest, FreePlacementAndTheOrientationOfTheNextElbow) {
  // Origin and direction typed: the elbow bends by the host's u direction;
  // after "Rot +" before any build the first elbow comes out turned.
  ASSERT_EQ(run("fv_elbow\n:rotp\n:origin 0,0,0\n:zdir\ndir 0,0,1"), 0);
  auto elbows = elbows_in("/");
  ASSERT_EQ(elbows.size(), 1u);
  const Point3 e = free_end(elbows[0], {0, 0, 0});
  EXPECT_NEAR(e.z, 76, 1e-6);
  EXPECT_NEAR(std::hypot(e.x, e.y), 76, 1e-6);
  // A size change after the build builds nothing: the placement is used up.
  ASSERT_EQ(run(":dia1 \"DN80\""), 0);
  EXPECT_EQ(elbows_in("/").size(), 1u);
  // Entering the rotation step changes no geometry.
  ASSERT_EQ(run(":delang 45"), 0);
  EXPECT_EQ(elbows_in("/").size(), 1u);
  EXPECT_EQ(run("cancel"), 0);
  EXPECT_EQ(elbows_in("/").size(), 1u) << "Cancel keeps what was built";
  EXPECT_FALSE(dialog::running());
}

// A size no elbow can have is refused where it is typed: the dialog keeps the
// value it had, and a placement builds the elbow of the sizes kept. (A size
// against another, a radius against the outside diameter, is judged at the
// build: TypedSizesTest.ASizeAgainstTheOthersIsJudgedAtTheBuildWhateverTheOrder.)
TEST_F(ElbowTest, RefusesSizesThatMakeNoElbowAndStaysOpen) {
  struct Case {
    std::string input;
    std::string message;
    const char* var;
  };
  const Case cases[] = {
      {":dia1 \"DN999\"", "", "dia1"},  // not in the table: the host's range error
      {":editp :on\n:rad 0", "The bend radius must be greater than 0", "rad"},
      {":editp :on\n:rad -5", "The bend radius must be greater than 0", "rad"},
      {":ang1 0", "The bend angle must be greater than 0", "ang1"},
      {":ang1 0.0001", "The bend angle must be greater than 0 and less than 360 degrees !", "ang1"},
      {":ang1 360", "The bend angle must be greater than 0 and less than 360 degrees !", "ang1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    ASSERT_EQ(run("fv_elbow"), 0);
    const Value before = dialog::top()->get(c.var);
    ui_log().messages.clear();
    EXPECT_EQ(run(c.input), 1) << "the input is refused";
    EXPECT_FALSE(ui_log().messages.empty()) << "a message is shown";
    EXPECT_TRUE(dialog::running());
    EXPECT_EQ(dialog::top()->get(c.var), before) << "the refused value is not taken";
    if (!c.message.empty()) {
      EXPECT_TRUE(messages_contain(c.message)) << ui_log().messages.back();
      EXPECT_TRUE(elbows_in("/").empty()) << "nothing is built from the refused size";
      ASSERT_EQ(run(":origin 0,0,0\n:zdir\ndir 1,0,0"), 0);
      ASSERT_EQ(elbows_in("/").size(), 1u) << "the sizes kept build the elbow";
      EXPECT_EQ(fv(elbows_in("/")[0], "Rad"), Value(76.0));
    }
    run("cancel");
    model().reset();
  }
}

// Placement and rotation steps no elbow can have: refused with a message.
TEST_F(ElbowTest, OriginOutsideModelSpaceAndBadRotationStepsAreRefused) {
  // The refused origin is a journal error; the dialog goes on.
  ASSERT_EQ(run("fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :origin 1e308,0,0 :zdir dir 1,0,0"), 1);
  EXPECT_TRUE(messages_contain("lies outside model space"));
  EXPECT_TRUE(elbows_in("/").empty());
  ASSERT_EQ(run(":delang 30"), 0);
  for (const char* step : {"0", "-5", "1e308"}) {
    SCOPED_TRACE(step);
    ui_log().messages.clear();
    run(std::string(":delang ") + step);
    EXPECT_TRUE(messages_contain("The rotation step must be greater than 0 and not more than 360 degrees !"));
    EXPECT_NEAR(dialog::top()->get("delang").as_number(), kPi / 6, 1e-12);
  }
  // The accepted step turns the elbow.
  ASSERT_EQ(run(":origin 0,0,0 :zdir dir 1,0,0 :rotp"), 0);
  ASSERT_EQ(elbows_in("/").size(), 1u);
  EXPECT_NEAR(dialog::top()->get("rotang").as_number(), kPi / 6, 1e-12);
}

TEST_F(ElbowTest, EditOffRestoresTheTableSizesAndTheMarkFollowsThem) {
  ASSERT_EQ(run("fv_elbow\n:editp :on\n:rad 120\n:editp :off\n:origin 0,0,0\n:zdir\ndir 1,0,0"), 0);
  auto elbows = elbows_in("/");
  ASSERT_EQ(elbows.size(), 1u);
  EXPECT_EQ(fv(elbows[0], "Rad"), Value(76.0));
  EXPECT_EQ(fv(elbows[0], "Edited"), Value(0));
}

TEST_F(ElbowTest, TakeOverReadsBothFormsOfStandard) {
  // A pipe-run straight says "DIN", a completed straight "DIN 2448", an elbow
  // "DIN 2605": each selects the DIN elbow table and its diameter.
  struct Case {
    std::string standard;
    std::string dia;
    double dy, t;
  };
  const Case cases[] = {{"DIN", "DN80", 88.9, 3.2}, {"DIN 2448", "DN100", 114.3, 3.6}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standard);
    const std::string name = "Source" + std::to_string(++n);
    straight("Piping1", name, {0, 500.0 * n, 0}, {1, 0, 0}, 300, c.standard, c.dia, c.dy, c.t);
    ASSERT_EQ(run("fv_elbow\n:normreihe \"ANSI\"\n:same_like_other\npick /Piping1/" + name), 0);
    dialog::Run& r = *dialog::top();
    EXPECT_EQ(r.get("normreihe"), Value("DIN"));
    EXPECT_EQ(r.get("dia1"), Value(c.dia));
    EXPECT_EQ(r.get("t1"), Value(c.t));
    EXPECT_EQ(r.get("dy"), Value(c.dy));
    run("cancel");
  }
  // An edited elbow hands over its typed sizes and its angle.
  ASSERT_EQ(run("fv_elbow\n:editp :on\n:rad 200\n:ang1 45\n:origin 0,0,0\n:zdir\ndir 0,1,0\ncomplete"), 0);
  auto src = elbows_in("/Piping1");
  ASSERT_EQ(src.size(), 1u);
  ASSERT_EQ(run("fv_elbow\n:same_like_other\npick " + to_display(oli::sd_inq_obj_pathname(src[0]))), 0);
  dialog::Run& r = *dialog::top();
  EXPECT_EQ(r.get("editp"), Value(true));
  EXPECT_EQ(r.get("rad"), Value(200.0));
  EXPECT_NEAR(r.get("ang1").as_number(), kPi / 4, 1e-12);
  EXPECT_TRUE(messages_contain("Edited t1:" + to_display(fv(src[0], "t"))));
}

TEST_F(ElbowTest, ConnectionRefusals) {
  // A part without marks, and a straight of a diameter the elbow table lacks.
  Value plain = straight("Piping1", "Plain", {0, 0, 0}, {1, 0, 0}, 200);
  oli::sd_detach_item_attribute(plain, "FV_INFO");
  straight("Piping1", "Odd", {0, 500, 0}, {1, 0, 0}, 200, "DIN", "DN7", 10, 1);
  ASSERT_EQ(run("fv_elbow\n:connection_part\npick /Piping1/Plain @ 200,0,30"), 1);
  EXPECT_TRUE(messages_contain("Not a Fluvane object !\nPlease select position and direction manually !"));
  ui_log().messages.clear();
  ASSERT_EQ(run("pick /Piping1/Odd @ 200,500,5"), 1);
  EXPECT_TRUE(messages_contain("Selected part is for DN7 but it is not available for the selected elbow type !"));
  EXPECT_TRUE(elbows_in("/Piping1").empty());
  EXPECT_EQ(dialog::top()->get("dia1"), Value("DN50"));
  EXPECT_TRUE(dialog::top()->get("origin").is_nil());
}

// The designer's objects that carry the names of the command's helpers.
TEST_F(ElbowTest, ADesignersWorkplaneNamedLikeTheTemporaryOneIsNeverTouched) {
  ASSERT_EQ(run("op elan_ui::create_workplane :new :name \"Qel_temp_wp\" :pt_dir :origin 0,0,6000 :normal 0,0,1\n"
                "fv_elbow :normreihe \"DIN\" :dia1 \"DN50\" :origin 0,0,0 :zdir dir 1,0,0\ncomplete"),
            0);
  const Value mine = oli::sd_pathname_to_obj("/Qel_temp_wp");
  ASSERT_TRUE(oli::sd_inq_workplane_p(mine));
  EXPECT_TRUE(oli::sd_vec_equal_p(oli::sd_inq_wp_origin(mine), Value(Point3{0, 0, 6000})));
  EXPECT_EQ(elbows_in("/").size(), 1u);
  // The command's own workplane is gone again.
  int wps = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/"))) wps += oli::sd_inq_workplane_p(c);
  EXPECT_EQ(wps, 1);
}

TEST_F(ElbowTest, TakeOverOfAWallThatIsNotANumberNamesIt) {
  Value src = straight("Piping1", "Source", {0, 0, 0}, {1, 0, 0}, 300);
  oli::sd_attach_item_attribute(src, "FV_INFO",
                                List{"Typ", "STRAIGHT", "Standard", "DIN", "Dia1", "DN80", "Dy", Value(88.9), "t",
                                     "3,2"});
  ASSERT_EQ(run("fv_elbow\n:same_like_other\npick /Piping1/Source"), 1);
  EXPECT_TRUE(messages_contain(
      "The wall thickness \"3,2\" of the selected part is not a number - the wall thickness 3.2 is kept !"));
  EXPECT_EQ(dialog::top()->get("dia1"), Value("DN80"));
  EXPECT_EQ(dialog::top()->get("t1"), Value(3.2));
}

// A pipe run of another type started from "Polygon Pipe" reads its own tables;
// the elbow goes on with the rows of its type.
TEST_F(ElbowTest, APipeRunOfAnotherTypeLeavesTheElbowItsOwnTable) {
  ASSERT_EQ(run("fv_elbow :normreihe \"DIN\" :dia1 \"DN50\"\n:go_to_dialog"), 0);
  if (!dialog::is_command("qel_create_polygon_pipe")) GTEST_SKIP() << "no pipe run";
  run(":normreihe \"ANSI\" :pipe_dia1 \"4\" :pnt1 0,0,5000 :pntx 1000,0,5000\ncomplete");
  ASSERT_EQ(dialog::stack().size(), 1u);
  ASSERT_EQ(run(":dia1 \"DN80\" :origin 0,0,0 :zdir dir 1,0,0"), 0);
  auto elbows = elbows_in("/");
  ASSERT_EQ(elbows.size(), 1u);
  EXPECT_EQ(fv(elbows[0], "Dia1"), Value("DN80"));
  EXPECT_EQ(fv(elbows[0], "Dy"), Value(88.9));
  EXPECT_EQ(fv(elbows[0], "Standard"), Value("DIN 2605"));
}

TEST_F(ElbowTest, PolygonPipeStartsThePipeRunAndTheElbowDialogStays) {
  ASSERT_EQ(run("fv_elbow\n:go_to_dialog"), 0);
  if (dialog::is_command("qel_create_polygon_pipe")) {
    ASSERT_EQ(dialog::stack().size(), 2u);
    EXPECT_EQ(dialog::stack().back(), "qel_create_polygon_pipe");
    run("cancel");
  } else {
    EXPECT_TRUE(messages_contain("Unknown command: qel_create_polygon_pipe"));
  }
  ASSERT_EQ(dialog::stack().size(), 1u);
  EXPECT_EQ(dialog::stack().back(), "fv_elbow");
  EXPECT_EQ(dialog::waiting_variable(), "");
}

}  // namespace
