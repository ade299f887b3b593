// Entry point of the fv_inquire module, called by the host's loader.
#include "host/module.hpp"
#include "inquire.hpp"

extern "C" FV_MODULE_EXPORT void fv_inquire_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_inquire", block, block_length, module_handle);
  fv_inquire::register_inquire_dialog();
}
