// Entry point of the fv_centerline_model module, called by the host's loader.
#include "centerline.hpp"
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_centerline_model_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_centerline_model", block, block_length, module_handle);
  fv_centerline_model::register_centerline_dialog();
}
