// The flange dialog: its variables in panel order, the input handlers of type,
// class, diameter, placement, take-over and mirroring, the push buttons, OK
// and Cancel, and the dependent refreshes of the panel.
#include <algorithm>
#include <map>
#include <vector>

#include "flange.hpp"
#include "fv/end_size.hpp"
#include "fv/connection.hpp"
#include "fv/pipe_types.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/tables.hpp"
#include "fv/tracked_build.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/number.hpp"
#include "host/persistent.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv_flange {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

// refuse passes this text through host::format, so a tilde in it is read as a format directive and
// a literal one cannot simply be typed in.
const char* const kNotFluvane = "Not a Fluvane object !~%Please select position and direction manually !";
const char* const kWrongKind =
    "You can only position to Straights,Elbows, Reducers,Flanges and Tees !~%Please select position and direction "
    "manually !";
// The kinds a flange connects to.
const char* const kKinds[] = {"STRAIGHT",        "ELBOW",         "REDUCER",        "TEE",
                              "Flange",          "PUMP",          "W_VALVE_WHEEL",  "W_VALVE_HANDLE",
                              "W_VALVE_GEARBOX", "F_VALVE_WHEEL", "F_VALVE_HANDLE", "F_VALVE_GEARBOX"};
const char* const kNoClass = "Please first select 'Pressure Class' from the drop-down list !";

void refuse(const std::string& text, const List& args = {}) { host::show_refusal(host::format(text, args)); }

// A nil or any other value that is not text gives an empty string, so callers can compare or
// search the result without a separate nil test.
std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : std::string(); }

// Both next_flange and tidy come here. With no workplane noted by initial_values there is nothing
// to go back to. The silent guard lets the caller's remaining steps run even if the host cannot
// make the old workplane current again.
void restore_workplane(Run& r) {
  const Value curwp = r.locals<FlangeLocals>().curwp;
  if (curwp.is_nil()) return;
  frame2::guard_silent([&] {
    elan::current_wp(curwp);
    return Value(true);
  });
}

// A placement that is not a flange face: no face to face, no gasket ring.
void free_placement(Run& r) {
  // The two are dropped together, because a gasket ring belongs to the mate it was read from.
  // mate_at may keep its old record: reread_flange uses what it says only while mate.part is not
  // nil.
  auto& l = r.locals<FlangeLocals>();
  l.mate = {};
  l.gasket_ring.reset();
}

void clear_placement(Run& r) {
  // Plain set is used here, not set_value, so that emptying the fields does not start their input
  // handlers. The arrow is redrawn only after zdir is nil, so that it follows the emptied
  // direction.
  r.set("origin", Value());
  r.value_to_gui("origin");
  r.set("zdir", Value());
  fv::draw_direction_arrow(r);
  r.value_to_gui("zdir");
}

// ---- checks ----

CheckResult modifiable(const Value& candidate, const char* what) {
  // The answer is a list: the keyword ok at its head means yes, otherwise its second element may
  // hold the reason as text. An empty list counts as a refusal, and what is the message when no
  // reason text came along.
  const List answer = pers::check_modifiable(candidate, true);
  if (!answer.empty() && answer.front().is_keyword("ok")) return CheckResult::ok();
  std::string msg = answer.size() > 1 && answer[1].is_text() ? answer[1].as_text() : std::string(what);
  return CheckResult::error(msg, candidate);
}

// One check serves three places: the candidates of mirrorpart, the value entered there, and the
// current part that initial_mirror_part proposes. The proposal can therefore never be a part the
// field itself would reject.
CheckResult mirror_check(Run&, const Value& candidate) {
  if (!oli::sd_inq_part_p(candidate)) return CheckResult::error("Select a part to copy-mirror", candidate);
  return modifiable(candidate, "The part cannot be modified");
}

