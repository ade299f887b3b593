// "Recognize Clamp": a hand-modelled clamp becomes a vertical rod or hanger of
// the application: FV_FACE on its two side faces, FV_INFO on the part. "Next"
// marks and stays open for the next clamp; OK marks and closes.
#include "fv/dialog_helpers.hpp"
#include "fv/parts.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "recognize.hpp"

namespace fv_recognize {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

bool faces_acceptable(Run& r) {
  return two_picks_on_one_part(r, "face1", "face2", "Face 1 and Face 2 must be two different faces !",
                               "Both faces must belong to the same object !");
}

// Marks the clamp of the two faces and clears them for the next one; a
// refusal writes nothing and keeps the faces.
Value add_info(Run& r) {
  const Value f1 = r.get("face1"), f2 = r.get("face2");
  if (f1.is_nil() || f2.is_nil()) {
    refuse("Please select faces first");
    return {};
  }
  if (!faces_acceptable(r)) return {};
  const Value part = owner_part(f1);
  // The part's earlier clamp faces lose their mark: only these two are its faces.
  detach_from_all(part, host::SelType::Face, "FV_FACE");
  for (const Value& f : {f1, f2}) fv::attach_fv_attribute(f, "FV_FACE", List{"Dia", Value(0)});
  oli::sd_detach_item_attribute(part, "FV_INFO");
  fv::attach_fv_attribute(part, "FV_INFO",
                          r.get("rodp").truthy() ? List{"Typ", "VRod", "Dir", Value(1)}
                                                 : List{"Typ", "VHanger", "Springs", Value(2), "Dir", Value(1)});
  pers::set_path_modified(part);
  fv::clear_pick(r, "face1", {"face2"});
  fv::clear_pick(r, "face2", {"face1"});
  return {};
}

}  // namespace

void register_clamp_dialog() {
  DialogDef d;
  d.name = "fv_recognize_clamp";
  d.title = "Recognize Clamp";
  d.vars = {
      subtitle("Select Type", "title-371"),
      toggle("rodp", "Rod").paired_with("hangerp").init(Value(true)),
      toggle("hangerp", "Hanger").paired_with("rodp").init(Value(false)),
      separator("title-372", "Title-372"),
      select("face1", "Face 1", {host::SelType::Plane}).general().hilite().preselected().required()
          .ask("Select first side planar face"),
      select("face2", "Face 2", {host::SelType::Plane}).general().hilite().preselected().required()
          .ask("Select second side planar face"),
      separator("title-373", "Title-373"),
      button("next", "Next", add_info),
  };
  d.dependents = {{"rodp", {refresh("rodp")}},
                  {"hangerp", {refresh("hangerp")}},
                  {"face1", {refresh("face1")}},
                  {"face2", {refresh("face2")}},
                  {"next", {refresh("face1"), refresh("face2"), refresh("next")}}};
  d.mutual_exclusion = {{"rodp", "hangerp"}};
  d.ok_check = faces_acceptable;
  d.on_ok = add_info;
  register_dialog(std::move(d));
}

}  // namespace fv_recognize
