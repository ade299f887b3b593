// The application module: start-up and registration of the application,
// message tables, main task menu, colour-definition tables, tree and
// workplane helpers and the language dialog. Everything other modules use is
// registered by name (host::functions()); this header is the module's own.
#pragma once

#include <string>

#include "host/value.hpp"

namespace fv_common {

inline constexpr const char* kModule = "fv_common";
inline constexpr const char* kApplication = "Fluvane";
inline constexpr const char* kHostMenu = "CADHost";
inline constexpr const char* kVersion = "17.00";
// The host versions that register the application at load.
inline constexpr const char* kDirectVersionPattern = "CADHost    20.00*";

// Start-up (module.cpp).
void initialize();
host::Value fv_introduce();
host::Value activate_fluvane();
host::Value deactivate_fluvane();

// Message tables (messages.cpp).
inline constexpr int kMessageCount = 600;
inline constexpr const char* kUnsetMessage = "____";
host::Value read_fv_menu_messages();
host::Value read_one_message_file(const std::string& language_folder, const std::string& english_folder,
                                  const std::string& file);

// Main task menu (main_menu.cpp).
host::Value create_fluvane_main_menu();

// Colour-definition tables (color_tables.cpp).
host::Value func_get_color_definition_files();
host::Value func_create_color_selection_table(const host::Value& file);

// Tree and workplane helpers (tree_helpers.cpp).
host::Value tl_inq_obj_tree_list(const host::Value& obj);
host::Value qel_make_current_wp(const host::Value& wp);

// The language dialog (language_dialog.cpp).
void register_language_dialog();

}  // namespace fv_common
