// Entry point of the fv_tee module, called by the host's loader: registers
// the table readers and record constructors and the tee command.
#include "fv/tables.hpp"
#include "host/module.hpp"
#include "tee.hpp"

extern "C" FV_MODULE_EXPORT void fv_tee_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_tee", block, block_length, module_handle);
  fv::register_table_functions("fv_tee");
  fv_tee::register_tee_dialog();
}