// The kinds a flange takes its size over from: those whose first end the reader of ends reads.
CheckResult take_over_filter(Run&, const Value& part) {
  // check_part has three outcomes here: ok accepts, error refuses with the message it brought, and
  // any other status refuses without one.
  const fv::PartCheck c = fv::check_part(part, {"STRAIGHT", "ELBOW", "TEE", "REDUCER", "Flange"});
  if (c.status.is_keyword("ok")) return CheckResult::ok();
  if (c.status.is_keyword("error")) return CheckResult::error(c.message, part);
  return CheckResult::refused();
}

// ---- value handlers ----

Value on_type(Run& r, bool) {
  // The mate has to go before the table is read: read_again_the_values picks the first diameter
  // with set_value, which leads into create_flange, and a mate still held then would make that
  // build face to face with the old part.
  free_placement(r);
  read_again_the_values(r);
  // The clearing comes last, so origin and direction are still there while the new table's first
  // diameter is chosen, and are gone for whatever is entered afterwards.
  clear_placement(r);
  return {};
}

Value on_class(Run& r, bool) {
  // Same order as in on_type, for the same reasons: mate dropped, table read, placement cleared.
  free_placement(r);
  read_again_the_values(r);
  clear_placement(r);
  // Only a class the type offers is remembered.
  if (const FlangeType* t = find_flange_type(text_of(r.get("normreihe")))) {
    const auto classes = class_list(*t);
    // The class is read from the run after read_again_the_values, which may have replaced the
    // entered one. It is stored under the type's own key, and the same function fetches it again
    // when a later change of type brings a class that type does not offer.
    const std::string pclass = text_of(r.get("pclass"));
    if (std::find(classes.begin(), classes.end(), pclass) != classes.end())
      oli::sd_set_persistent_data(kApp, t->pclass_key, Value(pclass));
  }
  return {};
}

Value on_datafilname(Run& r, bool without_feedback) {
  return r.update_pds_initialization(without_feedback ? Value() : Value::kw("datafilname"));
}

Value on_direction(Run& r, bool without_feedback) {
  // A direction entered by hand ends the tie to a part met before, so the flange is built freely
  // at the origin. With no origin yet, create_flange builds nothing and the direction waits.
  free_placement(r);
  if (!without_feedback) fv::draw_direction_arrow(r);
  return create_flange(r);
}

// The picked planar face gives the direction: its outward normal.
Value on_plan_face(Run& r, bool) {
  const auto normal = fv::outward_face_normal(r.get("plan-face"));
  // This return stands before free_placement, so a face without a usable normal leaves the present
  // placement and mate untouched.
  if (!normal) return {};
  free_placement(r);
  // The value has the form direction, point, number; the point may still be nil when the face is
  // picked before the origin. Since set does not run on_direction, the arrow, the panel field and
  // the build are handled here.
  r.set("zdir", List{Value(*normal), r.get("origin"), Value(0)});
  fv::draw_direction_arrow(r);
  r.value_to_gui("zdir");
  return create_flange(r);
}

void release_pick(Run& r) {
  // The highlight is taken off while the variable still holds the pick, since the call needs that
  // value; only then is the variable emptied.
  pers::set_hilite_variable(r.get("connection_part"), false, List{});
  r.set("connection_part", Value());
  pers::set_hilite_variable(Value(), true);
}

