// `fluvane shell` for a person at the keyboard: the running dialog's panel
// after each input, help, commands and show PATH; `fluvane run` prints no panel;
// save-package writes one part as a package.
#include <gtest/gtest.h>

#include <string>

#include "app_test_util.hpp"

namespace {

using testing_app::Result;
namespace fs = std::filesystem;

class Shell : public testing_app::AppTest {};

TEST_F(Shell, PanelAfterEachInputAndTheShellWords) {
  const auto model = demo_model();
  const auto input = write("input.txt",
                           "help\n"
                           "commands\n"
                           "load \"" + model.string() + "\"\n"
                           "show /Piping1/Straight2\n"
                           "show /Piping1\n"
                           "show /Nope\n"
                           "show\n"
                           "qel_create_polygon_pipe\n"
                           ":pnt1\n");
  const Result r = fluvane("shell --state " + q(dir_ / "state.json"), {}, input);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* want : {
           // help: the verbs and the shell's own words
           "Verbs: application-button cancel color complete",
           " view\n",
           "Shell: help, commands",
           // commands: each with the labels of its menu buttons
           "\nqel_create_polygon_pipe  \"Polygon\"\n",
           "\nfv_straight  \"Straight\"\n",
           // show: path, kind, sysid, geometry facts, attributes
           "/Piping1/Straight2  part  S",
           "\n  faces: 4  edges: 4  volume: 1006154.863236 mm3\n",
           "\n  box: 0,-30.15,-30.15 .. 1924,30.15,30.15\n",
           "\n  FV_INFO: Dia1=\"DN50\" Dy=60.3 Standard=\"DIN\" Typ=\"STRAIGHT\" t=2.9\n",
           "\n/Piping1  assembly  S",
           "show: no object at /Nope\n",
           "show: a path is needed",
           // the panel after starting the command, then with the start point waiting
           "[Polygon Pipe]\n",
           "\n  :pipe_dia1 \"Diameter\" = \"DN50\"",
           "\ntop prompt: Polygon Pipe\n",
           "\n> :pnt1 \"Start Pnt\" = NIL",
       }) {
    EXPECT_NE(r.out.find(want), std::string::npos) << "missing: " << want << "\n" << r.out;
  }
}

TEST_F(Shell, RunPrintsNoPanel) {
  const auto journal = write("start.jou", "qel_create_polygon_pipe\n:pnt1\n");
  const Result r = fluvane("run " + q(journal) + " --state " + q(dir_ / "state.json"));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("[Polygon Pipe]"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("> :pnt1"), std::string::npos) << r.out;
}

TEST_F(Shell, SavePackageWritesOnePartThatLoadsAgain) {
  const fs::path pkg = dir_ / "foot.pkg";
  const auto journal = write("pkg.jou",
                             "op elan_ui::create_part :owner / :name \"Foot\"\n"
                             "op elan_ui::create_workplane :new :name \"W\" :pt_dir :origin 0,0,0 :normal 0,0,1\n"
                             "op ppg_ui::circle :cen_rad 0,0 40\n"
                             "op elan::extrude :auto_direction :yes :keep_wp :no :sel_part /Foot :distance 50\n"
                             "save-package /Foot \"" + pkg.string() + "\"\n");
  Result r = fluvane("run " + q(journal) + " --state " + q(dir_ / "state.json"));
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_TRUE(fs::exists(pkg));
  std::ifstream in(pkg);
  const auto doc = nlohmann::json::parse(in);
  EXPECT_EQ(doc.at("format"), "fluvane-package");
  EXPECT_EQ(doc.at("part").at("name"), "Foot");
  // A path that names no part is refused with the journal's position.
  const auto bad = write("bad.jou", "save-package /None \"" + (dir_ / "none.pkg").string() + "\"\n");
  r = fluvane("run " + q(bad) + " --state " + q(dir_ / "state.json"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE((r.out + r.err).find("bad.jou:1:"), std::string::npos) << r.out << r.err;
  EXPECT_FALSE(fs::exists(dir_ / "none.pkg"));
}

// A value the dialog refuses is a journal error: `run` reports it and exits
// with 1, while the dialog asks again and the journal goes on.
TEST_F(Shell, RunExitsWithOneWhenADialogRefusedAValue) {
  struct Case {
    const char* journal;
    int status;
    const char* shown;  // in the output, or nullptr
  };
  const Case cases[] = {
      {"fv_elbow :origin 1e308,0,0\necho \"went on\"\ncancel\n", 1, "lies outside model space"},
      {"qel_create_polygon_pipe :pnt1 0,-1e200,0\necho \"went on\"\ncancel\n", 1, "lies outside model space"},
      {"qel_create_polygon_pipe :pnt1 0,0,0\necho \"went on\"\ncancel\n", 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    const auto journal = write("refused.jou", c.journal);
    const Result r = fluvane("run " + q(journal) + " --state " + q(dir_ / "state.json"));
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, c.status) << all;
    EXPECT_NE(all.find("went on"), std::string::npos) << "the journal goes on: " << all;
    if (c.shown) {
      EXPECT_NE(all.find(c.shown), std::string::npos) << all;
      EXPECT_NE(r.err.find("1 journal error(s)"), std::string::npos) << r.err;
      EXPECT_NE(all.find("refused.jou:1:"), std::string::npos) << "the refusal names its place: " << all;
    }
  }
}

}  // namespace
