// The centre-line model command fv_centerline_model, driven by journals on
// runs the pipe-run command builds: rods of the chosen diameter along every
// straight and elbow, their sweep, marks and colour, the rebuild, the root's
// own model, and the parts and assemblies it leaves alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"

using namespace host;

namespace {

// Builds pipe runs with the real pipe-run command, feeds journals to the centre-line command and
// checks the assembly it leaves in the tree. A test calls route() to get a run, picks it through
// :assy and then reads the rods back by name, volume, attribute and colour. Volume stands in for
// geometry: with a rod of known diameter it gives away the length of the centre line followed. The
// tree, the open dialog and the message log carry over from one run() to the next within a test,
// so the order of journals, clears and deletions matters.
class CenterlineModel : public ModuleJournalTest {
 protected:
  CenterlineModel() : ModuleJournalTest("centerline", {"fv_common", "fv_polygon_pipe", "fv_centerline_model"}) {}

  // Splits the points at the first blank: the first goes to :pnt1, the rest, leading blank
  // included, to :pntx. At least two points are needed, since without a blank substr would throw.
  // A failed ASSERT here leaves only this helper, and the calling test runs on.
  void route(const std::string& dia, const std::string& rad, const std::string& points) {
    const auto space = points.find(' ');
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"" + dia + "\" :filrad " + rad + " :pnt1 " +
                  points.substr(0, space) + " :pntx" + points.substr(space) + "\ncomplete"),
              0);
  }
  static std::vector<std::string> names(const Value& assy) {
    std::vector<std::string> out;
    for (const auto& c : oli::sd_inq_obj_children(assy)) out.push_back(oli::sd_inq_obj_basename(c).as_text());
    return out;
  }
  // Matches the prefix at the start of the name only and keeps tree order, so the results can be
  // compared by index.
  static std::vector<double> volumes(const Value& assy, const char* prefix) {
    std::vector<double> out;
    for (const auto& c : oli::sd_inq_obj_children(assy))
      if (oli::sd_inq_obj_basename(c).as_text().rfind(prefix, 0) == 0) out.push_back(oli::part_volume(c));
    return out;
  }
  // Compares whole log lines letter for letter, so a changed wording in the command makes this
  // count 0. It counts since the last clear of the log.
  static int ignored() {
    int n = 0;
    for (const auto& l : ui_log().output_box) n += l == "Object other than Elbow oir straight is ignored !";
    return n;
  }
};

TEST_F(CenterlineModel, RunBecomesRodsOfTheChosenDiameterBesideIt) {
  EXPECT_EQ(dialog::gui_keys("fv_centerline_model").size(), 16u);
  route("DN100", "152.4", "0,0,0 1200,0,0 1200,800,0 2000,800,0");
  // No "complete" here: the dialog stays open with its diameter, and the later journal goes on
  // from :assy.
  ASSERT_EQ(run("fv_centerline_model\n:usedia 2\n:assy\npick /Piping1"), 0);
  const Value model = oli::sd_pathname_to_obj("/Piping1_centerline");
  ASSERT_TRUE(oli::sd_inq_assembly_p(model));
  // Straights first, in reverse tree order, then the elbows.
  EXPECT_EQ(names(model), (std::vector<std::string>{"Straight_1", "Straight_2", "Straight_3", "Elbow_1", "Elbow_2"}));
  // Each bend of 90 degrees takes its radius, 152.4, off both adjoining legs. In reverse order:
  // 800 - 152.4 = 647.6, 800 - 2 * 152.4 = 495.2, 1200 - 152.4 = 1047.6.
  const double straight_lengths[] = {647.6, 495.2, 1047.6};
  const auto sv = volumes(model, "Straight_");
  ASSERT_EQ(sv.size(), 3u);
  // Diameter 2 means radius 1 and a cross-section of pi, so the volume is pi times the length.
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(sv[k], M_PI * straight_lengths[k], 0.01) << k;
  for (double v : volumes(model, "Elbow_")) EXPECT_NEAR(v, M_PI * 152.4 * M_PI / 2, 0.01) << "752.1 mm3";
  for (const auto& rod : oli::sd_inq_obj_children(model)) {
    const Value typ = oli::sd_inq_item_attribute(rod, "FV_INFO", "Typ");
    EXPECT_TRUE(typ == Value("STRAIGHT") || typ == Value("ELBOW"));
    EXPECT_TRUE(oli::sd_inq_item_attribute(rod, "FV_INFO", "Standard").is_nil()) << "Typ only";
    EXPECT_TRUE(oli::sd_inq_item_attribute(rod, "FV_INFO", "Dia1").is_nil());
  }
  EXPECT_EQ(top_workplanes(), 0) << "no construction workplane stays";
  // The pick is used up once the model is built, leaving the field empty for the next one.
  EXPECT_TRUE(dialog::top()->get("assy").is_nil());

  // Picked again: one model, names from the first free suffix.
  ASSERT_EQ(run(":assy\npick /Piping1\ncomplete"), 0);
  // Counted among the root's children, because a lookup by path would not reveal a second assembly
  // of the same name.
  int models = 0;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
    models += oli::sd_inq_obj_basename(c) == Value("Piping1_centerline");
  EXPECT_EQ(models, 1);
  EXPECT_EQ(names(oli::sd_pathname_to_obj("/Piping1_centerline")).size(), 5u);
}