Value on_connection(Run& r, bool) {
  const Value conn = r.get("connection_part");
  // The conditional yields a temporary list whose life the reference extends to the end of the
  // function. The pointer at, taken from its second element, therefore stays valid while the run's
  // variables are changed below.
  const List& pick = conn.is_list() ? conn.as_list() : List{};
  const Value face = pick.size() > 0 ? pick[0] : Value();
  const Point3* at = pick.size() > 1 ? pick[1].point3_if() : nullptr;
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  const std::string typ = fv::kind_of(part);
  std::optional<FlangeEnd> end;
  // The order decides which message appears: a missing class first, then a part without kind, then
  // a kind outside kKinds. A pick without a point gives no message here and leaves end empty, so
  // nothing is placed.
  if (r.get("pclass").is_nil()) {
    refuse(kNoClass);
  } else if (typ.empty()) {
    refuse(kNotFluvane);
  } else if (std::none_of(std::begin(kKinds), std::end(kKinds), [&](const char* k) { return typ == k; })) {
    refuse(kWrongKind);
  } else if (at) {
    end = get_closest_midpoint_and_outside_dir(r, *at, face, part);
  }
  if (end) {
    auto& l = r.locals<FlangeLocals>();
    const Value owner = oli::sd_inq_parent_obj(part);
    // A met part without a parent leaves the owner as it was.
    if (!owner.is_nil()) r.set_value("pipe_owner", owner);
    // Placement first, then the diameter of the end, then one build.
    r.set("origin", Value(end->center));
    r.value_to_gui("origin");
    // A flange welded onto a pipe end turns its holes towards the pick, as every component at an open end.
    fv::set_direction(r, "zdir", fv::connection_direction(end->direction, end->center, *at));
    // direction_clock reads zdir back from the run, so set_direction must have run before this
    // line. The clock is kept only for an open pipe end; at a sealing face it stays empty.
    l.mate = {part, end->face, end->direction, end->face ? std::nullopt : fv::direction_clock(r.get("zdir"))};
    l.gasket_ring = end->ring;
    // Notes where the met part stands now; reread_flange measures later movement against this.
    l.mate_at.take(part);
    // The key is written with set, not set_value, so the handler of dia1 does not start a build of
    // its own and the call of create_flange below remains the only one.
    if (text_of(r.get("dia1")) != end->key) {
      r.set("dia1", Value(end->key));
      r.value_to_gui("dia1");
    }
    create_flange(r);
  }
  // Reached on refusals too, so the field is free for the next pick whatever the outcome.
  release_pick(r);
  r.value_to_gui("connection_part");
  return {};
}

// Take-over: the key of the part's first end (fv/end_size.hpp), when the
// current table offers it; else it says so and builds nothing.
Value on_take_over(Run& r, bool) {
  const Value src = r.get("another_part");
  const fv::EndSize size = fv::end_size(src, 1);
  const auto dia = fv::table_key(size, flange_keys());
  // The message shows the part's own key if it has one, otherwise its size as text. Diameter and
  // placement stay as they were.
  if (!dia) {
    refuse("Selected part is for ~a but it is not available for the selected flange type !",
           {size.key.empty() ? Value(fv::shown_size(size)) : Value(size.key)});
    return {};
  }
  r.set_value("dia1", Value(*dia));
  // The flange's outside diameter is its row's: a part of another one is said.
  if (!meets_size(r.locals<FlangeLocals>().ftype, size, *dia))
    host::show_refusal(fv::size_not_taken(src, size, "flange table"));
  // A size message does not stop the build. set_value on dia1 has already led into create_flange;
  // as a build clears the direction, this call then finds the placement incomplete and adds no
  // second flange.
  return create_flange(r);
}

Value on_gasket_switch(Run& r, bool) { return r.set_visible("gasket-t", r.get("add-gasket-p").truthy()); }

// What Next ends: a placement given, or a part met.
bool flange_placing(Run& r) { return fv::placement_held(r) || !r.locals<FlangeLocals>().mate.part.is_nil(); }

// Needs a living flange as well as its axis and origin. reread_flange empties the last two when it
// cannot follow the flange, and both Rot buttons then have nothing to act on.
bool turnable_flange(Run& r) {
  const auto& l = r.locals<FlangeLocals>();
  return fv::TrackedBuild::alive(l.our_part) && l.rotvec && l.old_origin;
}

