// The definition of the pipe-run dialog "Polygon Pipe": its variables in panel
// order, its cells, its push buttons and its dependent-variable table. The
// engine makes registration, panel, GUI updates and state machine from it.
#include <algorithm>
#include <cmath>

#include "dialog.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/polestar_drag.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/wall_choices.hpp"
#include "host/format.hpp"
#include "host/model.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"
#include "pipe_run.hpp"
#include "route_internal.hpp"

namespace fv_polygon_pipe {

namespace {

using namespace host::dialog;
using host::List;
using host::SelType;

using Handler = Value (*)(Run&, bool);

// The after-input handler of var. An input that reaches a disabled variable
// (a queued state) has been refused with the disabled-input error and is not
// stored: its handler does not run either. Values set from code always run it.
AfterInput handler(const char* var, Handler fn) {
  // The lambda keeps the pointer var and not a copy of its text, so the name passed in has to live
  // as long as the dialog definition. The entries below pass string literals, which do.
  return [var, fn](Run& r, bool without_feedback) -> Value {
    // The enabled test applies to input that comes with feedback. A call with without_feedback set
    // goes straight to fn, which is how a value set from code still runs its handler while the
    // entry is disabled.
    if (!without_feedback && !r.enabled(var, false)) return {};
    return fn(r, without_feedback);
  };
}

// Adapts the shared check_select to the signature the entries need; the run itself plays no part
// in the check. With owner left false, only the kind of the item is tested. pipe_owner is the
// entry that passes true, so that its assembly must also be open to change, because the run puts
// its parts there.
Check select_check(SelType focus, bool owner = false) {
  return [focus, owner](Run&, const Value& item) { return check_select(item, focus, owner); };
}

// Once the run has its start, whatever gave it (a point, a connection, a
// nozzle line), the dialog asks for next points again and again.
Value next_point_once_started(Run& r) {
  // psay starts at 0 and push_next sets it back to 0, so a positive count means the run has its
  // start. With 0, or with a value that is not an integer, the empty answer queues nothing.
  // connection_part and pnt1 use this directly, nozzledir1 once its line was accepted.
  const Value& psay = r.get("psay");
  return psay.is_int() && psay.as_int() > 0 ? Value::kw("pntx") : Value();
}

// Each choice pairs an integer with its label, so handlers receive the number and not the text.
// Both wall choices, for the pipe and for the elbow, start at Value(1), which therefore has to
// stay in this list.
List wall_choices() { return {labelled(Value(1), "1"), labelled(Value(2), "2"), labelled(Value(3), "3")}; }

// The update-dependent-variables table: for each variable the panel items it
// refreshes, in dialog order.
std::map<std::string, std::vector<Refresh>> dependents() {
  // The words name what is refreshed of a panel item. The word vis is used here just for entries
  // declared with .visibility() and for the dynamic subtitle tit0; the others get vso or fewer
  // words.
  const char* vso = "val sens opt";
  const char* all = "val sens opt vis";
  // The elbow follows the pipe: its wall, bend radius and fillet radius are refreshed whenever the
  // pipe type, diameter, wall or connection changes. This tail is therefore shared by all those
  // rows and is written once.
  const std::vector<Refresh> elbow = {refresh("eb_t1_nr", "val sens"), refresh("eb_t1", all), refresh("eb_rad"),
                                      refresh("filrad")};
  // head is taken by value, so the tail is appended to a copy and elbow stays as it is for the
  // next row. The pipe's own items come first and the elbow's after them, as in the panel. For
  // pipe_t1 the result is pipe_t1, eb_t1_nr, eb_t1, eb_rad, filrad.
  auto chain = [&](std::vector<Refresh> head) {
    head.insert(head.end(), elbow.begin(), elbow.end());
    return head;
  };
  // The keys and the names inside refresh() must match entry names in register_pipe_dialog. The
  // map sorts its rows by key, so the order of rows here has no effect; the order within a row
  // does count. A size change refreshes downwards only: pipe_dia1 reaches the walls and the elbow
  // but not normreihe, and eb_rad reaches filrad but not eb_t1.
  return {
      {"normreihe", chain({refresh("normreihe", "val sens"), refresh("datafilname"), refresh("pipe_dia1", "val sens"),
                           refresh("pipe_t1_nr", "val sens"), refresh("pipe_t1", vso)})},
      {"datafilname", {refresh("datafilname", all)}},
      {"pipe_owner", {refresh("pipe_owner", vso)}},
      {"pipe_dia1", chain({refresh("pipe_dia1", "val sens"), refresh("pipe_t1_nr", "val sens"), refresh("pipe_t1", vso)})},
      {"pipe_t1_nr", chain({refresh("pipe_t1_nr", "val sens"), refresh("pipe_t1", vso)})},
      {"pipe_t1", chain({refresh("pipe_t1", vso)})},
      {"a_wp", {refresh("a_wp", vso)}},
      {"mid-to-mid-p", {refresh("mid-to-mid-p", "val sens vis"), refresh("mid-offset", "sens opt vis")}},
      {"mid-offset", {refresh("mid-offset", all)}},
      {"real-offset", {refresh("pipe_owner", vso), refresh("real-offset", all), refresh("to_pnt", all),
                       refresh("anchor1", all), refresh("pntx", all)}},
      {"to_wp-p", {refresh("to_wp-p", "val sens")}},
      {"to_pipe-p", {refresh("to_pipe-p", "val sens")}},
      {"to_pnt-p", {refresh("to_pnt-p", "val sens")}},
      {"to_wp", {refresh("pipe_owner", vso), refresh("to_wp", all), refresh("to_pipe"), refresh("anchor1", all),
                 refresh("pntx", all)}},
      {"to_pipe", {refresh("pipe_owner", vso), refresh("real-offset", all), refresh("to_pipe", all),
                   refresh("anchor1", all), refresh("pntx", all)}},
      {"to_pnt", {refresh("pipe_owner", vso), refresh("to_pnt", all), refresh("anchor1", all), refresh("pntx", all)}},
      {"init-polestar", {refresh("init-polestar", "val sens")}},
      {"ref_dir_z", {refresh("ref_dir_z", all)}},
      {"anchor1", {refresh("anchor1", all)}},
      {"polestar_pick1", {refresh("pipe_owner", vso), refresh("anchor1", all), refresh("polestar_pick1"),
                          refresh("tit0", "sens vis"), refresh("pnt1", all), refresh("pntx", all)}},
      {"polestaryes", {refresh("anchor1", all), refresh("polestaryes", "val sens")}},
      {"connection_part",
       chain({refresh("pipe_owner", vso), refresh("pipe_dia1", "val sens"), refresh("pipe_t1_nr", "val sens"),
              refresh("pipe_t1", vso), refresh("anchor1", all), refresh("tit0", "sens vis"),
              refresh("connection_part", vso), refresh("pnt1", all), refresh("pntx", all)})},
      {"roughorigin", {refresh("roughorigin", all)}},
      {"nozzledir1", {refresh("pipe_owner", vso), refresh("anchor1", all), refresh("tit0", "sens vis"),
                      refresh("roughorigin", "sens opt vis"), refresh("nozzledir1", all), refresh("pnt1", all),
                      refresh("pntx", "sens opt vis")}},
      {"pnt1", {refresh("pipe_owner", vso), refresh("anchor1", all), refresh("tit0", "sens vis"), refresh("pnt1", all),
                refresh("pntx", "sens opt vis")}},
      {"pntx", {refresh("pipe_owner", vso), refresh("anchor1", all), refresh("pntx", all)}},
      {"eb_t1_nr", elbow},
      {"eb_t1", {refresh("eb_t1", all), refresh("eb_rad"), refresh("filrad")}},
      {"eb_rad", {refresh("eb_rad", vso), refresh("filrad")}},
      {"filrad", {refresh("filrad", all)}},
      {"back", {refresh("pipe_owner", vso), refresh("anchor1", all), refresh("tit0", "sens vis"),
                refresh("connection_part", "sens opt"), refresh("pnt1", all), refresh("pntx", all),
                refresh("back", "val sens")}},
      {"next", {refresh("connection_part", vso), refresh("roughorigin", "sens opt vis"), refresh("pnt1", all),
                refresh("pntx", "sens opt vis"), refresh("next", "val sens")}},
  };
}

// The construction cells of the run, with their start values, in the order
// the start sets them.
std::vector<std::pair<std::string, Value>> construction_cells() {
  // Cells given {} start as nil. The others need a real value from the beginning: starting-dir is
  // the x axis, and psay and anchorturn1 are numbers. push_next writes the same values into
  // starting-dir and psay for the next run, so a change to either start value has to be made there
  // as well. curwp and curpart are filled by initial_values and read by end_of_run.
  return {
      {"straight_t", {}},     {"elbow_t", {}},         {"pipe_wirepart", {}}, {"oldval", {}},
      {"ok88", {}},           {"his_wp", {}},          {"starting-dir", Value(host::Point3{1.0, 0.0, 0.0})},
      {"last_direction", {}}, {"changeback", {}},      {"lfback", {}},        {"interpoints", {}},
      {"filletwas", {}},      {"pq", {}},              {"puse", {}},          {"pqparts", {}},
      {"wfsegments", {}},     {"allstartp", {}},       {"psay", Value(0)},    {"oldpnt1", {}},
      {"polestar1", {}},      {"feedbacks", {}},       {"disc-dirs", {}},     {"line-dirs", {}},
      {"anchorpos1", {}},     {"anchorturn1", Value(0)}, {"lastsegment", {}}, {"pipe_dy", {}},
      // the workplane and part current when the run started (made current again at its end)
      {"curwp", {}},          {"curpart", {}},
  };
}

// The path is put together when the dialog is registered, so the setting fv_path has to be present
// by then. initial_values builds the same path again at each start for the image it creates, and
// the two must stay alike.
std::string picture_file() {
  return host::format("~a/bmp/polygon.bmp", {host::settings().get("fv_path")});
}

// The owning assembly a run starts with: the model root when it may be changed.
Value start_owner(Run&) {
  // The root goes through the same check as an assembly the user selects, including whether it may
  // be changed. When it fails, the variable starts empty instead of holding an owner that could
  // not take the new parts.
  Value root = oli::sd_pathname_to_obj("/");
  if (root.is_nil() || !check_select(root, SelType::Assembly, true).is_ok()) return {};
  return root;
}

// The end the run starts at read again (a command ran on top of the dialog,
// a load): of a part that moved or went, the run no longer starts there. Its
// newest leg gone, or no longer ending at the run's last point, the route
// cannot go on from it: the run starts afresh, what it built stays as it stands.
Value reread_run(Run& r) {
  // start is a reference into the run's typed locals, so reset() clears the stored end itself.
  // moved() answering nothing is treated like a real movement: only a part found exactly where it
  // was keeps the start end. This comes before the test for legs, because a run can have a start
  // end and no leg yet.
  auto& start = detail::route_locals(r).start_end;
  if (start)
    if (const auto m = detail::route_locals(r).start_at.moved(); !m || !m->is_identity()) start.reset();
  // Without a leg there is nothing that could have shifted under the route, so the points and the
  // wire part are left alone and the run continues.
  if (detail::count_of(r, "pqparts") == 0) return {};
  const Value leg = detail::newest_of(r, "pqparts");
  const auto last = detail::pt(detail::newest_of(r, "interpoints"));
  // Both conditions come before the geometry is read: there has to be a last point to compare
  // with, and the leg has to exist still, since its circles are looked up next. If either is
  // missing, control falls through to the fresh start below.
  if (last && host::model().alive(host::handle_of(leg))) {
    const auto ends = fv::circle_centres(leg);
    // One circle centre at the last point, within 1e-6, is enough for the route to go on. Suppose
    // the last point is (100, 0, 0) and the leg has centres at x = 0 and x = 100: the second
    // matches. After the leg is shifted by 5 along x the centres are at 5 and 105, none matches,
    // and the run starts afresh.
    if (std::any_of(ends.begin(), ends.end(), [&](const host::Point3& c) { return oli::sd_vec_equal_p(c, *last, 1e-6); }))
      return {};
  }
  // push_next deletes whatever wire part the cell names before it makes a new one. A wire part
  // that no longer exists is taken out of the cell first, so that no deletion is tried on a dead
  // object.
  if (!host::model().alive(host::handle_of(r.get("pipe_wirepart")))) r.set("pipe_wirepart", Value());
  // The recorded steps belong to the route being given up, so they are dropped before the new run
  // begins.
  detail::forget_steps(r);
  // push_next empties the lists of points and legs, resets psay and makes a new wire part. Its
  // HostError, thrown when that part cannot be created, passes through here to the engine.
  return push_next(r);
}

// The run's pipe while a leg stands (run_pipe_rule).
TypedRule pipe_rule(const char* var) {
  // The variable's name is handed on with the typed value, so one rule function can serve both
  // normreihe and pipe_dia1 and still tell them apart.
  return [var](Run& r, const Value& typed) { return run_pipe_rule(r, var, typed); };
}

// A bend radius typed for the run's elbows: above half the pipe's outside diameter.
std::string bend_radius_rule(Run& r, const Value& typed) { return fv::check_bend_radius(typed, r.get("pipe_dy")); }

}  // namespace

// Fills one DialogDef as plain data and hands it over at the end. Nothing of a run exists yet at
// this point: whatever depends on the run is given as a function that receives it later, while
// values written directly, such as the picture path, are fixed now.
void register_pipe_dialog() {
  DialogDef d;
  d.name = kCommand;
  d.title = kTitle;
  d.sensitivity = true;     // every entry has an enable name; refreshes carry :sensitivityp
  d.runtime_ranges = true;  // the diameter and wall choices change at run time
  // This assignment has to come before add_route_locals, which is given the same list to extend;
  // assigning afterwards would throw its cells away.
  d.locals = construction_cells();
  add_route_locals(d.locals);
  // Besides the named cells, a run carries this typed structure. detail::route_locals(r) reads it
  // in reread_run, push_next and the clean-up, for the start end, the colour and the assemblies
  // the run made.
  d.declare_locals<detail::RouteLocals>();
  d.reread = reread_run;

  const std::string no = {};
  // The order here is the order in the panel. Each name given to handler() must equal the name of
  // its entry, since handler() asks whether that variable is enabled. pipe_dia1 offers only "none"
  // until the handler of normreihe has set the diameters. The inputs chain through then_queue:
  // pnt1 or connection_part leads to pntx, which queues itself again, and roughorigin leads to
  // nozzledir1 first. The buttons to_wp-p, to_pipe-p, to_pnt-p and init-polestar merely queue an
  // entry that is hidden at the start.
  d.vars = {
      image("picture1", "Picture1", picture_file()).visibility().shown_at_init(false, true),
      separator("title-195"),
      dynamic_subtitle("a_title", "Select Pipe Type").shown_at_init(false, false),
      choice("normreihe", "Type")
          .range({Value(kPipeTypes[0]), Value(kPipeTypes[1]), Value(kPipeTypes[2]), Value(kPipeTypes[3]),
                  Value(kPipeTypes[4])})
          .init(Value("DIN"))
          .shown_at_init(false)
          .obeys(pipe_rule("normreihe"))
          .on_input(handler("normreihe", dd_after_input_normreihe)),
      text("datafilname", "Datafilname")
          .keep_for_session()
          .visibility()
          .shown_at_init(false, false)
          .on_input(handler("datafilname", dd_after_input_datafilname)),
      separator("title-196"),
      select("pipe_owner", "Assembly", {SelType::Assembly}, "assembly")
          .ask("Select owning assembly")
          .preselected()
          .satisfies([](Run& r, const Value& item) { return check_owner(r, item); })
          .checked(select_check(SelType::Assembly, true))
          .init(ValueFn(start_owner))
          .shown_at_init(false),
      separator("title-197"),
      choice("pipe_dia1", "Diameter")
          .range({Value("none")})
          .init(Value("none"))
          .ask("Select straight pipe nominal diameter")
          .shown_at_init(false)
          .obeys(pipe_rule("pipe_dia1"))
          .on_input(handler("pipe_dia1", dd_after_input_pipe_dia1)),
      choice("pipe_t1_nr", "t").range(wall_choices()).init(Value(1)).shown_at_init(false).on_input(
          handler("pipe_t1_nr", dd_after_input_pipe_t1_nr)),
      length("pipe_t1", "t")
          .shown_at_init(false)
          .obeys(fv::wall_rule("pipe_dy", fv::SizeText::Named))
          .on_input(handler("pipe_t1", dd_after_input_pipe_t1)),
      subtitle("Set WP active", "title-198"),
      select("a_wp", "Workplane", {SelType::Workplane}, "wp")
          .types("wp", "workplane")
          .preselected()
          .checked(select_check(SelType::Workplane))
          .shown_at_init(true)
          .on_input(handler("a_wp", dd_after_input_a_wp)),
      subtitle("In Last Direction Move", "title-199"),
      toggle("mid-to-mid-p", "Mid to Mid")
          .visibility()
          .init(Value(true))
          .shown_at_init(false, true)
          .on_input(handler("mid-to-mid-p", dd_after_input_mid_to_mid_p)),
      length("mid-offset", "Pipe Offset")
          .visibility()
          .init(Value(0))
          .ask("Enter distance for outside to outside offset value !")
          .shown_at_init(false, false)
          .on_input(handler("mid-offset", dd_after_input_mid_offset)),
      length("real-offset", "Center Offset")
          .visibility()
          .init(Value(0))
          .ask("Enter distance for centerline to centerline offset value !")
          .shown_at_init(false, false)
          .on_input(handler("real-offset", dd_after_input_real_offset)),
      button("to_wp-p", "to WP", [](Run& r) { return r.queue("to_wp"); }).shown_at_init(false),
      button("to_pipe-p", "to Pipe", [](Run& r) { return r.queue("to_pipe"); }).shown_at_init(false),
      button("to_pnt-p", "to Pnt", [](Run& r) { return r.queue("to_pnt"); }).shown_at_init(false),
      select("to_wp", "Workplane", {SelType::Workplane}, "wp")
          .types("wp", "workplane")
          .visibility()
          .ask("Select workplane to move to")
          .preselected()
          .checked(select_check(SelType::Workplane))
          .shown_at_init(true, false)
          .on_input(handler("to_wp", dd_after_input_to_wp)),
      select("to_pipe", "Straight Pipe", {SelType::Cylinder})
          .types(no, "defundef")
          .general()
          .visibility()
          .hilite()
          .ask("Select straight pipe to move to")
          .preselected()
          .satisfies(fv::plant_pick)
          .checked(select_check(SelType::Cylinder))
          .shown_at_init(true, false)
          .on_input(handler("to_pipe", dd_after_input_to_pipe)),
      point("to_pnt", "Point")
          .visibility()
          .ask("Select point to move to")
          .shown_at_init(true, false)
          .on_input(handler("to_pnt", dd_after_input_to_pnt)),
      subtitle("Set Polestar Directions", "title-200"),
      button("init-polestar", "Z Dir", [](Run& r) { return r.queue("ref_dir_z"); }).shown_at_init(false),
      direction("ref_dir_z", "Ref_Dir_Z")
          .visibility()
          .arrow()
          .repeat_on_error()
          .ask("Select Z direction for Polestar")
          .shown_at_init(false, false)
          .on_input(handler("ref_dir_z", dd_after_input_ref_dir_z)),
      separator("title-201"),
      point("anchor1", "Anchor1").visibility().shown_at_init(false, false).on_input(
          handler("anchor1", dd_after_input_anchor1)),
      drag("polestar_pick1", "Polestar",
           [] {
             // The lambda is called on the spot, so the drag settings are built once, at
             // registration. They name the cell polestar1 and hold no polestar, because the object
             // changes from run to run: delete_polestar empties the cell on Next and at the end.
             DragSpec s = drag_on("polestar1", "vector-transform");
             s.jump = false;
             s.force_pick = true;
             s.polestar_passenger = true;
             s.eat_pick = true;
             s.lav_context = true;
             return s;
           }())
          .invisible()
          .types(no)
          .repeat_on_error()
          .with_quickview(create_polestar_quickview, {"feedbacks"})
          .on_select(fv::prepare_polestar_pick)
          .on_input(handler("polestar_pick1", dd_after_input_polestar_pick1)),
      dynamic_subtitle("tit0", "Start Point").shown_at_init(false, true),
      toggle("polestaryes", "Dynamic").init(Value(true)).shown_at_init(false).on_input(
          handler("polestaryes", dd_after_input_polestaryes)),
      select_position("connection_part", "Connect to", {SelType::Face}, "face")
          .hilite()
          .repeat_on_error()
          .ask("Select part to connnect  (close to the desired connection end)")
          .preselected()
          .checked(select_check(SelType::Face))
          .shown_at_init(false)
          .on_input(handler("connection_part", dd_after_input_connection_part))
          .then_queue(next_point_once_started),
      select_position("roughorigin", "Nozzle", {SelType::Cylinder})
          .types(no, "defundef")
          .general()
          .visibility()
          .hilite()
          .repeat_on_error()
          .ask("Select origin on the pipe")
          .preselected()
          .checked(select_check(SelType::Cylinder))
          .shown_at_init(true, false)
          .on_input(handler("roughorigin", dd_after_input_roughorigin))
          .then_queue([](Run&) { return Value::kw("nozzledir1"); }),
      select("nozzledir1", "Nozzledir1", {SelType::CLine2d})
          .types(no, "defundef")
          .general()
          .visibility()
          .hilite()
          .preselected()
          .checked(select_check(SelType::CLine2d))
          .shown_at_init(false, false)
          .on_input(handler("nozzledir1", dd_after_input_nozzledir1))
          // the direction line is asked again until its handler accepted one
          .then_queue([](Run& r) {
            // An accepted line still goes through the psay test, so pntx is queued only if the
            // handler has really given the run its start. While ok88 is nil, the same question
            // comes back.
            return r.get("ok88").truthy() ? next_point_once_started(r) : Value::kw("nozzledir1");
          }),
      point("pnt1", "Start Pnt")
          .visibility()
          .ask("Select start point")
          .shown_at_init(true, true)
          .on_input(handler("pnt1", dd_after_input_pnt1))
          .then_queue(next_point_once_started),
      point("pntx", "Next Pnt")
          .visibility()
          .ask("Select next point")
          .shown_at_init(false, false)
          .on_select(rubber_line)
          .before([](Run& r, const Value&) { rubber_line(r); })
          .on_input(handler("pntx", dd_after_input_pntx))
          // every accepted point asks for the next one at once
          .then_queue([](Run&) { return Value::kw("pntx"); }),
      dynamic_separator("tit2", "-").shown_at_init(false, true),
      hidden("eb_dia1").shown_at_init(false),
      hidden("eb_dy").visibility().shown_at_init(false, true),
      subtitle("Elbow", "title-202"),
      choice("eb_t1_nr", "t").range(wall_choices()).init(Value(1)).shown_at_init(false).on_input(
          handler("eb_t1_nr", dd_after_input_eb_t1_nr)),
      length("eb_t1", "t").visibility().shown_at_init(false, true).obeys(fv::wall_rule("eb_dy", fv::SizeText::Named))
          .on_input(handler("eb_t1", dd_after_input_eb_t1)),
      length("eb_rad", "Rad")
          .obeys(bend_radius_rule)
          .ask([](Run& r) {
            // pipe_dy may still be nil when the prompt is made, as it starts that way; the least
            // radius is then shown as 0.
            const Value& dy = r.get("pipe_dy");
            // Half the outside diameter is rounded up so that the prompt shows a whole number:
            // 60.3 gives 30.15 and shows 31, while 48 gives 24 exactly. The number serves the
            // prompt alone; what is typed is checked by bend_radius_rule, which works from pipe_dy
            // itself.
            const double least = dy.is_number() ? std::ceil(dy.as_number() / 2.0) : 0.0;
            return host::format("Enter new radius bigger than ~a", {Value(static_cast<long long>(least))});
          })
          .shown_at_init(false)
          // the radius before the input, put back when the new one is refused
          .on_select([](Run& r) {
            // oldval is written both here, when the radius is asked for, and in the before step,
            // when one is given, so it is filled whichever way the input arrives. It has to happen
            // ahead of the new value being stored, or the old radius would be lost.
            r.set("oldval", r.get("eb_rad"));
            return r.get("eb_rad");
          })
          .before([](Run& r, const Value&) { r.set("oldval", r.get("eb_rad")); })
          .on_input(handler("eb_rad", dd_after_input_eb_rad)),
      length("filrad", "Filrad").visibility().shown_at_init(false, false).obeys(bend_radius_rule),
      separator("title-203"),
      // Back takes the last point back: none before the run has begun.
      button("back", "Back", push_back).acts_on([](Run& r) { return detail::count_of(r, "interpoints") > 0; }).shown_at_init(false),
      separator("title-204"),
      // Next begins another run: there is nothing to end before the first has begun.
      button("next", "Next", push_next)
          .acts_on([](Run& r) {
            // Any one of the three is enough: points, legs, or a connection chosen before there is
            // a leg. push_next clears all of them, so the button has nothing to act on again until
            // the new run has begun.
            return detail::count_of(r, "interpoints") > 0 || detail::count_of(r, "pqparts") > 0 ||
                   !r.get("connection_part").is_nil();
          })
          .shown_at_init(false),
  };
  // The definition data lists the two hidden elbow values first.
  for (const auto& v : d.vars)
    if (v.name != "eb_dia1" && v.name != "eb_dy") d.ui_entry_order.push_back(v.name);
  // The loop left these two names out, so putting them in front here lists each entry exactly
  // once: eb_dia1, eb_dy, then picture1 and the rest in panel order. d.vars itself keeps its
  // order. The loop needs d.vars complete, so entries have to be added above it.
  d.ui_entry_order.insert(d.ui_entry_order.begin(), {"eb_dia1", "eb_dy"});
  d.dependents = dependents();
  d.on_init = initial_values;
  // OK, Cancel and the exception state share end_of_run, which removes the wire part, the polestar
  // and empty assemblies and makes the earlier workplane and part current again. Only OK also
  // marks the owning assembly's path as modified.
  d.on_ok = do_ok;
  d.on_cancel = do_cancel;
  d.on_exception = do_exception;
  // The definition is moved into the engine, so d must not be used after this call and every field
  // has to be set before it.
  register_dialog(std::move(d));
}

}  // namespace fv_polygon_pipe
