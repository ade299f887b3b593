// Entry point of the fv_nozzle module, called by the host's loader: registers
// the table readers and the nozzle command.
#include "fv/tables.hpp"
#include "host/module.hpp"
#include "nozzle.hpp"

extern "C" FV_MODULE_EXPORT void fv_nozzle_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_nozzle", block, block_length, module_handle);
  fv::register_table_functions("fv_nozzle");
  fv_nozzle::register_nozzle_dialog();
}