// The flange built last and the part met read again (a command ran on top
// of the dialog, a load): a flange moved turns about its axis where it stands
// now; the placement taken from a part met goes along when the part moved with
// the flange built on it, and is dropped when the part moved alone or went.
Value reread_flange(Run& r) {
  auto& l = r.locals<FlangeLocals>();
  // Asked before carry works on the same record; the answer is needed further down to tell a joint
  // move from a move of the met part alone.
  const bool flange_moved_with_mate = l.placed.moved_with(l.mate_at);
  // carry changes these copies through pointers. A missing origin or axis goes in as nil, fails
  // the is_point3 tests and ends in the branch that resets both.
  Value origin = l.old_origin ? Value(*l.old_origin) : Value(), axis = l.rotvec ? Value(*l.rotvec) : Value();
  if (l.placed.carry({&origin}, {&axis}) && origin.is_point3() && axis.is_point3()) {
    l.old_origin = origin.as_point3();
    l.rotvec = axis.as_point3();
  } else {
    if (!fv::TrackedBuild::alive(l.our_part)) l.our_part = Value();
    if (!fv::TrackedBuild::alive(l.mirrored_part)) l.mirrored_part = Value();
    l.old_origin.reset();
    l.rotvec.reset();
  }
  if (l.mate.part.is_nil()) return {};
  const auto m = l.mate_at.moved();
  if (m && m->is_identity()) return {};
  // The part met moved with the flange built on it (or none is built yet): the placement goes along.
  if (m && (!fv::TrackedBuild::alive(l.our_part) || flange_moved_with_mate)) {
    fv::carry_placement(r, *m);
    if (l.mate.outward) l.mate.outward = m->apply_vector(*l.mate.outward);
    if (l.mate.pick) l.mate.pick = m->apply_vector(*l.mate.pick);
    // Without taking the new position, the next reread would find the same movement again and
    // apply it twice.
    l.mate_at.take(l.mate.part);
    return {};
  }
  free_placement(r);
  clear_placement(r);
  return {};
}

// The flange built last, its origin and its axis are left alone, so it can still be turned after
// Next; type, class and diameter stay chosen too.
Value next_flange(Run& r) {
  free_placement(r);
  clear_placement(r);
  oli::sd_end_feedback(Value());
  restore_workplane(r);
  return {};
}

// ---- start, end ----

Value initial_mirror_part(Run& r) {
  const Value part = oli::sd_inq_curr_part();
  if (!part.is_nil() && mirror_check(r, part).is_ok()) return part;
  return {};
}

Value initial_values(Run& r) {
  frame2::guard([] {
    ppg_ui::geometry_mode(Value::kw("real"));
    return Value(true);
  });
  r.disable_must_variable_check();
  // Noted before any building starts, because this is the workplane that Next and every end of the
  // dialog go back to.
  r.locals<FlangeLocals>().curwp = oli::sd_inq_curr_wp();
  // set_value runs on_type, which fills the class list, the table file and the diameters; no
  // placement exists yet, so the first diameter builds nothing.
  r.set_value("normreihe", Value("EN 1092-1"));
  return r.update_pds_initialization();
}

// The clean-up every end of the dialog shares: nothing built is deleted.
void tidy(Run& r) {
  const Value k = Value::kw("zdir");
  // The drawn arrow is kept in the feedback data under zdir. It is undrawn first and its entry
  // emptied after, so the stale handle is not used again.
  pers::undraw_direction(host::plist_get(r.fw.feedback_data, k));
  host::plist_put(r.fw.feedback_data, k, Value());
  pers::hilite_clear_all();
  oli::sd_end_feedback(Value());
  restore_workplane(r);
  pers::clear_dialog_polestars();
}

// Angle values are held in radians: the initial 90 becomes 90 * pi / 180, about 1.5708.
Value degrees(double d) { return Value(d * (host::pi / 180.0)); }

