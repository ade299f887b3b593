// Entry point of the fv_profile_connections module, called by the host's loader.
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_profile_connections_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_profile_connections", block, block_length, module_handle);
}
