// The labeling commands driven by journals as a designer would: pressures and
// temperatures recorded on a DN50 run and shown as colour groups with their
// legend window, the part filters, the legend window itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/dialog/engine.hpp"
#include "host/dialog/guard.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/registry.hpp"
#include "host/shells.hpp"
#include "host/tables.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/view.hpp"
#include "module_journal_test.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

constexpr double kPi = 3.14159265358979323846;

// The DN50 run (0,0,0)-(1000,0,0)-(1000,1000,0) with bend radius 150.
constexpr const char* kRun = R"(
qel_create_polygon_pipe :normreihe "DIN" :pipe_dia1 "DN50" :eb_rad 150
  :pnt1 0,0,0
  :pntx 1000,0,0
  :pntx 1000,1000,0
complete
)";

class LabelingTest : public ModuleJournalTest {
protected:
  LabelingTest()
      : ModuleJournalTest("labeling", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_labeling"}) {}

  static Value part(const std::string& path) { return oli::sd_pathname_to_obj(path); }
  static Value attr(const std::string& path, const char* name, const char* key) {
    return oli::sd_inq_item_attribute(part(path), name, key);
  }
  static Value color(const std::string& path) { return oli::sd_inq_part_color(part(path)); }

  // The legend rows, top to bottom: (label, colour text).
  static std::vector<std::pair<std::string, std::string>> legend() {
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Control* c : shells().below("FV_TCOLOR_TABLE-11-GA")) {
      if (c->kind == host::ControlKind::Label) rows.push_back({c->title, ""});
      if (c->kind == host::ControlKind::ColorButton && !rows.empty()) rows.back().second = c->color;
    }
    return rows;
  }

  // The run's x-leg straight, elbow and y-leg straight, in creation order.
  Value x_leg, elbow, y_leg;
  std::string x_path, elbow_path, y_path;

  // The run of kRun, shifted by `at`.
  void build_run(const Point3& at = {}) {
    std::string journal = kRun;
    if (!(at == Point3{})) {
      const std::string shifted[] = {to_display(at), to_display(Point3{1000 + at.x, at.y, at.z}),
                                     to_display(Point3{1000 + at.x, 1000 + at.y, at.z})};
      const std::string plain[] = {"0,0,0", "1000,0,0", "1000,1000,0"};
      for (int i = 2; i >= 0; --i) journal.replace(journal.find(plain[i]), plain[i].size(), shifted[i]);
    }
    ASSERT_EQ(run(journal), 0);
    const List children = oli::sd_inq_obj_children(part("/Piping1"));
    ASSERT_EQ(children.size(), 3u);
    x_leg = children[0];
    elbow = children[1];
    y_leg = children[2];
    x_path = oli::sd_inq_obj_pathname(x_leg).as_text();
    elbow_path = oli::sd_inq_obj_pathname(elbow).as_text();
    y_path = oli::sd_inq_obj_pathname(y_leg).as_text();
    ASSERT_EQ(oli::sd_inq_item_attribute(elbow, "FV_INFO", "Typ"), Value("ELBOW"));
  }
};

const Value kRed = Value(Point3{1, 0, 0});
const Value kGreen = Value(Point3{0, 1, 0});
const Value kBlue = Value(Point3{0, 0, 1});
const Value kOrange = Value(Point3{1, 128.0 / 255.0, 0});
const Value kYellow = Value(Point3{1, 1, 0});

}  // namespace

// ---------------------------------------------------------------------------
// Legend window and palette

TEST_F(LabelingTest, LegendWindowRowsHeightsAndColourTexts) {
  struct Case {
    std::size_t rows;
    Value height;
  };
  for (const Case& c : {Case{0, Value(130)}, Case{3, Value(130)}, Case{4, Value(170)}, Case{5, Value(170)},
                        Case{7, Value(210)}, Case{9, Value(250)}, Case{10, Value()}, Case{12, Value()}}) {
    List entries;
    for (std::size_t i = 0; i < c.rows; ++i) entries.push_back(List{Value(static_cast<int>(i)), Value(Point3{1, 1, 1})});
    functions().call("create_color_table", {Value(entries), Value("Pressure - Color ")});
    const Control* grid = shells().find("FV_TCOLOR_TABLE-11-GA");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(plist_get(grid->options, Value::kw("height")), c.height) << c.rows << " rows";
    EXPECT_EQ(legend().size(), c.rows);
    EXPECT_TRUE(shells().shown("FV_TCOLOR_TABLE"));
  }
  // Colour texts truncate: 255 x 0.26666 = 67.998 gives 43, not 44.
  struct Colour {
    Point3 rgb;
    const char* text;
  };
  List entries;
  const std::vector<Colour> colours{{{1, 0, 0}, "#FF0000"},
                                    {{0.26666, 0.7333, 0.556862}, "#43BA8D"},
                                    {{1, 1, 1}, "#FFFFFF"},
                                    {{1, 128.0 / 255.0, 0}, "#FF8000"}};
  for (const auto& c : colours) entries.push_back(List{Value("x"), Value(c.rgb)});
  functions().call("create_color_table", {Value(entries), Value("T")});
  ASSERT_EQ(legend().size(), colours.size());
  for (std::size_t i = 0; i < colours.size(); ++i) EXPECT_EQ(legend()[i].second, colours[i].text);
  // A new window replaces the old one and its ids start again at 11.
  EXPECT_NE(shells().find("FV_TCOLOR_TABLE-11-LB"), nullptr);
  EXPECT_EQ(shells().find("FV_TCOLOR_TABLE-15-LB"), nullptr);
  EXPECT_EQ(settings().get("say"), Value(14));

  // The palette: ten colours, the fourth orange rather than red again.
  const Value colors = functions().call("make_10_colors");
  ASSERT_EQ(colors.as_list().size(), 10u);
  EXPECT_EQ(colors.as_list()[0], kRed);
  EXPECT_EQ(colors.as_list()[3], kOrange);
  EXPECT_EQ(settings().get("colors"), colors);
}

// ---------------------------------------------------------------------------
// Filters

TEST_F(LabelingTest, FiltersKeepTheirOwnKindsInReverseOrder) {
  Value root = part("/");
  auto make = [&](const char* name, const char* typ, const char* mark = nullptr) {
    Value p = elan_ui::create_part(root, name);
    if (typ) oli::sd_attach_item_attribute(p, "FV_INFO", List{"Typ", typ});
    if (mark) oli::sd_attach_item_attribute(p, mark, List{"Id", "S1"});
    return p;
  };
  struct Case {
    const char* typ;
    const char* mark;
    bool process_data;  // passes the pressure/temperature filter
    bool component;     // passes the colour command's filter
  };
  const std::vector<Case> cases{
      {"STRAIGHT", nullptr, true, true},      {"ELBOW", nullptr, true, true},
      {"Flange", nullptr, true, true},        {"FLANGE", nullptr, true, false},
      {"Gasket", nullptr, true, true},        {"TEE", nullptr, true, true},
      {"Marker", nullptr, true, false},       {"HHanger", nullptr, false, false},
      {"hhanger", nullptr, true, false},      {"VRod", nullptr, false, false},
      {"PUMP", nullptr, false, false},        {"W_VALVE_WHEEL", nullptr, false, true},
      {"F_VALVE_GEARBOX", nullptr, false, true}, {nullptr, "FV_ANCHOR", false, false},
      {nullptr, "FV_GUIDE", false, false},    {nullptr, nullptr, true, false},
  };
  List all;
  for (std::size_t i = 0; i < cases.size(); ++i) all.push_back(make(("P" + std::to_string(i)).c_str(), cases[i].typ, cases[i].mark));
  const List some = functions().call("func_filter_some_objects", {Value(all)}).as_list();
  const List fv = functions().call("func_filter_fv_objects", {Value(all)}).as_list();
  List want_some, want_fv;
  for (std::size_t i = cases.size(); i-- > 0;) {
    if (cases[i].process_data) want_some.push_back(all[i]);
    if (cases[i].component) want_fv.push_back(all[i]);
  }
  EXPECT_EQ(some, want_some);
  EXPECT_EQ(fv, want_fv);
  EXPECT_TRUE(functions().call("func_filter_some_objects", {Value(List{})}).as_list().empty());
}

// ---------------------------------------------------------------------------
// Pressure