TEST_F(CenterlineModel, ElbowRodsSweepTheirBendAngle) {
  struct Case {
    const char* points;
    double angle;
  };
  // The angle is the change of direction at the middle point: from (1,0,0) to (707.1,707.1,0) is
  // 45 degrees, giving an arc of 150 * pi / 4 = 117.8 and a volume of about 370.1.
  for (const Case c : {Case{"0,0,0 1000,0,0 1707.1068,707.1068,0", M_PI / 4},
                       Case{"0,0,0 1000,0,0 1000,0,1000", M_PI / 2},
                       Case{"0,0,0 1000,0,0 1500,866.0254038,0", M_PI / 3}}) {
    SCOPED_TRACE(c.points);
    route("DN50", "150", c.points);
    Value assy;
    // Finds the run without relying on its number. The last match wins, which is unambiguous only
    // while a single run exists.
    for (const auto& a : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/")))
      if (oli::sd_inq_assembly_p(a) && oli::sd_inq_obj_basename(a).as_text().find("_centerline") == std::string::npos)
        assy = a;
    ASSERT_EQ(run("fv_centerline_model\n:usedia 2\n:assy\npick " + oli::sd_inq_obj_pathname(assy).as_text() + "\ncomplete"),
              0);
    const Value model = oli::sd_pathname_to_obj(oli::sd_inq_obj_pathname(assy).as_text() + "_centerline");
    const auto ev = volumes(model, "Elbow_");
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_NEAR(ev[0], M_PI * 150 * c.angle, 0.01);
    // Both go before the next case, or the search above would meet more than one run.
    elan::delete_3d(List{assy, model});
  }
}

TEST_F(CenterlineModel, OtherPartsAreReportedAndADesignersAssemblyStays) {
  route("DN50", "150", "0,0,0 1000,0,0 1000,1000,0");
  const Value piping = oli::sd_pathname_to_obj("/Piping1");
  // A tee-marked part, an unmarked part and an empty part inside the run.
  const Value tee = straight("Piping1", "Tee", {0, 2000, 0}, {1, 0, 0}, 100);
  oli::sd_attach_item_attribute(tee, "FV_INFO", List{"Typ", "TEE"});
  const Value plain = straight("Piping1", "Plain", {0, 3000, 0}, {1, 0, 0}, 100);
  // Without FV_INFO the part has no Typ to be recognised by.
  oli::sd_detach_item_attribute(plain, "FV_INFO");
  elan_ui::create_part(piping, "Empty");
  // An elbow-marked part without a bend (no torus face) cannot be followed.
  const Value bendless = straight("Piping1", "Bendless", {0, 4000, 0}, {1, 0, 0}, 100);
  oli::sd_attach_item_attribute(bendless, "FV_INFO", List{"Typ", "ELBOW"});
  // A coloured straight gives its colour to its rod.
  Value first;
  // The nil test keeps the first straight found; later ones do not replace it.
  for (const auto& c : oli::sd_inq_obj_children(piping))
    if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("STRAIGHT") && first.is_nil()) first = c;
  elan_ui::set_part_inst_color(first, Value(Point3{1, 0, 0}));
  oli::sd_attach_item_attribute(first, "FV_COLOR", List{"C", oli::sd_rgb_to_color({1, 0, 0})});
  // Drops what the set-up logged, so that ignored() counts this command alone.
  ui_log().clear();
  ASSERT_EQ(run("fv_centerline_model\n:assy\npick /Piping1\ncomplete"), 3);
  EXPECT_EQ(ignored(), 3) << "the tee, the unmarked part, the bendless elbow; the empty part silently";
  const Value model = oli::sd_pathname_to_obj("/Piping1_centerline");
  const auto rods = oli::sd_inq_obj_children(model);
  ASSERT_EQ(rods.size(), 3u) << "two straights and one elbow";
  int red = 0;
  for (const auto& r : rods) red += oli::sd_inq_part_color(r) == Value(Point3{1, 0, 0});
  // Exactly one of the three rods is red: the colour passes to the matching rod and does not
  // spread to the others.
  EXPECT_EQ(red, 1);
  for (double v : volumes(model, "Straight_")) EXPECT_GT(v, 0);

  // A designer's assembly of that name: kept, nothing built.
  elan::delete_3d(model);
  // Same name as a generated model, but made by hand. A generated one is replaced on a second
  // pick, so the name alone must not decide that.
  const Value mine = elan_ui::create_assembly(oli::sd_pathname_to_obj("/"), "Piping1_centerline");
  elan_ui::create_part(mine, "Mine");
  ui_log().clear();
  ASSERT_EQ(run("fv_centerline_model\n:assy\npick /Piping1\ncomplete"), 1) << "refused whole, once";
  EXPECT_EQ(names(mine), std::vector<std::string>{"Mine"});
  EXPECT_FALSE(ui_log().messages.empty());
}

