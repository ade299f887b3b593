// `fluvane shell` for a person at the keyboard: the running dialog's panel
// after each input, the shell's words (help, ls, tree, menu, commands, show),
// one line for what OK and the file verbs did; `fluvane run` prints no panel;
// save-package writes one part as a package. The terminal's side (editing,
// history, completion, Ctrl-C) is in shell_terminal_test.cpp.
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
                           "show /Piping1/Straight1\n"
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
           "Shell: help [VERB|COMMAND], ls [PATH], tree [PATH], show PATH, menu, commands, quit",
           // commands: each with the labels of its menu buttons
           "\nqel_create_polygon_pipe  \"Polygon\"\n",
           "\nfv_straight  \"Straight\"\n",
           // show: path, kind, sysid, geometry facts, attributes
           "/Piping1/Straight1  part  S",
           "\n  faces: 4  edges: 4  volume: 2582641.896097 mm3\n",
           "\n  box: 1082,-109.55,370.45 .. 1695.2,109.55,589.55\n",
           "\n  FV_INFO: Dia1=\"DN200\" Dy=219.1 Standard=\"DIN\" Typ=\"STRAIGHT\" t=6.3\n",
           "\n/Piping1  assembly  S",
           "show: Nothing at '/Nope'\n",
           "show: a path is needed",
           // the panel after starting the command, then with the start point waiting
           "[Polygon Pipe]\n",
           "\n  :pipe_dia1 \"Diameter\" = \"DN80\"",
           "\ntop prompt: Polygon Pipe (type a keyword such as :normreihe, then its value; complete is OK)\n",
           "\n> :pnt1 \"Start Pnt\" =\n",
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

// Every refusal a command shows is a journal error: a value the dialog
// refuses where it is typed, OK refused, a command that would not start, a
// host action that failed; `run` reports them and exits with 1, while the
// dialog asks again and the journal goes on.
TEST_F(Shell, RunExitsWithOneAfterEveryRefusal) {
  struct Case {
    const char* journal;
    int errors;
    const char* shown;  // in the output, or nullptr
    bool placed;        // the refusal names its line
  };
  const Case cases[] = {
      {"fv_elbow :origin 1e308,0,0\necho \"went on\"\ncancel\n", 1, "lies outside model space", true},
      {"qel_create_polygon_pipe :pnt1 0,-1e200,0\necho \"went on\"\ncancel\n", 1, "lies outside model space", true},
      {"qel_create_polygon_pipe :pnt1 0,0,0\necho \"went on\"\ncancel\n", 0, nullptr, false},
      // The X direction refused and emptied where it is typed, then OK refused for the want of it: no pump is built.
      {"fv_pump :pump_table table-select \"FV_PUMP_D\" 5 9 :origin 0,0,0 :zdir dir 0,0,1 :basedir dir 0,0,1\n"
       "complete\necho \"went on\"\ncancel\n",
       2, "Please enter a value for: X Direction", true},
      {"fv_show_temp_pressure_color\necho \"went on\"\n", 1, "before calling this dialog", false},
      {"op elan_ui::create_part :owner / :name \"P\"\nop elan::extrude :distanse 200\necho \"went on\"\n", 1,
       "unknown token :distanse", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.journal);
    const auto journal = write("refused.jou", c.journal);
    const Result r = fluvane("run " + q(journal) + " --state " + q(dir_ / "state.json"));
    const std::string all = r.out + r.err;
    EXPECT_EQ(r.status, c.errors ? 1 : 0) << all;
    EXPECT_NE(all.find("went on"), std::string::npos) << "the journal goes on: " << all;
    if (c.shown) {
      EXPECT_NE(all.find(c.shown), std::string::npos) << all;
      EXPECT_NE(r.err.find(std::to_string(c.errors) + " journal error(s)"), std::string::npos) << r.err;
    }
    if (c.placed) EXPECT_NE(all.find("refused.jou:"), std::string::npos) << "the refusal names its place: " << all;
  }
}