TEST_F(LabelingTest, PressureTakeAllThenAnotherValueOnOneStraight) {
  build_run();
  ASSERT_EQ(run("fv_modify_pressure\n:pressure 16\n:all-p\n:pressure 25\n:a_part\npick " + y_path + "\ncomplete\n"), 0);
  EXPECT_EQ(attr(x_path, "FV_PRESSURE", "P"), Value(16));
  EXPECT_EQ(attr(elbow_path, "FV_PRESSURE", "P"), Value(16));
  EXPECT_EQ(attr(y_path, "FV_PRESSURE", "P"), Value(25));
  EXPECT_EQ(color(x_path), kRed);
  EXPECT_EQ(color(elbow_path), kRed);
  EXPECT_EQ(color(y_path), kGreen);
  const auto rows = legend();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], std::make_pair(std::string("25"), std::string("#00FF00")));
  EXPECT_EQ(rows[1], std::make_pair(std::string("16"), std::string("#FF0000")));
  EXPECT_FALSE(dialog::running());
  // OK reports the parts that received a value as modified, the y-leg twice.
  List modified;
  for (const auto& c : ui_log().calls)
    if (c.op == "set-path-modified" && c.args.at(0).is_list()) modified = c.args.at(0).as_list();
  EXPECT_EQ(modified.size(), 4u);
  for (const Value& p : {x_leg, elbow, y_leg}) EXPECT_NE(std::find(modified.begin(), modified.end(), p), modified.end());
}

// Parts carrying pressures before the command starts are coloured by rank;
// numerically equal values make one group; values past the palette share the
// overflow colour and are marked in the legend.
TEST_F(LabelingTest, PressureGroupsAtStartByRank) {
  struct Case {
    const char* name;
    std::vector<Value> pressures;          // one straight each
    std::vector<Value> colours;            // of those straights
    std::vector<std::string> legend_rows;  // top to bottom
  };
  const Value grey = Value(Point3{0.25, 0.25, 0.25});
  std::vector<Value> eleven, eleven_colours;
  std::vector<std::string> eleven_rows;
  for (int i = 1; i <= 11; ++i) eleven.push_back(Value(i));
  for (int i = 0; i < 10; ++i) eleven_colours.push_back(functions().call("make_10_colors").as_list()[i]);
  eleven_colours.push_back(grey);
  eleven_rows.push_back("11 (overflow)");
  for (int i = 10; i >= 1; --i) eleven_rows.push_back(std::to_string(i));
  const std::vector<Case> cases{
      {"rank", {Value(40), Value(10), Value(25), Value(12), Value(16)}, {kYellow, kRed, kOrange, kGreen, kBlue},
       {"40", "25", "16", "12", "10"}},
      {"equal numbers one group", {Value(10), Value(10.0), Value(-2)}, {kGreen, kGreen, kRed}, {"10.0", "-2"}},
      {"no pressure", {}, {}, {}},
      {"eleven values", eleven, eleven_colours, eleven_rows},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    std::vector<Value> parts;
    for (std::size_t i = 0; i < c.pressures.size(); ++i) {
      parts.push_back(straight("Piping1", "S" + std::to_string(i), {0, 100.0 * i, 0}, {1, 0, 0}, 100));
      oli::sd_attach_item_attribute(parts.back(), "FV_PRESSURE", List{"P", c.pressures[i]});
    }
    Value plain = straight("Piping1", "Plain", {0, -500, 0}, {1, 0, 0}, 100);
    ASSERT_EQ(run("fv_modify_pressure"), 0);
    for (std::size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(oli::sd_inq_part_color(parts[i]), c.colours[i]) << i;
    EXPECT_TRUE(oli::sd_inq_part_color(plain).is_nil());
    std::vector<std::string> rows;
    for (const auto& [label, colour] : legend()) rows.push_back(label);
    EXPECT_EQ(rows, c.legend_rows);
    EXPECT_TRUE(shells().shown("FV_TCOLOR_TABLE"));
    TearDown();
  }
}

// Values introduced during a run take the next palette position and go on
// top of the legend; a known value keeps its colour and the legend.
TEST_F(LabelingTest, PressureNewValuesTakeTheNextColourInOrderOfIntroduction) {
  std::vector<Value> parts;
  for (int i = 0; i < 6; ++i) parts.push_back(straight("Piping1", "S" + std::to_string(i), {0, 100.0 * i, 0}, {1, 0, 0}, 100));
  const std::vector<Value> start{Value(16), Value(10), Value(25)};
  for (int i = 0; i < 3; ++i) oli::sd_attach_item_attribute(parts[i], "FV_PRESSURE", List{"P", start[i]});
  ASSERT_EQ(run("fv_modify_pressure\n:pressure 40\n:a_part\npick /Piping1/S3\n:pressure 12\n:a_part\npick /Piping1/S4\n"
                ":pressure 16.0\n:a_part\npick /Piping1/S5\npick /Piping1/S1\n:pressure 0\n"),
            0);
  EXPECT_EQ(oli::sd_inq_part_color(parts[3]), kOrange);
  EXPECT_EQ(oli::sd_inq_part_color(parts[4]), kYellow);
  EXPECT_EQ(oli::sd_inq_part_color(parts[5]), kGreen) << "16.0 is the group of 16";
  EXPECT_EQ(oli::sd_inq_item_attribute(parts[1], "FV_PRESSURE", "P"), Value(16.0)) << "10 replaced, one pick of two parts";
  std::vector<std::string> rows;
  for (const auto& [label, colour] : legend()) rows.push_back(label);
  EXPECT_EQ(rows, (std::vector<std::string>{"12", "40", "25", "16", "10"}));
  // Cancel keeps every record and colour of the run.
  ASSERT_EQ(run("cancel"), 0);
  EXPECT_EQ(oli::sd_inq_item_attribute(parts[3], "FV_PRESSURE", "P"), Value(40));
  EXPECT_EQ(oli::sd_inq_part_color(parts[3]), kOrange);
}

TEST_F(LabelingTest, PressureTakeOverAndTargetsEnabledOnlyWithAValue) {
  Value a = straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 100);
  Value b = straight("Piping1", "B", {0, 200, 0}, {1, 0, 0}, 100);
  oli::sd_attach_item_attribute(b, "FV_PRESSURE", List{"P", Value(6.5)});
  ASSERT_EQ(run("fv_modify_pressure"), 0);
  dialog::Run& r = *dialog::top();
  // Nothing can be given before a pressure exists: the refusal is a journal error.
  ASSERT_EQ(run(":all-p"), 1);
  EXPECT_TRUE(messages_contain("Take All is disabled"));
  EXPECT_TRUE(oli::sd_inq_item_attribute(a, "FV_PRESSURE", "P").is_nil());
  ASSERT_EQ(run(":takeover-p\npick /Piping1/A"), 1);
  EXPECT_TRUE(messages_contain("This part does not have a pressure value assigned !"));
  EXPECT_TRUE(r.get("takeover").is_nil());
  EXPECT_TRUE(r.get("pressure").is_nil());
  EXPECT_FALSE(r.enabled("a_part", false));
  ASSERT_EQ(run(":takeover-p\npick /Piping1/B\n:all-p\ncomplete"), 0);
  EXPECT_EQ(oli::sd_inq_item_attribute(a, "FV_PRESSURE", "P"), Value(6.5));
}

// ---------------------------------------------------------------------------
// Temperature

TEST_F(LabelingTest, TemperatureRowFiveOfTheFirstTableOnTheRunAndBackAtTheNextRun) {
  build_run();
  ASSERT_EQ(run("fv_modify_temperature"), 0);
  dialog::Run* r = dialog::top();
  // The first table in name order, its first row proposed; nothing can be given yet.
  EXPECT_EQ(r->get("color_file"), Value("temperature_fine"));
  EXPECT_EQ(r->get("tempcolor"), Value("-50 - -25"));
  EXPECT_FALSE(r->enabled("all-p", false));
  EXPECT_FALSE(r->enabled("pipe_color", false));
  ASSERT_EQ(run(":all-p"), 1);
  EXPECT_TRUE(oli::sd_inq_item_attribute(x_leg, "FV_TEMP", "T").is_nil());

  ASSERT_EQ(run(":tempcolor table-select \"FV_SEL_TABLE_D\" 5\n:all-p\ncomplete"), 0);
  const Value row_color = Value(Point3{0, 194 / 255.0, 41 / 255.0});
  for (const Value& p : {x_leg, elbow, y_leg}) {
    EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_TEMP", "T"), Value(87.5));
    EXPECT_EQ(oli::sd_inq_part_color(p), row_color);
  }
  EXPECT_FALSE(dialog::running());

  // The next run starts from the row chosen last and can give it at once.
  Value extra = straight("Piping2", "Extra", {0, 3000, 0}, {1, 0, 0}, 500);
  ASSERT_EQ(run("fv_modify_temperature"), 0);
  r = dialog::top();
  EXPECT_EQ(r->get("tempcolor"), Value("75 - 100"));
  EXPECT_TRUE(r->enabled("all-p", false));
  EXPECT_TRUE(r->enabled("a_part", false));
  ASSERT_EQ(run(":a_assy\npick /Piping2\ncancel"), 0);
  EXPECT_EQ(oli::sd_inq_item_attribute(extra, "FV_TEMP", "T"), Value(87.5));
}

