// The dialogs of the horizontal and vertical hanger and rod commands: one
// definition, parameterised by the SupportKind of each command (its name,
// title, panel numbers, springs and vertical parts), with the handlers of the
// pick, the support type, the springs, A1, the rotation, OK and Cancel.
#include <cmath>
#include <map>

#include "fv/placement_dialog.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "hangers.hpp"
#include "steps.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_pipe_hangers {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

constexpr SupportKind kHorizontalHanger{"fv_pipe_hanger_horizontal", "Horizontal Hanger", "HHanger", "*hanger_color*",
                                        true, false, 223};
constexpr SupportKind kHorizontalRod{"fv_pipe_rod_horizontal", "Horizontal Rod Hanger", "HRod", "*rod_color*", false,
                                     false, 228};
constexpr SupportKind kVerticalHanger{"fv_pipe_hanger_vertical", "Vertical Hanger", "VHanger", "*hanger_color*", true,
                                      true, 232};
constexpr SupportKind kVerticalRod{"fv_pipe_rod_vertical", "Vertical Rod Hanger", "VRod", "*rod_color*", false, true,
                                   236};

SupportLocals& locals(Run& r) { return r.locals<SupportLocals>(); }

std::string title_key(int n) { return "title-" + std::to_string(n); }

// The pick's entry emptied, its highlight off: the pick is asked for again.
void ask_again(Run& r, const Value& pick) {
  pers::set_hilite_variable(pick, false, List{r.get("refface")});
  r.set("pipe", Value());
  pers::set_hilite_variable(Value(), true);
  r.value_to_gui("pipe");
}

// The pick on a straight builds a support; the pick then waits for the next.
Value on_pipe(Run& r, bool) {
  const Value pick = r.get("pipe");
  const List* l = pick.list_if();
  if (!l || l->size() < 2 || !(*l)[1].is_point3()) return {};
  if (!r.get("hanging-p").truthy() && !r.get("supporting-p").truthy()) {
    host::show_refusal("Please select Hanging or Supporting !");
    return {};
  }
  const Value face = (*l)[0];
  const Value pipe_part = oli::sd_inq_parent_obj(face);
  if (fv::kind_of(pipe_part) != "STRAIGHT") {
    host::show_refusal("You can only put a support on a straight pipe object !");
    ask_again(r, pick);
    return {};
  }
  // The support goes into the assembly of the picked pipe unless the owner is the root.
  const Value owner = pipe_part.is_nil() ? Value() : oli::sd_inq_parent_obj(pipe_part);
  const Value current = r.get("pipe_owner");
  if (!owner.is_nil() && !(oli::sd_inq_obj_pathname(current) == Value("/")) && owner != current)
    r.set_value("pipe_owner", owner);
  if (build_support(r, face, (*l)[1].as_point3()).is_nil()) return {};
  locals(r).old_pipe = pick;
  ask_again(r, pick);
  return {};
}

// Springs: a whole number from 1 (springs_rule).
Value on_springs(Run& r, bool) {
  if (const auto n = number_of(r.get("springs"))) locals(r).springs = *n;
  r.value_to_gui("springs");
  return r.get("springs");
}

std::optional<std::string> springs_problem(double n) {
  if (n >= 1 && std::floor(n) == n) return std::nullopt;
  return std::string("The number of springs must be a whole number from 1 !");
}

// A typed clamp size: one no clamp can have is refused where it is typed;
// what the pipe allows is said at the pick.
TypedRule clamp_rule(const char* var) {
  return fv::sizes_rule(var, [](const fv::SizeCells& c) {
    const SupportLocals& l = c.run().locals<SupportLocals>();
    if (!l.kind->vertical) return std::optional<std::string>();
    return clamp_size_problem(c.number("empty-between"), c.number("a2"), l.bolt_dia, true);
  });
}

// A1 of the horizontal supports is the second lug's length too (sizes_of).
Value on_a1(Run& r, bool) {
  r.value_to_gui("a1");
  return r.get("a1");
}

// The support built last, with the pipe axis it turns about.
bool turnable_support(Run& r) {
  const auto& l = locals(r);
  return alive(l.holder_assy) && l.cen1.is_point3() && l.rotvec.is_point3();
}

