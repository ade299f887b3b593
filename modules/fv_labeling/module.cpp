// Entry point of the fv_labeling module, called by the host's loader: the
// module's commands and named operations, in their fixed order.
#include "host/module.hpp"
#include "labeling.hpp"

extern "C" FV_MODULE_EXPORT void fv_labeling_initialize(void* block, int block_length, void* module_handle) {
  using namespace fv_labeling;
  host::module_entry("fv_labeling", block, block_length, module_handle);
  register_marker_dialog();
  register_scale_dialog();
  register_kks_dialog();
  define_named_function("func_filter_fv_objects");
  register_part_color_dialog();
  register_isolation_dialog();
  register_show_color_dialogs();
  define_named_function("make_10_colors");
  make_10_colors();  // the palette exists before any command runs
  register_show_color_display();
  define_named_function("func_filter_some_objects");
  register_pressure_dialog();
  register_temperature_dialog();
  define_named_function("create_color_table");
}