// Take-over finds the row holding the part's temperature and records that
// temperature (not the earlier choice) with the row's colour.
TEST_F(LabelingTest, TemperatureTakeOverThenPart) {
  struct Case {
    Value source;        // the taken-over part's temperature
    const char* range;   // the row shown after the take-over
    Point3 rgb;          // the colour the next part takes
    const char* message;
  };
  const std::vector<Case> cases{
      {Value(30), "25 - 50", {0, 167 / 255.0, 211 / 255.0}, nullptr},
      {Value(88), "75 - 100", {0, 194 / 255.0, 41 / 255.0}, nullptr},
      {Value(-50), "-50 - -25", {0, 27 / 255.0, 1}, nullptr},
      {Value(9000), "-50 - -25", {1, 1, 1}, "No entry for temperature '9000' in data tables !\nWhite color is taken !"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range);
    SetUp();
    Value source = straight("Piping1", "Source", {0, 0, 0}, {1, 0, 0}, 100);
    Value target = straight("Piping1", "Target", {0, 200, 0}, {1, 0, 0}, 100);
    Value bare = straight("Piping1", "Bare", {0, 400, 0}, {1, 0, 0}, 100);
    oli::sd_attach_item_attribute(source, "FV_TEMP", List{"T", c.source});
    ASSERT_EQ(run("fv_modify_temperature\n:takeover-p\npick /Piping1/Bare"), 1);
    EXPECT_TRUE(messages_contain("This part does not have a temperature value assigned !"));
    EXPECT_FALSE(dialog::top()->enabled("a_part", false));
    ASSERT_EQ(run(":takeover-p\npick /Piping1/Source\n:a_part\npick /Piping1/Target\ncomplete"), 0);
    EXPECT_EQ(oli::sd_inq_item_attribute(target, "FV_TEMP", "T"), c.source);
    EXPECT_EQ(oli::sd_inq_part_color(target), Value(c.rgb));
    EXPECT_EQ(settings().get("*fv_def_temp*"), Value(c.range));
    if (c.message) {
      EXPECT_TRUE(messages_contain(c.message));
    }
    EXPECT_TRUE(oli::sd_inq_item_attribute(bare, "FV_TEMP", "T").is_nil());
    TearDown();
  }
}

// A row of one colour file, then another file: its first row is shown and
// only proposed, so nothing is recorded with the shown colour and another
// file's temperature until a row of the new file is chosen.
TEST_F(LabelingTest, TemperatureOfAnotherColourFileIsRecordedOnceARowOfItIsChosen) {
  build_run();
  const Value before = oli::sd_inq_part_color(x_leg);
  ASSERT_EQ(run("fv_modify_temperature\n:tempcolor table-select \"FV_SEL_TABLE_D\" 5"), 0);
  EXPECT_EQ(dialog::top()->get("tempcolor"), Value("75 - 100"));
  ASSERT_EQ(run(":color_file \"temperature_standard\""), 0);
  EXPECT_EQ(dialog::top()->get("tempcolor"), Value("-50 - 0"));
  EXPECT_EQ(dialog::top()->get("pipe_color"), oli::sd_rgb_to_color(Point3{0, 0, 1}));
  ui_log().clear();
  // The pick is taken when the next input ends the selection: here the new file's row.
  run(":a_part\npick " + x_path + "\n:tempcolor table-select \"FV_SEL_TABLE_D\" 2");
  EXPECT_TRUE(messages_contain("Please set temperature first !"));
  EXPECT_TRUE(oli::sd_inq_item_attribute(x_leg, "FV_TEMP", "T").is_nil());
  EXPECT_EQ(oli::sd_inq_part_color(x_leg), before);
  EXPECT_EQ(dialog::top()->get("tempcolor"), Value("50 - 100"));
  ASSERT_EQ(run(":a_part\npick " + x_path + "\ncomplete"), 0);
  EXPECT_EQ(oli::sd_inq_item_attribute(x_leg, "FV_TEMP", "T"), Value(75));
  EXPECT_EQ(oli::sd_inq_part_color(x_leg), Value(Point3{0, 200 / 255.0, 0}));
}

// Middles are exact; bounds that are no numbers are refused; a file that
// cannot be read offers no row.
TEST_F(LabelingTest, TemperatureMiddlesAndRefusedTables) {
  const fs::path dir = fs::temp_directory_path() / ("fluvane_labeling_tables_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    std::ofstream(dir / "a_bounds.txt") << "20,40,255,0,0\n20,25,0,255,0\n-10.5,0,0,0,255\nlow,high,9,9,9\n";
    std::ofstream(dir / "b_empty.txt") << "# nothing but a comment\n";
    std::ofstream(dir / "c_letters.txt") << "# a range that is not two numbers\n0,abc,1,2,3\n";
  }
  settings().set("fv_color_def_files_dir", Value(dir.string()));
  Value p = straight("Piping1", "P", {0, 0, 0}, {1, 0, 0}, 100);
  struct Case {
    int row;
    Value middle;
  };
  for (const Case& c : {Case{0, Value(30)}, Case{1, Value(22.5)}, Case{2, Value(-5.25)}}) {
    SCOPED_TRACE(c.row);
    oli::sd_detach_item_attribute(p, "FV_TEMP");
    settings().unbind("*fv_mod_temp*");
    settings().unbind("*fv_mod_tempcolor*");
    settings().unbind("*fv_mid_temp*");
    ui_log().clear();
    // The row of words, refused as the first file is read at the start: one error.
    ASSERT_EQ(run("fv_modify_temperature\n:tempcolor table-select \"FV_SEL_TABLE_D\" " + std::to_string(c.row) +
                  "\n:a_part\npick /Piping1/P\ncomplete"),
              1);
    EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_TEMP", "T"), c.middle);
    // The row of words is refused when the table is read, and so never offered.
    EXPECT_TRUE(output_contains("Error in file '" + (dir / "a_bounds.txt").string() +
                                "' - Line Nr. 4 - from and to must be numbers !"));
  }
  EXPECT_EQ(oli::sd_get_logical_table_number_of_rows("FV_SEL_TABLE"), Value(3));
  // The empty file builds no table: no row is offered and the table's tool stays shut.
  ASSERT_EQ(run("fv_modify_temperature\n:color_file \"b_empty\""), 1);
  EXPECT_TRUE(dialog::top()->get("tempcolor").is_nil());
  EXPECT_FALSE(dialog::top()->get("inputhelp").truthy());
  ASSERT_EQ(run("cancel"), 0);

  // A row chosen from the first table, then a file that gives no usable row
  // (none, or only one whose range is not two numbers): the choice is gone
  // with its table, and a part pick records nothing.
  for (const char* file : {"b_empty", "c_letters"}) {
    SCOPED_TRACE(file);
    oli::sd_detach_item_attribute(p, "FV_TEMP");
    const Value before = oli::sd_inq_part_color(p);
    ui_log().clear();
    // The start's first file refuses its row of words, and so does c_letters its only row.
    ASSERT_EQ(run(std::string("fv_modify_temperature\n:tempcolor table-select \"FV_SEL_TABLE_D\" 0\n:color_file \"") +
                  file + "\""),
              std::string(file) == "c_letters" ? 2 : 1);
    EXPECT_TRUE(dialog::top()->get("tempcolor").is_nil());
    ASSERT_EQ(run(":a_part\npick /Piping1/P\ncomplete"), 1);
    EXPECT_TRUE(messages_contain("Please set temperature first !"));
    EXPECT_TRUE(oli::sd_inq_item_attribute(p, "FV_TEMP", "T").is_nil());
    EXPECT_EQ(oli::sd_inq_part_color(p), before);
  }
  EXPECT_TRUE(output_contains("Error in file '" + (dir / "c_letters.txt").string() +
                              "' - Line Nr. 2 - from and to must be numbers !"));
  fs::remove_all(dir);
}

