// The stress-analysis export fv_export_to_stresslink, driven by journals: the
// file head, the section and load tables, the layout records of runs built by
// the construction commands, every component kind, refused picks and inputs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <cstdio>
#include <tuple>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"
#include "support/journal_motion.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

std::vector<std::string> lines_of(const fs::path& p) {
  std::vector<std::string> out;
  std::ifstream in(p, std::ios::binary);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

std::string whole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines after the 25 head lines.
std::vector<std::string> body(const fs::path& p) {
  auto l = lines_of(p);
  if (l.size() < 25) return {};
  return {l.begin() + 25, l.end()};
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const auto& l : v) s += l + "\n";
  return s;
}

// The layout records of the file: the lines after its first "LAYOUT".
std::vector<std::string> layout_of(const fs::path& p) {
  const auto b = body(p);
  const auto at = std::find(b.begin(), b.end(), "LAYOUT");
  return at == b.end() ? std::vector<std::string>{} : std::vector<std::string>(at + 1, b.end());
}

// Where each node of the layout stands: a from-node record with coordinates
// places its node, one that names a node goes back to it, and a to-node
// record places its node by the differences from the node before.
std::map<long long, Point3> nodes_of(const std::vector<std::string>& layout) {
  static const std::regex from_abs(R"(F(\d+),X(-?\d+),Y(-?\d+),Z(-?\d+).*)");
  static const std::regex from_node(R"(F(\d+)(,.*)?)");
  static const std::regex to_node(R"(T(\d+),.*)");
  static const std::regex diff(R"(([XYZ])(-?\d+))");
  std::map<long long, Point3> nodes;
  Point3 at;
  for (const auto& l : layout) {
    std::smatch m;
    if (std::regex_match(l, m, from_abs)) {
      at = {std::stod(m[2]), std::stod(m[3]), std::stod(m[4])};
      nodes[std::stoll(m[1])] = at;
    } else if (std::regex_match(l, m, from_node)) {
      at = nodes.at(std::stoll(m[1]));
    } else if (std::regex_match(l, m, to_node)) {
      std::stringstream fields(l);
      for (std::string f; std::getline(fields, f, ',');) {
        std::smatch d;
        if (!std::regex_match(f, d, diff)) continue;
        const double v = std::stod(d[2]);
        (d[1] == "X" ? at.x : d[1] == "Y" ? at.y : at.z) += v;
      }
      nodes[std::stoll(m[1])] = at;
    }
  }
  return nodes;
}

// One regular expression per record kind of the file; every layout line must
// match one of them, and new nodes must number 10, 20, 30 ... over the file.
void check_records(const std::vector<std::string>& all) {
  static const std::regex section(R"(SE\d+,[0-9.]+,[0-9.]+,0,15,35,180,7850,1)");
  static const std::regex load(R"(V\d+,-?[0-9.]+,-?[0-9.]+,1\.0,0\.0,0\.0)");
  static const std::regex from_abs(R"(F(\d+),X-?\d+,Y-?\d+,Z-?\d+(,PSE\d+)?(,CL=V\d+)?)");
  static const std::regex from_node(R"(F(\d+)(,PSE\d+)?(,CL=V\d+)?)");
  static const std::regex to_node(R"(T(\d+),(KI,B[0-9.]+,|JD,|KT,|JR,|KA,JR,)?(X-?\d+)?(,?Y-?\d+)?(,?Z-?\d+)?.*)");
  static const std::regex node(R"(L(\d+),?.+)");
  long long next = 10;
  std::string block;
  for (std::size_t i = 25; i < all.size(); ++i) {
    const std::string& l = all[i];
    if (l == "PIPE" || l == "LOADS" || l == "LAYOUT") {
      block = l;
      continue;
    }
    std::smatch m;
    if (block == "PIPE") {
      EXPECT_TRUE(std::regex_match(l, section)) << l;
    } else if (block == "LOADS") {
      EXPECT_TRUE(std::regex_match(l, load)) << l;
    } else if (std::regex_match(l, m, from_abs)) {
      EXPECT_EQ(std::stoll(m[1]), next) << l;
      next += 10;
    } else if (std::regex_match(l, m, to_node)) {
      EXPECT_EQ(std::stoll(m[1]), next) << l;
      EXPECT_EQ(l.find("3165612fsfsd"), std::string::npos) << l;
      EXPECT_EQ(l.find(",,"), std::string::npos) << l;
      EXPECT_NE(l.back(), ',') << l;
      next += 10;
    } else if (std::regex_match(l, m, from_node) || std::regex_match(l, m, node)) {
      EXPECT_LT(std::stoll(m[1]), next) << l;
    } else {
      ADD_FAILURE() << "no record kind matches " << l;
    }
  }
}

// No two nodes of the layout stand at one point: the pieces of the piping meet at shared nodes.
void expect_one_node_per_point(const std::map<long long, Point3>& nodes) {
  std::map<std::tuple<double, double, double>, long long> seen;
  for (const auto& [n, p] : nodes) {
    const auto [it, fresh] = seen.emplace(std::tuple{p.x, p.y, p.z}, n);
    EXPECT_TRUE(fresh) << "nodes " << it->second << " and " << n << " stand at " << p.x << "," << p.y << "," << p.z;
  }
}

class StresslinkTest : public ModuleJournalTest {
 protected:
  StresslinkTest()
      : ModuleJournalTest("stresslink", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_tee",
                                         "fv_reduction", "fv_cap", "fv_flange", "fv_welding_valves",
                                         "fv_flange_valves", "fv_nozzle", "fv_pump", "fv_pipe_hangers", "fv_modify",
                                         "stresslink"}) {}

  void SetUp() override {
    ModuleJournalTest::SetUp();
    dir = fs::temp_directory_path() / ("fluvane_stresslink_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    ModuleJournalTest::TearDown();
    fs::remove_all(dir);
  }

  fs::path dir;

  std::string file(const std::string& name) const { return (dir / name).string(); }

  // Temperature and pressure on every part below the assembly.
  static void mark_loads(const std::string& assy, const Value& t, const Value& p) {
    const Value tree = functions().call("tl-inq-obj-tree-list", List{oli::sd_pathname_to_obj(assy)});
    for (const auto& o : tree.as_list()) {
      if (!oli::sd_inq_part_p(o)) continue;
      oli::sd_attach_item_attribute(o, "FV_TEMP", List{Value("T"), t});
      oli::sd_attach_item_attribute(o, "FV_PRESSURE", List{Value("P"), p});
    }
  }

  // The journal of one export: file, assembly, start pick.
  // The journal of one export: file, assembly, start pick; the dialog stays open.
  int export_open(const std::string& name, const std::string& assy, const std::string& start) {
    return run("fv_export_to_stresslink :fname \"" + file(name) + "\" :a_assy pick " + assy + " :start_part pick " +
               start);
  }
  int export_run(const std::string& name, const std::string& assy, const std::string& start) {
    const int errors = export_open(name, assy, start);
    return errors + run("complete");
  }

  static std::string output_box() {
    std::string s;
    for (const auto& l : ui_log().output_box) s += l + "\n";
    return s;
  }
};

// ---------------------------------------------------------------------------

TEST_F(StresslinkTest, RegistersTheDialogWithItsTwentyThreeGuiUpdatesAndSettings) {
  ASSERT_TRUE(dialog::is_command("fv_export_to_stresslink"));
  EXPECT_EQ(dialog::dialog_title("fv_export_to_stresslink"), "Export Stresslink");
  EXPECT_EQ(dialog::gui_keys("fv_export_to_stresslink").size(), 23u);
  EXPECT_EQ(settings().get("*node_increment*"), Value(10));
  EXPECT_EQ(settings().get("*start_node_nr*"), Value(10));
  EXPECT_EQ(settings().get("closing_dia"), Value(10));
  // A value bound before the load is replaced at the next load.
  settings().set("*start_node_nr*", Value(100));
  settings().set("fv_stresslink_export_dir", Value("/nowhere"));
  load_module(default_module_dir(), "stresslink");
  EXPECT_EQ(settings().get("*start_node_nr*"), Value(10));
  EXPECT_NE(settings().get("fv_stresslink_export_dir"), Value("/nowhere"));
}

