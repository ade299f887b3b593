// Entry point of the fv_dimension module, called by the host's loader:
// registers the dimension command, then the delete command.
#include "dimension.hpp"
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_dimension_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_dimension", block, block_length, module_handle);
  fv_dimension::register_put_dimension();
  fv_dimension::register_delete_dimension();
}
