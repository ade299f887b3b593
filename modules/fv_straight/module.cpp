// Entry point of the fv_straight module, called by the host's loader.
#include "host/module.hpp"
#include "straight.hpp"

extern "C" FV_MODULE_EXPORT void fv_straight_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_straight", block, block_length, module_handle);
  fv_straight::register_straight_command();
}