// The known plant: a DN100 run with an elbow, a welded valve at its end and a
// DN50 nozzle standing on its first straight, every part at 20 and 10.
TEST_F(StresslinkTest, RunWithElbowValveAndNozzleGivesTheKnownFile) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\"\n"
                "  :pnt1 0,0,0 :pntx 2000,0,0 2000,1000,0\ncomplete\n"
                "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pipelen 300 :wheel_at_h 300\n"
                "  :wheel_dia 300 :connection_part pick /Piping1/Straight2 @ 2000,1000,57.15\ncomplete\n"
                "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300\n"
                "  :insert_to_part pick /Piping1/Straight1 @ 500,0,57.15\ncomplete\n"),
            0);
  mark_loads("/Piping1", Value(20), Value(10));
  ui_log().clear();
  ASSERT_EQ(export_open("run", "/Piping1", "/Piping1/Straight1 @ 10,57.15,0"), 0) << output_box();
  ASSERT_NE(dialog::top(), nullptr);
  EXPECT_EQ(dialog::top()->get("hmanyobj"), Value(5)) << "two straights, the elbow, the valve, the nozzle";
  ASSERT_EQ(run("complete"), 0);
  const auto all = lines_of(file("run.mbf"));
  ASSERT_GE(all.size(), 25u);
  EXPECT_EQ(all[0], "Fluvane Import Test");
  EXPECT_EQ(all[1], "");
  EXPECT_EQ(all[4], "MATERIAL");
  EXPECT_EQ(all[24], "M1,475,167500,14.37E-6,31.00");
  const std::vector<std::string> expected = {
      "PIPE",
      "SE1,114.3,3.6,0,15,35,180,7850,1",
      "SE2,60.3,2.9,0,15,35,180,7850,1",
      "LOADS",
      "V1,20,10,1.0,0.0,0.0",
      "LAYOUT",
      "F10,X0,Y0,Z0,PSE1,CL=V1",
      "T20,X400",
      "T30,X100",
      "T40,X100",
      "T50,X1248,PSE1",
      "T60,KI,B152.4,X152,PSE1",
      "T70,Y1000",
      "T80,Y300,JV,CVWGT=300.0,THKF=3,INSF=1.75",
      "F30,PSE2",
      "T90,Z300",
  };
  EXPECT_EQ(joined(body(file("run.mbf"))), joined(expected)) << output_box();
  check_records(all);
  const std::string text = whole(file("run.mbf"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\r'), std::string::npos);

  // The same name again asks to replace the file; confirmed, it holds the head only.
  ASSERT_EQ(run("fv_export_to_stresslink :fname \"" + file("run") + "\""), 0);
  EXPECT_EQ(whole(file("run.mbf")), text) << "nothing replaced before the answer";
  ASSERT_EQ(run("confirm :overwrite\ncancel"), 0);
  EXPECT_EQ(lines_of(file("run.mbf")).size(), 25u);

  // A journal that runs again answers the question only when it is asked.
  for (const char* name : {"run", "fresh"}) {
    SCOPED_TRACE(name);
    std::ofstream(file("run.mbf"), std::ios::app) << "old\n";
    EXPECT_EQ(run("fv_export_to_stresslink :fname \"" + file(name) + "\" confirm :overwrite :if-asked\ncancel"), 0)
        << output_box();
    EXPECT_EQ(lines_of(file(std::string(name) + ".mbf")).size(), 25u);
  }
}

// One run per component kind, built by its own command; the layout block is
// compared whole and every line checked against the record catalogue.
struct KindCase {
  const char* name;
  const char* build;
  const char* start;
  std::vector<std::string> layout;
};

const char* const kDn50 = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n";

TEST_F(StresslinkTest, EachComponentKindGivesItsRecords) {
  const std::vector<KindCase> cases = {
      {"hanger and guide on a straight, an eight-leg anchor at its end",
       "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 300,0,30.15\ncomplete\n"
       "fv_put_guide :pipe pick /Piping1/Straight1 @ 600,0,30.15\ncomplete\n"
       "fv_put_anchor :anchoredge pick /Piping1/Straight1 @ 1000,30.15,0 :all-fix :on :next\ncomplete\n",
       "/Piping1/Straight1 @ 10,30.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X300,PSE1,CVS=2,HTYP=18,MLV=25", "T30,X300,PSE1,CG,STIFF=Rigid",
        "T40,X400,PSE1,KA"}},
      {"two hangers at one point, a two-leg anchor at the start",
       "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 300,0,30.15\ncomplete\n"
       "fv_pipe_hanger_vertical :pipe pick /Piping1/Straight1 @ 300,0,30.15\ncomplete\n"
       "fv_put_anchor :anchoredge pick /Piping1/Straight1 @ 0,30.15,0 :x-fix :on :next\ncomplete\n",
       "/Piping1/Straight1 @ 10,30.15,0",
       {"F10,X0,Y0,Z0,PSE1", "L10,CFIXD(0,1,0)", "T20,X300,PSE1,CVS=2,HTYP=18,MLV=25", "L20,CVS=2,HTYP=18,MLV=25",
        "T30,X700,PSE1"}},
      {"reducer entered at its small end",
       "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0 "
       ":dia2 \"DN80\"\ncomplete\n",
       "/Piping1/Straight1 @ 10,30.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,JD,X90,COD1=60.3,THK1=2.9,OD2=88.9,THK2=3.2"}},
      {"reducer entered at its large end",
       "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0 "
       ":dia2 \"DN80\"\ncomplete\n",
       "/Piping1/Reducer1 @ 1089,44.45,0",
       {"F10,X1090,Y0,Z0", "T20,JD,X-90,COD1=88.9,THK1=3.2,OD2=60.3,THK2=2.9", "T30,X-1000,PSE1"}},
      {"cap at the run end",
       "fv_cap :normreihe \"DIN 2617\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete\n",
       "/Piping1/Straight1 @ 10,30.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,JD,X19,COD1=60.3,THK1=2.9,OD2=10,THK2=1"}},
      {"flange pair between two straights",
       "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0 "
       "pick /Piping1/Flange1 @ 1040,0,80\ncomplete\n"
       "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :connection_part pick /Piping1/Flange2 @ "
       "1100,30.15,0\ncomplete\n",
       "/Piping1/Straight1 @ 10,30.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X49,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T40,X49",
        "T50,X500,PSE1"}},
      {"equal tee at the run end: run, then its queued port",
       "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
       "1000,30.15,0\ncomplete\n",
       "/Piping1/Straight1 @ 10,30.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,KT,X64,PSE1", "T40,X64,PSE1", "F30,PSE1", "T50,Y64"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(std::string(kDn50) + c.build), 0);
    ASSERT_EQ(export_run("k", "/Piping1", c.start), 0) << output_box();
    auto b = body(file("k.mbf"));
    ASSERT_GE(b.size(), 4u);
    const auto at = std::find(b.begin(), b.end(), "LAYOUT");
    ASSERT_NE(at, b.end());
    EXPECT_EQ(joined({at + 1, b.end()}), joined(c.layout)) << output_box();
    check_records(lines_of(file("k.mbf")));
  }
}

// A run that ends in an elbow writes the elbow's far end once; the next walk
// (from another open end) starts clean. A U-turn in one elbow stops the export.
TEST_F(StresslinkTest, ElbowAtTheRunEndAndTheUTurn) {
  const std::string runs =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\n"
      "  :next :pnt1 0,2000,0 :pntx 1000,2000,0\ncomplete\n";
  ASSERT_EQ(run(runs + "fv_elbow :connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete\n"), 0);
  ASSERT_EQ(export_run("e", "/Piping1", "/Piping1/Straight1 @ 10,30.15,0"), 0);
  auto b = body(file("e.mbf"));
  std::vector<std::string> layout(std::find(b.begin(), b.end(), "LAYOUT") + 1, b.end());
  EXPECT_EQ(joined(layout), joined({"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,KI,B76.0,X76,PSE1", "T40,Y76",
                                    "F50,X1000,Y2000,Z0,PSE1", "T60,X-1000,PSE1"}));

  TearDown();
  SetUp();
  ASSERT_EQ(run(runs + "fv_elbow :ang1 180 :connection_part pick /Piping1/Straight1 @ 1000,0,30.15\ncomplete\n"), 0);
  ASSERT_EQ(export_run("u", "/Piping1", "/Piping1/Straight1 @ 10,30.15,0"), 1) << "the bend it cannot export";
  b = body(file("u.mbf"));
  layout.assign(std::find(b.begin(), b.end(), "LAYOUT") + 1, b.end());
  EXPECT_EQ(joined(layout), joined({"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1"})) << "nothing after the U-turn";
  EXPECT_TRUE(messages_contain("180 degree bends in one piece - not possible to export to STRESSLINK !"));
  const std::string box = output_box();
  for (const char* l : {"Startpnt:", "Condpnt:", "Cont Z Dir:", "Last Z Dir:"}) EXPECT_NE(box.find(l), std::string::npos) << l;
}

// A tee picked as start: the walk opens at the picked port and the third port
// hangs once on the tee-centre node.
TEST_F(StresslinkTest, TeePickedAsStartQueuesItsThirdPortOnce) {
  ASSERT_EQ(run(std::string(kDn50) +
                "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
                "1000,30.15,0\ncomplete\n"),
            0);
  ASSERT_EQ(export_run("t", "/Piping1", "/Piping1/Tee1 @ 1127,0,30.15"), 0) << output_box();
  auto b = body(file("t.mbf"));
  std::vector<std::string> layout(std::find(b.begin(), b.end(), "LAYOUT") + 1, b.end());
  // Entered at a run port the walk goes on into the branch port and queues the other run port.
  EXPECT_EQ(joined(layout), joined({"F10,X1128,Y0,Z0", "T20,KT,X-64,PSE1", "T30,Y64,PSE1", "F20,PSE1", "T40,X-64",
                                    "T50,X-1000"}));
  check_records(lines_of(file("t.mbf")));
}

