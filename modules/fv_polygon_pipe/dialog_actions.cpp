// The pipe-run dialog's own bodies: what its start adds to the generic
// initial values, the push buttons Back and Next, the rubber line of the
// next-point input, the selection checks, and the clean-up of OK, Cancel and
// the exception state.
#include <algorithm>

#include "dialog.hpp"
#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/error.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "pipe_run.hpp"
#include "route_internal.hpp"

namespace fv_polygon_pipe {

namespace {

using host::List;
using host::SelType;
using host::dialog::CheckResult;
using host::dialog::Status;

constexpr const char* kWirePrefix = "Temp_wire";

// A new temporary wire part under the model root. The run cannot go on
// without one: the command stops with a message.
Value make_wire_part(Run& r) {
  Value wire = fv::create_next_empty_part_item_inside_assembly(oli::sd_pathname_to_obj("/"), kWirePrefix);
  r.set("pipe_wirepart", wire);
  if (wire.is_nil()) throw host::HostError("Polygon Pipe: the temporary wire part could not be created");
  return wire;
}

void delete_wire_part(Run& r) {
  const Value wire = r.get("pipe_wirepart");
  if (wire.truthy()) frame2::guard_silent([&] { elan::delete_3d(wire); return Value(); });
  r.set("pipe_wirepart", Value());
}

void delete_polestar(Run& r) {
  const Value pole = r.get("polestar1");
  if (pole.truthy()) oli::sd_delete_polestar(pole);
  r.set("polestar1", Value());
}

void end_rubber_line(Run& r) {
  const Value lf = r.get("lfback");
  if (lf.truthy()) oli::sd_end_feedback(lf);
  r.set("lfback", Value());
}

// Assemblies the run made for its parts and left empty (a start point and no
// leg, or every leg taken back) go at every end of the run.
void delete_empty_run_assemblies(Run& r) {
  for (const Value& a : detail::route_locals(r).made_assemblies)
    if (oli::sd_inq_assembly_p(a) && oli::sd_inq_obj_children(a).empty())
      frame2::guard_silent([&] { elan::delete_3d(a); return Value(); });
  detail::route_locals(r).made_assemblies.clear();
}

// The clean-up every end of a run shares (OK, Cancel, exception); the engine
// has already taken away the direction arrow, the highlights and the
// quickview. Each step runs on its own: a failure is shown (or, for the wire
// part, reset silently) and the next step runs. Answers the result of making
// the start part current again, or nil.
Value end_of_run(Run& r, bool ok) {
  if (ok) {
    const Value owner = r.get("pipe_owner");
    frame2::guard([&] { pers::set_path_modified(owner); return Value(); });
  }
  const Value back = r.get("changeback");
  if (back.is_number()) {
    frame2::guard([&] { elan::set_wp_default_resolution(back.as_number()); return Value(); });
    r.set("changeback", Value());
  }
  frame2::guard([] { frame2_ui::unfreeze_vp(oli::sd_inq_current_vp()); return Value(); });
  delete_wire_part(r);
  frame2::guard([&] { delete_polestar(r); return Value(); });
  frame2::guard([] { oli::sd_redraw_vp(); return Value(); });
  end_rubber_line(r);
  end_run_helpers(r);
  delete_empty_run_assemblies(r);
  const Value wp = r.get("curwp");
  if (wp.truthy()) frame2::guard([&] { elan::current_wp(wp); return Value(); });
  // The start part may have been consumed by the run (a straight taken over).
  const Value part = r.get("curpart");
  if (!part.truthy() || !oli::sd_inq_part_p(part)) return {};
  return frame2::guard([&] {
           elan::current_part(part);
           return part;
         })
      .value;
}

}  // namespace

std::string remembered_pipe_type() {
  const Value t = oli::sd_get_persistent_data("Fluvane", "TYPE", Value("DIN"));
  if (t.is_text())
    for (const char* known : kPipeTypes)
      if (t.as_text() == known) return known;
  return "DIN";
}

Value initial_values(Run& r) {
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value();
  });
  r.disable_must_variable_check();
  r.set("curwp", oli::sd_inq_curr_wp());
  r.set("curpart", oli::sd_inq_curr_part());
  // the pipe type: its handler reads the tables and sets the diameter choice
  r.set_value("normreihe", Value(remembered_pipe_type()));
  const std::string picture = host::format("~a/bmp/polygon.bmp", {host::settings().get("fv_path")});
  host::ui_log().record("oli::sd-create-image", [&] {
    return List{Value("Picture1"), Value::kw("filename"), Value(picture)};
  });
  Status image;
  image.visible = true;
  image.image_name = Value("Picture1");
  r.set_status("picture1", image);
  make_wire_part(r);
  return {};
}