// The update-dependent-variables table: the entered keyword -> refreshes in order.
std::map<std::string, std::vector<Refresh>> dependents() {
  std::map<std::string, std::vector<Refresh>> d;
  // These are the fields that read_again_the_values and clear_placement rewrite besides the class,
  // so type and class share the list. A field a handler changes but its entry here leaves out may
  // go on showing its old state.
  const std::vector<Refresh> table_tail = {refresh("datafilname"), refresh("dia1", "val"), refresh("origin"),
                                           refresh("zdir")};
  d["add-gasket-p"] = {refresh("add-gasket-p"), refresh("gasket-t", "opt vis")};
  d["gasket-t"] = {refresh("gasket-t", "val opt vis")};
  d["mirrnow"] = {refresh("mirrnow")};
  d["mirrorpart"] = {refresh("mirrorpart", "val opt vis")};
  d["delang"] = {refresh("delang", "val opt")};
  d["rotp"] = {refresh("rotp")};
  d["rotm"] = {refresh("rotm")};
  d["normreihe"] = {refresh("normreihe"), refresh("pclass")};
  d["normreihe"].insert(d["normreihe"].end(), table_tail.begin(), table_tail.end());
  d["flmat"] = {refresh("flmat", "val opt")};
  d["pclass"] = {refresh("pclass")};
  d["pclass"].insert(d["pclass"].end(), table_tail.begin(), table_tail.end());
  d["datafilname"] = {refresh("datafilname", "val opt vis")};
  d["pipe_owner"] = {refresh("pipe_owner", "val opt")};
  d["dia1"] = {refresh("dia1"), refresh("origin"), refresh("zdir")};
  d["same_like_other"] = {refresh("same_like_other")};
  d["another_part"] = {refresh("normreihe"),    refresh("pclass"), refresh("datafilname"), refresh("dia1"),
                       refresh("another_part"), refresh("origin"), refresh("zdir")};
  // Mirrors what on_connection writes: owner, diameter, origin and direction, and the pick it
  // releases.
  d["connection_part"] = {refresh("pipe_owner", "val opt"), refresh("dia1"), refresh("connection_part", "val opt"),
                          refresh("origin"), refresh("zdir")};
  d["origin"] = {refresh("origin", "val opt")};
  d["zdir"] = {refresh("origin"), refresh("zdir", "val opt")};
  d["plan-face"] = {refresh("plan-face")};
  d["next"] = {refresh("origin"), refresh("zdir"), refresh("next")};
  d["go_to_dialog"] = {refresh("go_to_dialog")};
  return d;
}

}  // namespace