Value rotate_hanger(Run& r, int sense) {
  auto& l = locals(r);
  if (!turnable_support(r)) return {};
  const double step = number_of(r.get("delang")).value_or(0);
  const Point3 a = l.cen1.as_point3();
  const Point3 b = oli::sd_vec_add(a, l.rotvec.as_point3());
  const double by = sense == 1 ? step : -step;
  // Kept for a rebuild of the same support (a move by Distance).
  if (frame2::guard([&] {
        elan::position_pa_rotate(l.holder_assy, a, b, by);
        return Value(true);
      }).ok)
    l.turn += by;
  return {};
}

// The support built last and the pipe it stands on read again (a command ran
// on top of the dialog): the axis it turns about, the pick it was made from,
// moved with it; on no straight any more it cannot be turned.
Value reread_support(Run& r) {
  auto& l = locals(r);
  if (!alive(l.holder_assy)) return {};
  const auto on = fv::straight_under(l.holder_assy, fv::Dependant::Support);
  const Value mids = on ? fv::get_both_midpnts(on->on) : Value();
  const Point3 *cen = l.cen1.point3_if(), *axis = l.rotvec.point3_if(), *pick = l.pickpnt.point3_if();
  if (!mids.is_list() || !cen || !axis) {
    l.cen1 = l.rotvec = Value();
    return {};
  }
  Point3 d = oli::sd_vec_subtract(mids.as_list()[0].as_point3(), mids.as_list()[1].as_point3());
  if (host::dot(d, *axis) < 0) d = oli::sd_vec_scale(d, -1);
  // Where the clamp stood before: the foot of the pick on the old axis.
  const Point3 was = pick ? host::foot_on_line(*pick, *cen, *axis) : *cen;
  const Point3 by = oli::sd_vec_subtract(on->at, was);
  if (pick) l.pickpnt = Value(oli::sd_vec_add(*pick, by));
  if (l.old_pipe.is_list() && l.old_pipe.as_list().size() == 2 && l.old_pipe.as_list()[1].is_point3())
    l.old_pipe = Value(List{l.old_pipe.as_list()[0], Value(oli::sd_vec_add(l.old_pipe.as_list()[1].as_point3(), by))});
  // A pipe turned under it: the way to the pick is clocked again from the pick carried.
  if (!host::directions_parallel(d, *axis, oli::sd_vec_length(d))) l.toward.reset();
  l.cen1 = Value(on->at);
  l.rotvec = Value(oli::sd_vec_normalize(d).value_or(d));
  return {};
}

Value end_run(Run& r) {
  pers::hilite_clear_all();
  delete_reference_planes(r);
  return {};
}

std::map<std::string, std::vector<Refresh>> dependents(const SupportKind& k) {
  std::map<std::string, std::vector<Refresh>> d;
  std::vector<std::string> own = {"hanging-p", "supporting-p", "pipe_owner", "thickness", "a1", "empty-between",
                                  "wid1", "create_refplanes"};
  if (k.springs) own.push_back("springs");
  if (k.vertical) own.push_back("a2");
  else
    for (const char* v : {"delang", "rotp", "rotm"}) own.push_back(v);
  for (const auto& v : own) d[v] = {refresh(v)};
  d["pipe"] = {refresh("pipe_owner"), refresh("pipe")};
  d["refface"] = {refresh("refface", "val vis"), refresh("use-refplane"), refresh("dist")};
  d["use-refplane"] = {refresh("use-refplane"), refresh("dist")};
  d["dist"] = {refresh("pipe_owner"), refresh("pipe"), refresh("use-refplane"), refresh("dist")};
  return d;
}

