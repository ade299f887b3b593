// Entry point of the fv_flange module, called by the host's loader: registers
// the flange table reader and record constructors, the flange command and the
// flange-screw command.
#include "host/module.hpp"

#include "flange.hpp"
#include "fv/tables.hpp"

extern "C" FV_MODULE_EXPORT void fv_flange_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_flange", block, block_length, module_handle);
  fv::register_table_functions("fv_flange");
  fv_flange::register_flange_dialog();
  fv_flange::register_screw_dialog();
}