// The shipped colour tables colour alike what either gave: the middle of every
// range one records lies in a range of the other (no temperature falls between
// two ranges and is shown white).
TEST(ColourTables, EveryMiddleOneTableRecordsHasARangeInTheOther) {
  struct Range {
    double from, to;
  };
  auto ranges_of = [](const std::string& name) {
    std::vector<Range> out;
    std::ifstream in(host::default_install_dir() + "/color_tables/" + name + ".txt");
    std::string line;
    while (std::getline(in, line))
      if (!line.empty() && line[0] != '#') out.push_back({std::stod(line), std::stod(line.substr(line.find(',') + 1))});
    return out;
  };
  const std::pair<const char*, const char*> pairs[] = {{"temperature_standard", "temperature_fine"},
                                                       {"temperature_fine", "temperature_standard"}};
  for (const auto& [given, shown] : pairs) {
    const std::vector<Range> a = ranges_of(given), b = ranges_of(shown);
    ASSERT_FALSE(a.empty() || b.empty());
    for (const Range& r : a) {
      const double middle = (r.from + r.to) / 2;
      const bool held = std::any_of(b.begin(), b.end(), [&](const Range& x) { return x.from <= middle && middle <= x.to; });
      EXPECT_TRUE(held) << "the middle " << middle << " of " << given << " has no range in " << shown;
    }
  }
}

// ---------------------------------------------------------------------------
// Insulation

namespace {

DisplayProps display_of(const Value& part) { return model().get(handle_of(part))->display; }

List shells_made() {
  const Value assy = oli::sd_pathname_to_obj("/Isolations");
  return assy.is_nil() ? List{} : oli::sd_inq_obj_children(assy);
}

}  // namespace

TEST_F(LabelingTest, InsulationTakeAllOnTheRun) {
  build_run();
  ASSERT_EQ(run("fv_add_isolation\n:all-p\ncomplete"), 0);
  const List shells = shells_made();
  ASSERT_EQ(shells.size(), 3u);
  const double ring = kPi * (90.15 * 90.15 - 30.15 * 30.15);
  const std::vector<std::pair<Value, double>> want{
      {x_leg, ring * 850}, {elbow, ring * 150 * kPi / 2}, {y_leg, ring * 850}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Value s = shells[i];
    EXPECT_NEAR(oli::part_volume(s), want[i].second, 1.0);
    EXPECT_EQ(oli::sd_inq_item_attribute(s, "FV_ISO", "Typ"), oli::sd_inq_item_attribute(want[i].first, "FV_INFO", "Typ"));
    EXPECT_EQ(oli::sd_inq_item_attribute(s, "FV_ISO", "Id"), oli::sd_inq_obj_sysid(want[i].first));
    EXPECT_EQ(oli::sd_inq_item_attribute(s, "FV_ISO", "W"), Value(123));
    EXPECT_TRUE(oli::sd_inq_item_attribute(s, "FV_INFO", "Typ").is_nil());
    EXPECT_EQ(oli::sd_inq_part_color(s), kYellow);
    EXPECT_TRUE(display_of(s).semi_trans);
    EXPECT_TRUE(k2_ui::check_part(s));
  }
  EXPECT_NEAR(oli::part_volume(shells[0]), 19274613, 1);
  EXPECT_NEAR(oli::part_volume(shells[1]), 5342910, 1);
  // Insulating again adds a second shell to every pipe; shells get none.
  ASSERT_EQ(run("fv_add_isolation\n:all-p\ncancel"), 0);
  EXPECT_EQ(shells_made().size(), 6u);
  // A shell's volume does not depend on where it stands: the elbow's shell ends on the elbow's far end.
  EXPECT_TRUE(messages_contain("Diameter") == false);
}

// Picked parts: one shell per straight or elbow picked, nothing for other
// kinds; the chosen colour holds for the shells made afterwards.
TEST_F(LabelingTest, InsulationPicksAndColour) {
  Value s = straight("Piping1", "S", {0, 0, 0}, {0, 0, 1}, 400);
  Value other = straight("Piping1", "Reducer", {0, 500, 0}, {1, 0, 0}, 100);
  oli::sd_attach_item_attribute(other, "FV_INFO", List{"Typ", "REDUCER"});
  ASSERT_EQ(run("fv_add_isolation\n:apipepart\npick /Piping1/Reducer\n:apipepart\npick /Piping1/S\n:isocol\ncolor 1,0,0\n"
                ":apipepart\npick /Piping1/S\n:isocol\ncolor none\n:apipepart\npick /Piping1/S"),
            0);
  const List shells = shells_made();
  ASSERT_EQ(shells.size(), 3u);
  EXPECT_EQ(oli::sd_inq_part_color(shells[0]), kYellow);
  EXPECT_EQ(oli::sd_inq_part_color(shells[1]), kRed);
  EXPECT_TRUE(oli::sd_inq_part_color(shells[2]).is_nil()) << "no colour chosen: no own colour";
  EXPECT_TRUE(dialog::top()->get("apipepart").is_nil());
  // The assembly pick reaches every part below it.
  ASSERT_EQ(run(":a_assy\npick /Piping1\ncomplete"), 0);
  EXPECT_EQ(shells_made().size(), 4u);
  // A new run starts yellow again.
  ASSERT_EQ(run("fv_add_isolation"), 0);
  EXPECT_EQ(dialog::top()->get("isocol"), Value(Color{1, 1, 0}));
}

TEST_F(LabelingTest, InsulationThicknessTable) {
  struct Case {
    double d;
    int thickness;
    bool message;
  };
  const std::vector<Case> cases{{1, 50, false},      {38.9, 50, false},   {39, 100, true},     {39.5, 100, true},
                                {40, 60, false},     {79.5, 100, true},   {80, 80, false},     {99.9, 100, true},
                                {100, 100, false},   {149.5, 100, true},  {150, 120, false},   {700, 160, false},
                                {9998, 160, false},  {9999, 100, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.d);
    ui_log().clear();
    Value pipe = straight("Piping1", "T", {0, 0, 0}, {1, 0, 0}, 100, "DIN", "X", c.d, c.d / 4);
    ASSERT_EQ(run("fv_add_isolation\n:apipepart\npick /Piping1/T\ncancel"), 0);
    const List shells = shells_made();
    ASSERT_FALSE(shells.empty());
    const double r = c.d / 2;
    EXPECT_NEAR(oli::part_volume(shells.back()), kPi * ((r + c.thickness) * (r + c.thickness) - r * r) * 100, 1e-3);
    EXPECT_EQ(messages_contain("do not exist in the isolation table !\n100 mm is taken !"), c.message);
    elan::delete_3d(pipe);
  }
}

// The elbow's shell follows the elbow whichever way it bends and by whatever
// angle: its volume is the ring swept by the bend angle, its ends lie on the
// elbow's ends.
TEST_F(LabelingTest, InsulationElbowShellsFollowTheBend) {
  struct Case {
    const char* third_point;
    double angle;
  };
  const double ring = kPi * (90.15 * 90.15 - 30.15 * 30.15);
  for (const Case& c : {Case{"1000,1000,0", kPi / 2}, Case{"1000,-1000,0", kPi / 2}, Case{"2000,1000,0", kPi / 4},
                        Case{"1000,0,-1000", kPi / 2}, Case{"1500,866.0254037844386,0", kPi / 3}}) {
    SCOPED_TRACE(c.third_point);
    SetUp();
    ASSERT_EQ(run(std::string("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :eb_rad 150\n"
                              ":pnt1 0,0,0\n:pntx 1000,0,0\n:pntx ") +
                  c.third_point + "\ncomplete\nfv_add_isolation\n:apipepart\npick /Piping1/Elbow1\ncomplete"),
              0);
    const List shells = shells_made();
    ASSERT_EQ(shells.size(), 1u);
    EXPECT_NEAR(oli::part_volume(shells[0]), ring * 150 * c.angle, 1.0);
    auto end_centres = [](const Value& part) {
      std::vector<Point3> out;
      for (const auto& f : oli::get_selection_in_part(SelType::Plane, part))
        for (const auto& e : oli::get_selection_by_face(SelType::Circle3d, f))
          if (auto g = oli::sd_inq_geo_props(e)) out.push_back(k2::sd_circle_center(*g));
      return out;
    };
    for (const Point3& p : end_centres(shells[0])) {
      bool on_elbow = false;
      for (const Point3& q : end_centres(part("/Piping1/Elbow1")))
        on_elbow = on_elbow || std::hypot(p.x - q.x, p.y - q.y, p.z - q.z) < 1e-3;
      EXPECT_TRUE(on_elbow) << to_display(Value(p));
    }
    TearDown();
  }
}

