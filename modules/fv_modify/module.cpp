// Entry point of the fv_modify module, called by the host's loader: registers
// the split, unite, bridge-unite, stretch and rotate commands in that order.
#include "host/module.hpp"
#include "modify.hpp"

extern "C" FV_MODULE_EXPORT void fv_modify_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_modify", block, block_length, module_handle);
  fv_modify::register_split_with_ref();
  fv_modify::register_unite_pipe();
  fv_modify::register_bridge_unite();
  fv_modify::register_split_at_pos();
  fv_modify::register_stretch();
  fv_modify::register_object_rotate();
}
