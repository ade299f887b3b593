// Entry point of the fv_pump module, called by the host's loader: registers
// the flange table reader and record constructors, the input tools of the two
// pump tables and the pump command.
#include "host/module.hpp"

#include "fv/tables.hpp"
#include "pump.hpp"

extern "C" FV_MODULE_EXPORT void fv_pump_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_pump", block, block_length, module_handle);
  fv::register_table_functions("fv_pump");
  fv_pump::register_table_tools();
  fv_pump::register_pump_dialog();
}
