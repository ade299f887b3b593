// The part inquiry fv_inquire_part, driven by journals: the report of a run's
// straight and elbow, an unmarked part, and a table of report blocks for the
// other kinds on parts that carry only the application's attributes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/model.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "module_journal_test.hpp"
#include "turned_layout.hpp"

using namespace host;

namespace {

class PartInfo : public ModuleJournalTest {
 protected:
  PartInfo()
      : ModuleJournalTest("inquire", {"fv_common", "fv_polygon_pipe", "fv_elbow", "fv_tee", "fv_reduction", "fv_cap",
                                      "fv_labeling", "fv_centerline_model", "fv_inquire"}) {}

  // The output-box lines of one inquiry of the object at path, which refuses it `refused` times.
  std::vector<std::string> inquire(const std::string& path, int refused = 0) {
    ui_log().clear();
    EXPECT_EQ(run("fv_inquire_part\n:part\npick " + path + "\ncomplete"), refused);
    return ui_log().output_box;
  }
  static Value marked(const std::string& name, const List& kv) {
    const Value p = elan_ui::create_part(oli::sd_pathname_to_obj("/"), name);
    oli::sd_attach_item_attribute(p, "FV_INFO", kv);
    return p;
  }
  static bool has(const std::vector<std::string>& lines, const std::string& l) {
    return std::find(lines.begin(), lines.end(), l) != lines.end();
  }
};

const std::string kRule = "====================================================== \n";

// A straight half a millimetre off a whole length, in a run typed to 4
// decimals wherever it stands, reports the length its ends were typed for,
// rounded as a half: 1850 - 190.5 = 1659.5 gives 1660 turned as along the axes.
TEST_F(PartInfo, AStraightOfAHalfMillimetreReportsOneLengthWhereverItStands) {
  for (const Turn& t : kTurns) {
    SCOPED_TRACE(t.name);
    TearDown();
    SetUp();
    ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN125\" :pnt1 " + t.text({0, 0, 0}) + " :pntx " +
                  t.text({0, 1850, 0}) + " " + t.text({0, 1850, 1300}) + "\ncomplete"),
              0);
    EXPECT_TRUE(has(inquire("/Piping1/Straight1"), "L    : 1660"));
  }
}

TEST_F(PartInfo, RunStraightAndElbowAndAnUnmarkedPart) {
  EXPECT_EQ(dialog::gui_keys("fv_inquire_part").size(), 12u);
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :filrad 152.4 :pnt1 0,0,0 "
                ":pntx 1200,0,0 1200,800,0 2000,800,0\ncomplete"),
            0);
  // The first straight runs from the origin: its box starts at x 0.
  std::string first, elbow_path;
  for (const auto& c : oli::sd_inq_obj_children(oli::sd_pathname_to_obj("/Piping1"))) {
    const auto box = oli::sd_inq_exact_box(c);
    const Value typ = fv(c, "Typ");
    if (typ == Value("STRAIGHT") && box && std::abs(box->first.x) < 1e-6) first = oli::sd_inq_obj_pathname(c).as_text();
    if (typ == Value("ELBOW") && elbow_path.empty()) elbow_path = oli::sd_inq_obj_pathname(c).as_text();
  }
  ui_log().clear();
  ASSERT_EQ(run("fv_inquire_part\n:part\npick " + first), 0);
  const std::vector<std::string> straight = ui_log().output_box;
  const std::vector<std::string> want = {"Temperature not defined !",
                                         "Pressure not defined !",
                                         kRule,
                                         "Part : " + first + "\n",
                                         "Straight Pipe - DIN - DIN\n",
                                         "Data File : pipdat11.dat\n",
                                         "Dia1 : DN100",
                                         "Dy   : 114.3",
                                         "t    : 3.6",
                                         "L    : 1048",
                                         "\n" + kRule};
  EXPECT_EQ(straight, want);
  EXPECT_TRUE(dialog::top()->get("part").is_nil()) << "the field is empty again";

  // The next pick in the same run: the elbow, without Rad or Angle lines.
  ui_log().clear();
  ASSERT_EQ(run(":part\npick " + elbow_path), 0);
  ASSERT_EQ(run("complete"), 0);
  const auto& elbow = ui_log().output_box;
  EXPECT_TRUE(has(elbow, "Elbow Pipe - DIN - DIN\n"));
  EXPECT_TRUE(has(elbow, "Data File : pipdat12.dat\n"));
  EXPECT_TRUE(has(elbow, "Dy     : 114.3"));
  for (const auto& l : elbow) {
    EXPECT_EQ(l.rfind("Rad", 0), std::string::npos);
    EXPECT_EQ(l.rfind("Angle", 0), std::string::npos);
  }

  elan_ui::create_part(oli::sd_pathname_to_obj("/"), "Mine");
  EXPECT_TRUE(inquire("/Mine", 1).empty());
  EXPECT_TRUE(messages_contain("Not a Fluvane object !"));
}

