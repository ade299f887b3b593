// The host's application registry: applications and their buttons, main task
// menus, menus, the module controller and the host version.
//
// Everything a module registers here is kept as plain data that tests and the
// shell read back (app_ui(), render_app_ui()). Actions handed over by a module
// (button activate/clean-up actions, module-controller functions) are stored
// and run by the host when the button is used: press_application_button() and
// switch_module_controller() are the designer's clicks; the journal verbs
// "application-button NAME" and "module-controller NAME :on|:off" call them.
//
// Rules of this host (where the calls leave it open):
//  - The host's own application and main task menu are both "CADHost"; they
//    always exist and are current at start.
//  - Registering application data, an application button, a main task menu,
//    a menu or a module-controller button under a name that exists replaces
//    the entry in its place (a module loaded twice leaves one of each).
//  - Switching to an application runs the clean-up action of the application
//    left, shows the main task menu created for the new application (if any)
//    and then runs the new application's activate action. Switching to the
//    current application does nothing.
//  - A main task menu created for the current application is shown at once
//    (a rebuild after a language change stays on screen).
//  - Removing the button of the current application first switches back to
//    "CADHost"; destroying the shown main task menu shows "CADHost".
//  - Menus are independent of main task menus: destroying a main task menu
//    leaves its menus, and creating a menu again replaces it.
//  - Images are plain path texts; a missing image file is tolerated (the
//    button shows no picture; image_found tells).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/value.hpp"

namespace host {

class JournalRunner;

// An action a module hands to the host (button and controller actions).
using UiAction = std::function<Value()>;

// The name of the host's own application and main task menu.
inline constexpr std::string_view kHostApplication = "CADHost";
// The default answer of oli::sd_inq_version_string (word, four blanks, version).
inline constexpr std::string_view kDefaultVersionString = "CADHost    20.00.0";
// The global setting that overrides the version text when bound to a text.
inline constexpr std::string_view kVersionStringSetting = "version-string";

struct ApplicationData {
  std::string name;                // first text: the application's name
  std::vector<std::string> texts;  // the four texts as given ("Fluvane" "Fluvane" "fvp" "Fluvane")
};

struct ApplicationButton {
  std::string application;
  UiAction activate;  // :activateaction (may be empty)
  UiAction cleanup;   // :cleanupaction (may be empty)
};

struct MainMenuButton {
  std::string name;     // "Design"
  std::string label;    // :label
  std::string mapmenu;  // :mapmenu, the menu the button opens ("FV_DESIGN")
  std::string image;    // :image, a path text
  bool image_found = false;  // set by the host at creation
};

struct MainTaskMenu {
  std::string name;
  std::string application;
  std::vector<std::string> fill_order;
  std::vector<MainMenuButton> buttons;
};

struct MenuButton {
  std::string command;  // the command the button starts, by name
  std::string label;
  std::string image;    // a path text
  bool image_found = false;
};

struct ButtonBox {
  std::string id;     // "Box1"
  std::string title;  // "Automatic"
  UiAction help_action;
  std::vector<MenuButton> buttons;
};

struct Menu {
  std::string id;     // "FV_DESIGN"
  std::string title;  // "Fluvane 17.00"
  std::vector<ButtonBox> boxes;
};

struct ModuleControllerButton {
  std::string name;    // the control's name, answered by sd_get_module_controller_button
  std::string module;  // the module it switches
  std::string module_title;
  std::string page_title;
  UiAction activation;
  UiAction deactivation;
  bool on = false;
};

// The registry. Public for inspection; change it only through the calls below.
struct AppUi {
  std::vector<ApplicationData> applications;        // registration order
  std::vector<ApplicationButton> application_buttons;
  std::vector<MainTaskMenu> main_task_menus;        // creation order
  std::vector<Menu> menus;                          // creation order
  std::vector<ModuleControllerButton> module_buttons;
  std::string current_application{kHostApplication};
  std::string current_main_task_menu{kHostApplication};

  const ApplicationData* application(std::string_view name) const;
  const ApplicationButton* application_button(std::string_view application) const;
  const MainTaskMenu* main_task_menu(std::string_view name) const;
  const Menu* menu(std::string_view id) const;
  const ModuleControllerButton* module_button(std::string_view name) const;
};

AppUi& app_ui();
// Forgets every registration and sets the version text back to the default.
void reset_app_ui();

// Sets the host's version text for this run (tests); nullopt restores the
// default. A bound text setting "version-string" still takes precedence.
void set_version_string(std::optional<std::string> text);

// The designer clicks the application button of app: switches to it (see the
// rules above). HostError when no such button exists. Answers the value of the
// activate action, or nil.
Value press_application_button(std::string_view application);

// The designer switches a module-controller button on or off: runs its
// activation or deactivation function once per change and answers its value;
// switching to the state it already has does nothing (nil). HostError when no
// such button exists.
Value switch_module_controller(std::string_view name, bool on);

// A text picture of the current application, its main task menu and every
// menu, for the shell and for tests.
std::string render_app_ui();

// Defines the journal verbs "application-button NAME" and
// "module-controller NAME :on|:off" on a runner.
void define_app_ui_verbs(JournalRunner& runner);

}  // namespace host

namespace oli {

// The host's version text: the "version-string" setting when bound to a text,
// else the text set with host::set_version_string, else "CADHost    20.00.0".
std::string sd_inq_version_string();
// Property list ((:major "20")).
host::Value sd_inq_version();

// Registers application data (four texts; the first is the name). Answers t.
host::Value sd_add_application_data(std::string_view name, std::string_view text2, std::string_view text3,
                                    std::string_view text4);
// Adds the application button of an application (actions optional). Answers t.
host::Value sd_add_application_button(std::string_view application, host::UiAction activate = {},
                                      host::UiAction cleanup = {});
// Removes the button; answers t, or nil when there was none.
host::Value sd_remove_application_button(std::string_view application);
// Switches to an application that has a button or data (or "CADHost");
// answers t, or nil for an unknown application.
host::Value sd_switch_application(std::string_view application);
// Shows a main task menu ("CADHost" or a created one); answers t, or nil for
// an unknown name (nothing changes then).
host::Value sd_switch_main_task_menu(std::string_view name);

// Creates (or replaces) a main task menu. Answers its name.
host::Value sd_create_main_task_menu(std::string_view name, std::string_view application,
                                     std::vector<std::string> fill_order,
                                     std::vector<host::MainMenuButton> buttons);
// Removes a created main task menu; answers t, or nil when there was none
// ("CADHost" cannot be destroyed).
host::Value sd_destroy_main_task_menu(std::string_view name);
// Creates (or replaces) a menu. Answers its id.
host::Value sd_create_menu(std::string_view id, std::string_view title, std::vector<host::ButtonBox> contents);

// The module-controller button of that name (its name as a text), or nil.
host::Value sd_get_module_controller_button(std::string_view name);
// True when the value names an existing control (a module-controller button).
bool sd_control_p(const host::Value& v);

}  // namespace oli

namespace ui {

// Inserts (or replaces) a module-controller button, switched off. Answers the
// control (its name as a text).
host::Value sd_insert_module_controller_button(std::string_view name, std::string_view module,
                                               std::string_view module_title, std::string_view page_title,
                                               host::UiAction activation, host::UiAction deactivation);

}  // namespace ui