DialogDef support_dialog(const SupportKind& k) {
  DialogDef d;
  d.name = k.command;
  d.title = k.title;
  d.declare_locals<SupportLocals>();
  d.runtime_proposals = k.springs;
  int title = k.first_title;
  const SupportKind* kp = &k;
  d.vars.push_back(subtitle("Select Type", title_key(title++)));
  d.vars.push_back(toggle("hanging-p", "Hanging").paired_with("supporting-p").init(Value(true)));
  d.vars.push_back(toggle("supporting-p", "Supporting").paired_with("hanging-p").init(Value(false)));
  if (k.springs) {
    d.vars.push_back(subtitle("Number of springs", title_key(title++)));
    d.vars.push_back(number("springs", "Springs").with_proposals({"1", "2", "3", "4"}).init(Value(2))
                         .obeys(fv::number_rule(springs_problem)).on_input(on_springs));
  }
  const int sep = title++;
  d.vars.push_back(separator(title_key(sep), "Title-" + std::to_string(sep)));
  d.vars.push_back(fv::owner_variable());
  d.vars.push_back(positive_length("thickness", "t").types("positive-length", "length").init(Value(10.0))
                       .obeys(clamp_rule("thickness")).ask("Enter THICKNESSs"));
  Var a1 = positive_length("a1", "A1").types("positive-length", "length").init(Value(100.0)).obeys(clamp_rule("a1"))
               .ask("Enter A1");
  if (!k.vertical) a1.on_input(on_a1);
  d.vars.push_back(std::move(a1));
  if (k.vertical)
    d.vars.push_back(positive_length("a2", "A2").types("positive-length", "length").init(Value(200.0))
                         .obeys(clamp_rule("a2")).ask("Enter A2"));
  d.vars.push_back(positive_length("empty-between", "B1").types("positive-length", "length").init(Value(10.0))
                       .obeys(clamp_rule("empty-between")).ask("Enter empty distance between 2 clamps at the ends"));
  d.vars.push_back(positive_length("wid1", "Width").types("positive-length", "length").init(Value(100.0))
                       .ask("Enter width"));
  d.vars.push_back(select_position("pipe", "Position", {host::SelType::Cylinder}).hilite().preselected()
                       .satisfies(fv::plant_pick)
                       .ask("Select origin on a straight pipe ")
                       .then_queue([](Run&) { return Value::kw("pipe"); })
                       .on_input(on_pipe));
  d.vars.push_back(subtitle("Reference Planes", title_key(title++)));
  d.vars.push_back(button("create_refplanes", "Create", [](Run& r) {
                     r.set_visible("refface", true);
                     return r.queue("refface");
                   }).item("left-toggle"));
  d.vars.push_back(select("refface", "Refface", {host::SelType::Cylinder, host::SelType::Torus})
                       .general().hilite().preselected().visibility().shown_at_init(std::nullopt, false)
                       .satisfies(fv::plant_pick)
                       .ask("Select straight or elbow pipe").on_input(on_refface));
  d.vars.push_back(select("use-refplane", "Ref Plane", {host::SelType::Workplane}, "wp").preselected()
                       .ask("Select reference plane for measurement").on_input(on_use_refplane));
  d.vars.push_back(length("dist", "Distance").types("length", "length")
                       .ask("Enter distance measure from ref plane for splitting point").on_input(on_dist));
  if (!k.vertical) {
    d.vars.push_back(subtitle("Rotate Part", title_key(title++)));
    d.vars.push_back(angle("delang", "Angle")
                         .with_proposals({"1", "5", "15", "30", "45", "60", "75", "90", "135", "150", "180"})
                         .init(Value(90 * kPi / 180)));
    d.vars.push_back(button("rotp", "Rot +", [](Run& r) { return rotate_hanger(r, 1); })
                             .acts_on(turnable_support)
                             .item("grouped-toggle"));
    d.vars.push_back(
        button("rotm", "Rot -", [](Run& r) { return rotate_hanger(r, 2); })
            .acts_on(turnable_support)
            .item("grouped-toggle")
            .last_in_row());
  }
  d.mutual_exclusion = {{"hanging-p", "supporting-p"}};
  d.dependents = dependents(k);
  d.reread = reread_support;
  d.on_init = [kp](Run& r) {
    locals(r).kind = kp;
    real_geometry();
    r.disable_must_variable_check();
    return r.update_pds_initialization();
  };
  d.on_ok = [](Run& r) {
    end_run(r);
    return Value(true);
  };
  d.on_cancel = end_run;
  d.on_exception = end_run;
  return d;
}

}  // namespace

const SupportKind& horizontal_hanger() { return kHorizontalHanger; }
const SupportKind& horizontal_rod() { return kHorizontalRod; }
const SupportKind& vertical_hanger() { return kVerticalHanger; }
const SupportKind& vertical_rod() { return kVerticalRod; }

void register_support_dialog(const SupportKind& k) { register_dialog(support_dialog(k)); }

void register_vertical_end() {
  DialogDef d;
  d.name = "fv_hanger_vertical_end";
  d.title = "Fv_Hanger_Vertical_End";
  d.no_update_function = true;
  d.complete_focus_key = false;
  d.precondition = [](Run&) {
    host::show_warning("This function is not implemented yet !");
    return CheckResult::refused();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_pipe_hangers