Value rubber_line(Run& r) {
  const Value lf = r.get("lfback");
  if (!r.get("polestaryes").truthy()) {
    const host::Point3* from = r.get("oldpnt1").point3_if();
    if (!from) return {};
    if (lf.truthy()) oli::sd_end_feedback(lf);  // never leave an older line running
    Value h = oli::sd_start_rubberline_3d_feedback(*from);
    r.set("lfback", h);
    return h;
  }
  if (lf.truthy()) return oli::sd_end_feedback(lf);
  return {};
}

Value push_back(Run& r) {
  end_rubber_line(r);
  return correct_last_point(r, Value(0));
}

Value push_next(Run& r) {
  detail::route_locals(r).start_end.reset();
  detail::route_locals(r).color = Value();
  delete_wire_part(r);
  end_run_helpers(r);
  delete_polestar(r);
  r.set("starting-dir", Value(host::Point3{1.0, 0.0, 0.0}));
  end_rubber_line(r);
  r.set("interpoints", Value());
  r.set("pqparts", Value());
  r.set("wfsegments", Value());
  r.set("psay", Value(0));
  r.set("lastsegment", Value());
  make_wire_part(r);
  r.set_visible("pntx", false);
  r.set_visible("pnt1", true);
  r.set_enabled("roughorigin", true);
  r.set_enabled("connection_part", true);
  pers::set_hilite_variable(r.get("connection_part"), false,
                            List{r.get("to_pipe"), r.get("roughorigin"), r.get("nozzledir1")});
  r.set("connection_part", Value());
  pers::set_hilite_variable(r.get("connection_part"), true);
  r.value_to_gui("connection_part");
  r.set("pnt1", Value());
  r.value_to_gui("pnt1");
  return {};
}

Value do_ok(Run& r) { return end_of_run(r, true); }

Value do_cancel(Run& r) { return end_of_run(r, false); }

Value do_exception(Run& r) {
  end_of_run(r, false);
  return {};
}

// ---- selection checks ----

bool fits_focus(const Value& item, SelType focus) {
  if (!item.truthy()) return false;
  switch (focus) {
    case SelType::Assembly: return oli::sd_inq_assembly_p(item);
    case SelType::Workplane: return oli::sd_inq_workplane_p(item);
    default: break;
  }
  const Value owner = oli::sd_inq_parent_obj(item);
  if (owner.is_nil()) return false;
  const List all = oli::get_selection_in_part(focus, owner, true);
  return std::find(all.begin(), all.end(), item) != all.end();
}

namespace {

// pers::check-modifiable of the item's contents as a check result.
CheckResult modifiable(const Value& item) {
  const List answer = pers::check_modifiable(item, true);
  if (!answer.empty() && answer[0].is_keyword("ok")) return CheckResult::ok();
  const std::string msg = answer.size() > 1 && answer[1].is_text() ? answer[1].as_text() : std::string();
  return CheckResult::error(msg.empty() ? host::to_display(item) + " may not be changed" : msg, item);
}

}  // namespace

CheckResult check_owner(Run&, const Value& item) { return modifiable(item); }

CheckResult check_select(const Value& value, SelType focus, bool owner_check) {
  // a pick with its position is checked by its item
  const List* l = value.list_if();
  const Value item = l && !l->empty() ? (*l)[0] : value;
  if (!fits_focus(item, focus)) return CheckResult::refused();
  return owner_check ? modifiable(item) : CheckResult::ok();
}

}  // namespace fv_polygon_pipe
