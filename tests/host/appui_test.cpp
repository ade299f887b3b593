// The application registry: applications, buttons, main task menus, menus,
// the module controller, the version text and the journal verbs.
#include <gtest/gtest.h>

#include "host/appui.hpp"
#include "host/error.hpp"
#include "host/journal.hpp"
#include "host/registry.hpp"
#include "host/ui.hpp"

using namespace host;

namespace {

class AppUiTest : public ::testing::Test {
protected:
  void SetUp() override {
    reset_app_ui();
    settings().unbind(kVersionStringSetting);
    ui_log().clear();
  }
  void TearDown() override {
    reset_app_ui();
    settings().unbind(kVersionStringSetting);
  }
};

MainMenuButton main_button(std::string name, std::string menu, std::string image = {}) {
  return {name, name, std::move(menu), std::move(image), false};
}

}  // namespace

TEST_F(AppUiTest, VersionTextDefaultOverrideAndSetting) {
  EXPECT_EQ(oli::sd_inq_version_string(), "CADHost    20.00.0");
  set_version_string("CADHost 20.00.0");
  EXPECT_EQ(oli::sd_inq_version_string(), "CADHost 20.00.0");
  settings().set("version-string", "CADHost    21.00");
  EXPECT_EQ(oli::sd_inq_version_string(), "CADHost    21.00");  // the setting wins
  settings().set("version-string", 7);                          // not a text: ignored
  EXPECT_EQ(oli::sd_inq_version_string(), "CADHost 20.00.0");
  set_version_string(std::nullopt);
  EXPECT_EQ(oli::sd_inq_version_string(), "CADHost    20.00.0");
  EXPECT_EQ(plist_get(oli::sd_inq_version().as_plist(), Value::kw("major")), Value("20"));
}

TEST_F(AppUiTest, SwitchingApplicationsRunsCleanupShowsTheMenuThenActivates) {
  std::vector<std::string> trace;
  oli::sd_add_application_data("App", "App", "app", "App");
  oli::sd_create_main_task_menu("AppMenu", "App", {"A"}, {main_button("A", "M_A")});
  oli::sd_add_application_button(
      "App",
      [&] {
        trace.push_back("activate, menu " + app_ui().current_main_task_menu);
        return Value(1);
      },
      [&] {
        trace.push_back("cleanup");
        return oli::sd_switch_main_task_menu("CADHost");
      });
  // Created while "CADHost" is current: not shown yet.
  EXPECT_EQ(app_ui().current_main_task_menu, "CADHost");

  EXPECT_EQ(oli::sd_switch_application("App"), Value(true));
  EXPECT_EQ(app_ui().current_application, "App");
  EXPECT_EQ(app_ui().current_main_task_menu, "AppMenu");
  EXPECT_EQ(press_application_button("App"), Value());  // already current: nothing runs
  EXPECT_EQ(oli::sd_switch_application("CADHost"), Value(true));
  EXPECT_EQ(app_ui().current_main_task_menu, "CADHost");
  EXPECT_EQ(press_application_button("App"), Value(1));
  EXPECT_EQ(trace, (std::vector<std::string>{"activate, menu AppMenu", "cleanup", "activate, menu AppMenu"}));

  EXPECT_EQ(oli::sd_switch_application("Nobody"), Value());
  EXPECT_EQ(app_ui().current_application, "App");
  EXPECT_THROW(press_application_button("Nobody"), HostError);
}

TEST_F(AppUiTest, RegistrationsUnderATakenNameReplaceInPlace) {
  oli::sd_add_application_data("App", "App", "app", "App");
  oli::sd_add_application_data("App", "App", "xyz", "App");
  ASSERT_EQ(app_ui().applications.size(), 1u);
  EXPECT_EQ(app_ui().applications[0].texts[2], "xyz");

  int calls = 0;
  oli::sd_add_application_button("App");
  oli::sd_add_application_button("App", [&] { return Value(++calls); });
  ASSERT_EQ(app_ui().application_buttons.size(), 1u);
  EXPECT_TRUE(app_ui().application_button("App")->activate);

  oli::sd_create_menu("M", "Title 1", {});
  oli::sd_create_menu("N", "Other", {});
  oli::sd_create_menu("M", "Title 2", {});
  ASSERT_EQ(app_ui().menus.size(), 2u);
  EXPECT_EQ(app_ui().menus[0].title, "Title 2");

  oli::sd_create_main_task_menu("T", "App", {}, {});
  oli::sd_create_main_task_menu("T", "App", {"x"}, {});
  ASSERT_EQ(app_ui().main_task_menus.size(), 1u);
  EXPECT_EQ(app_ui().main_task_menus[0].fill_order, std::vector<std::string>{"x"});
}

TEST_F(AppUiTest, RemovingAndDestroyingWhatIsShownFallsBackToTheHost) {
  oli::sd_add_application_data("App", "App", "app", "App");
  oli::sd_add_application_button("App", {}, [] { return oli::sd_switch_main_task_menu("CADHost"); });
  oli::sd_create_main_task_menu("App", "App", {}, {});
  oli::sd_switch_application("App");
  ASSERT_EQ(app_ui().current_main_task_menu, "App");

  EXPECT_EQ(oli::sd_remove_application_button("App"), Value(true));
  EXPECT_EQ(app_ui().current_application, "CADHost");
  EXPECT_EQ(app_ui().application_button("App"), nullptr);
  EXPECT_EQ(oli::sd_remove_application_button("App"), Value());

  oli::sd_switch_main_task_menu("App");
  EXPECT_EQ(oli::sd_destroy_main_task_menu("App"), Value(true));
  EXPECT_EQ(app_ui().current_main_task_menu, "CADHost");
  EXPECT_EQ(oli::sd_destroy_main_task_menu("App"), Value());
  EXPECT_EQ(oli::sd_destroy_main_task_menu("CADHost"), Value());
  EXPECT_EQ(oli::sd_switch_main_task_menu("App"), Value());  // gone: nothing changes
  EXPECT_EQ(app_ui().current_main_task_menu, "CADHost");
}

