// Entry point of the fv_polygon_pipe module, called by the host's loader.
#include "host/module.hpp"

extern "C" FV_MODULE_EXPORT void fv_polygon_pipe_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry("fv_polygon_pipe", block, block_length, module_handle);
}
