/*
 * Switches the 2D geometry mode under a guard, then lifts the must-variable check and answers nil.
 */
#include "fv/dialog_start.hpp"

#include "host/dialog/guard.hpp"
#include "host/kernel.hpp"

namespace fv {

host::Value start_real_geometry(host::dialog::Run& r) {
  frame2::guard([] {
    ppg_ui::geometry_mode(host::Value::kw("real"));
    return host::Value(true);
  });
  r.disable_must_variable_check();
  return {};
}

}  // namespace fv
