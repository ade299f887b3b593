// Entry point of the fv_profile_connections module, called by the host's
// loader: registers the head plate command.
#include "host/module.hpp"

namespace fv_profile_connections {
void register_head_plate();
}

extern "C" FV_MODULE_EXPORT void fv_profile_connections_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_profile_connections", block, block_length, module_handle);
  fv_profile_connections::register_head_plate();
}
