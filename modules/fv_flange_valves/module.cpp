// Entry point of the fv_flange_valves module, called by the host's loader:
// registers the straight-pipe and flange table readers, get_pipe_color (unless
// supplied), the five flange class lists and the three flanged-valve dialogs
// (handwheel, handle, gearbox).
#include "flange_valves.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/tables.hpp"
#include "host/module.hpp"
#include "host/registry.hpp"

namespace {

host::List texts(std::initializer_list<const char*> items) {
  host::List out;
  for (const char* i : items) out.push_back(host::Value(i));
  return out;
}

}  // namespace

extern "C" FV_MODULE_EXPORT void fv_flange_valves_initialize(void* block, int block_length, void* module_handle) {
  host::module_entry(fv_flange_valves::kModule, block, block_length, module_handle);
  fv::register_table_functions(fv_flange_valves::kModule);
  fv::register_get_pipe_color(fv_flange_valves::kModule);
  auto& s = host::settings();
  s.set("din_ranges", texts({"PN10", "PN16", "PN25", "PN40", "PN64", "PN100"}));
  s.set("din_blind_ranges", texts({"PN10", "PN16", "PN25", "PN40", "PN64", "PN100"}));
  s.set("din_blind_stainless_ranges", texts({"PN10", "PN16", "PN25", "PN40"}));
  s.set("ansi_ranges", texts({"150", "300", "400", "600", "900", "1500", "2500"}));
  s.set("ansi_blind_ranges", texts({"150", "300", "400", "600", "900", "1500", "2500"}));
  fv_flange_valves::register_flange_valve_dialogs();
}