// Refused inputs: a message, the variable emptied, the file as it was.
TEST_F(StresslinkTest, RefusedPicksLeaveTheFileAsItWas) {
  ASSERT_EQ(run(std::string(kDn50) +
                "fv_cap :normreihe \"DIN 2617\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete\n"),
            0);
  straight("Other", "Outside", {0, 500, 0}, {1, 0, 0}, 500);
  Value bare = straight("Piping1", "Bare", {0, 1000, 0}, {1, 0, 0}, 500);
  oli::sd_detach_item_attribute(bare, "FV_INFO");

  // Before any file name the assembly is refused.
  ASSERT_EQ(run("fv_export_to_stresslink :a_assy pick /Piping1"), 1);
  EXPECT_TRUE(messages_contain("Please enter the file name first !"));
  EXPECT_TRUE(dialog::top()->get("a_assy").is_nil());
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_FALSE(fs::exists(file("r.mbf")));

  ASSERT_EQ(run("fv_export_to_stresslink :fname \"" + file("r") + "\" :a_assy pick /"), 1);
  EXPECT_TRUE(messages_contain("You may not select the root !"));
  EXPECT_TRUE(dialog::top()->get("a_assy").is_nil());
  EXPECT_EQ(lines_of(file("r.mbf")).size(), 25u);

  // After the refused root, the accepted assembly moves the prompt on to the
  // start part without a refusal of its own; the bare part is left out with a warning.
  ASSERT_EQ(run(":a_assy pick /Piping1"), 0);
  EXPECT_NE(output_box().find("Unrecognized Object is ignored ! 'Bare'"), std::string::npos);
  EXPECT_FALSE(messages_contain("Start_Part is disabled"));
  const std::string block = whole(file("r.mbf"));
  struct Refusal {
    const char* pick;
    const char* message;
  };
  const std::vector<Refusal> refusals = {
      {"/Other/Outside @ 10,530.15,0", "Selected object is not from the selected assembly !"},
      {"/Piping1/Bare @ 10,1030.15,0", "Selected object is not a recognized Fluvane object !"},
      {"/Piping1/Cap1 @ 1005,30.15,0", "Selected object is not an allowed Fluvane object !"},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.pick);
    ui_log().clear();
    ASSERT_EQ(run(std::string(":start_part pick ") + c.pick), 1);
    EXPECT_TRUE(messages_contain(c.message));
    EXPECT_TRUE(dialog::top()->get("start_part").is_nil());
    EXPECT_EQ(whole(file("r.mbf")), block);
  }
  ASSERT_EQ(run("cancel"), 0);
}

TEST_F(StresslinkTest, FileNamesGetTheirSuffixBeforeTheOverwriteCheck) {
  struct Name {
    const char* typed;
    const char* written;
  };
  for (const Name& n : std::vector<Name>{{"A.MBF", "A.MBF"}, {"a.mbf.txt", "a.mbf.txt.mbf"}, {"plant", "plant.mbf"}}) {
    SCOPED_TRACE(n.typed);
    ASSERT_EQ(run("fv_export_to_stresslink :fname \"" + file(n.typed) + "\"\ncancel"), 0);
    EXPECT_EQ(lines_of(file(n.written)).size(), 25u) << "Cancel keeps the file";
  }
  // The suffixed file exists: typing the bare name asks before replacing it.
  std::ofstream(file("plant.mbf")) << "kept\n";
  ASSERT_EQ(run("fv_export_to_stresslink :fname \"" + file("plant") + "\""), 0);
  ASSERT_EQ(run("confirm :abort\ncancel"), 0);
  EXPECT_EQ(whole(file("plant.mbf")), "kept\n");
  // An empty name is refused.
  ui_log().clear();
  ASSERT_EQ(run("fv_export_to_stresslink :fname \"\"\ncancel"), 1);
  EXPECT_TRUE(messages_contain("An empty file name is not taken for Fname"));
  EXPECT_FALSE(fs::exists(file(".mbf")));
}

// A stress file that cannot be written is refused where its name is typed,
// as a failed action is: the journal fails and the file stays as it was.
TEST_F(StresslinkTest, AFileThatCannotBeWrittenFailsTheJournal) {
  std::ofstream(file("kept.mbf")) << "kept\n";
  fs::permissions(file("kept.mbf"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  std::ofstream(file("folder")) << "a file where the folder would be\n";
  struct Case {
    std::string what, lines, says;
  };
  const Case cases[] = {
      {"a read-only file replaced", "fv_export_to_stresslink :fname \"" + file("kept") + "\"\nconfirm :overwrite\ncancel",
       "is read-only and was not replaced"},
      {"a file where its folder would be", "fv_export_to_stresslink :fname \"" + file("folder/plant") + "\"\ncancel",
       "Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui_log().clear();
    EXPECT_EQ(run(c.lines), 1);
    EXPECT_TRUE(messages_contain(c.says));
  }
  EXPECT_EQ(whole(file("kept.mbf")), "kept\n");
}

// Loads 20.0 and 20.05 are two rows (in the inventory's order, the part met
// last first) and each part names its own; a second
// assembly entry appends a block from SE1/V1 and the node numbers go on.
// A run without process data is written whole, without load sets: what the
// export says of it is a warning, and says so, and the journal ends well.
TEST_F(StresslinkTest, PartsWithoutProcessDataAreWrittenWithAWarning) {
  straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(export_run("w", "/Piping1", "/Piping1/A @ 10,30.15,0"), 0) << output_box();
  for (const char* what : {"temperature", "pressure"})
    EXPECT_NE(output_box().find(std::string("*** Warning: Following parts do not have a ") + what +
                                " value assigned !\n/Piping1/A\n"),
              std::string::npos)
        << output_box();
  EXPECT_EQ(output_box().find("Error"), std::string::npos) << output_box();
  EXPECT_EQ(joined(layout_of(file("w.mbf"))), joined({"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1"}));
}

// Load rows in the order the parts give them; a second entry of the
// assembly is a block of its own, whose first record names its load set as
// the first block's does.
TEST_F(StresslinkTest, LoadRowsAndASecondAssemblyEntry) {
  Value a = straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 1000);
  Value b = straight("Piping1", "B", {1000, 0, 0}, {1, 0, 0}, 1000);
  for (const auto& [part, t] : {std::pair{a, 20.0}, std::pair{b, 20.05}}) {
    oli::sd_attach_item_attribute(part, "FV_TEMP", List{Value("T"), Value(t)});
    oli::sd_attach_item_attribute(part, "FV_PRESSURE", List{Value("P"), Value(10)});
  }
  ASSERT_EQ(export_open("l", "/Piping1", "/Piping1/A @ 10,30.15,0"), 0);
  ASSERT_EQ(run(":a_assy pick /Piping1\n:start_part pick /Piping1/B @ 1990,30.15,0\ncomplete"), 0);
  EXPECT_EQ(joined(body(file("l.mbf"))),
            joined({"PIPE", "SE1,60.3,2.9,0,15,35,180,7850,1", "LOADS", "V1,20.05,10,1.0,0.0,0.0",
                    "V2,20.0,10,1.0,0.0,0.0", "LAYOUT", "F10,X0,Y0,Z0,PSE1,CL=V2", "T20,X1000,PSE1",
                    "T30,X1000,PSE1", "L30,CL=V1", "PIPE", "SE1,60.3,2.9,0,15,35,180,7850,1", "LOADS",
                    "V1,20.05,10,1.0,0.0,0.0", "V2,20.0,10,1.0,0.0,0.0", "LAYOUT", "F40,X2000,Y0,Z0,PSE1,CL=V1",
                    "T50,X-1000,PSE1", "T60,X-1000,PSE1", "L60,CL=V2"}));
  check_records(lines_of(file("l.mbf")));
}

// A tube from x0 to x1 on the X axis (outside diameter 60.3), as the flange
// and flanged-valve commands leave their parts: sealing faces marked, axis
// circles marked, valve ends named.
Value tube(const std::string& name, const char* kind, double x0, double x1, double od, bool mirror0, bool mirror1,
           bool axis_circles, bool named_ends) {
  Value assy = oli::sd_pathname_to_obj("/Piping1");
  Value part = elan_ui::create_part(assy, name);
  Value wp = elan_ui::create_workplane_pt_dir({x0, 0, 0}, {1, 0, 0}, {.name = "Test_wp", .owner = {}});
  ppg_ui::circle({0, 0}, od / 2);
  ppg_ui::circle({0, 0}, 27.25);
  elan::extrude({.part = part, .wp = wp, .distance = x1 - x0, .keep_wp = false});
  oli::sd_attach_item_attribute(part, "FV_INFO", List{"Typ", kind});
  for (const auto& f : oli::get_selection_in_part(SelType::Plane, part)) {
    const auto g = oli::sd_inq_geo_props(f, Space::global());
    const bool at0 = std::abs(g->center.x - x0) < 1e-6;
    if ((at0 && mirror0) || (!at0 && mirror1)) oli::sd_attach_item_attribute(f, "FV_FACE_INFO", List{"MIRRORFACE", "1"});
  }
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part)) {
    const auto g = oli::sd_inq_geo_props(e, Space::global());
    if (std::abs(g->radius - od / 2) > 1e-6) continue;
    if (axis_circles) oli::sd_attach_item_attribute(e, "FV_ROTATE_INFO", List{"Rotaxis", "1"});
    if (named_ends) {
      elan::current_part(part);
      elan::define_element_name(e, std::abs(g->center.x - x0) < 1e-6 ? "edge1" : "edge2");
    }
  }
  return part;
}

// A flanged valve between two flanges: the joint, the valve element with the
// flange data on its far node, and the walk goes on beyond the far flange.
TEST_F(StresslinkTest, FlangedValveBetweenTwoFlanges) {
  straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 1000);
  tube("Flange1", "Flange", 1000, 1048, 120, false, true, true, false);
  tube("Valve1", "F_VALVE_WHEEL", 1048, 1348, 120, true, true, false, true);
  tube("Flange2", "Flange", 1348, 1396, 120, true, false, true, false);
  straight("Piping1", "B", {1396, 0, 0}, {1, 0, 0}, 604);
  ASSERT_EQ(export_run("v", "/Piping1", "/Piping1/A @ 10,30.15,0"), 0) << output_box();
  auto b = body(file("v.mbf"));
  std::vector<std::string> layout(std::find(b.begin(), b.end(), "LAYOUT") + 1, b.end());
  EXPECT_EQ(joined(layout), joined({"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X48,CFLANGE=WN,WGT=24,GDIA=120,AP=25.0",
                                    "T40,X300,JV,CVWGT=300.0,THKF=3,INSF=1.75", "L40,CFLANGE=WN,WGT=24,GDIA=120,AP=25.0",
                                    "T50,X652,PSE1"}))
      << output_box();
  check_records(lines_of(file("v.mbf")));
}

