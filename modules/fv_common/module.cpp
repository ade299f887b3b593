// Entry point of the fv_common module, called by the host's loader.
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_common_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_common", block, block_length, module_handle);
}