TEST_F(PartInfo, BlocksOfEveryKind) {
  struct Case {
    const char* name;
    List kv;
    std::vector<std::string> lines;  // expected among the output (in any position)
    std::vector<std::string> absent;
  };
  const double half_pi = host::pi / 2;
  const std::vector<Case> cases = {
      {"Tee", List{"Typ", "TEE", "Standard", "DIN 2615", "Usage", "A", "Dia1", "DN50", "Dy1", 60.3, "t1", 2.9, "C", 64, "M", 64},
       {"Straight Tee Pipe - DIN - DIN 2615-A\n", "Data File : pipdat167.dat\n", "Dy1    : 60.3", "C      : 64.0\n"},
       {"Dia2   : NIL"}},
      {"RedTee", List{"Typ", "TEE", "Standard", "ANSI B 16-9-1978", "Reduced", true, "Dia1", "2\"", "Dia2", "1\"", "Dy2", 33.4},
       {"Reducer Tee Pipe - ANSI - ANSI B 16-9-1978\n", "Data File : pipdat26.dat\n", "Dia2   : 1\"", "Dy2    : 33.4",
        "t2     : NIL"},
       {}},
      {"Red", List{"Typ", "REDUCER", "Standard", "ANSI B 16-9-1978", "Dia1", "2\"", "L", 76.2, "Edited", true},
       {"Reducer Pipe - ANSI - ANSI B 16-9-1978\n", "Data File : pipdat23.dat\n", "L      : 76.2\n", "Eccentric",
        "\n*** Warning : Dimensions are non-standard ! ***"},
       {"Concentric"}},
      {"Elb", List{"Typ", "ELBOW", "Standard", "DIN 2605", "Ang", Value(half_pi), "Rad", 76.0},
       {"Elbow Pipe - DIN - DIN 2605\n", "Data File : pipdat12.dat\n", "Angle  : 90.0", "Rad    : 76.0"},
       {}},
      {"Cap", List{"Typ", "CAP", "Standard", "DIN 2617", "Dia1", "DN50", "Dy", 60.3, "t", 2.9},
       {"Cap - DIN 2617 - DIN 2617\n", "Data File : pipdat171.dat\n", "Dy     : 60.3"},
       {}},
      {"Pump", List{"Typ", "PUMP", "Dia1", "DN65", "Dia2", "DN50"}, {"Pump - DN65 - DN50\n"}, {}},
      {"Valve", List{"Typ", "F_VALVE_GEARBOX", "Dia1", "DN80"}, {"Flange valve with gear box - DN80\n"}, {}},
      {"Flange", List{"Typ", "Flange", "Dia1", "DN50", "Standard", "EN 1092-1"},
       {"Flange - DN50\n", "Standard - EN 1092-1\n"},
       {}},
      // A centre-line rod carries "Typ" alone.
      {"Rod", List{"Typ", "STRAIGHT"},
       {"Straight Pipe - NIL - NIL\n", "Data File : NIL\n", "Dia1 : NIL", "Dy   : NIL", "L    : *** cannot determine ***"},
       {}},
      {"Gasket", List{"Typ", "Gasket"}, {"Temperature not defined !", "Pressure not defined !"}, {kRule}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    marked(c.name, c.kv);
    const auto out = inquire(std::string("/") + c.name);
    for (const auto& l : c.lines) EXPECT_TRUE(has(out, l)) << l;
    for (const auto& l : c.absent) EXPECT_FALSE(has(out, l)) << l;
  }

  // Temperature and pressure as recorded.
  const Value hot = marked("Hot", List{"Typ", "Gasket"});
  oli::sd_attach_item_attribute(hot, "FV_TEMP", List{"T", 120});
  oli::sd_attach_item_attribute(hot, "FV_PRESSURE", List{"P", 16});
  EXPECT_EQ(inquire("/Hot"), (std::vector<std::string>{"Temperature:120", "Pressure:16"}));
}

// The commands' own objects are no piping, and the inquiry says what they
// are as a report, never a refusal: a label marker gives its temperature and
// pressure lines (a kind with no block), a centre-line rod and an insulation
// shell name the part they belong to, or that it is gone. Each was refused
// "Not a Fluvane object !", a journal error.
TEST_F(PartInfo, TheCommandsOwnObjectsAreReportedNotRefused) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN100\" :pnt1 0,0,0 :pntx 1000,0,0 "
                "1000,1000,0\ncomplete\n"
                "fv_put_label_marker :marker_size 300 :on_part pick /Piping1/Straight1 @ 500,0,57.15\ncomplete\n"
                "fv_centerline_model :usedia 2 :assy pick /Piping1\ncomplete\n"
                "fv_add_isolation :a_assy pick /Piping1\ncomplete\n"),
            0);
  using Lines = std::vector<std::string>;
  EXPECT_EQ(inquire("/Markers/Marker1"), (Lines{"Temperature not defined !", "Pressure not defined !"}));
  EXPECT_EQ(inquire("/Piping1_centerline/Straight_1"),
            Lines{"'/Piping1_centerline/Straight_1' is a centre-line rod of '/Piping1/Straight2'"});
  EXPECT_EQ(inquire("/Piping1_centerline/Elbow_1"),
            Lines{"'/Piping1_centerline/Elbow_1' is a centre-line rod of '/Piping1/Elbow1'"});
  EXPECT_EQ(inquire("/Isolations/Isolation_1"),
            Lines{"'/Isolations/Isolation_1' is an insulation shell of '/Piping1/Straight1'"});
  const Value marker = oli::sd_pathname_to_obj("/Markers/Marker1");
  oli::sd_attach_item_attribute(marker, "FV_TEMP", List{"T", 120});
  oli::sd_attach_item_attribute(marker, "FV_PRESSURE", List{"P", 16});
  EXPECT_EQ(inquire("/Markers/Marker1"), (Lines{"Temperature:120", "Pressure:16"}));
  // The straight gone: its rod still says what it is; its shell went with it.
  elan::delete_3d(oli::sd_pathname_to_obj("/Piping1/Straight2"));
  EXPECT_EQ(inquire("/Piping1_centerline/Straight_1"),
            Lines{"'/Piping1_centerline/Straight_1' is a centre-line rod of the model '/Piping1_centerline'"});
  EXPECT_TRUE(oli::sd_pathname_to_obj("/Isolations/Isolation_3").is_nil()) << "the shell goes with its straight";
  // A shell naming a part that is gone (a file written so) still says what it is.
  const Value shell = oli::sd_pathname_to_obj("/Isolations/Isolation_1");
  PList iso = model().attribute(handle_of(shell), "FV_ISO")->values;
  for (auto& kv : iso)
    if (kv.first == Value("Id")) kv.second = Value("S999999");
  oli::sd_attach_item_attribute(shell, "FV_ISO", iso);
  EXPECT_EQ(inquire("/Isolations/Isolation_1"),
            Lines{"'/Isolations/Isolation_1' is an insulation shell of a part no longer in the model"});
}

