// Entry point of the fv_cap module, called by the host's loader: registers
// the cap table reader and record constructors and the cap command.
#include "cap.hpp"
#include "fv/tables.hpp"
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_cap_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_cap", block, block_length, module_handle);
  fv::register_table_functions("fv_cap");
  fv_cap::register_cap_dialog();
}
