// Entry point of the fv_flange module, called by the host's loader.
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_flange_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_flange", block, block_length, module_handle);
}