// Marks that are no numbers are reported and never written; a centre-line
// rod (a straight without diameter and wall) is no pipe.
TEST_F(StresslinkTest, MarksThatAreNoNumbersAreReportedAndSkipped) {
  straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 1000);
  Value bad = straight("Piping1", "Bad", {1000, 0, 0}, {1, 0, 0}, 1000);
  oli::sd_attach_item_attribute(bad, "FV_INFO", List{"Typ", "STRAIGHT", "Dy", "60.3x", "t", Value(2.9)});
  Value rod = straight("Piping1", "Rod", {0, 500, 0}, {1, 0, 0}, 1000);
  oli::sd_attach_item_attribute(rod, "FV_INFO", List{"Typ", "STRAIGHT"});
  Value a = oli::sd_pathname_to_obj("/Piping1/A");
  oli::sd_attach_item_attribute(a, "FV_TEMP", List{Value("T"), Value("hot")});
  oli::sd_attach_item_attribute(a, "FV_PRESSURE", List{Value("P"), Value(10)});
  // Bad and Rod are left out and A is exported without its load set, each with a warning.
  ASSERT_EQ(export_run("n", "/Piping1", "/Piping1/A @ 10,30.15,0"), 0);
  const std::string box = output_box();
  for (const char* l : {"*** Warning: \"Dy\" of '/Piping1/Bad' is not a number and is ignored !",
                        "Unrecognized Object is ignored ! 'Bad'", "Unrecognized Object is ignored ! 'Rod'",
                        "*** Warning: \"T\" of '/Piping1/A' is not a number and is ignored !"})
    EXPECT_NE(box.find(l), std::string::npos) << l;
  const std::string text = whole(file("n.mbf"));
  for (const char* t : {"60.3x", "hot", "LOADS\nV"}) EXPECT_EQ(text.find(t), std::string::npos) << t;
  EXPECT_NE(text.find("LAYOUT\nF10,X0,Y0,Z0,PSE1\nT20,X1000,PSE1\n"), std::string::npos) << text;
  check_records(lines_of(file("n.mbf")));
}

// An inline pump between two flanges with one elastic foot: the joint, rigid
// legs to the pump axis point and to the outlet, the foot from the pump node,
// and the walk goes on from the outlet node beyond the outlet flange.
TEST_F(StresslinkTest, PumpWithAFootBetweenTwoFlanges) {
  straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 1000);
  tube("Flange1", "Flange", 1000, 1048, 120, false, true, true, false);
  Value pump = tube("Pump1", "PUMP", 1048, 1348, 120, true, true, false, false);
  tube("Flange2", "Flange", 1348, 1396, 120, true, false, true, false);
  straight("Piping1", "B", {1396, 0, 0}, {1, 0, 0}, 604);
  for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, pump)) {
    const auto g = oli::sd_inq_geo_props(e, Space::global());
    if (std::abs(g->center.x - 1048) < 1e-6 && std::abs(g->radius - 27.25) < 1e-6)
      oli::sd_attach_item_attribute(e, "FV_SUSPENSION", List{"Edge", "UP"});
  }
  for (const auto& f : oli::get_selection_in_part(SelType::Plane, pump))
    if (std::abs(oli::sd_inq_geo_props(f, Space::global())->center.x - 1348) < 1e-6)
      oli::sd_attach_item_attribute(f, "FV_SUSPENSION", List{"Face", "LOW"});
  ASSERT_EQ(export_run("p", "/Piping1", "/Piping1/A @ 10,30.15,0"), 0) << output_box();
  auto b = body(file("p.mbf"));
  std::vector<std::string> layout(std::find(b.begin(), b.end(), "LAYOUT") + 1, b.end());
  EXPECT_EQ(joined(layout),
            joined({"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X48,CFLANGE=WN,WGT=24,GDIA=120,AP=25.0", "T40,JR,X150",
                    "T50,JR,X150,CFLANGE=WN,WGT=59,GDIA=515,AP=25.0", "F40", "T60,JR,X-150",
                    "T70,KA,JR,X300,CTRAK(1030,1698,1030),LXAX(1.0000,0.0000,0.0000),LYAX(0.0000,1.0000,0.0000)",
                    "F50", "T80,X652,PSE1"}))
      << output_box();
  check_records(lines_of(file("p.mbf")));
}

// A valve picked as start: the walk opens at the valve end nearest the pick
// and goes back along the run.
TEST_F(StresslinkTest, ValvePickedAsStartOpensAtItsNearerEnd) {
  ASSERT_EQ(run(std::string(kDn50) +
                "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 300\n"
                "  :wheel_dia 300 :connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete\n"),
            0);
  ASSERT_EQ(export_run("v", "/Piping1", "/Piping1 @ 1300,0,20"), 0) << output_box();
  auto b = body(file("v.mbf"));
  std::vector<std::string> layout(std::find(b.begin(), b.end(), "LAYOUT") + 1, b.end());
  EXPECT_EQ(joined(layout), joined({"F10,X1300,Y0,Z0", "T20,X-300,JV,CVWGT=300.0,THKF=3,INSF=1.75",
                                    "T30,X-1000,PSE1"}))
      << output_box();
}

// Every start part: the opening record names the load set of its part (the
// walk from the other side of a start inside the run goes on from the opening
// node), and a tee whose load differs from the run's names its own on its centre node and
// hands it to its branch, however the run changed load in between.
TEST_F(StresslinkTest, LoadSetsAreNamedWhateverTheStartPart) {
  const std::vector<KindCase> starts = {
      {"tee start",
       "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
       "1000,30.15,0\ncomplete\n",
       "/Piping1/Tee1 @ 1010,0,30.15",
       {"F10,X1000,Y0,Z0,CL=V1", "T20,KT,X64,PSE1", "T30,X64,PSE1", "F10,PSE1", "T40,X-1000,PSE1", "F20,PSE1",
        "T50,Y64"}},
      {"elbow start", "fv_elbow :connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete\n",
       "/Piping1/Elbow1 @ 1040,20,30",
       {"F10,X1000,Y0,Z0,PSE1,CL=V1", "T20,KI,B76.0,X76,PSE1", "T30,Y76", "F10,PSE1", "T40,X-1000,PSE1"}},
      {"valve start",
       "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 "
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete\n",
       "/Piping1 @ 1300,0,20",
       {"F10,X1300,Y0,Z0,CL=V1", "T20,X-300,JV,CVWGT=300.0,THKF=3,INSF=1.75", "T30,X-1000,PSE1"}},
  };
  for (const auto& c : starts) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(std::string(kDn50) + c.build), 0);
    mark_loads("/Piping1", Value(13), Value(10));
    ASSERT_EQ(export_run("s", "/Piping1", c.start), 0) << output_box();
    EXPECT_EQ(joined(layout_of(file("s.mbf"))), joined(c.layout)) << output_box();
    check_records(lines_of(file("s.mbf")));
  }

  // The run at 13 degrees, the tee at 90: the tee's centre node names V2, the
  // straight beyond it V1 again, and the branch walked last names V2 once more.
  TearDown();
  SetUp();
  ASSERT_EQ(run(std::string(kDn50) +
                "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
                "1000,30.15,0\ncomplete\n"
                "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :connection_part pick /Piping1/Tee1 @ "
                "1128,30.15,0\ncomplete\n"),
            0);
  mark_loads("/Piping1", Value(13), Value(10));
  const Value tee = oli::sd_pathname_to_obj("/Piping1/Tee1");
  oli::sd_attach_item_attribute(tee, "FV_TEMP", List{Value("T"), Value(90)});
  ASSERT_EQ(export_run("b", "/Piping1", "/Piping1/Straight1 @ 10,30.15,0"), 0) << output_box();
  const auto all = lines_of(file("b.mbf"));
  const std::string loads = joined({all.begin() + 25, all.end()});
  ASSERT_NE(loads.find("V1,13,10,1.0,0.0,0.0\nV2,90,10,1.0,0.0,0.0\n"), std::string::npos) << loads;
  EXPECT_EQ(joined(layout_of(file("b.mbf"))),
            joined({"F10,X0,Y0,Z0,PSE1,CL=V1", "T20,X1000,PSE1", "T30,KT,X64,PSE1", "L30,CL=V2", "T40,X64,PSE1",
                    "T50,X500,PSE1", "L50,CL=V1", "F30,PSE1,CL=V2", "T60,Y64"}))
      << output_box();
  check_records(all);
}

// After the return to the pump's outlet node the next element runs from that
// node, not from the face of the flange bolted there across a gasket.
TEST_F(StresslinkTest, ThePipeBeyondAPumpStartsAtItsOutletNode) {
  straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 1000);
  tube("Flange1", "Flange", 1000, 1048, 120, false, true, true, false);
  tube("Pump1", "PUMP", 1048, 1348, 120, true, true, false, false);
  tube("Flange2", "Flange", 1350, 1398, 120, true, false, true, false);  // 2 mm gasket before it
  straight("Piping1", "B", {1398, 0, 0}, {1, 0, 0}, 602);
  ASSERT_EQ(export_run("p", "/Piping1", "/Piping1/A @ 10,30.15,0"), 0) << output_box();
  const auto layout = layout_of(file("p.mbf"));
  EXPECT_EQ(joined(layout), joined({"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X48,CFLANGE=WN,WGT=24,GDIA=120,AP=25.0",
                                    "T40,JR,X150", "T50,JR,X150,CFLANGE=WN,WGT=59,GDIA=515,AP=25.0", "F50",
                                    "T60,X652,PSE1"}))
      << output_box();
  const auto nodes = nodes_of(layout);
  EXPECT_EQ(nodes.at(50), (Point3{1348, 0, 0})) << "the pump's outlet";
  EXPECT_EQ(nodes.at(60), (Point3{2000, 0, 0})) << "the far end of the pipe beyond the pump";
  check_records(lines_of(file("p.mbf")));
}