TEST_F(AppUiTest, AMenuCreatedForTheCurrentApplicationIsShown) {
  oli::sd_add_application_button("App");
  oli::sd_switch_application("App");
  EXPECT_EQ(app_ui().current_main_task_menu, "CADHost");  // App has no menu yet
  oli::sd_create_main_task_menu("AppMenu", "App", {}, {});
  EXPECT_EQ(app_ui().current_main_task_menu, "AppMenu");
}

TEST_F(AppUiTest, ModuleControllerSwitchesRunEachFunctionOncePerChange) {
  std::vector<std::string> trace;
  EXPECT_EQ(oli::sd_get_module_controller_button("Mod"), Value());
  EXPECT_FALSE(oli::sd_control_p(oli::sd_get_module_controller_button("Mod")));
  Value b = ui::sd_insert_module_controller_button(
      "Mod", "mod", "Module", "Page",
      [&] {
        trace.push_back("on");
        return Value(true);
      },
      [&] {
        trace.push_back("off");
        return Value(true);
      });
  EXPECT_TRUE(oli::sd_control_p(b));
  EXPECT_TRUE(oli::sd_control_p(oli::sd_get_module_controller_button("Mod")));
  EXPECT_FALSE(oli::sd_control_p(Value("Other")));
  EXPECT_FALSE(oli::sd_control_p(Value()));
  EXPECT_FALSE(app_ui().module_button("Mod")->on);

  EXPECT_EQ(switch_module_controller("Mod", true), Value(true));
  EXPECT_EQ(switch_module_controller("Mod", true), Value());  // already on
  EXPECT_EQ(switch_module_controller("Mod", false), Value(true));
  EXPECT_EQ(switch_module_controller("Mod", false), Value());
  EXPECT_EQ(trace, (std::vector<std::string>{"on", "off"}));
  EXPECT_THROW(switch_module_controller("Nope", true), HostError);
}

TEST_F(AppUiTest, MissingImagesAreToleratedAndRendered) {
  std::vector<ButtonBox> boxes{{"Box1", "Create", [] { return Value(); },
                                {{"cmd_a", "A", "/no/such/folder/a.bmp", true}, {"cmd_b", "B", "", true}}}};
  oli::sd_create_menu("M", "Menu M", boxes);
  const Menu* m = app_ui().menu("M");
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(m->boxes[0].buttons[0].image_found);  // the host decides, not the caller
  EXPECT_FALSE(m->boxes[0].buttons[1].image_found);
  oli::sd_add_application_button("App");
  oli::sd_create_main_task_menu("App", "App", {"One"}, {main_button("One", "M", "/no/one.bmp")});
  oli::sd_switch_application("App");
  const std::string r = render_app_ui();
  EXPECT_NE(r.find("Application: App"), std::string::npos) << r;
  EXPECT_NE(r.find("Main task menu: App (application App)"), std::string::npos) << r;
  EXPECT_NE(r.find("[One] One -> M  (one.bmp (missing))"), std::string::npos) << r;
  EXPECT_NE(r.find("Menu M \"Menu M\""), std::string::npos) << r;
  EXPECT_NE(r.find("    [A] cmd_a  (a.bmp (missing))"), std::string::npos) << r;
  EXPECT_NE(r.find("    [B] cmd_b  (no image)"), std::string::npos) << r;
}

TEST_F(AppUiTest, JournalVerbsPressButtonsAndSwitchModules) {
  int on = 0, off = 0, pressed = 0;
  ui::sd_insert_module_controller_button(
      "Mod", "mod", "Module", "Page", [&] { return Value(++on); }, [&] { return Value(++off); });
  oli::sd_add_application_button("App", [&] { return Value(++pressed); });
  JournalRunner r;
  r.set_stop_on_error(false);
  EXPECT_EQ(r.run_text("module-controller \"Mod\" :on\nmodule-controller Mod :OFF\napplication-button \"App\"\n"), 0);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(off, 1);
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(app_ui().current_application, "App");

  // Each fault is reported with its place; the runner then goes on with the
  // tokens after the verb, so each case runs on its own.
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"module-controller \"Mod\" :maybe", ":on or :off"},
      {"module-controller \"Gone\" :on", "No module-controller button 'Gone'"},
      {"application-button 12", "needs a name"},
      {"application-button \"Gone\"", "No application button 'Gone'"},
  };
  for (const auto& c : cases) {
    ui_log().clear();
    EXPECT_GE(r.run_text(c.line, "t.jou"), 1) << c.line;
    ASSERT_FALSE(ui_log().messages.empty()) << c.line;
    EXPECT_TRUE(ui_log().messages[0].starts_with("t.jou:1:")) << ui_log().messages[0];
    EXPECT_NE(ui_log().messages[0].find(c.error), std::string::npos) << ui_log().messages[0];
  }
}
