// Entry point of the fv_pipe_hangers module, called by the host's loader: the
// support colours (red at every load) and the eight support commands in their
// fixed order.
#include "hangers.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"

extern "C" FV_MODULE_EXPORT void fv_pipe_hangers_initialize(void* block, int block_length, void* module_handle) {
  using namespace fv_pipe_hangers;
  host::module_entry("fv_pipe_hangers", block, block_length, module_handle);
  for (const char* c : {"*anchor_color*", "*guide_color*", "*hanger_color*", "*rod_color*"})
    host::settings().set(c, host::Value(host::Point3{1, 0, 0}));
  register_vertical_end();
  for (const SupportKind* k : {&horizontal_hanger(), &horizontal_rod(), &vertical_hanger(), &vertical_rod()})
    register_support_dialog(*k);
  register_anchor_dialog();
  register_guide_dialog();
  register_thermo_dialog();
}
