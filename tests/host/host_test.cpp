#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "host/error.hpp"
#include "host/module.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/ui.hpp"
#include "plain_user.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {
fs::path temp_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("fluvane_test_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}
std::string slurp(const fs::path& p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), {}};
}
}  // namespace

TEST(Loader, LoadsAModuleAndCallsItsOperationByName) {
  load_module(FV_TEST_MODULE_DIR, "fv_testmodule");
  EXPECT_EQ(functions().call("fv_testmodule_twice", {21}), Value(42));
  EXPECT_EQ(functions().owner("fv_testmodule_twice"), "fv_testmodule");
  // Loading again runs the initializer again.
  const int before = module_load_count("fv_testmodule");
  load_module(FV_TEST_MODULE_DIR, "fv_testmodule");
  EXPECT_EQ(module_load_count("fv_testmodule"), before + 1);
}

// A call holds the function it runs instead of copying it (the dialog engine
// calls a panel's update function at every input), and a function that
// redefines itself while it runs finishes as it began.
TEST(Loader, ACallHoldsItsFunctionWithoutCopyingIt) {
  struct Counted {
    int* copies;
    Counted(int* c) : copies(c) {}
    Counted(const Counted& o) : copies(o.copies) { ++*copies; }
    Value operator()(const List&) const { return Value(1); }
  };
  int copies = 0;
  functions().define("fv_test_counted", Counted(&copies));
  copies = 0;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(functions().call("fv_test_counted"), Value(1));
  EXPECT_EQ(copies, 0);
  std::string seen;
  functions().define("fv_test_redefined", [&seen](const List&) -> Value {
    functions().define("fv_test_redefined", [](const List&) { return Value(2); });
    seen = "still running";
    return Value(1);
  });
  EXPECT_EQ(functions().call("fv_test_redefined"), Value(1));
  EXPECT_EQ(seen, "still running");
  EXPECT_EQ(functions().call("fv_test_redefined"), Value(2));
}

TEST(Loader, MissingLibraryOrEntryPointIsAClearError) {
  try {
    load_module(FV_TEST_MODULE_DIR, "fv_nosuchmodule");
    FAIL();
  } catch (const HostError& e) {
    EXPECT_NE(std::string(e.what()).find("fv_nosuchmodule.so"), std::string::npos);
  }
  EXPECT_THROW(load_module(FV_TEST_MODULE_DIR, "../evil"), HostError);
  EXPECT_THROW(functions().call("no_such_function"), HostError);
}

TEST(Persistent, SurvivesARestartAndKeepsValueKinds) {
  auto dir = temp_dir("persist");
  const std::string file = (dir / "state.json").string();
  persistent_store().open(file);
  oli::sd_set_persistent_data("Fluvane", "TYPE", "ANSI");
  oli::sd_set_persistent_data("Fluvane", "HEAD_PLATE_T", 10);
  oli::sd_set_persistent_data("Fluvane", "HEAD_PLATE_W", 10.0);
  persistent_store().clear_memory();
  persistent_store().open(file);  // a new host run
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TYPE"), Value("ANSI"));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "HEAD_PLATE_T"), Value(10));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "HEAD_PLATE_W"), Value(10.0));
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "MISSING", "DN50"), Value("DN50"));
  EXPECT_EQ(oli::sd_get_persistent_data("Other", "TYPE", 1), Value(1));
}

TEST(Persistent, CorruptFileIsReportedAndKeptUntilTheNextWrite) {
  auto dir = temp_dir("corrupt");
  const fs::path file = dir / "state.json";
  std::ofstream(file) << "{\"Fluvane\": {\"TYPE\": \"DIN\"";  // truncated
  ui_log().clear();
  persistent_store().open(file.string());
  ASSERT_EQ(ui_log().messages.size(), 1u);
  EXPECT_NE(ui_log().messages[0].find("corrupt"), std::string::npos);
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TYPE", "none"), Value("none"));
  EXPECT_EQ(slurp(file), "{\"Fluvane\": {\"TYPE\": \"DIN\"");  // untouched
  oli::sd_set_persistent_data("Fluvane", "TYPE", "SM");
  persistent_store().open(file.string());
  EXPECT_EQ(oli::sd_get_persistent_data("Fluvane", "TYPE"), Value("SM"));
}