void register_flange_dialog() {
  List types;
  for (const auto& t : flange_types()) types.push_back(Value(t.name));

  DialogDef d;
  d.name = kCommand;
  d.title = "FLANGE";
  // pclass and dia1 are declared with "none" as their only choice; read_again_the_values gives
  // them their real ranges while the dialog runs.
  d.runtime_ranges = true;
  d.runtime_proposals = true;
  d.declare_locals<FlangeLocals>();
  d.reread = reread_flange;
  // The names given here are the keys used by get, set and set_value in the handlers and by the
  // table in dependents(), so a renamed variable must be changed in all of them.
  d.vars = {
      subtitle("Mirror Existing Flange", "title-267"),
      toggle("add-gasket-p", "Add gasket after mirroring")
          .init(Value(true))
          .item("wide-toggle")
          .shown_at_init(false)
          .on_input(on_gasket_switch),
      fv::gasket_thickness_variable(),
      button("mirrnow", "Mirror", [](Run& r) { return r.queue("mirrorpart"); }).shown_at_init(false),
      select("mirrorpart", "Mirrorpart", {host::SelType::Part}, "part")
          .init(ValueFn(initial_mirror_part))
          .visibility()
          .required()
          .checked(mirror_check)
          .satisfies(mirror_check)
          .preselected()
          .ask("Select flange to copy-mirror")
          .shown_at_init(false, false)
          .on_input(mirror_flange),
      subtitle("Rotate Existing Flange", "title-268"),
      angle("delang", "Angle")
          .with_proposals({"22.5", "11.25", "9", "7.5", "1", "5", "15", "30", "45", "60", "75", "90", "135", "150"})
          .init(degrees(90))
          .required()
          .shown_at_init(false),
      button("rotp", "Rot +", [](Run& r) { return rotate_flange(r, 1); })
          .acts_on(turnable_flange)
          .item("grouped-toggle")
          .shown_at_init(false),
      button("rotm", "Rot -", [](Run& r) { return rotate_flange(r, 2); })
          .acts_on(turnable_flange)
          .item("grouped-toggle")
          .last_in_row()
          .shown_at_init(false),
      subtitle("Flange Parameters", "title-269"),
      choice("normreihe", "Type")
          .range(types)
          .init(Value("EN 1092-1"))
          .required()
          .shown_at_init(false)
          .on_input(on_type),
      text("flmat", "Material").init(Value("P245GH")).required().shown_at_init(false),
      choice("pclass", "PressureClass")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .shown_at_init(false)
          .on_input(on_class),
      text("datafilname", "Datafilname")
          .visibility()
          .keep_for_session()
          .required()
          .shown_at_init(false, false)
          .on_input(on_datafilname),
      separator("title-270", "Title-270"),
      separator("title-271", "Title-271"),
      fv::owner_variable(),
      separator("title-272", "Title-272"),
      choice("dia1", "Diameter")
          .range({Value("none")})
          .init(Value("none"))
          .required()
          .shown_at_init(false)
          .ask("Select flange pipe nominal diameter")
          .on_input([](Run& r, bool) { return create_flange(r); }),
      separator("title-273", "Title-273"),
      fv::take_over_button(),
      select("another_part", "Another_Part", {host::SelType::Part})
          .invisible()
          .general()
          .hilite()
          .preselected()
          .satisfies(take_over_filter)
          .ask("Select existing flange pipe to take over the characteristics")
          .on_input(on_take_over),
      dynamic_subtitle("a-title", "Position").shown_at_init(false, true),
      fv::connection_variable(on_connection),
      fv::origin_variable({}).then_queue([](Run&) { return Value::kw("zdir"); }),
      fv::direction_variable(on_direction).repeat_on_error(),
      fv::plan_face_variable(on_plan_face).set_title("Plan-Face"),
      separator("title-274", "Title-274"),
      button("next", "Next", next_flange).acts_on(flange_placing).item("grouped-toggle").shown_at_init(false),
      fv::polygon_pipe_button(),
  };
  d.dependents = dependents();
  d.on_init = initial_values;
  // OK with a placement that built nothing names what it still needs; the
  // origin stays for the next flange after one is built there.
  d.ok_check = [](Run& r) {
    // With a flange built at (0,0,0) and the origin still there, the comparison is true and that
    // origin counts as used. An origin moved to (100,0,0) makes it false, as does having built
    // nothing or holding no origin; the null tests come first, so neither pointer is read when
    // empty.
    const auto& built_at = r.locals<FlangeLocals>().old_origin;
    const Point3* origin = r.get("origin").point3_if();
    return fv::no_placement_waits(r, {"pclass"}, built_at && origin && oli::sd_vec_equal_p(*origin, *built_at),
                                  row_refusal);
  };
  d.on_ok = [](Run& r) -> Value {
    const auto& owners = r.locals<FlangeLocals>().changed_owners;
    // Only OK marks the assemblies that received parts as modified; Cancel and an exception just
    // tidy up, and the flanges already built stay in them.
    if (!owners.empty()) pers::set_path_modified(owners);
    tidy(r);
    return {};
  };
  d.on_cancel = [](Run& r) -> Value {
    tidy(r);
    return {};
  };
  d.on_exception = [](Run& r) -> Value {
    tidy(r);
    return {};
  };
  register_dialog(std::move(d));
}

}  // namespace fv_flange
