// Entry point of the fv_recognize module, called by the host's loader: sets the
// damper-part folder from the site setting (a value bound before the load is
// replaced) and registers the six commands and the package lister in order.
#include "host/module.hpp"
#include "host/registry.hpp"
#include "recognize.hpp"

extern "C" FV_MODULE_EXPORT void fv_recognize_initialize(void* block, int block_length, void* module_handle) {
  using namespace fv_recognize;
  host::module_entry(kModule, block, block_length, module_handle);
  host::settings().set(kDamperDirSetting, host::Value(host::settings().text(kDamperDirSite)));
  register_valve_dialog();
  register_clamp_dialog();
  register_pump_dialog();
  register_suspension_dialog();
  register_pkgfiles_list();
  register_damper_feet_dialog();
  register_move_clamp_dialog();
}