// A flanged valve picked as start is entered at its end nearer the pick, like
// a welded valve, and the walk goes on across the flange bolted to its far face.
TEST_F(StresslinkTest, FlangedValvePickedAsStart) {
  ASSERT_EQ(run(std::string(kDn50) +
                "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
                "1000,30.15,0\ncomplete\n"
                "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :add-gasket-p "
                ":on :gasket-t 1.5 :connection_part pick /Piping1/Flange1 @ 1048,0,60\ncomplete\n"),
            0);
  ASSERT_EQ(export_run("v", "/Piping1", "/Piping1/FValve1 @ 1200,0,60"), 0) << output_box();
  EXPECT_FALSE(messages_contain("Cannot find marked edges on valve ! Please 'recognize' custome made valve !"));
  const auto layout = layout_of(file("v.mbf"));
  EXPECT_EQ(joined(layout), joined({"F10,X1350,Y0,Z0", "T20,X-300,JV,CVWGT=300.0,THKF=3,INSF=1.75",
                                    "L20,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T30,X-1050,PSE1"}))
      << output_box();
  const auto nodes = nodes_of(layout);
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(nodes.at(10), (Point3{1350, 0, 0})) << "the valve's free end, 1349.5 rounded";
  EXPECT_EQ(nodes.at(20), (Point3{1050, 0, 0})) << "the valve's end at the gasket, 1049.5 rounded";
  EXPECT_EQ(nodes.at(30), (Point3{0, 0, 0})) << "the run's start beyond the flange";
  check_records(lines_of(file("v.mbf")));
}

// Supports and branches on one straight: the nodes run in order along it, the
// nodes 100 mm around a branch stand only inside the straight and between the
// branch and its neighbours, and a support at the branch point carries the
// branch. A DN100 straight 0 -> 2000 along x, DN50 nozzles of 300 mm.
TEST_F(StresslinkTest, NodesOfAStraightRunInOrderAlongItAroundBranches) {
  const auto nozzle = [](int x) {
    return "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ " +
           std::to_string(x) + ",0,57.15\ncomplete\n";
  };
  const auto hanger = [](int x) {
    return "fv_pipe_hanger_vertical :pipe pick /Piping1/Straight1 @ " + std::to_string(x) + ",0,57.15\ncomplete\n";
  };
  const std::string h = ",PSE1,CVS=2,HTYP=18,MLV=25";
  struct Case {
    const char* name;
    std::string build;
    std::vector<std::string> layout;
  };
  const std::vector<Case> cases = {
      {"hangers 50 mm before and 60 mm after a nozzle take the window nodes' places", nozzle(700) + hanger(650) + hanger(760),
       {"F10,X0,Y0,Z0,PSE1", "T20,X650" + h, "T30,X50", "T40,X60" + h, "T50,X1240,PSE1", "F30,PSE2", "T60,Z300"}},
      {"a nozzle 60 mm from the pipe's start: the start takes the node before it", nozzle(60),
       {"F10,X0,Y0,Z0,PSE1", "T20,X60", "T30,X100", "T40,X1840,PSE1", "F20,PSE2", "T50,Z300"}},
      {"a nozzle 60 mm before the pipe's end: the end takes the node after it", nozzle(1940),
       {"F10,X0,Y0,Z0,PSE1", "T20,X1840", "T30,X100", "T40,X60,PSE1", "F30,PSE2", "T50,Z300"}},
      {"two nozzles 150 mm apart: their windows interleave in order", nozzle(500) + nozzle(650),
       {"F10,X0,Y0,Z0,PSE1", "T20,X400", "T30,X100", "T40,X50", "T50,X50", "T60,X50", "T70,X100", "T80,X1250,PSE1",
        "F60,PSE2", "T90,Z300", "F30,PSE2", "T100,Z300"}},
      {"two nozzles 200 mm apart share the node between them", nozzle(500) + nozzle(700),
       {"F10,X0,Y0,Z0,PSE1", "T20,X400", "T30,X100", "T40,X100", "T50,X100", "T60,X100", "T70,X1200,PSE1",
        "F50,PSE2", "T80,Z300", "F30,PSE2", "T90,Z300"}},
      {"a hanger at the nozzle carries the branch", nozzle(700) + hanger(700),
       {"F10,X0,Y0,Z0,PSE1", "T20,X600", "T30,X100" + h, "T40,X100", "T50,X1200,PSE1", "F30,PSE2", "T60,Z300"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0\ncomplete\n" +
                  c.build),
              0);
    ASSERT_EQ(export_run("s", "/Piping1", "/Piping1/Straight1 @ 10,57.15,0"), 0) << output_box();
    const auto layout = layout_of(file("s.mbf"));
    EXPECT_EQ(joined(layout), joined(c.layout)) << output_box();
    check_records(lines_of(file("s.mbf")));
    // Read back: the straight's nodes lie on it, in order along it.
    const auto nodes = nodes_of(layout);
    double x = -1;
    for (const auto& [n, p] : nodes) {
      if (p.z != 0) continue;  // a nozzle's far end
      EXPECT_GT(p.x, x) << "node " << n;
      EXPECT_LE(p.x, 2000) << "node " << n;
      x = p.x;
    }
    expect_one_node_per_point(nodes);
  }

  // The hanger at the nozzle wherever the run stands: the same records, the
  // branch on the hanger's node.
  for (const char* at : {"1234.567,-876.543,321.987", "-0.4,0.6,-0.5"}) {
    SCOPED_TRACE(at);
    TearDown();
    SetUp();
    double o[3];
    std::sscanf(at, "%lf,%lf,%lf", &o[0], &o[1], &o[2]);
    const auto pt = [&](double x, double z) {
      char b[96];
      std::snprintf(b, sizeof b, "%.6f,%.6f,%.6f", o[0] + x, o[1], o[2] + z);
      return std::string(b);
    };
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 " + pt(0, 0) + " :pntx " +
                  pt(2000, 0) + "\ncomplete\n"
                  "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ " +
                  pt(700, 57.15) + "\ncomplete\nfv_pipe_hanger_vertical :pipe pick /Piping1/Straight1 @ " + pt(700, 57.15) +
                  "\ncomplete\n"),
              0);
    ASSERT_EQ(export_run("m", "/Piping1", "/Piping1/Straight1 @ " + pt(10, 57.15)), 0) << output_box();
    auto layout = layout_of(file("m.mbf"));
    ASSERT_FALSE(layout.empty());
    layout.erase(layout.begin());
    EXPECT_EQ(joined(layout), joined({"T20,X600", "T30,X100" + h, "T40,X100", "T50,X1200,PSE1", "F30,PSE2", "T60,Z300"}))
        << output_box();
  }
}

// A branch near a bend: the straight beyond the bend starts a tangent (R
// 114.3) ahead of the corner's node, and a window node nearer the corner
// would stand inside the bend; the straight's start is written in its place,
// as its end is when the walk runs the other way. A DN80 run with a DN50
// nozzle 48 mm past the bend's end, or 56 mm before its start, walked from
// either end.
TEST_F(StresslinkTest, WindowNodesNearABendStayOnTheStraight) {
  struct Case {
    const char* name;
    const char* nozzle;  // the pick on the straight the nozzle stands on
    const char* start;
    std::vector<std::string> layout;
  };
  const std::vector<Case> cases = {
      {"48 mm past the bend, walked through it", "/Piping1/Straight2 @ 1000,162.3,44.45",
       "/Piping1/Straight1 @ 10,44.45,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X886,PSE1", "T30,KI,B114.3,X114,PSE1", "T40,Y114", "T50,Y48", "T60,Y100",
        "T70,Y738", "F50,PSE2", "T80,Z300"}},
      {"48 mm past the bend, walked towards it", "/Piping1/Straight2 @ 1000,162.3,44.45",
       "/Piping1/Straight2 @ 1000,990,44.45",
       {"F10,X1000,Y1000,Z0,PSE1", "T20,Y-738", "T30,Y-100", "T40,Y-48,PSE1", "T50,KI,B114.3,Y-114,PSE1",
        "T60,X-1000", "F30,PSE2", "T70,Z300"}},
      {"56 mm before the bend, walked towards it", "/Piping1/Straight1 @ 829.7,0,44.45", "/Piping1/Straight1 @ 10,44.45,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X730", "T30,X100", "T40,X56,PSE1", "T50,KI,B114.3,X114,PSE1", "T60,Y1000",
        "F30,PSE2", "T70,Z300"}},
      {"56 mm before the bend, walked through it", "/Piping1/Straight1 @ 829.7,0,44.45",
       "/Piping1/Straight2 @ 1000,990,44.45",
       {"F10,X1000,Y1000,Z0,PSE1", "T20,Y-886,PSE1", "T30,KI,B114.3,Y-114,PSE1", "T40,X-114", "T50,X-56",
        "T60,X-100", "T70,X-730", "F50,PSE2", "T80,Z300"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN80\" :pnt1 0,0,0 :pntx 1000,0,0 "
                  "1000,1000,0\ncomplete\n"
                  "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick " +
                  std::string(c.nozzle) + "\ncomplete\n"),
              0);
    ASSERT_EQ(export_run("s", "/Piping1", c.start), 0) << output_box();
    const auto layout = layout_of(file("s.mbf"));
    EXPECT_EQ(joined(layout), joined(c.layout)) << output_box();
    check_records(lines_of(file("s.mbf")));
    // Read back: no node stands inside the bend, between its corner and its ends.
    const auto nodes = nodes_of(layout);
    for (const auto& [n, p] : nodes) {
      const double off = std::hypot(p.x - 1000, p.y);
      EXPECT_FALSE(p.z == 0 && off > 0 && off < 114 && (p.x == 1000 || p.y == 0)) << "node " << n;
    }
    expect_one_node_per_point(nodes);
  }
}