// Fittings built from their tables record "Edited" 0 and are standard, with
// Edit switched on too while no typed size was taken (none typed, or every one
// refused); the warning comes only with "Edited" 1, which a typed size taken gives.
TEST_F(PartInfo, OnlyEditedSizesAreNonStandard) {
  struct Case {
    const char* kind;
    const char* start;  // the command and its table choices
    const char* end;    // the placement
    const char* path;
    const char* typed;  // walls typed that the part can have
  };
  const Case cases[] = {
      {"elbow", "fv_elbow", ":connection_part pick /Piping1/Straight1 @ 1000,0,30.15", "/Piping1/Elbow1", ":t1 3.2"},
      {"reducer", "fv_reducer :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN80\"",
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0", "/Piping1/Reducer1", ":t1 3.2"},
      {"tee", "fv_tee :normreihe \"DIN\" :dia1 \"DN50\" :dia2 \"DN50\"",
       ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0", "/Piping1/Tee1", ":t1 3.2 :t2 3.2"},
      {"cap", "fv_cap :normreihe \"DIN 2617\"", ":connection_part pick /Piping1/Straight1 @ 1000,30.15,0",
       "/Piping1/Cap1", ":t1 3.2"},
  };
  struct Edit {
    const char* what;
    const char* before, *after;  // between the table choices and the placement, around the typed walls or not
    bool typed;
    int edited;
  };
  const Edit edits[] = {
      {"table sizes", "", "", false, 0},
      {"Edit on, nothing typed", ":editp :on", "", false, 0},
      {"Edit on, the typed wall refused", ":editp :on :t1 -1", "", false, 0},
      {"Edit on and off, walls typed between", ":editp :on", ":editp :off", true, 0},
      {"typed walls taken", ":editp :on", "", true, 1},
  };
  const std::string warning = "\n*** Warning : Dimensions are non-standard ! ***";
  for (const Case& c : cases)
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(c.kind) + ", " + e.what);
      TearDown();
      SetUp();
      ASSERT_EQ(
          run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0\ncomplete\n"), 0);
      run(std::string(c.start) + " " + e.before + " " + (e.typed ? c.typed : "") + " " + e.after + " " + c.end +
          "\ncomplete");
      const Value part = oli::sd_pathname_to_obj(c.path);
      ASSERT_FALSE(part.is_nil()) << ::testing::PrintToString(ui_log().messages);
      EXPECT_EQ(fv(part, "Edited"), Value(e.edited));
      const auto report = inquire(c.path);
      EXPECT_GT(report.size(), 4u);
      EXPECT_EQ(has(report, warning), e.edited == 1);
    }
}

}  // namespace
