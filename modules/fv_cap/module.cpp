// Entry point of the fv_cap module, called by the host's loader.
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_cap_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_cap", block, block_length, module_handle);
}
