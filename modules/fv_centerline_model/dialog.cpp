// The dialog "Convert to Centerline Model": a rod diameter and an assembly,
// whose model is built as soon as it is picked; OK and Cancel keep every model.
#include "centerline.hpp"
#include "fv/dialog_start.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/typed_sizes.hpp"

namespace fv_centerline_model {

using host::Value;
using namespace host::dialog;

namespace {

Value on_assembly(Run& r, bool) {
  const Value assy = r.get("assy");
  const Value dia = r.get("usedia");
  if (!assy.is_nil() && dia.is_number()) build_centerline_model(assy, dia.as_number());
  r.set("assy", Value());
  r.value_to_gui("assy");
  return {};
}

}  // namespace

void register_centerline_dialog() {
  DialogDef d;
  d.name = kCommand;
  d.title = "Convert to Centerline Model";
  d.complete_focus_key = false;
  d.runtime_proposals = true;
  d.vars = {
      positive_length("usedia", "Diameter")
          .with_proposals({"0.1", "0.2", "0.5", "1", "2", "5"})
          .init(Value(0.5))
          .obeys(fv::drawn_size_rule("diameter"))
          .ask("Enter diameter for centerline model "),
      subtitle("Select Assembly", "title-222"),
      select("assy", "Assembly", {host::SelType::Assembly}, "assembly")
          .preselected()
          .satisfies(fv::owner_check)
          .ask("Select assembly to generate a centerline model")
          .on_input(on_assembly),
  };
  d.on_init = fv::start_real_geometry;
  register_dialog(std::move(d));
}

}  // namespace fv_centerline_model
