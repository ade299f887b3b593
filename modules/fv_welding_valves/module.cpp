// Entry point of the fv_welding_valves module, called by the host's loader:
// registers the straight-pipe table reader, get_pipe_color (unless supplied)
// and the three welded-valve dialogs (handwheel, handle, gearbox).
#include "fv/pipe_colors.hpp"
#include "fv/tables.hpp"
#include "host/module.hpp"
#include "valves.hpp"

extern "C" FV_MODULE_EXPORT void fv_welding_valves_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry(fv_welding_valves::kModule, block, block_length, module_handle);
  fv::register_table_functions(fv_welding_valves::kModule);
  fv::register_get_pipe_color(fv_welding_valves::kModule);
  fv_welding_valves::register_valve_dialogs();
}
