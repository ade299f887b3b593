// Entry point of the fv_reduction module, called by the host's loader:
// registers the table readers and record constructors and the reducer command.
#include "fv/tables.hpp"
#include "host/module.hpp"
#include "reducer.hpp"

extern "C" FV_MODULE_EXPORT void fv_reduction_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_reduction", block, block_length, module_handle);
  fv::register_table_functions("fv_reduction");
  fv_reduction::register_reducer_dialog();
}
