// Entry point of the fv_elbow module, called by the host's loader: registers
// the elbow table reader and record constructor and the elbow command.
#include "elbow.hpp"
#include "fv/tables.hpp"
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_elbow_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_elbow", block, block_length, module_handle);
  fv::register_table_functions("fv_elbow");
  fv_elbow::register_elbow_dialog();
}