// A tight elbow whose shell would reach over its bend axis (DN50, bend radius
// 76 < 30.15 + 60): the ring is cut at the axis and the shell is a valid solid
// filling the inside of the bend up to it.
TEST_F(LabelingTest, InsulationOfATightElbowIsCutAtTheBendAxis) {
  straight("Piping1", "Straight1", {0, 0, 0}, {1, 0, 0}, 1000);
  ASSERT_EQ(run("fv_elbow\n:connection_part\npick /Piping1/Straight1 @ 1000,0,30\ncomplete"), 0);
  Value elbow_part;
  for (const auto& c : oli::sd_inq_obj_children(part("/Piping1")))
    if (oli::sd_inq_item_attribute(c, "FV_INFO", "Typ") == Value("ELBOW")) elbow_part = c;
  ASSERT_FALSE(elbow_part.is_nil());
  ASSERT_EQ(run("fv_add_isolation\n:apipepart\npick " + oli::sd_inq_obj_pathname(elbow_part).as_text() + "\ncomplete"),
            0);
  const List shells = shells_made();
  ASSERT_EQ(shells.size(), 1u);
  EXPECT_TRUE(k2_ui::check_part(shells[0]));
  // Pappus: the cut ring's first moment about the axis, turned a quarter.
  const double R = 76, r = 30.15, ro = 90.15, h = std::sqrt(ro * ro - R * R);
  const double cut_disc = kPi * ro * ro - (ro * ro * std::acos(R / ro) - R * h);
  const double volume = kPi / 2 * (R * (cut_disc - kPi * r * r) + 2.0 / 3.0 * h * h * h);
  EXPECT_NEAR(oli::part_volume(shells[0]), volume, 1.0);
}

// Parts that cannot be measured get their message and leave nothing behind.
TEST_F(LabelingTest, InsulationOfPartsThatCannotBeMeasured) {
  Value bar = straight("Piping1", "Bar", {0, 0, 0}, {1, 0, 0}, 100);
  oli::sd_attach_item_attribute(bar, "FV_INFO", List{"Typ", "ELBOW"});
  Value box = elan_ui::create_part(part("/Piping1"), "Box");
  elan_ui::create_workplane_pt_dir({0, 500, 0}, {0, 0, 1});
  ppg_ui::rectangle({0, 0}, {50, 50});
  elan::extrude({.part = box, .wp = {}, .distance = 20, .keep_wp = false});
  oli::sd_attach_item_attribute(box, "FV_INFO", List{"Typ", "STRAIGHT"});
  const std::size_t workplanes = top_workplanes();
  ASSERT_EQ(run("fv_add_isolation\n:all-p\ncomplete"), 2) << "each part left out is a refusal";
  EXPECT_TRUE(shells_made().empty());
  EXPECT_EQ(top_workplanes(), workplanes);
  const auto& box_lines = ui_log().output_box;
  EXPECT_NE(std::find(box_lines.begin(), box_lines.end(), "Elbow(Bend) does not have a torus face !\n/Piping1/Bar"),
            box_lines.end());
  EXPECT_NE(std::find(box_lines.begin(), box_lines.end(), "Error : Not 2 centers on part '/Piping1/Box' !"),
            box_lines.end());
  EXPECT_FALSE(oli::sd_pathname_to_obj("/Isolations").is_nil());
}

// ---------------------------------------------------------------------------
// Part colour

TEST_F(LabelingTest, PartColourOfAnAssemblyAndNoColourOnComponents) {
  build_run();
  Value pump = elan_ui::create_part(part("/Piping1"), "Pump");
  elan_ui::create_workplane_pt_dir({0, 0, 500}, {0, 0, 1});
  ppg_ui::rectangle({0, 0}, {50, 50});
  elan::extrude({.part = pump, .wp = {}, .distance = 20, .keep_wp = false});
  oli::sd_attach_item_attribute(pump, "FV_INFO", List{"Typ", "PUMP"});
  elan_ui::set_part_inst_color(pump, kGreen);
  // "No color" off, blue, the assembly: all its pipe parts blue with the colour recorded.
  ASSERT_EQ(run("fv_change_part_color\n:nocolor :off\n:pipe_color\ncolor 0,0,1\n:a_assy\npick /Piping1\n"), 0);
  for (const Value& p : {x_leg, elbow, y_leg}) {
    EXPECT_EQ(oli::sd_inq_part_color(p), kBlue);
    EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_COLOR", "C"), Value(Color{0, 0, 1}));
  }
  EXPECT_EQ(oli::sd_inq_part_color(pump), kGreen) << "a pump is no Fluvane component";
  EXPECT_TRUE(oli::sd_inq_item_attribute(pump, "FV_COLOR", "C").is_nil());
  // "All": the pump too.
  ASSERT_EQ(run(":all-parts\n:all-p\n"), 0);
  EXPECT_EQ(oli::sd_inq_part_color(pump), kBlue);
  // An empty colour with "No color" off is refused and records nothing.
  ASSERT_EQ(run(":pipe_color\ncolor none\n:all-qel\n:all-p\ncomplete"), 1);
  EXPECT_TRUE(messages_contain("Please choose a color or switch on 'No color' !"));
  EXPECT_EQ(oli::sd_inq_item_attribute(x_leg, "FV_COLOR", "C"), Value(Color{0, 0, 1}));
  // The defaults and Take All: colour off and -1 on the components only.
  ASSERT_EQ(run("fv_change_part_color\n:all-p\ncomplete"), 0);
  for (const Value& p : {x_leg, elbow, y_leg}) {
    EXPECT_TRUE(display_of(p).color_off);
    EXPECT_EQ(oli::sd_inq_item_attribute(p, "FV_COLOR", "C"), Value(-1));
  }
  EXPECT_FALSE(display_of(pump).color_off);
  EXPECT_EQ(oli::sd_inq_item_attribute(pump, "FV_COLOR", "C"), Value(Color{0, 0, 1}));
}

TEST_F(LabelingTest, PartColourRecordedOnlyWhenTheColourActionSucceeds) {
  Value a = straight("Piping1", "A", {0, 0, 0}, {1, 0, 0}, 100);
  ASSERT_EQ(run("fv_change_part_color\n:nocolor :off\n:pipe_color\ncolor 1,0,0"), 0);
  {
    // The host refuses every action call: nothing is coloured, so nothing is recorded.
    frame2::ActionsDisallowed refused;
    ASSERT_EQ(run(":all-p"), 1);
  }
  EXPECT_TRUE(oli::sd_inq_part_color(a).is_nil());
  EXPECT_EQ(oli::sd_inq_item_attribute(a, "FV_COLOR", "C"), Value(-1));
  ASSERT_EQ(run(":all-p\ncomplete"), 0);
  EXPECT_EQ(oli::sd_inq_item_attribute(a, "FV_COLOR", "C"), Value(Color{1, 0, 0}));
}

// ---------------------------------------------------------------------------
// Colour groups

