// "Recognize Pump Suspension": a hand-modelled damper part gets FV_SUSPENSION
// on its upper circular edge (the edge that sits on the pump) and its lower
// face (on the ground), so that "Add damper feet" can place it.
#include "fv/parts.hpp"
#include "host/tree.hpp"
#include "recognize.hpp"

namespace fv_recognize {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

bool picks_acceptable(Run& r) {
  return two_picks_on_one_part(r, "upedge", "lowface", "",
                               "Upper Edge and Lower face must belong to the same object !");
}

Value mark_suspension(Run& r) {
  const Value edge = r.get("upedge"), face = r.get("lowface");
  const Value part = owner_part(edge);
  // One marked edge and one marked face per part: earlier marks go.
  detach_from_all(part, host::SelType::Edge3d, "FV_SUSPENSION");
  detach_from_all(part, host::SelType::Face, "FV_SUSPENSION");
  fv::attach_fv_attribute(edge, "FV_SUSPENSION", List{"Edge", "UP"});
  fv::attach_fv_attribute(face, "FV_SUSPENSION", List{"Face", "LOW"});
  pers::set_path_modified(part);
  return Value(true);
}

}  // namespace

void register_suspension_dialog() {
  DialogDef d;
  d.name = "fv_recognize_suspension";
  d.title = "Recognize Pump Suspension";
  d.vars = {
      select("upedge", "Upper Edge", {host::SelType::Circle3d}).general().hilite().preselected().required()
          .ask("Select upper circular edge which is connected to the pump"),
      select("lowface", "Lower face", {host::SelType::Plane}).general().hilite().preselected().required()
          .ask("Select lower face (on the ground)"),
  };
  d.ok_check = picks_acceptable;
  d.on_ok = mark_suspension;
  register_dialog(std::move(d));
}

}  // namespace fv_recognize