TEST(SiteSettings, ReadsPrefixesAndColoursAndReportsBadLines) {
  auto dir = temp_dir("settings");
  const fs::path file = dir / "site.txt";
  std::ofstream(file) << "# comment\n"
                         "straight_name = Pipe\n"
                         "gasket_color = 255,0,51\n"
                         "pipe_color = Water,0,150,60\n"
                         "pipe_color = Steam,160,20,30\n"
                         "unknown_key = 1\n"
                         "marker_color = 300,0,0\n"
                         "elbow_name = Bad/Name\n"
                         "no equals sign\n";
  settings().clear();
  ui_log().clear();
  ASSERT_TRUE(read_site_settings(file.string()));
  EXPECT_EQ(settings().get("straight_name"), Value("Pipe"));
  EXPECT_EQ(settings().get("gasket_color"), Value(Point3{1.0, 0.0, 0.2}));
  const Value& colours = settings().get("pipe_color_list");
  ASSERT_TRUE(colours.is_list());
  ASSERT_EQ(colours.as_list().size(), 2u);
  EXPECT_EQ(colours.as_list()[0].as_list()[0], Value("Water"));
  EXPECT_FALSE(settings().bound("marker_color"));
  EXPECT_FALSE(settings().bound("elbow_name"));
  EXPECT_EQ(ui_log().messages.size(), 4u);  // unknown key, bad colour, bad prefix, no '='
  EXPECT_NE(ui_log().messages[0].find("Line Nr. 6"), std::string::npos);
  EXPECT_FALSE(read_site_settings((dir / "missing.txt").string()));
}

// A settings file is "not found" only when nothing is there: in an
// installation folder the user may not read it is there, and the start says
// why it cannot be read ("Settings file '.../fv_settings.txt' not found" once
// sent the designer looking for a file that was there).
TEST(SiteSettings, AFileTheUserMayNotReadIsNotCalledMissing) {
  const fs::path install = temp_dir("locked_install");
  fs::create_directories(install / "settings");
  std::ofstream(install / "settings" / "fv_settings.txt") << "straight_name = Pipe\n";
  fs::permissions(install, fs::perms::owner_all);
  const std::string missing = (temp_dir("no_settings") / "fv_settings.txt").string();
  const std::string why = testing_user::as_plain_user([&]() -> std::string {
    ui_log().clear();
    start_host({.install_dir = install.string(), .state_file = "/dev/null/state.json", .load_modules = false});
    const std::string settings = (install / "settings" / "fv_settings.txt").string();
    const auto& m = ui_log().messages;
    const bool told = std::any_of(m.begin(), m.end(), [&](const std::string& s) {
      return s.find("Settings file '" + settings + "' cannot be read") != std::string::npos &&
             s.find("Permission denied") != std::string::npos;
    });
    if (!told) return "no message says why the settings cannot be read: " + (m.empty() ? std::string("none") : m.back());
    if (read_site_settings(missing)) return "a missing file was read";
    return "";
  });
  EXPECT_EQ(why, "");
  fs::remove_all(install);
}

TEST(SiteSettings, ShippedFileDefinesEveryRequiredSetting) {
  settings().clear();
  ui_log().clear();
  ASSERT_TRUE(read_site_settings(default_install_dir() + "/settings/fv_settings.txt"));
  EXPECT_TRUE(ui_log().messages.empty());
  for (const char* k : {"piping_assy_prefix", "straight_name", "elbow_name", "tee_name", "reducer_name",
                        "cap_name", "flange_name", "gasket_name", "w_valve_name", "f_valve_name", "pump_name",
                        "holder_assy_name", "clamp_name", "clamp_bolt_name", "holder_stange_name",
                        "holder_spring_name", "head_plate_name", "marker_name", "gasket_color", "marker_color",
                        "pump_bp_color", "pump_flange_color", "pipe_color_list", "qel_wt1::wt_path"})
    EXPECT_TRUE(settings().bound(k)) << k;
}