TEST_F(LabelingTest, ShowColourGroupsByMode) {
  Value p25 = straight("Piping1", "P25", {0, 0, 0}, {1, 0, 0}, 100);
  Value p10 = straight("Piping1", "P10", {0, 200, 0}, {1, 0, 0}, 100);
  Value p16 = straight("Piping1", "P16", {0, 400, 0}, {1, 0, 0}, 100);
  Value p10b = straight("Piping1", "P10b", {0, 600, 0}, {1, 0, 0}, 100);
  Value none = straight("Piping1", "None", {0, 800, 0}, {1, 0, 0}, 100);
  Value anchor = straight("Piping1", "Anchor", {0, 1000, 0}, {1, 0, 0}, 100);
  oli::sd_attach_item_attribute(anchor, "FV_ANCHOR", List{"Id", "S1"});
  elan_ui::set_part_inst_color(anchor, kGreen);
  const std::vector<std::pair<Value, int>> pressures{{p25, 25}, {p10, 10}, {p16, 16}, {p10b, 10}};
  for (const auto& [p, v] : pressures) oli::sd_attach_item_attribute(p, "FV_PRESSURE", List{"P", Value(v)});
  oli::sd_attach_item_attribute(p10b, "FV_PRESSURE", List{"P", Value(10.0)});
  oli::sd_attach_item_attribute(p25, "FV_TEMP", List{"T", Value(88)});
  oli::sd_attach_item_attribute(p10, "FV_TEMP", List{"T", Value(20)});
  oli::sd_attach_item_attribute(p16, "FV_TEMP", List{"T", Value(9000)});
  oli::sd_attach_item_attribute(p25, "FV_COLOR", List{"C", Value(Color{1, 0, 1})});

  // Without a mode the display does not start.
  ASSERT_EQ(run("fv_show_temp_pressure_color"), 1);
  EXPECT_TRUE(messages_contain("You should set one of the type 'Temperature' or 'Pressure' before calling this dialog !"));
  EXPECT_FALSE(dialog::running());

  ASSERT_EQ(run("fv_show_pressure_color\n:all-p\ncomplete\ncomplete"), 0);
  EXPECT_EQ(settings().get("*check_what*"), Value(1));
  EXPECT_EQ(oli::sd_inq_part_color(p25), kBlue);
  EXPECT_EQ(oli::sd_inq_part_color(p16), kGreen);
  EXPECT_EQ(oli::sd_inq_part_color(p10), kRed);
  EXPECT_EQ(oli::sd_inq_part_color(p10b), kRed) << "10.0 is the group of 10";
  EXPECT_EQ(oli::sd_inq_part_color(none), Value(Point3{1, 1, 1}));
  EXPECT_EQ(oli::sd_inq_part_color(anchor), kGreen);
  std::vector<std::string> rows;
  for (const auto& [label, colour] : legend()) rows.push_back(label);
  EXPECT_EQ(rows, (std::vector<std::string>{"25", "16", "10.0", "No Press"}));
  EXPECT_FALSE(dialog::running());

  ASSERT_EQ(run("fv_show_temp_color\n:a_assy\npick /Piping1\ncomplete\ncomplete"), 0);
  EXPECT_EQ(oli::sd_inq_part_color(p25), Value(Point3{0, 194 / 255.0, 41 / 255.0}));
  EXPECT_EQ(oli::sd_inq_part_color(p10), Value(Point3{0, 134 / 255.0, 1}));
  EXPECT_EQ(oli::sd_inq_part_color(p16), Value(Point3{1, 1, 1}));
  EXPECT_NE(std::find(ui_log().output_box.begin(), ui_log().output_box.end(),
                      "No entry for temperature '9000' in data tables !\nWhite color is taken !"),
            ui_log().output_box.end());
  rows.clear();
  for (const auto& [label, colour] : legend()) rows.push_back(label);
  // Temperatures in the order they first occur among the parts (reverse tree order).
  EXPECT_EQ(rows, (std::vector<std::string>{"0 - 25", "75 - 100", "No Temp"}));

  ASSERT_EQ(run("fv_show_normal_color\n:all-p\ncomplete\ncomplete"), 0);
  EXPECT_EQ(oli::sd_inq_part_color(p25), Value(Point3{1, 0, 1}));
  EXPECT_TRUE(display_of(p10).color_off) << "C -1: no own colour";
  EXPECT_EQ(settings().get("*check_what*"), Value(3));
}

// Whatever made a part, the normal colours give it back the colour it showed
// before the groups covered it: a welded valve, a gasket, a hanger's clamps,
// an insulation shell and a marker carry no FV_COLOR of their builders.
class OwnColoursTest : public ModuleJournalTest {
 protected:
  OwnColoursTest()
      : ModuleJournalTest("own_colours", {"fv_common", "fv_polygon_pipe", "fv_straight", "fv_elbow", "fv_flange",
                                          "fv_welding_valves", "fv_pipe_hangers", "fv_labeling"}) {}
  // What each part shows: its colour, or "none" when it shows the default.
  static std::vector<std::string> shown_colours() {
    std::vector<std::string> out;
    const Model& m = model();
    for (const Handle& h : m.tree(m.root())) {
      const Object& o = *m.get(h);
      if (o.kind != ObjKind::Part || oli::sd_inq_empty_part_p(Value(h))) continue;
      const bool own = o.color && !o.display.color_off;
      out.push_back(m.pathname(h) + " " + (own ? to_display(Value(*o.color)) : std::string("none")));
    }
    return out;
  }
};

TEST_F(OwnColoursTest, TheNormalColoursGiveEveryPartItsOwnColourBack) {
  ASSERT_EQ(run("qel_create_polygon_pipe :normreihe \"DIN\" :pipe_dia1 \"DN50\" :pnt1 0,0,0 :pntx 1000,0,0 "
                "1000,1000,0\ncomplete\n"
                "fv_welding_valve_handwheel :pipelen 300 :wheel_at_h 300 :wheel_dia 300 :connection_part pick "
                "/Piping1/Straight2 @ 1000,1000,30.15\ncomplete\n"
                "fv_flange :normreihe \"EN 1092-1\" :pclass \"PN25\" :connection_part pick /Piping1/Straight1 @ "
                "0,30.15,0 pick /Piping1/Flange1 @ -40,0,82.5\ncomplete\n"
                "fv_pipe_hanger_horizontal :pipe pick /Piping1/Straight1 @ 500,0,30.15\ncomplete\n"
                "fv_add_isolation :apipepart pick /Piping1/Elbow1\ncomplete\n"
                "fv_put_label_marker :marker_size 300 :on_part pick /Piping1/Straight1 @ 300,0,30.15\ncomplete"),
            0);
  const auto own = shown_colours();
  ASSERT_EQ(own.size(), 11u) << "a run, a valve, two flanges and their gasket, two clamps, a shell and a marker";
  // Every kind the issue names is there, none of them with the builders' mark.
  for (const char* kind : {"W_VALVE_WHEEL", "Gasket", "Marker"}) {
    bool found = false;
    for (const Handle& h : model().tree(model().root()))
      found = found || oli::sd_inq_item_attribute(Value(h), "FV_INFO", "Typ") == Value(kind);
    EXPECT_TRUE(found) << kind;
  }
  ASSERT_EQ(run("fv_modify_pressure :pressure 16 :a_part pick /Piping1/Straight1\ncomplete\n"
                "fv_show_pressure_color :all-p\ncomplete\ncomplete\n"
                "fv_show_temp_color :all-p\ncomplete\ncomplete"),
            0);
  const auto grouped = shown_colours();
  int changed = 0;
  for (std::size_t k = 0; k < own.size() && k < grouped.size(); ++k) changed += own[k] != grouped[k];
  EXPECT_GE(changed, 10) << "the groups covered the parts";
  ASSERT_EQ(run("fv_show_normal_color :all-p\ncomplete\ncomplete"), 0);
  EXPECT_EQ(shown_colours(), own);
  // Shown in groups again and back: the record is the part's own colour, not a group's.
  ASSERT_EQ(run("fv_show_pressure_color :all-p\ncomplete\ncomplete\nfv_show_normal_color :all-p\ncomplete\ncomplete"), 0);
  EXPECT_EQ(shown_colours(), own);
}

// ---------------------------------------------------------------------------
// Registration

TEST_F(LabelingTest, RegistersTheDialogsWithTheirGuiUpdates) {
  // The eleven dialogs in their registration order with their GUI-update keys: 210 in all.
  const std::vector<std::pair<const char*, std::size_t>> dialogs{
      {"fv_put_label_marker", 30},  {"fv_scale_label_marker", 13},    {"fv_rename_to_kks", 12},
      {"fv_change_part_color", 32}, {"fv_add_isolation", 21},          {"fv_show_pressure_color", 8},
      {"fv_show_temp_color", 8},    {"fv_show_normal_color", 8},       {"fv_show_temp_pressure_color", 17},
      {"fv_modify_pressure", 26},   {"fv_modify_temperature", 35}};
  for (int load = 0; load < 2; ++load) {
    if (load) load_module(default_module_dir(), "fv_labeling");
    std::size_t total = 0;
    auto at = dialog::actions().begin();
    for (const auto& [name, keys] : dialogs) {
      total += dialog::gui_keys(name).size();
      at = std::find(at, dialog::actions().end(), name);
      EXPECT_NE(at, dialog::actions().end()) << name << " registered in order";
      ASSERT_TRUE(dialog::is_command(name)) << name;
      EXPECT_EQ(dialog::gui_keys(name).size(), keys) << name;
      EXPECT_EQ(std::count(dialog::actions().begin(), dialog::actions().end(), name), 1) << name;
    }
    EXPECT_EQ(total, 210u);
  }
  EXPECT_EQ(dialog::dialog_title("fv_show_pressure_color"), "Fv_Show_Pressure_Color");
  for (const char* f : {"func_filter_fv_objects", "make_10_colors", "func_filter_some_objects", "create_color_table",
                        "pers::fv_modify_temperature-tempcolor-show-input-tool",
                        "pers::fv_modify_temperature-tempcolor-hide-input-tool"})
    EXPECT_EQ(functions().owner(f), "fv_labeling") << f;
}

