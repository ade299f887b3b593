// The live preview of the polestar pick: the shared drag callbacks and
// quickview under this command's names, and the turn read back from it.
#include "dialog.hpp"
#include "fv/polestar_drag.hpp"
#include "host/dialog/hostops.hpp"

namespace fv_polygon_pipe {

void register_polestar_callbacks() { fv::register_polestar_drag_callbacks(kCommand, kModule); }

Value create_polestar_quickview(Run&) { return fv::create_polestar_quickview(kCommand); }

Value get_quickview_rotation1(Run& r, const Value& q) {
  const Value angle = oli::sd_inq_quickview(q, "angle");
  if (!angle.is_number()) return {};
  const Value& turn = r.get("anchorturn1");
  return Value((turn.is_number() ? turn.as_number() : 0.0) + angle.as_number());
}

}  // namespace fv_polygon_pipe
