// Entry point of the fv_dimension module, called by the host's loader.
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_dimension_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_dimension", block, block_length, module_handle);
}