// What the shell prints for each kind of line, from start-up on: one line to
// start with, the words a designer asks with, the panel in a designer's
// terms, an error with only what the dialog waits for.
TEST_F(Shell, WordsAndPanelsForTheDesigner) {
  const auto model = demo_model();
  const std::size_t parts = inspected(model, "part");
  const std::string in_piping = std::to_string(inspected(model, "", "/Piping1"));
  struct Step {
    std::string line;
    std::vector<std::string> shown, not_shown;  // in the output of this line
  };
  const std::vector<Step> steps = {
      {"", {"Fluvane shell: "}, {"Menu FV_DESIGN"}},
      {"menu", {"Menu FV_DESIGN \"Fluvane 17.00\"\n", "    [Polygon] qel_create_polygon_pipe"}, {}},
      {"help pick", {"pick PATH [@ x,y,z]\n  picks the object at PATH"}, {}},
      {"help fv_flange",
       {"fv_flange  \"FLANGE\"  menu: \"Flange\"\n", "\n  :pclass ", "\"PressureClass\"", "choice",
        "\n  -- Position --\n", ":connection_part", "pick", ":delang", "angle (degrees)"},
       {}},
      {"help nothing", {"help: 'nothing' is no command, verb or shell word"}, {}},
      {"load \"" + model.string() + "\"", {"loaded " + model.string() + ": " + std::to_string(parts) + " parts\n"}, {}},
      {"ls /", {"Piping1/             assembly  " + in_piping + " objects\n"}, {"Elbow1"}},
      {"ls /Piping1", {"Straight1 ", "STRAIGHT DIN DN200  P=16 T=87.5\n", "\nSupport1/ "}, {"Clamp1"}},
      {"tree", {"Piping1/ ", "\n  Support1/ ", "\n    Clamp1 "}, {}},
      {"ls /Nope", {"ls: Nothing at '/Nope'\n"}, {}},
      {"show /Piping1/Straight9", {"show: Nothing at '/Piping1/Straight9'; nearest: /Piping1/Straight1, /Piping1/Straight2, /Piping1/Straight3\n"}, {}},
      // names, degrees and titles on the panel
      {"fv_flange",
       {"[FLANGE]\n", ":pipe_owner \"Assembly\" = /Piping2", ":delang \"Angle\" = 90\u00b0",
        "\n  -- Position --\n"},
       {"#<handle", ":a-title"}},
      // an error: the message and what the dialog waits for, not the panel again
      {"DN50",
       {"unknown command or verb 'DN50'; a text value needs quotes: \"DN50\"\n", "top prompt: FLANGE ("},
       {"[FLANGE]"}},
      {"cancel", {}, {"[FLANGE]"}},
      // OK and the file verbs say in one line what they did
      {"qel_create_polygon_pipe :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0", {"[Polygon Pipe]"}, {}},
      {"complete", {"done: Polygon Pipe, 3 parts made\n"}, {"[Polygon Pipe]"}},
      {"save \"" + (dir_ / "a" / "b.fvm").string() + "\"",
       {"Created folder \"" + (dir_ / "a").string() + "\"", "saved " + (dir_ / "a" / "b.fvm").string() + ": " + std::to_string(parts + 3) + " parts\n"},
       {}},
      {"export-step \"" + (dir_ / "b.step").string() + "\"", {"exported " + (dir_ / "b.step").string() + ": " + std::to_string(parts + 3) + " parts\n"}, {}},
  };
  // Each line's output is told apart by an echo before it.
  std::string input;
  for (std::size_t i = 1; i < steps.size(); ++i) input += "echo \"--- " + std::to_string(i) + "\"\n" + steps[i].line + "\n";
  const Result r = fluvane("shell --state " + q(dir_ / "state.json"), {}, write("input.txt", input));
  EXPECT_EQ(r.status, 1) << "the line DN50 was an error: " << r.err;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].line);
    const std::string mark = "--- " + std::to_string(i) + "\n";
    const auto from = i == 0 ? 0 : r.out.find(mark);
    ASSERT_NE(from, std::string::npos) << r.out;
    const auto to = r.out.find("--- " + std::to_string(i + 1) + "\n");
    const std::size_t begin = from + (i ? mark.size() : 0);
    const std::string part = r.out.substr(begin, to == std::string::npos ? to : to - begin);
    for (const auto& s : steps[i].shown) EXPECT_NE(part.find(s), std::string::npos) << "missing: " << s << "\n" << part;
    for (const auto& s : steps[i].not_shown) EXPECT_EQ(part.find(s), std::string::npos) << "shown: " << s << "\n" << part;
  }
  const auto first_line = r.out.substr(0, r.out.find('\n'));
  EXPECT_EQ(first_line.rfind("Fluvane shell: ", 0), 0u) << r.out;
}

// Fed from a file, the shell reads as a journal run: it goes on after an
// error and exits with 1, as `fluvane run` does.
TEST_F(Shell, PipedInputWithAnErrorExitsWithOne) {
  const auto input = write("input.txt", "nonsense\necho \"after\"\n");
  const Result r = fluvane("shell --no-modules --state " + q(dir_ / "state.json"), {}, input);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("unknown command or verb 'nonsense'"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("after\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("1 journal error(s)"), std::string::npos) << r.err;
  const Result fine = fluvane("shell --no-modules --state " + q(dir_ / "state.json"), {}, write("ok.txt", "echo \"x\"\n"));
  EXPECT_EQ(fine.status, 0) << fine.out << fine.err;
}

// Without a terminal the end of input leaves at once; --save saves then.
TEST_F(Shell, EndOfInputSavesWithTheSaveOption) {
  const fs::path saved = dir_ / "kept" / "run.fvm";
  const auto input = write("input.txt", "qel_create_polygon_pipe :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n");
  const Result r = fluvane("shell --state " + q(dir_ / "state.json") + " --save " + q(saved), {}, input);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_TRUE(fs::exists(saved)) << r.out;
}

}  // namespace