// A start part that is no free end: the run is walked both ways from the
// opening node, so the layout is one connected structure.
TEST_F(StresslinkTest, AStartInsideTheRunGivesOneConnectedLayout) {
  struct Case {
    const char* name;
    std::string build;
    const char* start;
    std::vector<std::string> layout;
  };
  const std::vector<Case> cases = {
      {"the middle straight of a run with two bends",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0 "
       "2000,1000,0\ncomplete\n",
       "/Piping1/Straight2 @ 1000,100,30.15",
       {"F10,X1000,Y76,Z0,PSE1", "T20,Y848,PSE1", "T30,KI,B76.0,Y76,PSE1", "T40,X1000", "F10,PSE1",
        "T50,KI,B76.0,Y-76,PSE1", "T60,X-1000,PSE1"}},
      {"the branch port of a reducing tee",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"DN100\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
       "1000,57.15,0\ncomplete\n"
       "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :connection_part pick /Piping1/Tee1 @ 1105,89,29\n"
       "complete\n"
       "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :pipelen 500 :connection_part pick /Piping1/Tee1 @ 1210,0,55\n"
       "complete\n",
       "/Piping1/Tee1 @ 1105,89,29",
       {"F10,X1105,Y89,Z0,PSE2", "T20,Y500,PSE2", "F10", "T30,KT,Y-89,PSE2", "T40,X105,PSE1", "T50,X500,PSE1",
        "F30,PSE1", "T60,X-105", "T70,X-1000"}},
      {"a flange of a pair between two straights",
       std::string(kDn50) +
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
           "1000,30.15,0 pick /Piping1/Flange1 @ 1040,0,82.5\ncomplete\n"
           "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :connection_part pick /Piping1/Flange2 @ "
           "1100,30.15,0\ncomplete\n",
       "/Piping1/Flange2 @ 1070,0,82.5",
       {"F10,X1098,Y0,Z0,PSE1", "T20,X500,PSE1", "F10", "T30,X-49,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T40,X-49",
        "T50,X-1000,PSE1"}},
      {"a flanged valve picked at its flange side",
       std::string(kDn50) +
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
           "1000,30.15,0\ncomplete\n"
           "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :add-gasket-p "
           ":on :gasket-t 1.5 :connection_part pick /Piping1/Flange1 @ 1048,0,60\ncomplete\n",
       "/Piping1/FValve1 @ 1100,0,60",
       {"F10,X1050,Y0,Z0", "T20,X300,JV,CVWGT=300.0,THKF=3,INSF=1.75", "F10", "L10,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0",
        "T30,X-1050,PSE1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(c.build), 0);
    ASSERT_EQ(export_run("s", "/Piping1", c.start), 0) << output_box();
    const auto layout = layout_of(file("s.mbf"));
    EXPECT_EQ(joined(layout), joined(c.layout)) << output_box();
    EXPECT_EQ(output_box().find("Flanges should be in pairs"), std::string::npos) << output_box();
    check_records(lines_of(file("s.mbf")));
    expect_one_node_per_point(nodes_of(layout));
  }
}

// A plant of every kind a run can start at: a DN100 run with a bend, a
// nozzle standing on it with a branch line and a tee beyond, a welded valve at
// its end, a DIN 2616 reducer to DN80 at its start, a flange pair, a flanged
// valve. Started on any part (a reducer's neck or cone, a nozzle near its foot
// or its top, the branch line beyond it), the walk starts at the part's end
// nearest the pick and writes one connected layout: one node placed by
// coordinates, no two nodes at one point, the whole plant (the same length of
// elements from every start), nothing refused.
TEST_F(StresslinkTest, EveryPartKindAsStartGivesOneConnectedLayout) {
  const std::string plant =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 2000,0,0 2000,1000,0\n"
      "complete\n"
      "fv_welding_valve_handwheel :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 "
      ":connection_part pick /Piping1/Straight2 @ 2000,1000,57.15\ncomplete\n"
      "fv_nozzle :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pipelen 300 :insert_to_part pick /Piping1/Straight1 @ "
      "500,0,57.15\ncomplete\n"
      "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :connection_part pick /Piping1/Straight1 @ 0,57.15,0 :dia2 "
      "\"DN80\"\ncomplete\n"
      "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :pipelen 500 :connection_part pick /Piping1/Reducer1 @ "
      "-100,44.45,0\ncomplete\n"
      "fv_straight :normreihe \"DIN\" :dia1 \"DN50\" :pipelen 500 :connection_part pick /Piping1/Straight3 @ "
      "500,30.15,300\ncomplete\n"
      "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight4 @ -600,44.45,0 "
      "pick /Piping1/Flange1 @ -650,0,100\ncomplete\n"
      "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :pipelen 500 :connection_part pick /Piping1/Flange2 @ "
      "-718,44.45,0\ncomplete\n"
      "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight6 @ "
      "-1217.5,44.45,0\ncomplete\n"
      "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :add-gasket-p :on "
      ":gasket-t 1.5 :connection_part pick /Piping1/Flange3 @ -1275.5,0,70\ncomplete\n"
      "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight5 @ "
      "500,30.15,800\ncomplete\n";
  struct Start {
    const char* what;
    const char* pick;
  };
  const Start starts[] = {
      {"a straight", "/Piping1/Straight1 @ 1000,0,57.15"},
      {"a bend", "/Piping1/Elbow1 @ 1950,50,57.15"},
      {"the welded valve", "/Piping1/WValve1 @ 2000,1150,57.15"},
      {"the nozzle near its foot", "/Piping1/Straight3 @ 500,30.15,80"},
      {"the nozzle near its top", "/Piping1/Straight3 @ 500,30.15,280"},
      {"the branch line beyond the nozzle", "/Piping1/Straight5 @ 500,30.15,600"},
      {"the tee", "/Piping1/Tee1 @ 500,30.15,850"},
      {"the reducer's neck", "/Piping1/Reducer1 @ -5,0,57.15"},
      {"the reducer's cone", "/Piping1/Reducer1 @ -50,0,50"},
      {"the straight beyond the reducer", "/Piping1/Straight4 @ -400,0,44.45"},
      {"a flange of the pair", "/Piping1/Flange1 @ -630,0,100"},
      {"the other flange of the pair", "/Piping1/Flange2 @ -690,0,100"},
      {"the flange before the flanged valve", "/Piping1/Flange3 @ -1250,0,100"},
      {"the flanged valve", "/Piping1/FValve1 @ -1400,0,57.57"},
  };
  std::optional<double> whole;
  for (const Start& st : starts) {
    SCOPED_TRACE(st.what);
    TearDown();
    SetUp();
    ASSERT_EQ(run(plant), 0);
    ASSERT_EQ(export_run("s", "/Piping1", st.pick), 0) << output_box();
    const auto layout = layout_of(file("s.mbf"));
    EXPECT_EQ(std::count_if(layout.begin(), layout.end(), [](const std::string& l) { return l.find(",X") != std::string::npos && l[0] == 'F'; }), 1)
        << "one connected layout:\n" << joined(layout);
    check_records(lines_of(file("s.mbf")));
    const auto nodes = nodes_of(layout);
    expect_one_node_per_point(nodes);
    double length = 0;
    static const std::regex diff(R"(([XYZ])(-?\d+))");
    for (const auto& l : layout)
      if (l[0] == 'T') {
        Point3 d{};
        for (std::sregex_iterator it(l.begin(), l.end(), diff), stop; it != stop; ++it)
          ((*it)[1] == "X" ? d.x : (*it)[1] == "Y" ? d.y : d.z) = std::stod((*it)[2]);
        length += std::hypot(d.x, d.y, d.z);
      }
    if (!whole) whole = length;
    EXPECT_NEAR(length, *whole, 1e-9) << joined(layout);
  }
}

// A flanged joint is written wherever a walk meets it: from the run at its
// end, on a tee's branch or a reducer's end, and as the start of a run no walk
// reaches first (a pair at each end of a second run, or a pair a tee turned
// away from has left standing alone), with or without gasket and screws. Its
// ends are one joint: never an open end of their own, never a refusal, and
// the face a walk ends at (a flanged valve's with nothing bolted to it) is
// reached. A flange without its pair is said once, and a run that begins at
// one begins at its pipe end. A DN50 run 0 -> 1000 along x; a PN25 flange is
// 48 mm long, its pair stands 2 mm off.
TEST_F(StresslinkTest, AFlangedJointIsWrittenWhereverTheWalkMeetsIt) {
  const std::string pair_at_end =
      "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :add-gasket-p :on :gasket-t 2 :connection_part pick "
      "/Piping1/Straight1 @ 1000,30.15,0 pick /Piping1/Flange1 @ 1040,0,80\ncomplete\n";
  const std::string screws =
      "fv_flange_add_screws :rotpart1 pick /Piping1/Flange2 :rotpart2 pick /Piping1/Flange1 :bolt-type-p\ncomplete\n";
  const std::string second_run = "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\n"
                                 "  :next :pnt1 0,500,0 :pntx 1000,500,0\ncomplete\n";
  const std::string branch_pair =
      "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
      "1000,30.15,0\ncomplete\n"
      "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Tee1 @ 1064,64,30.15\ncomplete\n"
      "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :add-gasket-p :on :gasket-t 3 :connection_part pick "
      "/Piping1/Flange1 @ 1064,104,82.5\ncomplete\n";
  struct Case {
    const char* name;
    std::string build;
    std::vector<std::string> layout;
    long unpaired;  // flanges without their pair, each said once
  };
  const std::vector<Case> cases = {
      {"a pair at the run's end, gasket and screws", std::string(kDn50) + pair_at_end + screws,
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X49,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T40,X49"},
       0},
      {"a pair at each end of a run no walk reaches first, one with gasket and screws",
       second_run +
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :add-gasket-p :on :gasket-t 2 :connection_part pick "
           "/Piping1/Straight2 @ 0,530.15,0 pick /Piping1/Flange1 @ -40,500,82.5\ncomplete\n" + screws +
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight2 @ "
           "1000,530.15,0 pick /Piping1/Flange3 @ 1040,500,82.5\ncomplete\n",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "F30,X-98,Y500,Z0", "T40,X49,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T50,X49",
        "T60,X1000,PSE1", "T70,X49,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T80,X49"},
       0},
      {"a pair on a tee's branch", std::string(kDn50) + branch_pair,
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,KT,X64,PSE1", "T40,X64,PSE1", "F30,PSE1", "T50,Y64",
        "T60,Y50,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T70,Y49"},
       0},
      {"a pair left standing alone where the tee's branch was before it was turned by hand",
       std::string(kDn50) +
           "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\" :connection_part pick /Piping1/Straight1 @ "
           "1000,30.15,0\ncomplete\n"
           "op elan::position_pa :part_assembly /Piping1/Tee1 :rotate :axis :two_pta 0,0,0 1,0,0 :rotation_angle "
           "3.141592653589793\n"
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :dia1 \"DN50\" :pipe_owner pick /Piping1 :origin 1064,64,0 :zdir dir "
           "0,1,0\ncomplete\n"
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :add-gasket-p :on :gasket-t 3 :connection_part pick "
           "/Piping1/Flange1 @ 1064,104,82.5\ncomplete\n",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,KT,X64,PSE1", "T40,X64,PSE1", "F30,PSE1", "T50,Y-64",
        "F60,X1064,Y163,Z0", "T70,Y-49,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0", "T80,Y-50"},
       0},
      {"a pair at a reducer's end",
       std::string(kDn50) +
           "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0 "
           ":dia2 \"DN80\"\ncomplete\n"
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN16\" :connection_part pick /Piping1/Reducer1 @ "
           "1090,44.45,0 pick /Piping1/Flange1 @ 1120,0,95\ncomplete\n",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,JD,X90,COD1=60.3,THK1=2.9,OD2=88.9,THK2=3.2",
        "T40,X51,CFLANGE=WN,WGT=24,GDIA=138,AP=25.0", "T50,X51"},
       0},
      {"a flanged valve at the run's end, nothing on its far face",
       std::string(kDn50) +
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
           "1000,30.15,0\ncomplete\n"
           "fv_flange_valve_handwheel :pclass \"PN25\" :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :add-gasket-p "
           ":on :gasket-t 1.5 :connection_part pick /Piping1/Flange1 @ 1048,0,60\ncomplete\n",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X49,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0",
        "T40,X301,JV,CVWGT=300.75,THKF=3,INSF=1.75", "L40,CFLANGE=WN,WGT=24,GDIA=102,AP=25.0"},
       0},
      {"a flange without its pair at the run's end",
       std::string(kDn50) + "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick "
                            "/Piping1/Straight1 @ 1000,30.15,0\ncomplete\n",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1"}, 1},
      {"a flange without its pair at each end of a run no walk reaches first",
       second_run +
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight2 @ "
           "0,530.15,0\ncomplete\n"
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight2 @ "
           "1000,530.15,0\ncomplete\n",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "F30,X0,Y500,Z0,PSE1", "T40,X1000,PSE1"}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(c.build), 0) << output_box();
    ui_log().clear();
    EXPECT_EQ(export_run("j", "/Piping1", "/Piping1/Straight1 @ 10,30.15,0"), 0) << output_box();
    const auto layout = layout_of(file("j.mbf"));
    EXPECT_EQ(joined(layout), joined(c.layout)) << output_box();
    const std::string box = output_box();
    for (const char* never : {"cannot start", "No part to export"}) EXPECT_EQ(box.find(never), std::string::npos) << box;
    EXPECT_EQ(std::count(ui_log().output_box.begin(), ui_log().output_box.end(),
                         "*** Warning: In STRESSLINK Flanges should be in pairs !"),
              c.unpaired)
        << box;
    check_records(lines_of(file("j.mbf")));
    expect_one_node_per_point(nodes_of(layout));
  }
}

