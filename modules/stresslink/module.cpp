// Entry point of the stresslink module, called by the host's loader.
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void stresslink_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("stresslink", block, block_length, module_handle);
}
