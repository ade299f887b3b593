// Connects the dialog engine to the model: picks, face normals, focus tests.
#include <cmath>

#include "host/dialog/engine.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/part_change.hpp"
#include "host/session.hpp"
#include "host/tokens.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "internal.hpp"

namespace host {

namespace {

bool fits_focus(const Value& item, const std::vector<SelType>& focus) {
  Handle h = handle_of(item);
  if (!model().alive(h)) return false;
  for (SelType t : focus) {
    switch (h.kind) {
      case HandleKind::Object: {
        const Object* o = model().get(h);
        if ((t == SelType::Part && o->kind == ObjKind::Part) ||
            (t == SelType::Assembly && (o->kind == ObjKind::Assembly || o->kind == ObjKind::Root)) ||
            (t == SelType::Workplane && o->kind == ObjKind::Workplane) ||
            (t == SelType::Annotation3d && o->kind == ObjKind::Annotation))
          return true;
        break;
      }
      case HandleKind::Face:
      case HandleKind::Edge: {
        List all = oli::get_selection_in_part(t, Model::obj_handle(h.obj), true);
        if (std::find(all.begin(), all.end(), item) != all.end()) return true;
        break;
      }
      default: break;
    }
  }
  return false;
}

// mm: a pick point this close to what it picks, within the typed tolerance, is where the designer meant.
constexpr double kReportedPickMove = 1.0 + tol::typed;

void report_moved_pick(const Input& pick, const PickAnswer& a) {
  std::string line;
  if (!pick.where.file.empty() || pick.where.line != 0) line = pick.where.str() + ": ";
  // Shown to a micrometre: the projection's last bits are no news either.
  auto um = [](double x) { return std::round(x * 1e6) / 1e6 + 0.0; };
  const Point3 at{um(a.position->x), um(a.position->y), um(a.position->z)};
  const HandleKind kind = handle_of(a.item).kind;
  line += "pick " + pick.path + " @ " + to_display(*pick.pos) + " lies " + to_display(Value(um(a.moved))) +
          " mm off the picked " + (kind == HandleKind::Edge ? "edge" : "face") + ": taken at " + to_display(at);
  frame2_ui::display(line);
}

}  // namespace

void reset_kernel_session() {
  set_part_change_rule({});
  ppg_ui::geometry_mode(Value::kw("real"));
  kernel::forget_match_line();
  reset_default_resolutions();
}

void install_kernel_hooks() {
  dialog::set_pick_resolver([](const Input& pick, const std::vector<SelType>& focus, bool with_position) {
    PickAnswer a = resolve_pick(pick.path, pick.pos, focus);
    dialog::Resolved r;
    if (!a.error.empty()) {
      r.error = a.error;
      return r;
    }
    if (with_position) {
      if (!a.position) {
        r.error = "This pick needs a position: pick PATH @ x,y,z";
        return r;
      }
      if (a.moved > kReportedPickMove) report_moved_pick(pick, a);
      r.value = List{a.item, *a.position};
    } else {
      r.value = a.item;
    }
    return r;
  });
  dialog::set_face_normal_resolver([](const Point3& at) {
    dialog::Resolved r;
    if (auto n = face_normal_at(at)) r.value = *n;
    else r.error = "No planar face at " + to_display(at);
    return r;
  });
  dialog::set_focus_test(fits_focus);
  dialog::set_model_hooks(
      {[] { return model().revision(); }, [](const Value& item) { return model().alive(handle_of(item)); },
       [](const Value& item, const Point3& at, const std::vector<SelType>& focus) {
         // The point still lies on what it picked when a pick there finds it again.
         const Handle h = handle_of(item);
         const Object* part = model().get(h.obj);
         if (!part || part->kind != ObjKind::Part) return true;
         const PickAnswer a = resolve_pick(model().pathname(Model::obj_handle(part->id)), at, focus);
         return a.error.empty() && a.item == item && a.moved <= kReportedPickMove;
       },
       [](const Value& item) -> std::any { return oli::sd_inq_obj_placement(item).value_or(Placement{}); },
       [](const Value& item, const std::any& then, const Point3& at) {
         const auto now = oli::sd_inq_obj_placement(item);
         const Placement* was = std::any_cast<Placement>(&then);
         return now && was ? was->inverse().then(*now).apply(at) : at;
       }});
  dialog::install_command_driver();
  install_token_adapters();
}

}  // namespace host