// The export checks its layout before it writes it: a ring of four straights
// (no record closes a loop), walked from D's end at the pick, ends at a new
// node on the node it began at; the fault names the parts, and the file
// keeps what it held before the pick.
TEST_F(StresslinkTest, ALayoutThatFailsItsCheckIsNotWritten) {
  straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 1000);
  straight("Piping1", "B", {1000, 0, 0}, {0, 1, 0}, 1000);
  straight("Piping1", "C", {1000, 1000, 0}, {-1, 0, 0}, 1000);
  straight("Piping1", "D", {0, 1000, 0}, {0, -1, 0}, 1000);
  ASSERT_EQ(run("fv_export_to_stresslink :fname \"" + file("ring") + "\" :a_assy pick /Piping1"), 0);
  const std::string block = whole(file("ring.mbf"));
  ui_log().clear();
  ASSERT_EQ(run(":start_part pick /Piping1/A @ 10,30.15,0"), 1);
  EXPECT_EQ(whole(file("ring.mbf")), block) << "nothing of the failed layout is written";
  EXPECT_TRUE(messages_contain("The layout fails its check and is not written ! See the output box."));
  const std::string box = output_box();
  EXPECT_NE(box.find("*** Error: The layout fails its check and is not written:\n"), std::string::npos) << box;
  EXPECT_NE(box.find("***        node 10 ('/Piping1/D') and node 50 ('/Piping1/A') stand at one point X0,Y0,Z0 without "
                     "sharing a node\n"),
            std::string::npos)
      << box;
  EXPECT_TRUE(dialog::top()->get("start_part").is_nil());
  // The export is as it was before the pick: the same pick fails the same way.
  ui_log().clear();
  ASSERT_EQ(run(":start_part pick /Piping1/A @ 10,30.15,0"), 1);
  EXPECT_NE(output_box().find("node 10 ('/Piping1/D') and node 50 ('/Piping1/A')"), std::string::npos) << output_box();
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(whole(file("ring.mbf")), block);
}

// The loop guards never cut a run: every step of a walk takes a part out of
// the inventory, so a run of 501 straights is one chain, and a straight with
// 101 branches has every branch walked from its own node.
TEST_F(StresslinkTest, LongRunsAndManyBranchesAreWalkedWhole) {
  for (int i = 0; i < 501; ++i) straight("Piping1", "S" + std::to_string(i), {10.0 * i, 0, 0}, {1, 0, 0}, 10);
  ASSERT_EQ(export_run("long", "/Piping1", "/Piping1/S0 @ 0,30.15,0"), 0) << output_box();
  EXPECT_EQ(output_box().find("Endless loop protector"), std::string::npos) << output_box();
  auto layout = layout_of(file("long.mbf"));
  ASSERT_EQ(layout.size(), 502u);
  EXPECT_EQ(layout.front(), "F10,X0,Y0,Z0,PSE1");
  EXPECT_EQ(layout.back(), "T5020,X10");
  expect_one_node_per_point(nodes_of(layout));

  TearDown();
  SetUp();
  straight("Piping1", "Header", {0, 0, 0}, {1, 0, 0}, 20400);
  for (int i = 0; i < 101; ++i) straight("Piping1", "N" + std::to_string(i), {100.0 + 200 * i, 0, 0}, {0, 0, 1}, 300);
  ASSERT_EQ(export_run("header", "/Piping1", "/Piping1/Header @ 0,30.15,0"), 0) << output_box();
  EXPECT_EQ(output_box().find("Endless loop protector"), std::string::npos) << output_box();
  layout = layout_of(file("header.mbf"));
  const auto branches = std::count_if(layout.begin(), layout.end(), [](const std::string& l) {
    return l.rfind("F", 0) == 0 && l.find(",X") == std::string::npos;
  });
  EXPECT_EQ(branches, 101);
  const auto nodes = nodes_of(layout);
  expect_one_node_per_point(nodes);
  EXPECT_EQ(std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.second.z == 300; }), 101)
      << "every nozzle's far end";
}

// A size without a pipe section is reported once, naming the part.
TEST_F(StresslinkTest, SizeWithoutSectionNamesThePartOnce) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
                "fv_tee :normreihe \"DIN\" :reducep :on :dia1 \"DN100\" :dia2 \"DN50\" :connection_part pick "
                "/Piping1/Straight1 @ 1000,57.15,0\ncomplete\n"),
            0);
  ASSERT_EQ(export_run("r", "/Piping1", "/Piping1/Straight1 @ 10,57.15,0"), 1) << "the branch names no section";
  std::vector<std::string> reported;
  for (const auto& l : ui_log().output_box)
    if (l.rfind("*** Error: No pipe section", 0) == 0) reported.push_back(l);
  EXPECT_EQ(reported, std::vector<std::string>{"*** Error: No pipe section for 60.3 of '/Piping1/Tee1' !"});
  check_records(lines_of(file("r.mbf")));
}

