// The marker scaling command: every label marker of the model, gathered when
// the dialog opens, scaled by the factor about its tip (its cone's apex).
#include "fv/plant_parts.hpp"
#include "fv/typed_sizes.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::SelType;
using host::Value;
using namespace host::dialog;

namespace {

constexpr const char* kNeedFactor = "The scale factor must be a number greater than 0 !";

struct ScaleLocals {
  List markers;
  Value factor;  // the last factor taken
};

Value scale_now(Run& r) {
  auto& l = r.locals<ScaleLocals>();
  if (l.markers.empty()) return {};
  if (l.factor.is_nil()) {
    host::show_refusal(kNeedFactor);
    return {};
  }
  for (const auto& m : l.markers) {
    const auto cones = frame2::guard_silent([&] { return Value(oli::get_selection_in_part(SelType::Cone, m)); });
    if (!cones.ok || !cones.value.is_list() || cones.value.as_list().empty()) continue;
    const auto cone = oli::sd_inq_geo_props(cones.value.as_list().front());
    if (!cone) continue;
    frame2::guard([&] {
      k2_ui::scale_3d(m, k2::sd_cone_apex(*cone), l.factor);
      return Value(true);
    });
  }
  return {};
}

}  // namespace

void register_scale_dialog() {
  DialogDef d;
  d.name = "fv_scale_label_marker";
  d.title = "Scale Markers";
  d.complete_focus_key = false;
  d.runtime_proposals = true;
  d.declare_locals<ScaleLocals>();
  d.vars = {
      subtitle("Set scale factor", "title-358"),
      number("scale-num", "Factor")
          .with_proposals({"0.5", "0.6", "0.7", "0.8", "0.9", "1.25", "1.5", "2"})
          // Zero would collapse the markers for good, a negative factor mirror them.
          .obeys(fv::number_rule([](double f) { return f > 0 ? std::nullopt : std::optional<std::string>(kNeedFactor); }))
          .on_input([](Run& r, bool) {
            r.locals<ScaleLocals>().factor = r.get("scale-num");
            return Value();
          }),
      separator("title-359", "Title-359"),
      button("scale-now", "Scale", scale_now).acts_on([](Run& r) { return !r.locals<ScaleLocals>().markers.empty(); }),
  };
  d.on_init = [](Run& r) {
    r.disable_must_variable_check();
    auto& l = r.locals<ScaleLocals>();
    // The markers are the marker command's own objects: this command is about them.
    for (const auto& p : fv::parts_below(oli::sd_pathname_to_obj("/"), fv::Reading::Everything))
      if (fv::kind_of(p, fv::Reading::Everything) == "Marker") l.markers.insert(l.markers.begin(), p);
    if (l.markers.empty()) host::show_report("No markers found !");
    return Value();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_labeling
