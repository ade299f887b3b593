// Entry point of the fv_common module, called by the host's loader: defines
// the application's global settings, loads the message tables, registers the
// module's named operations, makes the application known to the host (at once
// or through the module controller, by host version) and registers the
// language dialog.
#include "fv_common.hpp"

#include "fv/standing.hpp"

#include "host/appui.hpp"
#include "host/files.hpp"
#include "host/format.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"

namespace fv_common {

namespace {

using host::List;
using host::Value;

void define(const char* name, host::NamedFunction fn) { host::functions().define(name, std::move(fn), kModule); }

Value arg(const List& args, std::size_t i) { return i < args.size() ? args[i] : Value(); }

std::string text_arg(const List& args, std::size_t i) {
  Value v = arg(args, i);
  return v.is_text() ? v.as_text() : host::to_display(v);
}

bool direct_registration() {
  return oli::sd_string_match_pattern_p(kDirectVersionPattern, oli::sd_inq_version_string());
}

void register_application() {
  oli::sd_add_application_data(kApplication, kApplication, "fvp", kApplication);
}

}  // namespace

Value fv_introduce() {
  if (oli::sd_control_p(oli::sd_get_module_controller_button(kApplication))) return {};
  return ui::sd_insert_module_controller_button(
      kApplication, kApplication, kApplication, kApplication,
      [] { return host::functions().call("activate-fluvane"); },
      [] { return host::functions().call("deactivate-fluvane"); });
}

Value activate_fluvane() {
  oli::sd_add_application_button(
      kApplication, [] { return oli::sd_switch_main_task_menu(kApplication); },
      [] { return oli::sd_switch_main_task_menu(kHostMenu); });
  register_application();
  host::functions().call("create_fluvane_main_menu");
  oli::sd_switch_application(kApplication);
  return true;
}

Value deactivate_fluvane() {
  oli::sd_remove_application_button(kApplication);
  oli::sd_destroy_main_task_menu(kApplication);
  return true;
}

void initialize() {
  auto& s = host::settings();
  // 1-3: version, installation folder and data folder.
  s.set("fv_version", kVersion);
  const std::string path = frame2_ui::sd_get_current_working_directory();
  s.set("fv_path", path);
  s.set("fv_data_path", host::format("~a/data", {Value(path)}));

  // 4-5: tree helper and message readers; the message tables.
  define("tl-inq-obj-tree-list", [](const List& a) { return tl_inq_obj_tree_list(arg(a, 0)); });
  define("read_fv_menu_messages", [](const List&) { return read_fv_menu_messages(); });
  define("read_one_message_file",
         [](const List& a) { return read_one_message_file(text_arg(a, 0), text_arg(a, 1), text_arg(a, 2)); });
  host::functions().call("read_fv_menu_messages");

  // 6-7: the module-controller road.
  define("fv_introduce", [](const List&) { return fv_introduce(); });
  if (!direct_registration()) host::functions().call("fv_introduce");

  // 8-10: activation, the main task menu and the direct road.
  define("activate-fluvane", [](const List&) { return activate_fluvane(); });
  define("deactivate-fluvane", [](const List&) { return deactivate_fluvane(); });
  define("create_fluvane_main_menu", [](const List&) { return create_fluvane_main_menu(); });
  if (direct_registration()) {
    register_application();
    oli::sd_add_application_button(kApplication);
    host::functions().call("create_fluvane_main_menu");
    oli::sd_switch_application(kApplication);
  }

  // 11: colour tables and the workplane helper.
  define("func_get_color_definition_files", [](const List&) { return func_get_color_definition_files(); });
  define("func_create_color_selection_table",
         [](const List& a) { return func_create_color_selection_table(arg(a, 0)); });
  define("qel_make_current_wp", [](const List& a) { return qel_make_current_wp(arg(a, 0)); });

  // 12: the language dialog.
  register_language_dialog();

  // What stands on a part follows every host action on it.
  fv::install_standing_rule();
}

}  // namespace fv_common

extern "C" FV_MODULE_EXPORT void fv_common_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_common", block, block_length, module_handle);
  fv_common::initialize();
}