TEST_F(CenterlineModel, TheRootsPipingGetsAModelOfItsOwnBelowTheRoot) {
  route("DN100", "152.4", "0,0,0 1200,0,0 1200,800,0 2000,800,0");
  ASSERT_EQ(run("fv_centerline_model\n:usedia 2\n:assy\npick /Piping1"), 0);
  ui_log().clear();
  // The root has no name of its own: its model is "/_centerline"; models and
  // helpers that commands made are no piping of the designer's.
  ASSERT_EQ(run(":assy\npick /"), 0);
  const Value model = oli::sd_pathname_to_obj("/_centerline");
  ASSERT_TRUE(oli::sd_inq_assembly_p(model)) << (ui_log().messages.empty() ? "" : ui_log().messages.back());
  // Five rods, not ten: the rods in Piping1_centerline carry STRAIGHT and ELBOW marks too, and
  // would be followed again if that model were not passed over.
  EXPECT_EQ(names(model), (std::vector<std::string>{"Straight_1", "Straight_2", "Straight_3", "Elbow_1", "Elbow_2"}));
  EXPECT_EQ(ignored(), 0);
  EXPECT_EQ(names(oli::sd_pathname_to_obj("/Piping1_centerline")).size(), 5u) << "the run's own model stays";
  // Picked again: rebuilt, not doubled.
  ASSERT_EQ(run(":assy\npick /\ncomplete"), 0);
  EXPECT_EQ(names(oli::sd_pathname_to_obj("/_centerline")).size(), 5u);
  // The full list in order also shows that neither a second model nor a leftover helper stays
  // below the root.
  EXPECT_EQ(names(oli::sd_pathname_to_obj("/")),
            (std::vector<std::string>{"Piping1", "Piping1_centerline", "_centerline"}));
}

}  // namespace
