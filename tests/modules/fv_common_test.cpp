// The application module fv_common, loaded through the host's loader: both
// version roads, the module controller, the message tables, the main task
// menu, the colour-definition tables, the tree and workplane helpers and the
// language dialog.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <set>

#include "host/appui.hpp"
#include "host/dialog/engine.hpp"
#include "host/error.hpp"
#include "host/files.hpp"
#include "host/model.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"
#include "host/session.hpp"
#include "host/tables.hpp"
#include "host/ui.hpp"

namespace fs = std::filesystem;
using namespace host;

namespace {

// The folder is compiled in through FV_TEST_FIXTURES. The colour-table tests read their input
// files from it, while message files are written afresh into temporary folders.
const std::string kFixtures = FV_TEST_FIXTURES;

// The process id in the name keeps two test programs running at once out of each other's folders.
// An existing folder of the same name is wiped first, so two live uses within one process need
// different names. Nothing here removes the folder afterwards.
fs::path temp_dir(const std::string& name) {
  fs::path d = fs::temp_directory_path() / ("fluvane_fvcommon_" + name + "_" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

// Binary mode puts the bytes on disk exactly as given, which the tests for CR-LF line ends and the
// byte-order mark depend on. Missing parent folders are made first, and a file already there is
// replaced.
void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A small installation folder holding message files only.
struct Install {
  fs::path root;
  explicit Install(const std::string& name) : root(temp_dir(name)) {}
  // An empty text means that the file is not written at all. Tests use this to make a language
  // whose message file or menu file is missing, as opposed to one that exists and is empty.
  void messages(const std::string& language, const std::string& msgs, const std::string& menu) {
    if (!msgs.empty()) write(root / "messages" / language / "messages.txt", msgs);
    if (!menu.empty()) write(root / "messages" / language / "menu_messages.txt", menu);
  }
  std::string path() const { return root.string(); }
};

// Hands out a reference, so fetch it after the load whose table is wanted. The setting must hold a
// list; a test that expects a nil table reads the setting directly instead.
const List& table(std::string_view setting) { return settings().get(setting).as_list(); }

// Returns a copy, so the lines stay usable after the log has been cleared.
std::vector<std::string> output() { return ui_log().output_box; }

// The host keeps its user interface, tables, settings, log and model as state shared by the whole
// process. The fixture therefore cleans before and after each test, so that no test sees what
// another one registered.
class FvCommon : public ::testing::Test {
protected:
  void SetUp() override { clean(); }
  void TearDown() override {
    // A dialog left open by a failed expectation must not reach other tests.
    for (int i = 0; i < 10 && dialog::running(); ++i) {
      // The loop ends as soon as no dialog runs, and after ten cancels at the latest, so a dialog
      // that ignores them cannot hang the test run.
      Input cancel;
      cancel.kind = InputKind::Cancel;
      dialog::feed(cancel);
    }
    clean();
    // load() moves the host's working directory, often to a temporary folder, and clean() does not
    // put it back.
    set_current_working_directory(default_install_dir());
  }
  // Tests that load the module several times in a loop also call this between rounds, because
  // SetUp runs just once per test. Settings are cleared too, so version-string and fv_lang must be
  // set after this call.
  static void clean() {
    reset_app_ui();
    reset_tables();
    settings().clear();
    ui_log().clear();
    model().reset();
  }
  // Loads the module with install as the host's working directory.
  static void load(const std::string& install) {
    // The directory has to be set before the module is loaded, since start-up takes fv_path from
    // it and looks there for messages and images.
    set_current_working_directory(install);
    load_module(default_module_dir(), "fv_common");
  }
  static void load_shipped() { load(default_install_dir()); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Start-up and registration

TEST_F(FvCommon, VersionDecidesBetweenDirectRegistrationAndTheModuleController) {
  // The field direct says which road a version string must take. The accepted strings all begin
  // with the name, four blanks and 20.00, and whatever follows is ignored: "20.00.7 patch" passes,
  // while one blank instead of four, or a lower-case name, leads to the module controller.
  struct Case {
    const char* version;
    bool direct;
  } cases[] = {
      {"CADHost    20.00.0", true},
      {"CADHost    20.00", true},
      {"CADHost    20.00.7 patch", true},
      {"CADHost 20.00.0", false},  // one blank
      {"CADHost    19.00.0", false},
      {"cadhost    20.00.0", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    clean();
    // Set after clean(), which would drop it, and before the load, which decides on it.
    settings().set("version-string", c.version);
    load_shipped();
    const AppUi& ui = app_ui();
    if (c.direct) {
      EXPECT_EQ(ui.current_application, "Fluvane");
      EXPECT_EQ(ui.current_main_task_menu, "Fluvane");
      // An assertion rather than an expectation, because the next lines dereference the button.
      ASSERT_NE(ui.application_button("Fluvane"), nullptr);
      EXPECT_FALSE(ui.application_button("Fluvane")->activate);  // name only on this road
      EXPECT_FALSE(ui.application_button("Fluvane")->cleanup);
      ASSERT_NE(ui.application("Fluvane"), nullptr);
      EXPECT_EQ(ui.application("Fluvane")->texts, (std::vector<std::string>{"Fluvane", "Fluvane", "fvp", "Fluvane"}));
      EXPECT_EQ(ui.menus.size(), 9u);
      EXPECT_TRUE(ui.module_buttons.empty());
    } else {
      // On this road loading only offers a module button. The host's own application and menu stay
      // current, and no menu exists until the button is switched on.
      EXPECT_EQ(ui.current_application, "CADHost");
      EXPECT_EQ(ui.current_main_task_menu, "CADHost");
      EXPECT_TRUE(ui.application_buttons.empty());
      EXPECT_TRUE(ui.applications.empty());
      EXPECT_TRUE(ui.main_task_menus.empty());
      EXPECT_TRUE(ui.menus.empty());
      ASSERT_EQ(ui.module_buttons.size(), 1u);
      const auto& b = ui.module_buttons[0];
      EXPECT_EQ(b.name, "Fluvane");
      EXPECT_EQ(b.module, "Fluvane");
      EXPECT_EQ(b.module_title, "Fluvane");
      EXPECT_EQ(b.page_title, "Fluvane");
      EXPECT_FALSE(b.on);
    }
    // Both roads: settings, message tables and every named operation.
    EXPECT_EQ(settings().get("fv_version"), Value("17.00"));
    // The tables have 600 entries whatever the files contain; an entry without a text holds
    // "____".
    EXPECT_EQ(table("pipemessg").size(), 600u);
    EXPECT_EQ(table("pipemenumessg").size(), 600u);
    for (const char* fn : {"tl-inq-obj-tree-list", "read_fv_menu_messages", "read_one_message_file", "fv_introduce",
                           "activate-fluvane", "deactivate-fluvane", "create_fluvane_main_menu",
                           "func_get_color_definition_files", "func_create_color_selection_table",
                           "qel_make_current_wp", "qel_fv_set_language"})
      EXPECT_TRUE(functions().defined(fn)) << fn;
    EXPECT_EQ(functions().owner("tl-inq-obj-tree-list"), "fv_common");
  }
}

TEST_F(FvCommon, LoadingTwiceLeavesOneOfEverything) {
  // The single blank sends the load down the controller road, where the module button is the one
  // thing that could be doubled.
  settings().set("version-string", "CADHost 20.00.0");
  load_shipped();
  EXPECT_EQ(functions().call("fv_introduce"), Value());  // the button is there: nothing, false
  load_shipped();
  EXPECT_EQ(app_ui().module_buttons.size(), 1u);

  // Cleaning removes version-string, and a load without that setting takes the direct road. The
  // menu and dialog tests below count on this when they load without naming a version.
  clean();
  load_shipped();  // direct road
  load_shipped();
  EXPECT_EQ(app_ui().application_buttons.size(), 1u);
  EXPECT_EQ(app_ui().applications.size(), 1u);
  EXPECT_EQ(app_ui().main_task_menus.size(), 1u);
  EXPECT_EQ(app_ui().menus.size(), 9u);
  EXPECT_EQ(app_ui().current_main_task_menu, "Fluvane");
}

TEST_F(FvCommon, ModuleControllerActivatesDeactivatesAndActivatesAgain) {
  settings().set("version-string", "CADHost 20.00.0");
  load_shipped();
  // Looks the three entries up anew at each call, so the same check serves before and after a
  // deactivation.
  auto registered = [] {
    const AppUi& ui = app_ui();
    return ui.application_button("Fluvane") && ui.main_task_menu("Fluvane") && ui.application("Fluvane");
  };

  // Switching the button on performs the registration that the direct road does during loading,
  // and the result of the activation comes back as true.
  EXPECT_EQ(switch_module_controller("Fluvane", true), Value(true));
  EXPECT_TRUE(registered());
  EXPECT_EQ(app_ui().current_application, "Fluvane");
  EXPECT_EQ(app_ui().current_main_task_menu, "Fluvane");
  // The application button's own actions switch the main task menu.
  oli::sd_switch_application("CADHost");
  EXPECT_EQ(app_ui().current_main_task_menu, "CADHost");
  // Pressing the button runs its activate action. A button from the direct road has no such
  // action, so this step makes sense only on the controller road.
  press_application_button("Fluvane");
  EXPECT_EQ(app_ui().current_main_task_menu, "Fluvane");

  EXPECT_EQ(switch_module_controller("Fluvane", false), Value(true));
  EXPECT_EQ(app_ui().application_button("Fluvane"), nullptr);
  EXPECT_EQ(app_ui().main_task_menu("Fluvane"), nullptr);
  // Deactivating hands both the application and the main task menu back to the host, so the user
  // is not left in an application that no longer exists.
  EXPECT_EQ(app_ui().current_application, "CADHost");
  EXPECT_EQ(app_ui().current_main_task_menu, "CADHost");
  EXPECT_TRUE(functions().defined("tl-inq-obj-tree-list"));  // operations stay

  // Without this the operations of the first activation would still be in the log and ops[0] to
  // ops[2] would describe the wrong run.
  ui_log().clear();
  EXPECT_EQ(switch_module_controller("Fluvane", true), Value(true));
  EXPECT_TRUE(registered());
  EXPECT_EQ(app_ui().current_main_task_menu, "Fluvane");
  std::vector<std::string> ops;
  for (const auto& c : ui_log().calls)
    if (c.op.starts_with("sd-")) ops.push_back(c.op);
  // Four entries at least make the three indexed reads valid and keep ops.back() distinct from
  // them.
  ASSERT_GE(ops.size(), 4u);
  EXPECT_EQ(ops[0], "sd-add-application-button");
  EXPECT_EQ(ops[1], "sd-add-application-data");
  EXPECT_EQ(ops[2], "sd-create-main-task-menu");
  EXPECT_EQ(ops.back(), "sd-switch-main-task-menu");  // the button's activate action, last
}

// The module joins paths by plain concatenation and does not tidy the directory it is given, so a
// trailing slash survives in the settings.
TEST_F(FvCommon, SettingsComeFromTheWorkingDirectoryAsGiven) {
  Install in("settings");
  in.messages("english", "0|a|x\n", "0|a|y\n");
  for (const std::string& path : {in.path(), in.path() + "/"}) {
    clean();
    load(path);
    EXPECT_EQ(settings().get("fv_version"), Value("17.00"));
    EXPECT_EQ(settings().get("fv_path"), Value(path));
    EXPECT_EQ(settings().get("fv_data_path"), Value(path + "/data"));
  }
  // The settings still hold the second round, because clean() runs at the start of a round and not
  // at its end. There the path ended in a slash, so adding "/data" gives a double slash.
  EXPECT_EQ(settings().get("fv_data_path"), Value(in.path() + "//data"));
}

// ---------------------------------------------------------------------------
// Message tables

TEST_F(FvCommon, TheChosenLanguageFolderFillsBothTables) {
  Install in("lang");
  in.messages("english", "0|a|English message\n", "0|a|English menu\n");
  in.messages("german", "0|a|Deutsche Meldung\n", "0|a|Deutsches Menü\n");
  // The language is read during the load, so it has to be set before it. Number 2 stands for the
  // german folder.
  settings().set("fv_lang", 2);
  load(in.path());
  EXPECT_EQ(settings().get("fv_lang"), Value(2));
  EXPECT_EQ(table("pipemessg")[0], Value("Deutsche Meldung"));
  EXPECT_EQ(table("pipemenumessg")[0], Value("Deutsches Menü"));
  // The German file fills entry 0 alone, so entry 1 keeps the filler text.
  EXPECT_EQ(table("pipemessg")[1], Value("____"));
  EXPECT_TRUE(output().empty());
  // The operation reads the files again and returns the menu table it has just stored.
  EXPECT_EQ(functions().call("read_fv_menu_messages"), settings().get("pipemenumessg"));
}

TEST_F(FvCommon, ALanguageOutsideOneToSevenMeansEnglish) {
  Install in("langs");
  in.messages("english", "0|a|English message\n", "0|a|English menu\n");
  in.messages("german", "0|a|Deutsche Meldung\n", "0|a|Deutsches Menü\n");
  // The setting must be a whole number: the text "2" and the real 2.0 are refused just like 0 and
  // 9. Were either converted, entry 0 would read "Deutsche Meldung" and the check below would
  // fail. Nil leaves the setting unbound, and 1 is the valid case for comparison.
  for (const Value& lang : {Value(), Value(0), Value(9), Value("2"), Value(2.0), Value(1)}) {
    SCOPED_TRACE(to_readable(lang));
    clean();
    if (!lang.is_nil()) settings().set("fv_lang", lang);
    load(in.path());
    // The corrected number is written back to the setting, and without a warning.
    EXPECT_EQ(settings().get("fv_lang"), Value(1));
    EXPECT_EQ(table("pipemessg")[0], Value("English message"));
    EXPECT_TRUE(output().empty());
  }
}

TEST_F(FvCommon, AMissingLanguageFileFallsBackToEnglishFileByFile) {
  Install in("fallback");
  in.messages("english", "0|a|English message\n", "0|a|English menu\n");
  // An empty first text leaves messages.txt out while the menu file exists, so just one of the two
  // files has to fall back.
  in.messages("german", "", "0|a|Deutsches Menü\n");  // no German messages.txt
  settings().set("fv_lang", 2);
  load(in.path());
  const std::string german = in.path() + "/messages/german/messages.txt";
  ASSERT_EQ(output().size(), 1u);
  EXPECT_EQ(output()[0], "\nMessage file :\n\n    " + german + " \n\n for Fluvane is not found !\n\n English taken as default !");
  // A fallback of either file sets the language to 1, even though the menu table below was filled
  // from the German file. The setting therefore does not tell which language each table holds.
  EXPECT_EQ(settings().get("fv_lang"), Value(1));
  EXPECT_EQ(table("pipemessg")[0], Value("English message"));
  EXPECT_EQ(table("pipemenumessg")[0], Value("Deutsches Menü"));  // still read from German
}

TEST_F(FvCommon, WithoutTheEnglishFilesTheTablesHoldNothing) {
  Install in("noenglish");
  // This puts the english folder in place with neither message file in it, so the files are
  // missing but their directory is not.
  write(in.root / "messages" / "english" / "readme", "");
  settings().set("fv_lang", 1);
  load(in.path());  // start-up goes on
  // Bound but nil shows that reading was tried and failed, in contrast to a setting that was never
  // made.
  EXPECT_TRUE(settings().bound("pipemessg"));
  EXPECT_TRUE(settings().get("pipemessg").is_nil());
  EXPECT_TRUE(settings().get("pipemenumessg").is_nil());
  // For each file the first message reports the file of the chosen language and the second the
  // English one. Entries 0 and 1 belong to messages.txt, entries 2 and 3 to menu_messages.txt.
  ASSERT_EQ(output().size(), 4u);  // two messages per file
  EXPECT_NE(output()[0].find("messages/english/messages.txt"), std::string::npos);
  EXPECT_EQ(output()[1],
            "\nCannot find original english file neither !\n\nYou should check your directory structures !\n\n" +
                in.path() + "/messages/english/messages.txt");
  EXPECT_NE(output()[3].find("menu_messages.txt"), std::string::npos);
  // The menus are built even when there are no texts to label them with.
  EXPECT_EQ(app_ui().menus.size(), 9u);
}

TEST_F(FvCommon, EntriesAreReadLineByLineAndOnlyOneWarningIsShownPerLoad) {
  Install in("entries");
  // The byte-order mark has a literal of its own because a hex escape swallows the hex digits that
  // follow: \xBF directly before 12 would be read as one oversized escape. The numbers at the
  // right are the file's line numbers, which the expected warning refers to.
  const std::string messages =
      "\xEF\xBB\xBF"
      "12|comment|Pipe\n"           // 1 (a byte-order mark in front)
      "13|comment|   \n"            // 2: empty text -> " "
      "14|c|Third|fourth\n"         // 3: fields after the third ignored
      "\n"                          // 4: empty, counted
      "   \n"                       // 5: blanks only: too few fields, warned
      "5|c|first\n"                 // 6
      "5|c|second\n"                // 7: the later text wins
      " 7 | c |  padded  \n"        // 8
      "600|c|out of range\n"        // 9: refused (no second warning)
      "-1|c|negative\n"             // 10
      "x|c|no number\n"             // 11
      "8.0|c|no whole number\n"     // 12
      "9|c|crlf\r\n"                // 13
      "\r10|c|leading cr\r\r\n"     // 14
      "599|c|last\n"                // 15
      "0|only two\n";               // 16: too few fields, not warned again
  // The second line of the menu file is faulty as well, which makes it possible to check that the
  // warning is shared by both files.
  in.messages("english", messages, "1|c|menu\n2 no fields\n");
  load(in.path());
  const List& t = table("pipemessg");
  ASSERT_EQ(t.size(), 600u);
  // Besides the accepted texts this looks at entries 0 and 8, which refused lines tried to fill:
  // "0|only two" lacks a field and "8.0" is not a whole number. Both must keep the filler.
  const std::pair<int, const char*> expected[] = {
      {12, "Pipe"}, {13, " "}, {14, "Third"}, {5, "second"}, {7, "padded"}, {9, "crlf"}, {10, "leading cr"},
      {599, "last"}, {0, "____"}, {8, "____"}, {1, "____"}};
  for (const auto& [i, text] : expected) EXPECT_EQ(t[static_cast<std::size_t>(i)], Value(text)) << "entry " << i;
  // Collecting the filled entries proves that refused lines wrote nowhere else. Of the 16 lines
  // nine are accepted, and two of those share index 5, which leaves eight entries.
  std::set<std::size_t> set_entries;
  for (std::size_t i = 0; i < t.size(); ++i)
    if (t[i] != Value("____")) set_entries.insert(i);
  EXPECT_EQ(set_entries, (std::set<std::size_t>{5, 7, 9, 10, 12, 13, 14, 599}));
  EXPECT_EQ(table("pipemenumessg")[1], Value("menu"));
  ASSERT_EQ(output().size(), 1u);  // one warning for both files
  EXPECT_EQ(output()[0],
            "Corvane message file must have 3 entries in each line!\n\n Error in line 5\n\nDefault language English "
            "is used !");
  // The flag stays false once a warning has been shown. The read below warns again all the same,
  // so a false left behind does not silence later reads.
  EXPECT_EQ(settings().get("errshow"), Value(false));

  // The next load warns again: here the first fault is an index.
  write(in.root / "messages" / "english" / "messages.txt", "1|a|one\n600|b|too far\n2|c\n");
  ui_log().clear();
  functions().call("read_fv_menu_messages");
  ASSERT_EQ(output().size(), 1u);
  EXPECT_NE(output()[0].find("Error in line 2: the index must be a whole number from 0 to 599"), std::string::npos)
      << output()[0];
  // read_fv_menu_messages reads messages.txt too, although its result is the menu table.
  EXPECT_EQ(table("pipemessg")[1], Value("one"));
}

// The operation takes the language folder, the English folder and the full name of the wanted
// file. When that file is missing, the file of the same name in the English folder is read in its
// place.
TEST_F(FvCommon, ReadOneMessageFileByName) {
  Install in("byname");
  in.messages("english", "3|c|three\n", "0|c|menu\n");
  load(in.path());
  const std::string eng = in.path() + "/messages/english";
  const std::string fr = in.path() + "/messages/french";
  ui_log().clear();
  Value t = functions().call("read_one_message_file", {fr, eng, fr + "/messages.txt"});
  ASSERT_TRUE(t.is_list());
  EXPECT_EQ(t.as_list()[3], Value("three"));
  // One message only, because the English file was found; the second message appears when that is
  // missing too.
  EXPECT_EQ(output().size(), 1u);
  // No folder has a nothing.txt, so the result is nil instead of a table.
  EXPECT_EQ(functions().call("read_one_message_file", {fr, eng, fr + "/nothing.txt"}), Value());
}

// ---------------------------------------------------------------------------
// Main task menu

namespace {

// The expected outline of one menu: its id, the ids of its boxes in order, and the number of
// buttons in those boxes together.
struct MenuShape {
  const char* id;
  std::vector<const char*> boxes;
  std::size_t buttons;
};

// Rows stand in the order in which the menus are created, since they are compared by position. The
// button counts 23, 7, 8, 1, 4, 4, 2, 1 and 2 add up to 52, so a button added to a menu changes
// its row here as well as the total checked below.
const MenuShape kMenus[] = {
    {"FV_DESIGN", {"Box1", "Box2", "Box3", "Box4", "Box5", "Box7", "Box8", "Box9"}, 23},
    {"FV_MODIFY", {"Box1", "Box2", "Box3", "Box4", "Box5"}, 7},
    {"FV_HANGERS", {"Box1", "Box2", "Box3", "Box5"}, 8},
    {"FV_PROFILES", {"Box1"}, 1},
    {"FV_RECOGNIZE", {"Box6"}, 4},
    {"FV_LABELING", {"Box1", "Box2", "Box3"}, 4},
    {"FV_DIMENSION", {"Box1", "Box2"}, 2},
    {"FV_SETTINGS", {"Box1"}, 1},
    {"FV_INQ", {"Box1", "Box2"}, 2},
};

// Searches the boxes in order and returns the first button with this command, or null. The pointer
// leads into the given menu. Callers that dereference it at once count on the command being
// present.
const MenuButton* find_button(const Menu& m, std::string_view command) {
  for (const auto& box : m.boxes)
    for (const auto& b : box.buttons)
      if (b.command == command) return &b;
  return nullptr;
}

}  // namespace

TEST_F(FvCommon, MainTaskMenuHasTheSevenButtonsAndTheFillOrderAsGiven) {
  load_shipped();
  const std::string bmp = default_install_dir() + "/bmp/";
  const MainTaskMenu* m = app_ui().main_task_menu("Fluvane");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->application, "Fluvane");
  EXPECT_EQ(m->fill_order, (std::vector<std::string>{"Design", "Modify", "Hangers", "Profiles", "Dimension",
                                                      "Labeling", "Inquiries", "Data", "Settings"}));
  // The columns are name, label, menu opened and image file. Name and label agree except for
  // Inquiries, which is labelled Info.
  const std::vector<std::array<std::string, 4>> expected = {
      {"Design", "Design", "FV_DESIGN", "main_menu_piping.bmp"},
      {"Modify", "Modify", "FV_MODIFY", "main_menu_modify.bmp"},
      {"Hangers", "Hangers", "FV_HANGERS", "main_menu_hangers.bmp"},
      {"Dimension", "Dimension", "FV_DIMENSION", "main_menu_dimension.bmp"},
      {"Labeling", "Labeling", "FV_LABELING", "main_menu_labeling.bmp"},
      {"Recognize", "Recognize", "FV_RECOGNIZE", "main_menu_recognize.bmp"},
      {"Inquiries", "Info", "FV_INQ", "main_menu_inquiry.bmp"},
  };
  // The loop indexes both lists with the same i, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(m->buttons.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& b = m->buttons[i];
    EXPECT_EQ((std::array<std::string, 4>{b.name, b.label, b.mapmenu, b.image}),
              (std::array<std::string, 4>{expected[i][0], expected[i][1], expected[i][2], bmp + expected[i][3]}));
    EXPECT_TRUE(b.image_found) << b.image;
  }
  // Kept as given: no main button for Profiles, Data and Settings, and
  // Recognize outside the fill order.
  for (const auto& b : m->buttons) {
    EXPECT_NE(b.mapmenu, "FV_PROFILES");
    EXPECT_NE(b.mapmenu, "FV_SETTINGS");
  }
  EXPECT_EQ(std::count(m->fill_order.begin(), m->fill_order.end(), "Recognize"), 0);
}

TEST_F(FvCommon, NineMenusWithTheirBoxesAndFiftyTwoButtons) {
  load_shipped();
  const std::string bmp = default_install_dir() + "/bmp/";
  const auto& menus = app_ui().menus;
  // Stops before the loop would read past the end of kMenus.
  ASSERT_EQ(menus.size(), std::size(kMenus));
  std::size_t total = 0;
  std::set<std::string> images;
  for (std::size_t i = 0; i < menus.size(); ++i) {
    const Menu& m = menus[i];
    SCOPED_TRACE(m.id);
    EXPECT_EQ(m.id, kMenus[i].id);
    // The title carries the same version text as the fv_version setting.
    EXPECT_EQ(m.title, "Fluvane 17.00");
    std::vector<std::string> boxes;
    std::size_t buttons = 0;
    for (const auto& box : m.boxes) {
      boxes.push_back(box.id);
      buttons += box.buttons.size();
      // The action is called on the next line, so an empty one has to end the test first.
      ASSERT_TRUE(box.help_action);
      EXPECT_EQ(box.help_action(), Value());
      for (const auto& b : box.buttons) {
        EXPECT_TRUE(b.image.starts_with(bmp)) << b.image;
        EXPECT_TRUE(b.image_found) << b.image;
        // Stored without the folder, and a set keeps a repeated name once: 52 buttons with three
        // shared pictures give 49 names.
        images.insert(b.image.substr(bmp.size()));
      }
    }
    // kMenus holds C strings. Turning them into std::string makes the comparison one of text and
    // not of pointers.
    EXPECT_EQ(boxes, std::vector<std::string>(kMenus[i].boxes.begin(), kMenus[i].boxes.end()));
    EXPECT_EQ(buttons, kMenus[i].buttons);
    total += buttons;
  }
  EXPECT_EQ(total, 52u);
  EXPECT_EQ(images.size(), 49u);  // three valve pictures serve two buttons each

  const Menu& design = *app_ui().menu("FV_DESIGN");
  EXPECT_EQ(design.boxes[0].title, "Automatic");
  EXPECT_EQ(design.boxes[0].buttons[0].command, "qel_create_polygon_pipe");
  EXPECT_EQ(design.boxes[0].buttons[0].label, "Polygon");
  EXPECT_EQ(design.boxes[4].title, "Flange Valves");
  EXPECT_EQ(find_button(design, "fv_flange_valve_handwheel")->image, bmp + "hand_wheel.bmp");
  EXPECT_EQ(find_button(design, "fv_welding_valve_handwheel")->image, bmp + "hand_wheel.bmp");
  EXPECT_EQ(find_button(design, "fv_show_temp_color")->label, "Temperature");
  // Quirks kept: the lower-case box title and the image name of Bridge & Unite.
  const Menu& modify = *app_ui().menu("FV_MODIFY");
  EXPECT_EQ(modify.boxes[2].title, "unite");
  EXPECT_EQ(find_button(modify, "fv_bridge_unite_pipe")->label, "Bridge & Unite");
  EXPECT_EQ(find_button(modify, "fv_bridge_unite_pipe")->image, bmp + "taskbar_bride_unite.bmp");
  EXPECT_EQ(find_button(modify, "fv_split_pipe_at_pos")->label, "At sel Pnt");
  const Menu& inq = *app_ui().menu("FV_INQ");
  EXPECT_EQ(inq.boxes[0].title, "Info");
  EXPECT_EQ(inq.boxes[1].title, "Info");
  EXPECT_EQ(find_button(*app_ui().menu("FV_SETTINGS"), "qel_fv_set_language")->label, "Language");
  EXPECT_EQ(find_button(*app_ui().menu("FV_HANGERS"), "fv_pipe_hanger_vertical")->image,
            bmp + "taskbar_fv_hanger_vertical.bmp");
  // Two commands are in no menu.
  for (const auto& m : menus) {
    EXPECT_EQ(find_button(m, "fv_show_temp_pressure_color"), nullptr);
    EXPECT_EQ(find_button(m, "fv_hanger_vertical_end"), nullptr);
  }
  // The pipe-run dialog's picture ships too.
  EXPECT_TRUE(fs::is_regular_file(default_install_dir() + "/bmp/polygon.bmp"));
}

TEST_F(FvCommon, ImagesArePlainPathsAndMissingOnesAreTolerated) {
  Install in("noimages");
  in.messages("english", "0|a|x\n", "0|a|y\n");
  // The added slash shows up doubled in the image path below, as the folder is simply put in front
  // of "/bmp/". This installation has no bmp folder, so no picture can be found.
  load(in.path() + "/");
  const Menu* design = app_ui().menu("FV_DESIGN");
  ASSERT_NE(design, nullptr);
  const auto& b = design->boxes[0].buttons[0];
  EXPECT_EQ(b.image, in.path() + "//bmp/taskbar_polygon.bmp");
  EXPECT_FALSE(b.image_found);
  // A missing picture is noted on the button but does not keep the button from being made.
  EXPECT_EQ(app_ui().main_task_menu("Fluvane")->buttons.size(), 7u);
}

TEST_F(FvCommon, ShippedMessageFilesAreCompleteInEveryLanguage) {
  // The position plus one is the fv_lang number, so 1 is english and 7 is turkish. The names serve
  // only to label a failure.
  const char* languages[] = {"english", "german", "french", "italian", "spanish", "russian", "turkish"};
  std::set<std::size_t> english_msgs, english_menu;
  for (int lang = 1; lang <= 7; ++lang) {
    SCOPED_TRACE(languages[lang - 1]);
    clean();
    settings().set("fv_lang", lang);
    load_shipped();
    // An unchanged number means that neither file fell back to English, as a fallback would have
    // set it to 1.
    EXPECT_EQ(settings().get("fv_lang"), Value(lang));
    EXPECT_TRUE(output().empty()) << (output().empty() ? "" : output()[0]);
    std::set<std::size_t> msgs, menu;
    for (std::size_t i = 0; i < 600; ++i) {
      if (table("pipemessg")[i] != Value("____")) msgs.insert(i);
      if (table("pipemenumessg")[i] != Value("____")) menu.insert(i);
    }
    // English has to come first because its filled entries are the measure for the other
    // languages. Texts may differ, but an index filled in one language and missing in another
    // fails the comparison.
    if (lang == 1) {
      english_msgs = msgs;
      english_menu = menu;
      EXPECT_GE(msgs.size(), 50u);
      // At least as many texts as there are buttons: 52 in the menus and 7 in the main task menu.
      EXPECT_GE(menu.size(), 52u + 7u);
    }
    EXPECT_EQ(msgs, english_msgs);
    EXPECT_EQ(menu, english_menu);
  }
}

// ---------------------------------------------------------------------------
// Colour-definition tables

TEST_F(FvCommon, ColourFilesAreListedByNameIgnoringCase) {
  load_shipped();
  const std::string folder = kFixtures + "/color_tables/order";
  settings().set("fv_color_def_files_dir", folder);
  Value r = functions().call("func_get_color_definition_files");
  ASSERT_TRUE(r.is_list());
  // The result has two parts: the names without their extension, and pairs of name and full path
  // in the same order. The second part supplies the argument for
  // func_create_color_selection_table.
  EXPECT_EQ(r.as_list()[0], Value(List{"A", "b", "c"}));
  EXPECT_EQ(r.as_list()[1], Value(List{List{"A", folder + "/A.txt"}, List{"b", folder + "/b.txt"},
                                       List{"c", folder + "/c.txt"}}));
  EXPECT_EQ(settings().get("current-directory-list").as_list().size(), 3u);
  EXPECT_TRUE(output().empty());

  // An empty folder: nothing, quietly.
  const fs::path empty = temp_dir("emptycolors");
  // An empty folder that exists gives nil with no message, unlike the missing folder in the next
  // test.
  settings().set("fv_color_def_files_dir", empty.string());
  EXPECT_EQ(functions().call("func_get_color_definition_files"), Value());
  EXPECT_TRUE(output().empty());
  EXPECT_TRUE(ui_log().messages.empty());

  // Without the setting: the shipped folder.
  settings().unbind("fv_color_def_files_dir");
  r = functions().call("func_get_color_definition_files");
  ASSERT_TRUE(r.is_list());
  EXPECT_EQ(r.as_list()[0], Value(List{"temperature_fine", "temperature_standard"}));
}

TEST_F(FvCommon, AMissingColourFolderIsReported) {
  // This installation has no color_tables folder, so the default fails after the configured folder
  // has failed. The first failure goes to the output box and the second to the messages, and the
  // result is nil.
  Install in("nocolors");
  in.messages("english", "0|a|x\n", "0|a|y\n");
  load(in.path());
  settings().set("fv_color_def_files_dir", in.path() + "/nowhere");
  EXPECT_EQ(functions().call("func_get_color_definition_files"), Value());
  ASSERT_EQ(output().size(), 1u);
  EXPECT_EQ(output()[0], "Variable 'FV_COLOR_DEF_FILES_DIR' is pointing to an non-existing directory :\n" + in.path() +
                             "/nowhere\n\nDefault color definition directory in the installation path is taken "
                             "instead !");
  ASSERT_EQ(ui_log().messages.size(), 1u);
  EXPECT_EQ(ui_log().messages[0], "Directory for color definitions '" + in.path() + "/color_tables' not found !");
}

TEST_F(FvCommon, AColourFileBecomesTheSelectionTablesRowByRow) {
  load_shipped();
  const std::string file = kFixtures + "/color_tables/mixed/temperature_mixed.txt";
  EXPECT_EQ(functions().call("func_create_color_selection_table", {file}), Value(true));
  const LogicalTable* t = tables().logical("FV_SEL_TABLE");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->rows, (std::vector<List>{{"0", "50", 0, 0, 255},
                                        {"51", "100", 0, 200, 0},
                                        {"401 ", " 550 ", 160, 0, 0},
                                        {"-50", "-1", 0, 0, 255}}));
  EXPECT_EQ(t->layout.column_names, (std::vector<std::string>{"From", "To", "R", "G", "B"}));
  EXPECT_EQ(t->layout.key_columns, List{Value::kw("from")});
  const std::vector<std::string> expected = {
      "Error in file '" + file + "' - Line Nr. 6 - 5 values expected !",
      "Error in file '" + file + "' - Line Nr. 7 - 5 values expected !",
      "Error in file '" + file + "' - Line Nr. 8 - red, green and blue must be numbers from 0 to 255 !",
      "Error in file '" + file + "' - Line Nr. 9 - red, green and blue must be numbers from 0 to 255 !",
  };
  // Comparing the whole list also proves that the other lines caused no complaint.
  EXPECT_EQ(output(), expected);

  const DisplayTable* d = tables().display("FV_SEL_TABLE_D");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->layout.title, "Temperature Color Table");
  EXPECT_EQ(d->layout.logical_table, "FV_SEL_TABLE");
  EXPECT_EQ(d->layout.selection_mode, SelectionMode::SingleRow);
  EXPECT_TRUE(d->layout.column_sort_ui);
  EXPECT_FALSE(d->layout.filter_status_line);
  // Only the range is displayed. The colours remain in the logical table and are reached through
  // the selection.
  EXPECT_EQ(d->layout.columns, (List{Value::kw("from"), Value::kw("to")}));
  EXPECT_FALSE(d->shown);
  // Rows count from 0, so 2 selects the third one, which starts with "401 ". An empty string means
  // that the selection succeeded.
  ASSERT_EQ(set_display_table_selection("FV_SEL_TABLE_D", 2), "");
  EXPECT_EQ(oli::sd_get_display_table_selection("FV_SEL_TABLE_D", Value::kw("internal")).as_list()[1],
            Value(List{Value::kw("from"), "401 ", Value::kw("to"), " 550 ", Value::kw("r"), 160, Value::kw("g"), 0,
                       Value::kw("b"), 0}));

  // CR-LF line ends read alike; a new file replaces the rows.
  const fs::path crlf = temp_dir("crlf") / "crlf.txt";
  write(crlf, "# t\r\n1,2,3,4,5\r\n6,7,8,9\r\n");
  ui_log().clear();
  EXPECT_EQ(functions().call("func_create_color_selection_table", {crlf.string()}), Value(true));
  EXPECT_EQ(tables().logical("FV_SEL_TABLE")->rows, (std::vector<List>{{"1", "2", 3, 4, 5}}));
  EXPECT_EQ(output(), std::vector<std::string>{"Error in file '" + crlf.string() + "' - Line Nr. 3 - 5 values expected !"});
}

TEST_F(FvCommon, AMissingColourFileLeavesTheTablesAlone) {
  load_shipped();
  EXPECT_EQ(functions().call("func_create_color_selection_table", {"/no/such/file.txt"}), Value());
  EXPECT_EQ(output(), std::vector<std::string>{"Cannot find data file !\n\n/no/such/file.txt"});
  // The file is looked for before a table is made, so after a failed first call neither table
  // exists.
  EXPECT_EQ(tables().logical("FV_SEL_TABLE"), nullptr);
  EXPECT_EQ(tables().display("FV_SEL_TABLE_D"), nullptr);
}

TEST_F(FvCommon, ShippedColourTablesCoverMinusFiftyToFiveHundredFiftyWithoutGaps) {
  load_shipped();
  Value r = functions().call("func_get_color_definition_files");
  ASSERT_TRUE(r.is_list());
  for (const auto& pair : r.as_list()[1].as_list()) {
    SCOPED_TRACE(to_display(pair.as_list()[0]));
    ui_log().clear();
    // The second element of the pair is the full path. The call replaces the rows of the round
    // before, so the table has to be fetched after it.
    ASSERT_EQ(functions().call("func_create_color_selection_table", {pair.as_list()[1]}), Value(true));
    EXPECT_TRUE(output().empty());
    const auto& rows = tables().logical("FV_SEL_TABLE")->rows;
    // Makes front() and back() valid for the next two checks as well as setting a lower limit for
    // the number of ranges.
    ASSERT_GE(rows.size(), 8u);
    EXPECT_EQ(rows.front()[0], Value("-50"));
    EXPECT_EQ(rows.back()[1], Value("550"));
    // Each range begins where the one before ends: no temperature lies between two.
    for (std::size_t i = 1; i < rows.size(); ++i)
      EXPECT_EQ(std::stod(rows[i][0].as_text()), std::stod(rows[i - 1][1].as_text())) << "row " << i;
  }
  ASSERT_EQ(functions().call("func_create_color_selection_table",
                             {default_install_dir() + "/color_tables/temperature_standard.txt"}),
            Value(true));
  const auto& rows = tables().logical("FV_SEL_TABLE")->rows;
  EXPECT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows.front(), (List{"-50", "0", 0, 0, 255}));
  EXPECT_EQ(rows.back(), (List{"400", "550", 160, 0, 0}));
}

// ---------------------------------------------------------------------------
// Tree and workplane helpers

TEST_F(FvCommon, TreeListIsDepthFirstPreOrderInChildOrder) {
  load_shipped();
  Model& m = model();
  Handle a = m.create_assembly(m.root(), "A");
  Handle p1 = m.create_assembly(a, "P1");
  Handle q = m.create_part(p1, "Q");
  Handle p2 = m.create_part(a, "P2");
  // Q comes before P2 because the whole branch below P1 is listed before the next child of A. The
  // starting object itself is the first entry.
  EXPECT_EQ(functions().call("tl-inq-obj-tree-list", {Value(a)}), Value(List{a, p1, q, p2}));
  // An object without children gives a list of just itself.
  EXPECT_EQ(functions().call("tl-inq-obj-tree-list", {Value(p2)}), Value(List{p2}));
  // The starting object is returned in the form it was passed, here a path, while the objects
  // below it come back as handles.
  EXPECT_EQ(functions().call("tl-inq-obj-tree-list", {Value("/A/P1")}), Value(List{"/A/P1", q}));
}

TEST_F(FvCommon, MakingAWorkplaneCurrentKeepsItsVisibility) {
  load_shipped();
  Model& m = model();
  // Not added to the drawlist, in contrast to the second workplane, so the two calls below cover
  // both starting states.
  Handle hidden = m.create_workplane(m.root(), "Hidden");
  Handle shown = m.create_workplane(m.root(), "Shown");
  m.add_to_drawlist(shown);

  EXPECT_EQ(functions().call("qel_make_current_wp", {Value(hidden)}), Value(true));  // removed again
  EXPECT_EQ(m.current_wp(), hidden);
  EXPECT_FALSE(m.on_drawlist(hidden));

  // Nil, because a workplane that was already drawn needs no removal. The result tells whether the
  // drawlist was put back and not whether the call worked; the next check shows that the workplane
  // did become current.
  EXPECT_EQ(functions().call("qel_make_current_wp", {Value(shown)}), Value());
  EXPECT_EQ(m.current_wp(), shown);
  EXPECT_TRUE(m.on_drawlist(shown));

  // Nil as argument is accepted and leaves the current workplane as it is.
  EXPECT_EQ(functions().call("qel_make_current_wp", {Value()}), Value());
  EXPECT_EQ(m.current_wp(), shown);
  Handle part = m.create_part(m.root(), "P");
  // A part is refused by an exception, and the current workplane must survive the failed call.
  EXPECT_THROW(functions().call("qel_make_current_wp", {Value(part)}), ActionError);
  EXPECT_EQ(m.current_wp(), shown);
}

// ---------------------------------------------------------------------------
// Language dialog

namespace {
// Gives the running dialog a value. A keyword such as :setlang picks the field, and the value fed
// next goes into it.
void feed_value(const Value& v) { dialog::feed(Input::value_of(v)); }
// Sends an input that carries no value, such as Complete or Cancel.
void feed_kind(InputKind k) {
  Input in;
  in.kind = k;
  dialog::feed(in);
}
}  // namespace

TEST_F(FvCommon, LanguageDialogRegistration) {
  load_shipped();
  const std::string c = "qel_fv_set_language";
  // The comparison includes the order, so this list follows the order in which the dialog reports
  // its keys.
  const std::vector<std::string> keys = {
      "pers::qel_fv_set_language_entry",
      "pers::qel_fv_set_language_exit",
      "pers::qel_fv_set_language-end->top-prompt",
      "(qel_fv_set_language frame2::action-interrupt-by-iaction)",
      "(qel_fv_set_language frame2::action-continue-from-iaction)",
      "pers::qel_fv_set_language-init->top-prompt",
      "pers::qel_fv_set_language->complete-button-focus",
      "pers::qel_fv_set_language-top-prompt->top-opt",
      "pers::qel_fv_set_language-top-opt->top-opt-error",
      "pers::qel_fv_set_language-top-opt->setlang",
      "pers::qel_fv_set_language-setlang->top-prompt",
      "pers::qel_fv_set_language-setlang->top-prompt-not-ok",
      "pers::qel_fv_set_language-setlang-cancelled->top-opt",
  };
  EXPECT_EQ(dialog::gui_keys(c), keys);
  // The order matters, because a choice's position becomes the fv_lang number: Deutsch is second
  // and gives 2, Italiano is fourth and gives 4.
  const List choices = {"English", "Deutsch", "Francais", "Italiano", "Espanol", "Ruski", "Turkce"};
  const PList& ui = dialog::dialog_ui_data(c);
  EXPECT_EQ(plist_get(ui, Value::kw("panel-name")), Value("QEL_FV_SET_LANGUAGE"));
  EXPECT_EQ(plist_get(ui, Value::kw("range-plist")), Value(PList{{Value::kw("setlang"), choices}}));
  EXPECT_EQ(plist_get(ui, Value::kw("variables-ui")),
            Value(PList{{Value::kw("setlang"), PList{{Value::kw("type"), Value::kw("range")},
                                                     {Value::kw("value-symbol"),
                                                      "pers::ext-qel_fv_set_language-setlang"}}}}));
  // One field, "Language", with the seven choices.
  const Value panel = dialog::panel_description(c);
  // The second element of the description is the list of fields. The assertion guards the access
  // to its first entry.
  ASSERT_EQ(panel.as_list()[1].as_list().size(), 1u);
  const PList& item = panel.as_list()[1].as_list()[0].as_plist();
  EXPECT_EQ(plist_get(item, Value::kw("title")), Value("Language"));
  EXPECT_EQ(plist_get(item, Value::kw("range")), Value(choices));
  EXPECT_EQ(plist_get(item, Value::kw("toggle-push-action")), Value(":setlang"));
  EXPECT_EQ(plist_get(item, Value::kw("size")), Value::kw("half"));
}

TEST_F(FvCommon, LanguageDialogSetsTheLanguageReloadsAndRebuilds) {
  Install in("dialog");
  in.messages("english", "0|a|English message\n", "0|a|English menu\n");
  in.messages("german", "0|a|Deutsche Meldung\n", "0|a|Deutsches Menü\n");
  in.messages("russian", "0|a|Русское сообщение\n", "");  // no Russian menu file
  settings().set("fv_lang", 3);  // French: missing, falls back to English at start-up
  load(in.path());
  ASSERT_EQ(settings().get("fv_lang"), Value(1));
  ASSERT_TRUE(dialog::is_command("qel_fv_set_language"));
  EXPECT_EQ(dialog::dialog_title("qel_fv_set_language"), "Language");

  // Set again after the load had changed it to 1. The dialog takes its starting value from the
  // setting, so it offers Francais although the tables hold English texts.
  settings().set("fv_lang", 3);
  dialog::start("qel_fv_set_language");
  ASSERT_TRUE(dialog::running());
  EXPECT_EQ(dialog::top()->get("setlang"), Value("Francais"));
  feed_value(Value::kw("setlang"));
  feed_value("Deutsch");
  // Clears the log so that the menu operations collected below stem from completing the dialog and
  // not from the load.
  ui_log().clear();
  feed_kind(InputKind::Complete);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(settings().get("fv_lang"), Value(2));
  EXPECT_EQ(table("pipemessg")[0], Value("Deutsche Meldung"));
  EXPECT_EQ(table("pipemenumessg")[0], Value("Deutsches Menü"));
  std::vector<std::string> ops;
  for (const auto& c : ui_log().calls)
    if (c.op == "sd-destroy-main-task-menu" || c.op == "sd-create-main-task-menu") ops.push_back(c.op);
  // The old menu has to go before the new one is made, and the rebuild happens once.
  EXPECT_EQ(ops, (std::vector<std::string>{"sd-destroy-main-task-menu", "sd-create-main-task-menu"}));
  EXPECT_EQ(app_ui().current_main_task_menu, "Fluvane");  // the rebuilt menu is shown
  EXPECT_EQ(dialog::last_action_result(), Value("FV_INQ"));

  // Ruski: the Russian menu file is missing, so the language ends as English.
  dialog::start("qel_fv_set_language");
  EXPECT_EQ(dialog::top()->get("setlang"), Value("Deutsch"));
  feed_value(Value::kw("setlang"));
  feed_value("Ruski");
  feed_kind(InputKind::Complete);
  // Ruski is the sixth choice. Its messages are read from the russian folder, but the missing menu
  // file sets the language back to 1, so the setting ends as English while this table is Russian.
  EXPECT_EQ(table("pipemessg")[0], Value("Русское сообщение"));
  EXPECT_EQ(settings().get("fv_lang"), Value(1));

  // Cancel changes nothing.
  dialog::start("qel_fv_set_language");
  feed_value(Value::kw("setlang"));
  feed_value("Turkce");
  // The choice was already in the field, so this shows that the setting is written on completion
  // and not when a value is entered.
  feed_kind(InputKind::Cancel);
  EXPECT_FALSE(dialog::running());
  EXPECT_EQ(settings().get("fv_lang"), Value(1));
}

TEST_F(FvCommon, LanguageDialogNeedsAChoice) {
  load_shipped();
  // Set after the load, which would have replaced it by 1. No choice has the number 9, so the
  // field starts empty.
  settings().set("fv_lang", 9);
  dialog::start("qel_fv_set_language");
  EXPECT_EQ(dialog::top()->get("setlang"), Value());
  feed_kind(InputKind::Complete);  // the must check keeps the dialog open
  EXPECT_TRUE(dialog::running());
  feed_value(Value::kw("setlang"));
  feed_value("Klingon");  // not a choice: the value stays
  EXPECT_EQ(dialog::top()->get("setlang"), Value());
  // The field is picked anew after the refused value, and the dialog is still usable.
  feed_value(Value::kw("setlang"));
  feed_value("Italiano");
  feed_kind(InputKind::Complete);
  EXPECT_FALSE(dialog::running());
  // The shipped installation has both Italian files, so no fallback turns the 4 into 1.
  EXPECT_EQ(settings().get("fv_lang"), Value(4));
}