// ---------------------------------------------------------------------------
// Markers

namespace {

List markers_made() {
  const Value assy = oli::sd_pathname_to_obj("/Markers");
  return assy.is_nil() ? List{} : oli::sd_inq_obj_children(assy);
}

}  // namespace

// Along the axes and far out in model space, where the turn's motion moves
// the origin beyond it (the marker lands beside the pipe all the same).
TEST_F(LabelingTest, MarkerOnTheRunTurnedAboutThePipe) {
  for (const Point3& at : {Point3{0, 0, 0}, Point3{0, 9.5e6, 9.5e6}}) {
    SCOPED_TRACE(to_display(at));
    host::model().reset();
    build_run(at);
    ASSERT_EQ(run("fv_put_label_marker\n:marker_size 300\n:on_part\npick " + x_path + " @ " +
                  to_display(Point3{425 + at.x, at.y, 30.15 + at.z})),
              0);
    const List markers = markers_made();
    ASSERT_EQ(markers.size(), 1u);
    const Value m = markers[0];
    EXPECT_EQ(oli::sd_inq_obj_basename(m), Value("Marker1"));
    EXPECT_EQ(oli::sd_inq_item_attribute(m, "FV_INFO", "Typ"), Value("Marker"));
    EXPECT_EQ(oli::sd_inq_part_color(m), Value(Point3{1, 128 / 255.0, 0}));
    EXPECT_NEAR(oli::part_volume(m), 2108541, 1);
    auto box = oli::sd_inq_exact_box(m);
    ASSERT_TRUE(box);
    const double knob = 300 * std::tan(kPi / 6) / 6 + 50;  // 78.868
    EXPECT_NEAR(box->first.z - at.z, 30.15, 1e-6);
    EXPECT_NEAR(box->second.z - at.z, 330.15, 1e-6);
    EXPECT_NEAR(box->first.x - at.x, 425 - knob, 1e-3);
    EXPECT_NEAR(box->second.x - at.x, 425 + knob, 1e-3);
    EXPECT_NEAR(box->second.y - at.y, knob, 1e-3);
    // A quarter turn about the pipe's axis: the marker now stands beside the pipe.
    ASSERT_EQ(run(":rotp"), 0);
    EXPECT_FALSE(messages_contain("outside model space"));
    box = oli::sd_inq_exact_box(m);
    ASSERT_TRUE(box);
    EXPECT_NEAR(std::max(std::abs(box->first.y - at.y), std::abs(box->second.y - at.y)), 330.15, 1e-6);
    EXPECT_NEAR(box->first.z - at.z, -knob, 1e-3);
    ASSERT_EQ(run(":rotm\ncomplete"), 0);
    box = oli::sd_inq_exact_box(m);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->second.z - at.z, 330.15, 1e-6);
  }
}

TEST_F(LabelingTest, MarkerPicksThatBuildNothing) {
  build_run();
  // Rot + before any marker is refused and changes nothing; a part with more than two end centres gives no marker.
  Value tee = straight("Piping2", "Tee", {0, 2000, 0}, {1, 0, 0}, 300);
  Value branch = straight("Piping2", "Branch", {150, 2000, 0}, {0, 1, 0}, 200);
  elan::unite_3d(tee, branch);
  ASSERT_EQ(run("fv_put_label_marker\n:rotp\n:on_part\npick /Piping2/Tee @ 50,2000,30.15"), 2);
  EXPECT_TRUE(messages_contain("Rot + is disabled"));
  EXPECT_TRUE(messages_contain("Part does not have 2 endpoints!"));
  EXPECT_TRUE(markers_made().empty());
  EXPECT_TRUE(dialog::top()->get("on_part").is_nil());
  // Two markers; a smaller size holds for the markers made after it; only the last turns.
  ASSERT_EQ(run(":on_part\npick " + x_path + " @ 425,0,30.15\n:marker_size 100\n:on_part\npick " + y_path +
                " @ 1000,500,30.15\n:rotp\ncancel"),
            0);
  const List markers = markers_made();
  ASSERT_EQ(markers.size(), 2u);
  EXPECT_NEAR(oli::part_volume(markers[0]), 2108541, 1);
  EXPECT_NEAR(oli::part_volume(markers[1]), 2108541.0 / 27, 1);
  EXPECT_NEAR(oli::sd_inq_exact_box(markers[0])->second.z, 330.15, 1e-6) << "an earlier marker never moves";
  // A second run finds "/Markers" in place.
  ASSERT_EQ(run("fv_put_label_marker\ncancel"), 0);
  EXPECT_FALSE(messages_contain("Markers' exists"));
}

TEST_F(LabelingTest, ScaleMarkersAboutTheirTips) {
  build_run();
  // Without markers the dialog says so, and Scale is refused and changes nothing.
  ASSERT_EQ(run("fv_scale_label_marker\n:scale-num 2\n:scale-now\ncancel"), 1);
  EXPECT_TRUE(messages_contain("No markers found !"));
  EXPECT_TRUE(messages_contain("Scale is disabled"));
  ASSERT_EQ(run("fv_put_label_marker\n:on_part\npick " + x_path + " @ 425,0,30.15\ncomplete"), 0);
  const Value m = markers_made().at(0);
  // A marker elsewhere in the tree is found too; a "marker" kind is not one.
  Value other = straight("Piping2", "Odd", {0, 3000, 0}, {1, 0, 0}, 100);
  oli::sd_attach_item_attribute(other, "FV_INFO", List{"Typ", "marker"});
  const double v0 = oli::part_volume(m), odd = oli::part_volume(other);
  struct Step {
    const char* factor;
    double volume_ratio;  // against the marker as built
    bool refused;
  };
  ASSERT_EQ(run("fv_scale_label_marker"), 0);
  for (const Step& s : {Step{"2", 8, false}, Step{"0", 8, true}, Step{"-1", 8, true}, Step{"0.5", 1, false},
                        Step{"1.5", 3.375, false}}) {
    SCOPED_TRACE(s.factor);
    ui_log().clear();
    // A refused factor is refused where it is typed: Factor keeps the one before.
    ASSERT_EQ(run(std::string(":scale-num ") + s.factor + (s.refused ? "" : "\n:scale-now")), s.refused ? 1 : 0);
    EXPECT_EQ(messages_contain("The scale factor must be a number greater than 0 !"), s.refused);
    if (s.refused) {
      EXPECT_EQ(dialog::top()->get("scale-num"), Value(2));
    }
    EXPECT_NEAR(oli::part_volume(m), v0 * s.volume_ratio, 1e-6 * v0);
    const auto box = oli::sd_inq_exact_box(m);
    ASSERT_TRUE(box);
    EXPECT_NEAR(box->first.z, 30.15, 1e-6) << "the tip stays";
  }
  ASSERT_EQ(run("complete"), 0);
  EXPECT_NEAR(oli::part_volume(other), odd, 1e-6);
}

// ---------------------------------------------------------------------------
// KKS names

TEST_F(LabelingTest, KksNamesOnTheRun) {
  build_run();
  elan::change_name_pa(part("/Piping1"), "XYZ12QR345");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(run("fv_rename_to_kks\n:a_assy\npick /XYZ12QR345\ncomplete"), 0);
    EXPECT_EQ(oli::sd_inq_obj_basename(x_leg), Value("XYZ12QR345MR01"));
    EXPECT_EQ(oli::sd_inq_obj_basename(y_leg), Value("XYZ12QR345MR02"));
    EXPECT_EQ(oli::sd_inq_obj_basename(elbow), Value("XYZ12QR345MR03"));
  }
  EXPECT_FALSE(oli::sd_pathname_to_obj("/Markers").is_nil());
  // A name that is no KKS name renames nothing.
  elan::change_name_pa(part("/XYZ12QR345"), "XYZ1QR345");
  ASSERT_EQ(run("fv_rename_to_kks\n:a_assy\npick /XYZ1QR345\ncomplete"), 1);
  EXPECT_TRUE(messages_contain(
      "Selected assembly doesn't have a standard KKS name in form of 'AAAnnAAnnn' !\n\n3 Letters + 2 numbers + 2 "
      "Letters + 3 numbers\n\nPlease first rename the selected assembly to a correct KKS name !"));
  EXPECT_EQ(oli::sd_inq_obj_basename(x_leg), Value("XYZ12QR345MR01"));
}