// An output-box line has its kind as a message has: a refusal counts as one
// error of the journal, echoed after the statement's position while the box
// keeps the line as written; the lines that go on with one event count with
// it once, and a refusal with its details in the box is one error; warnings
// and reports count none. Shown again, a refusal line counts again.
TEST(UiLog, OutputBoxLinesCountByTheirKindOncePerEvent) {
  UiLog& log = ui_log();
  log.clear();
  std::vector<std::string> echoed;
  log.echo = [&](const std::string& s) { echoed.push_back(s); };
  const std::uint64_t errors = log.errors_shown;
  std::vector<Shown> shown;
  {
    UiRecorder rec;
    StatementAt at(SourcePos{"plant.jou", 4, 9});
    display_refusal("Cannot find 2 marked face's center to find rod/hanger center !", {"/Piping1/Hanger1"});
    display_warning("*** Warning: In STRESSLINK Flanges should be in pairs !", {"***        not influenced"});
    display_report("3 parts renamed");
    show_refusal_with_lines("The layout fails its check and is not written ! See the output box.",
                            {"*** Error: The layout fails its check and is not written:", "***        node 40"});
    shown = rec.shown();
  }
  log.echo = nullptr;
  EXPECT_EQ(log.errors_shown - errors, 2u);
  EXPECT_EQ(log.output_box, (std::vector<std::string>{
                                "Cannot find 2 marked face's center to find rod/hanger center !", "/Piping1/Hanger1",
                                "*** Warning: In STRESSLINK Flanges should be in pairs !", "***        not influenced",
                                "3 parts renamed", "*** Error: The layout fails its check and is not written:",
                                "***        node 40"}));
  EXPECT_EQ(log.messages, std::vector<std::string>{
                              "plant.jou:4:9: The layout fails its check and is not written ! See the output box."});
  ASSERT_EQ(echoed.size(), 8u);
  EXPECT_EQ(echoed[0], "plant.jou:4:9: Cannot find 2 marked face's center to find rod/hanger center !");
  EXPECT_EQ(echoed[1], "/Piping1/Hanger1");
  EXPECT_EQ(echoed[2], "*** Warning: In STRESSLINK Flanges should be in pairs !");
  EXPECT_EQ(echoed[4], "3 parts renamed");

  const std::uint64_t before = log.errors_shown;
  show_again(shown);
  EXPECT_EQ(log.errors_shown - before, 2u);
  EXPECT_EQ(log.output_box.size(), 14u);
  log.clear();
}

// What was shown while recorders lived is shown again as the first time: in
// order, echoed, UI calls also when the log kept none; nested recorders each
// get all that was shown while they lived.
TEST(UiRecorder, ShowsAgainWhatWasShownInOrder) {
  UiLog& log = ui_log();
  log.clear();
  std::vector<std::string> echoed;
  log.echo = [&](const std::string& s) { echoed.push_back(s); };
  std::vector<Shown> outer, inner;
  {
    UiRecorder a;
    oli::sd_display_message("first");
    log.keep_calls = false;
    {
      UiRecorder b;
      log.record("redraw-vp");
      frame2_ui::display("line");
      inner = b.shown();
    }
    log.keep_calls = true;
    frame2_ui::display_clear_hide();
    outer = a.shown();
  }
  oli::sd_display_message("not recorded");
  ASSERT_EQ(outer.size(), 4u);
  ASSERT_EQ(inner.size(), 2u);
  EXPECT_EQ(inner[0].call.op, "redraw-vp");
  EXPECT_EQ(inner[1].text, "line");

  log.clear();
  echoed.clear();
  show_again(outer);
  log.echo = nullptr;
  EXPECT_EQ(log.messages, std::vector<std::string>{"first"});
  EXPECT_EQ(echoed, (std::vector<std::string>{"first", "line"}));
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].op, "redraw-vp");
  EXPECT_TRUE(log.output_box.empty());
  EXPECT_FALSE(log.output_box_visible);
}

// A call's arguments are built only where the call is kept: in the log, or
// by a recorder while the log keeps none; the command line keeps neither.
TEST(UiRecorder, BuildsACallsArgumentsOnlyWhereItIsKept) {
  UiLog& log = ui_log();
  log.clear();
  int built = 0;
  auto args = [&] {
    ++built;
    return List{Value(1)};
  };
  log.keep_calls = false;
  log.record("redraw-vp", args);
  EXPECT_EQ(built, 0);
  {
    UiRecorder r;
    log.record("redraw-vp", args);
    EXPECT_EQ(built, 1);
    ASSERT_EQ(r.shown().size(), 1u);
    EXPECT_EQ(r.shown()[0].call.args, List{Value(1)});
  }
  EXPECT_TRUE(log.calls.empty());
  log.keep_calls = true;
  log.record("redraw-vp", args);
  EXPECT_EQ(built, 2);
  ASSERT_EQ(log.calls.size(), 1u);
  EXPECT_EQ(log.calls[0].args, List{Value(1)});
  log.clear();
}