// The stress program reads every element with the section named last: the
// element after a reducer names its own, whichever end the walk comes from
// and whether a straight or a bend follows; a tee names the section of its
// own size and wall; a tee of a size no pipe of the assembly has names none
// and is reported, also on a run begun at a counter flange (two DN80 tees
// after a DN100 x DN80 reducer were written "T40,KT,X86,PSE1", 114.3 x 3.6,
// and the DN80 straight after a DN150 reducer "T40,X800", read as DN150).
TEST_F(StresslinkTest, EveryElementIsReadWithTheSectionOfItsOwnSize) {
  const std::string dn150_to_dn80 =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
      "fv_reducer :normreihe \"DIN\" :dia1 \"DN150\" :connection_part pick /Piping1/Straight1 @ 1000,84.15,0 :dia2 "
      "\"DN80\"\ncomplete\n";
  const std::string dn100_to_dn80_tee =
      "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
      "fv_reducer :normreihe \"DIN\" :dia1 \"DN100\" :connection_part pick /Piping1/Straight1 @ 1000,57.15,0 :dia2 "
      "\"DN80\"\ncomplete\n"
      "fv_tee :normreihe \"DIN\" :dia1 \"DN80\" :dia2 \"DN80\" :connection_part pick /Piping1/Reducer1 @ "
      "1100,44.45,0\ncomplete\n";
  const std::string jd150 = "JD,X140,COD1=168.3,THK1=4.5,OD2=88.9,THK2=3.2";
  struct Case {
    const char* name;
    std::string build;
    const char* start;
    std::vector<std::string> layout;
    std::vector<std::string> reported;  // the parts without a section of their size
  };
  const std::vector<Case> cases = {
      {"a DN80 straight after a DN150 reducer, from the DN150 end",
       dn150_to_dn80 + "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :pipelen 800 :connection_part pick "
                       "/Piping1/Reducer1 @ 1140,44.45,0\ncomplete\n",
       "/Piping1/Straight1 @ 10,84.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30," + jd150, "T40,X800,PSE2"},
       {}},
      {"the same from the DN80 end",
       dn150_to_dn80 + "fv_straight :normreihe \"DIN\" :dia1 \"DN80\" :pipelen 800 :connection_part pick "
                       "/Piping1/Reducer1 @ 1140,44.45,0\ncomplete\n",
       "/Piping1/Straight2 @ 1900,44.45,0",
       {"F10,X1940,Y0,Z0,PSE2", "T20,X-800,PSE2", "T30,JD,X-140,COD1=88.9,THK1=3.2,OD2=168.3,THK2=4.5",
        "T40,X-1000,PSE1"},
       {}},
      {"a DN80 bend after the reducer",
       dn150_to_dn80 + "fv_elbow :connection_part pick /Piping1/Reducer1 @ 1140,44.45,0\ncomplete\n",
       "/Piping1/Straight1 @ 10,84.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30," + jd150, "T40,KI,B114.3,X114,PSE2", "T50,Y114"},
       {}},
      {"a DN80 tee after a DN100 reducer, no DN80 pipe",
       dn100_to_dn80_tee,
       "/Piping1/Straight1 @ 10,57.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,JD,X100,COD1=114.3,THK1=3.6,OD2=88.9,THK2=3.2", "T40,KT,X86",
        "T50,X86", "F40", "T60,Y86"},
       {"*** Error: No pipe section for 88.9 of '/Piping1/Tee1' !"}},
      {"two such tees, walked from the DN80 counter flange",
       dn100_to_dn80_tee +
           "fv_tee :normreihe \"DIN\" :dia1 \"DN80\" :dia2 \"DN80\" :connection_part pick /Piping1/Tee1 @ "
           "1272,44.45,0\ncomplete\n"
           "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Tee2 @ 1444,44.45,0 "
           "pick /Piping1/Flange1 @ 1478,0,100\ncomplete\n",
       "/Piping1/Flange2 @ 1505.5,0,100",
       {"F10,X1562,Y0,Z0", "T20,X-59,CFLANGE=WN,WGT=24,GDIA=138,AP=25.0", "T30,X-59", "T40,KT,X-86", "T50,Y86", "F40",
        "T60,X-86", "T70,KT,X-86", "T80,Y86", "F70", "T90,X-86", "T100,JD,X-100,COD1=88.9,THK1=3.2,OD2=114.3,THK2=3.6",
        "T110,X-1000,PSE1"},
       {"*** Error: No pipe section for 88.9 of '/Piping1/Tee2' !",
        "*** Error: No pipe section for 88.9 of '/Piping1/Tee1' !"}},
      {"a heavy-wall tee beside a standard wall of its diameter",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "fv_straight :normreihe \"DIN\" :dia1 \"DN100\" :editp :on :t1 6.3 :pipelen 500 :connection_part pick "
       "/Piping1/Straight1 @ 1000,57.15,0\ncomplete\n"
       "fv_tee :normreihe \"DIN\" :dia1 \"DN100\" :dia2 \"DN100\" :editp :on :t1 6.3 :t2 6.3 :connection_part pick "
       "/Piping1/Straight2 @ 1500,57.15,0\ncomplete\n",
       "/Piping1/Straight1 @ 10,57.15,0",
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X500,PSE2", "T40,KT,X105,PSE2", "T50,X105,PSE2", "F40,PSE2",
        "T60,Y105"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(c.build), 0) << ::testing::PrintToString(ui_log().messages);
    ui_log().clear();
    EXPECT_EQ(export_run("s", "/Piping1", c.start), static_cast<int>(c.reported.size())) << output_box();
    EXPECT_EQ(joined(layout_of(file("s.mbf"))), joined(c.layout)) << output_box();
    std::vector<std::string> reported;
    for (const auto& l : ui_log().output_box)
      if (l.rfind("*** Error: No pipe section", 0) == 0) reported.push_back(l);
    EXPECT_EQ(reported, c.reported);
    check_records(lines_of(file("s.mbf")));
  }
}

// A step of no length writes no element. A second support at a node goes on
// the node as data and the export goes on whole with the warning, as does a
// cap without length; where the element carried data of its own (the bends of
// a run kinked by 0.1 degree, whose corners stand on the straights' end nodes)
// the record is lost, and the warning's "Cannot continue !" is a refusal the
// journal counts.
TEST_F(StresslinkTest, AStepOfNoLengthIsRefusedWhereItLosesAnElement) {
  struct Case {
    const char* name;
    const char* build;
    int refused;
    std::vector<std::string> layout;
  };
  const Case cases[] = {
      {"a hanger and a guide at one point of the second straight",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 1000,1000,0\n"
       "complete\n"
       "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight2 @ 1000,500,30.15\ncomplete\n"
       "fv_put_guide :pipe pick /Piping1/Straight2 @ 1000,500,30.15\ncomplete\n",
       0,
       {"F10,X0,Y0,Z0,PSE1", "T20,X924,PSE1", "T30,KI,B76.0,X76,PSE1", "T40,Y500,CVS=2,HTYP=18,MLV=25",
        "L40,CG,STIFF=Rigid", "T50,Y500"}},
      {"a dished head at the run's end: no circle beyond its pipe end, as a run that begins at a cap",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"
       "fv_cap :normreihe \"Semiphere\" :connection_part pick /Piping1/Straight1 @ 1000,30.15,0\ncomplete\n",
       0,
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1"}},
      {"a run with two sliver bends",
       "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 2000,2,0 "
       "3000,2,0\ncomplete\n",
       2,
       {"F10,X0,Y0,Z0,PSE1", "T20,X1000,PSE1", "T30,X1000,Y2,PSE1", "T40,X1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run(c.build), 0);
    ui_log().clear();
    EXPECT_EQ(export_run("z", "/Piping1", "/Piping1/Straight1 @ 10,30.15,0"), c.refused) << output_box();
    EXPECT_TRUE(messages_contain("Zero length pipe found ! Cannot continue !"));
    EXPECT_EQ(joined(layout_of(file("z.mbf"))), joined(c.layout));
  }
}

// Ties the export breaks by the parts' own order, never by float noise: a
// start picked midway along an elbow stands as near one of its ends as the
// other, and at the end of a straight picked near an elbow two parts begin at
// the node. A DN150 run of three legs turned and moved writes the layout it
// writes along the axes, its points moved.
TEST(StresslinkMotion, AStartAtATieWritesOneLayoutWhereverThePlantStands) {
  using namespace journal_motion;
  const auto plan_turn = [](double degrees, Point3 shift) {
    Motion m;
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    m.r = {c, -s, 0, s, c, 0, 0, 0, 1};
    m.t = shift;
    m.text = "turned " + to_display(Value(degrees)) + " degrees in plan, moved by " + to_display(Value(shift));
    return m;
  };
  const Motion motions[] = {plan_turn(180, {12345.6789, -2345.678, 120.5}), plan_turn(180, {98765.4321, 4321.1234, -55.5}),
                            plan_turn(33.3, {-5555.5555, 777.7777, 10}), plan_turn(71, {98765.4321, 4321.1234, -55.5})};
  const char* const picks[] = {"/Piping1/Elbow1 @ 1977.522,22.478,55.8995",  // midway along the bend
                               "/Piping1/Straight1 @ 1700,0,84.15",          // near the first elbow
                               "/Piping1/Straight2 @ 2084.15,1700,0"};       // near the second
  for (const char* pick : picks) {
    SCOPED_TRACE(pick);
    const std::string journal =
        "qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN150\" :pnt1 0,0,0 :pntx 2000,0,0 2000,2000,0 "
        "4000,2000,0\ncomplete\n"
        "fv_export_to_stresslink :fname \"s\" :a_assy pick /Piping1 :start_part pick " +
        std::string(pick) + "\ncomplete\n";
    const Outcome along = run(journal, "tie_start.jou");
    ASSERT_EQ(along.errors, 0);
    ASSERT_EQ(along.files.count("s.mbf"), 1u);
    for (const Motion& m : motions) {
      SCOPED_TRACE(m.text);
      std::string shown;
      for (const auto& d : differences(along, run(moved_journal(journal, m), "tie_start.jou"), m)) shown += d + "\n";
      EXPECT_EQ(shown, "");
    }
  }
}

}  // namespace