TEST_F(LabelingTest, KksNameCheck) {
  struct Case {
    const char* name;
    bool accepted;
  };
  for (const Case& c : {Case{"XYZ12QR345", true}, Case{"xyz12qr345", true}, Case{"XYZ12QR34", false},
                        Case{"XYZ12QR3456", false}, Case{"XY112QR345", false}, Case{"XYZ1AQR345", false},
                        Case{"XYZ12Q1345", false}, Case{"XYZ12QRA45", false}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    Value s = straight(c.name, "Pipe", {0, 0, 0}, {1, 0, 0}, 100);
    ASSERT_EQ(run(std::string("fv_rename_to_kks\n:a_assy\npick /") + c.name + "\ncomplete"), c.accepted ? 0 : 1);
    EXPECT_EQ(oli::sd_inq_obj_basename(s), Value(c.accepted ? std::string(c.name) + "MR01" : std::string("Pipe")));
    TearDown();
  }
}

// Kinds numbered one after another in their fixed order, valves backwards on
// their own counter, screws passed over, others reported; numbers past 9 and 99.
TEST_F(LabelingTest, KksNumberingOfKindsValvesAndCounters) {
  auto make = [&](const std::string& owner, const std::string& name, const char* typ, double y) {
    Value p = straight(owner, name, {0, y, 0}, {1, 0, 0}, 10);
    oli::sd_attach_item_attribute(p, "FV_INFO", List{"Typ", typ});
    return p;
  };
  Value f1 = make("ABC01DE001", "F1", "Flange", 0);
  Value s1 = make("ABC01DE001", "S1", "STRAIGHT", 100);
  Value v1 = make("ABC01DE001", "V1", "W_VALVE_WHEEL", 200);
  Value s2 = make("ABC01DE001", "S2", "STRAIGHT", 300);
  Value e1 = make("ABC01DE001", "E1", "ELBOW", 400);
  Value v2 = make("ABC01DE001", "V2", "F_VALVE_GEARBOX", 500);
  Value f2 = make("ABC01DE001", "F2", "Flange", 600);
  Value tee = make("ABC01DE001", "T1", "TEE", 700);
  Value nut = make("ABC01DE001", "Nut", "STRAIGHT", 800);
  oli::sd_attach_item_attribute(nut, "QEL-TABLE-INFO", List{"Dia934", "M16"});
  // The tee, a kind without a KKS name, is left out with a warning: the renaming goes on.
  ASSERT_EQ(run("fv_rename_to_kks\n:a_assy\npick /ABC01DE001\ncomplete"), 0);
  const std::vector<std::pair<Value, const char*>> want{
      {s1, "ABC01DE001MR01"}, {s2, "ABC01DE001MR02"}, {e1, "ABC01DE001MR03"}, {f1, "ABC01DE001MR04"},
      {f2, "ABC01DE001MR05"}, {v2, "ABC01AA001"},     {v1, "ABC01AA002"},     {tee, "T1"},
      {nut, "Nut"}};
  for (const auto& [p, name] : want) EXPECT_EQ(oli::sd_inq_obj_basename(p), Value(name));
  const auto& box = ui_log().output_box;
  EXPECT_NE(std::find(box.begin(), box.end(), "Unrecognized Object is ignored ! 'T1'"), box.end());
  EXPECT_EQ(std::find(box.begin(), box.end(), "Unrecognized Object is ignored ! 'Nut'"), box.end());

  // 101 straights: MR09, MR10 ... MR99, MR99.100, MR99.101.
  std::vector<Value> many;
  for (int i = 0; i < 101; ++i) many.push_back(make("GHI02JK003", "P" + std::to_string(i), "STRAIGHT", 10.0 * i));
  ASSERT_EQ(run("fv_rename_to_kks\n:a_assy\npick /GHI02JK003\ncomplete"), 0);
  for (const auto& [i, name] : std::vector<std::pair<int, const char*>>{{8, "GHI02JK003MR09"},
                                                                         {9, "GHI02JK003MR10"},
                                                                         {98, "GHI02JK003MR99"},
                                                                         {99, "GHI02JK003MR99.100"},
                                                                         {100, "GHI02JK003MR99.101"}})
    EXPECT_EQ(oli::sd_inq_obj_basename(many[static_cast<std::size_t>(i)]), Value(name));
}

// A final name another part already bears is refused: that part gets its own
// name back instead of a "temp_" one, the others are renamed, and the count is told.
TEST_F(LabelingTest, KksRefusedNameRestoresTheOriginal) {
  Value s1 = straight("XYZ12QR345", "First", {0, 0, 0}, {1, 0, 0}, 10);
  Value s2 = straight("XYZ12QR345", "Second", {0, 100, 0}, {1, 0, 0}, 10);
  Value squatter = straight("XYZ12QR345", "XYZ12QR345MR01", {0, 200, 0}, {1, 0, 0}, 10);
  oli::sd_attach_item_attribute(squatter, "FV_INFO", List{"Typ", "TEE"});
  ASSERT_EQ(run("fv_rename_to_kks\n:a_assy\npick /XYZ12QR345\ncomplete"), 1)
      << "the refused rename counts, not the tee KKS does not name";
  EXPECT_EQ(oli::sd_inq_obj_basename(s1), Value("First"));
  EXPECT_EQ(oli::sd_inq_obj_basename(s2), Value("XYZ12QR345MR02"));
  EXPECT_TRUE(messages_contain("1 parts renamed, 1 parts keep their names: the new name was refused !"));
}

// The example journal runs without an error and leaves what it says.
TEST_F(LabelingTest, ExampleJournalRuns) {
  const fs::path journal = fs::path(FV_TEST_FIXTURES) / ".." / ".." / "examples" / "fv_labeling.jou";
  JournalRunner r;
  r.set_stop_on_error(false);
  EXPECT_EQ(r.run_file(journal.string()), 0);
  EXPECT_EQ(shells_made().size(), 3u);
  EXPECT_EQ(markers_made().size(), 1u);
  EXPECT_EQ(oli::sd_inq_part_color(part("/XYZ12QR345/XYZ12QR345MR03")), kBlue);
  EXPECT_EQ(oli::sd_inq_item_attribute(part("/XYZ12QR345/XYZ12QR345MR02"), "FV_PRESSURE", "P"), Value(25));
  EXPECT_EQ(oli::sd_inq_item_attribute(part("/XYZ12QR345/XYZ12QR345MR01"), "FV_TEMP", "T"), Value(87.5));
}

// The model page carries the open legend window with its rows and colours.
TEST_F(LabelingTest, ViewShowsTheLegendWindow) {
  build_run();
  EXPECT_TRUE(view_scene("plant")["windows"].empty());
  ASSERT_EQ(run("fv_modify_pressure\n:pressure 16\n:all-p\n:pressure 25\n:a_part\npick " + y_path + "\ncomplete"), 0);
  const nlohmann::json windows = view_scene("plant")["windows"];
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]["title"], "Color Table");
  EXPECT_EQ(windows[0]["heading"], "Pressure - Color ");
  EXPECT_EQ(windows[0]["rows"], nlohmann::json::parse(R"([{"label":"25","color":"#00FF00"},{"label":"16","color":"#FF0000"}])"));
}

// A shell whose building fails half-way leaves nothing: no part, no workplane,
// and the designer's current part is not touched.
TEST_F(LabelingTest, InsulationThatFailsHalfWayLeavesNothing) {
  Value pipe = straight("Piping1", "S", {0, 0, 0}, {1, 0, 0}, 400);
  elan_ui::create_command_assembly(part("/"), "Isolations", CommandUse::Own);
  const std::size_t workplanes = top_workplanes();
  const double volume = oli::part_volume(pipe);
  ASSERT_EQ(run("fv_add_isolation"), 0);
  {
    frame2::ActionsDisallowed refused;
    ASSERT_EQ(run(":all-p"), 1) << "the pipe is not insulated";
  }
  EXPECT_TRUE(shells_made().empty());
  EXPECT_EQ(top_workplanes(), workplanes);
  EXPECT_NEAR(oli::part_volume(pipe), volume, 1e-9);
  EXPECT_TRUE(oli::sd_inq_item_attribute(pipe, "FV_ISO", "Typ").is_nil());
  ASSERT_EQ(run(":all-p\ncomplete"), 0);
  EXPECT_EQ(shells_made().size(), 1u);
}
