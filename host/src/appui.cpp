#include "host/appui.hpp"

#include <algorithm>

#include "host/error.hpp"
#include "host/files.hpp"
#include "host/journal.hpp"
#include "host/registry.hpp"
#include "host/ui.hpp"

namespace host {

namespace {

std::optional<std::string>& version_override() {
  static std::optional<std::string> v;
  return v;
}

template <class T, class Key>
T* find_in(std::vector<T>& v, Key&& key) {
  auto it = std::find_if(v.begin(), v.end(), key);
  return it == v.end() ? nullptr : &*it;
}

ApplicationButton* button_of(std::string_view app) {
  return find_in(app_ui().application_buttons, [&](const ApplicationButton& b) { return b.application == app; });
}

// The main task menu created last for an application, or nullptr.
const MainTaskMenu* menu_of_application(std::string_view app) {
  const auto& ms = app_ui().main_task_menus;
  for (auto it = ms.rbegin(); it != ms.rend(); ++it)
    if (it->application == app) return &*it;
  return nullptr;
}

bool image_exists(const std::string& path) {
  return !path.empty() && oli::sd_inq_file_status(path, FileStatus::Existence) && !oli::sd_directory_p(path);
}

bool known_application(std::string_view app) {
  return app == kHostApplication || app_ui().application(app) || app_ui().application_button(app);
}

// Switches to app (known): clean-up of the one left, its main task menu, its
// activate action. Answers the activate action's value.
Value switch_to(std::string_view app) {
  auto& s = app_ui();
  if (s.current_application == app) return {};
  // Copies: an action may change the registry while it runs.
  UiAction cleanup;
  if (const auto* b = s.application_button(s.current_application)) cleanup = b->cleanup;
  if (cleanup) cleanup();
  s.current_application = std::string(app);
  if (app == kHostApplication) s.current_main_task_menu = std::string(kHostApplication);
  else if (const auto* m = menu_of_application(app)) s.current_main_task_menu = m->name;
  UiAction activate;
  if (const auto* b = s.application_button(app)) activate = b->activate;
  return activate ? activate() : Value();
}

std::string file_name_of(const std::string& path) {
  auto p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string image_text(const std::string& path, bool found) {
  if (path.empty()) return "no image";
  return file_name_of(path) + (found ? "" : " (missing)");
}

}  // namespace

const ApplicationData* AppUi::application(std::string_view name) const {
  for (const auto& a : applications)
    if (a.name == name) return &a;
  return nullptr;
}

const ApplicationButton* AppUi::application_button(std::string_view app) const {
  for (const auto& b : application_buttons)
    if (b.application == app) return &b;
  return nullptr;
}

const MainTaskMenu* AppUi::main_task_menu(std::string_view name) const {
  for (const auto& m : main_task_menus)
    if (m.name == name) return &m;
  return nullptr;
}

const Menu* AppUi::menu(std::string_view id) const {
  for (const auto& m : menus)
    if (m.id == id) return &m;
  return nullptr;
}

const ModuleControllerButton* AppUi::module_button(std::string_view name) const {
  for (const auto& b : module_buttons)
    if (b.name == name) return &b;
  return nullptr;
}

AppUi& app_ui() {
  static AppUi s;
  return s;
}

void reset_app_ui() {
  app_ui() = AppUi{};
  version_override().reset();
}

void set_version_string(std::optional<std::string> text) { version_override() = std::move(text); }

Value press_application_button(std::string_view application) {
  if (!app_ui().application_button(application))
    throw HostError("No application button '" + std::string(application) + "'");
  ui_log().record("press-application-button", [&] { return host::List{Value(application)}; });
  return switch_to(application);
}

Value switch_module_controller(std::string_view name, bool on) {
  auto* b = find_in(app_ui().module_buttons, [&](const ModuleControllerButton& m) { return m.name == name; });
  if (!b) throw HostError("No module-controller button '" + std::string(name) + "'");
  ui_log().record("module-controller", [&] { return host::List{Value(name), Value::kw(on ? "on" : "off")}; });
  if (b->on == on) return {};
  b->on = on;
  UiAction fn = on ? b->activation : b->deactivation;  // a copy: the function may change the registry
  return fn ? fn() : Value();
}

std::string render_app_ui() {
  const auto& s = app_ui();
  std::string out;
  out += "Application: " + s.current_application + "\n";
  out += "Application buttons:";
  if (s.application_buttons.empty()) out += " none";
  for (const auto& b : s.application_buttons) out += " " + b.application;
  out += "\n";
  if (!s.module_buttons.empty()) {
    out += "Module controller:";
    for (const auto& b : s.module_buttons) out += " " + b.name + (b.on ? " [on]" : " [off]");
    out += "\n";
  }
  out += "Main task menu: " + s.current_main_task_menu;
  if (const auto* m = s.main_task_menu(s.current_main_task_menu)) {
    out += " (application " + m->application + ")\n";
    out += "  fill order:";
    for (const auto& f : m->fill_order) out += " " + f;
    out += "\n";
    for (const auto& b : m->buttons)
      out += "  [" + b.label + "] " + b.name + " -> " + b.mapmenu + "  (" + image_text(b.image, b.image_found) + ")\n";
  } else {
    out += "\n";
  }
  for (const auto& m : s.menus) {
    out += "Menu " + m.id + " \"" + m.title + "\"\n";
    for (const auto& box : m.boxes) {
      out += "  " + box.id + " \"" + box.title + "\"\n";
      for (const auto& b : box.buttons)
        out += "    [" + b.label + "] " + b.command + "  (" + image_text(b.image, b.image_found) + ")\n";
    }
  }
  return out;
}

void define_app_ui_verbs(JournalRunner& runner) {
  auto name_of = [](const Token& t, const char* verb) {
    if (t.kind != Token::Kind::Text && t.kind != Token::Kind::Word)
      throw JournalError(t.pos, std::string(verb) + " needs a name");
    return t.text;
  };
  runner.define_verb("application-button", [name_of](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& n = JournalRunner::at(t, i);
    std::string name = name_of(n, "application-button");
    try {
      press_application_button(name);
    } catch (const JournalError&) {
      throw;
    } catch (const HostError& e) {
      throw JournalError(n.pos, e.what());
    }
    return i + 1;
  });
  runner.define_verb("module-controller", [name_of](JournalRunner&, const std::vector<Token>& t, std::size_t i) {
    const Token& n = JournalRunner::at(t, i);
    std::string name = name_of(n, "module-controller");
    const Token& s = JournalRunner::at(t, i + 1);
    if (s.kind != Token::Kind::Keyword || !(s.value.is_keyword("on") || s.value.is_keyword("off")))
      throw JournalError(s.pos, "module-controller needs :on or :off");
    try {
      switch_module_controller(name, s.value.is_keyword("on"));
    } catch (const JournalError&) {
      throw;
    } catch (const HostError& e) {
      throw JournalError(n.pos, e.what());
    }
    return i + 2;
  });
}

}  // namespace host

namespace oli {

using host::app_ui;
using host::ui_log;
using host::Value;

std::string sd_inq_version_string() {
  if (const auto* t = host::settings().get(host::kVersionStringSetting).text_if()) return *t;
  if (host::version_override()) return *host::version_override();
  return std::string(host::kDefaultVersionString);
}

Value sd_inq_version() { return Value(host::PList{{Value::kw("major"), Value("20")}}); }

Value sd_add_application_data(std::string_view name, std::string_view text2, std::string_view text3,
                              std::string_view text4) {
  ui_log().record("sd-add-application-data", [&] {
    return host::List{Value(name), Value(text2), Value(text3), Value(text4)};
  });
  host::ApplicationData d{std::string(name), {std::string(name), std::string(text2), std::string(text3),
                                              std::string(text4)}};
  auto& apps = app_ui().applications;
  if (auto* a = host::find_in(apps, [&](const host::ApplicationData& x) { return x.name == name; }))
    *a = std::move(d);
  else
    apps.push_back(std::move(d));
  return true;
}

Value sd_add_application_button(std::string_view application, host::UiAction activate, host::UiAction cleanup) {
  ui_log().record("sd-add-application-button", [&] {
    return host::List{Value(application), Value(static_cast<bool>(activate)), Value(static_cast<bool>(cleanup))};
  });
  host::ApplicationButton b{std::string(application), std::move(activate), std::move(cleanup)};
  if (auto* old = host::button_of(application)) *old = std::move(b);
  else app_ui().application_buttons.push_back(std::move(b));
  return true;
}

Value sd_remove_application_button(std::string_view application) {
  ui_log().record("sd-remove-application-button", [&] { return host::List{Value(application)}; });
  if (!host::button_of(application)) return {};
  if (app_ui().current_application == application) host::switch_to(host::kHostApplication);
  auto& bs = app_ui().application_buttons;
  bs.erase(std::remove_if(bs.begin(), bs.end(),
                          [&](const host::ApplicationButton& b) { return b.application == application; }),
           bs.end());
  return true;
}

Value sd_switch_application(std::string_view application) {
  ui_log().record("sd-switch-application", [&] { return host::List{Value(application)}; });
  if (!host::known_application(application)) return {};
  host::switch_to(application);
  return true;
}

Value sd_switch_main_task_menu(std::string_view name) {
  ui_log().record("sd-switch-main-task-menu", [&] { return host::List{Value(name)}; });
  if (name != host::kHostApplication && !app_ui().main_task_menu(name)) return {};
  app_ui().current_main_task_menu = std::string(name);
  return true;
}

Value sd_create_main_task_menu(std::string_view name, std::string_view application,
                               std::vector<std::string> fill_order, std::vector<host::MainMenuButton> buttons) {
  ui_log().record("sd-create-main-task-menu", [&] { return host::List{Value(name), Value(application)}; });
  for (auto& b : buttons) b.image_found = host::image_exists(b.image);
  host::MainTaskMenu m{std::string(name), std::string(application), std::move(fill_order), std::move(buttons)};
  auto& ms = app_ui().main_task_menus;
  if (auto* old = host::find_in(ms, [&](const host::MainTaskMenu& x) { return x.name == name; }))
    *old = std::move(m);
  else
    ms.push_back(std::move(m));
  if (app_ui().current_application == application) app_ui().current_main_task_menu = std::string(name);
  return Value(name);
}

Value sd_destroy_main_task_menu(std::string_view name) {
  ui_log().record("sd-destroy-main-task-menu", [&] { return host::List{Value(name)}; });
  auto& ms = app_ui().main_task_menus;
  auto it = std::find_if(ms.begin(), ms.end(), [&](const host::MainTaskMenu& m) { return m.name == name; });
  if (it == ms.end()) return {};
  ms.erase(it);
  if (app_ui().current_main_task_menu == name) app_ui().current_main_task_menu = std::string(host::kHostApplication);
  return true;
}

Value sd_create_menu(std::string_view id, std::string_view title, std::vector<host::ButtonBox> contents) {
  ui_log().record("sd-create-menu", [&] { return host::List{Value(id), Value(title)}; });
  for (auto& box : contents)
    for (auto& b : box.buttons) b.image_found = host::image_exists(b.image);
  host::Menu m{std::string(id), std::string(title), std::move(contents)};
  auto& ms = app_ui().menus;
  if (auto* old = host::find_in(ms, [&](const host::Menu& x) { return x.id == id; })) *old = std::move(m);
  else ms.push_back(std::move(m));
  return Value(id);
}

Value sd_get_module_controller_button(std::string_view name) {
  if (app_ui().module_button(name)) return Value(name);
  return {};
}

bool sd_control_p(const Value& v) {
  const auto* t = v.text_if();
  return t && app_ui().module_button(*t);
}

}  // namespace oli

namespace ui {

host::Value sd_insert_module_controller_button(std::string_view name, std::string_view module,
                                               std::string_view module_title, std::string_view page_title,
                                               host::UiAction activation, host::UiAction deactivation) {
  host::ui_log().record("sd-insert-module-controller-button", [&] {
    return host::List{host::Value(name), host::Value(module), host::Value(module_title), host::Value(page_title)};
  });
  host::ModuleControllerButton b{std::string(name),         std::string(module),    std::string(module_title),
                                 std::string(page_title),   std::move(activation), std::move(deactivation),
                                 false};
  auto& bs = host::app_ui().module_buttons;
  if (auto* old = host::find_in(bs, [&](const host::ModuleControllerButton& x) { return x.name == name; })) {
    b.on = old->on;
    *old = std::move(b);
  } else {
    bs.push_back(std::move(b));
  }
  return host::Value(name);
}

}  // namespace ui
