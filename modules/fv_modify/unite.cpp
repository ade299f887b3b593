// The commands fv_unite_pipe and fv_bridge_unite_pipe: the first straight's
// end face is moved over the second straight (and the gap, for the bridge),
// then the second straight is deleted. One core, two definitions.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "fv/connection.hpp"
#include "fv/find_connected.hpp"
#include "fv/nozzle_hole.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "modify.hpp"

namespace fv_modify {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

struct UniteLocals {
  Value part1;           // the accepted first straight
  Ends ends1;            // its end centres
  bool warned = false;   // the different-assemblies warning was shown
};
UniteLocals& locals(Run& r) { return r.locals<UniteLocals>(); }

double dist(const Point3& a, const Point3& b) { return oli::sd_vec_length(oli::sd_vec_subtract(a, b)); }

// The straight of a picked face with its end centres, or a message and nullopt.
std::optional<std::pair<Value, Ends>> straight_of(Run& r, const char* var) {
  const Value part = oli::sd_inq_parent_obj(r.get(var));
  if (kind_of(part) != "STRAIGHT") {
    host::show_refusal("Not a straight pipe element from Fluvane !");
    return std::nullopt;
  }
  const auto ends = ends_of(part);
  if (!ends) {
    host::show_refusal("Part does not have 2 endpoints!");
    return std::nullopt;
  }
  return std::make_pair(part, *ends);
}

void clear(Run& r, const char* var, const char* other) { withdraw_pick(r, var, List{r.get(other)}); }

Value on_first(Run& r, bool) {
  auto& l = locals(r);
  l.part1 = Value();
  const auto s = straight_of(r, "aface1");
  if (!s) {
    clear(r, "aface1", "aface2");
    r.set_enabled("aface2", false);
    return {};
  }
  l.part1 = s->first;
  l.ends1 = s->second;
  r.set_enabled("aface2", true);
  return {};
}

// The first straight read again (a command ran on top of the dialog): its
// ends where they stand now; gone, it is asked for again.
Value reread_first(Run& r) {
  auto& l = locals(r);
  if (l.part1.is_nil()) return {};
  const auto ends = ends_of(l.part1);
  if (host::model().alive(host::handle_of(l.part1)) && ends) {
    l.ends1 = *ends;
    return {};
  }
  l.part1 = Value();
  clear(r, "aface1", "aface2");
  r.set_enabled("aface2", false);
  return {};
}

Value on_second(Run& r, bool bridge) {
  auto& l = locals(r);
  const auto s = straight_of(r, "aface2");
  const auto refuse = [&](const char* message) {
    if (message) host::show_refusal(message);
    clear(r, "aface2", "aface1");
    return Value();
  };
  if (!s || l.part1.is_nil()) return refuse(nullptr);
  const auto& [part2, e2] = *s;
  const Ends& e1 = l.ends1;
  if (part2 == l.part1) return refuse("Both parts must be different straight pipes !");
  // Ends and axes found through typed points and directions are compared within what those allow, a piece of a
  // cut straight over the line it was cut from.
  const bool parallel = host::runs_parallel(oli::sd_vec_subtract(e1.e1, e1.e2), oli::sd_vec_subtract(e2.e1, e2.e2));
  const double chain = std::max({fv::chain_lever(l.part1, e1.e1), fv::chain_lever(l.part1, e1.e2),
                                 fv::chain_lever(part2, e2.e1), fv::chain_lever(part2, e2.e2)});
  if (!parallel || (bridge && !(host::position_on_line(e2.e1, e1.e1, e1.e2, chain) &&
                                host::position_on_line(e2.e2, e1.e1, e1.e2, chain))))
    return refuse("Both parts must be co-axial !");
  const fv::EndSize s1 = fv::end_size(l.part1), s2 = fv::end_size(part2);
  for (const auto& [a, b] : {std::pair{s1.dy, s2.dy}, std::pair{s1.t, s2.t}})
    if (a.has_value() != b.has_value() || (a && std::abs(*a - *b) > 1e-6))
      return refuse("Both parts must have the same diameter and wall thickness !");
  Point3 checkpnt;
  double d = dist(e2.e1, e2.e2);
  if (!bridge) {
    // An end of a straight placed by a point and a direction lies as far off as that direction allows over its length.
    const double lever = dist(e1.e1, e1.e2) + d;
    const auto meet = [&](const Point3& a, const Point3& b) { return host::positions_meet(a, b, lever); };
    if (meet(e1.e1, e2.e1)) checkpnt = e2.e2;
    else if (meet(e1.e1, e2.e2)) checkpnt = e2.e1;
    else if (meet(e1.e2, e2.e1)) checkpnt = e2.e2;
    else if (meet(e1.e2, e2.e2)) checkpnt = e2.e1;
    else return refuse("Both parts must have a common endpoint !");
  } else {
    // The farthest pair are the outer ends; the first pipe's inner end moves.
    const double d13 = dist(e1.e1, e2.e1), d14 = dist(e1.e1, e2.e2), d23 = dist(e1.e2, e2.e1),
                 d24 = dist(e1.e2, e2.e2);
    host::Farthest<std::pair<Point3, double>> outer;
    outer.offer(d13, {e1.e2, d23});
    outer.offer(d14, {e1.e2, d24});
    outer.offer(d23, {e1.e1, d13});
    outer.offer(d24, {e1.e1, d14});
    std::tie(checkpnt, d) = *outer.best();
    // A part between the pipes (a tee put in, a reducer pair) would be inside the bridged straight.
    const Point3 inner2 = dist(e2.e1, checkpnt) <= dist(e2.e2, checkpnt) ? e2.e1 : e2.e2;
    const double lever = dist(e1.e1, e1.e2) + dist(e2.e1, e2.e2);
    for (const Value& between : fv::parts_meeting_at({checkpnt, inner2}, List{l.part1, part2}, lever))
      if (!between.is_nil() && !fv::kind_of(between).empty()) {
        host::show_refusal(host::format("The bridge is refused: '~a' stands between the pipes !",
                                        {oli::sd_inq_obj_pathname(between)}));
        clear(r, "aface2", "aface1");
        return Value();
      }
  }
  const Value owner1 = oli::sd_inq_parent_obj(l.part1), owner2 = oli::sd_inq_parent_obj(part2);
  if (!l.warned && owner1 != owner2) {
    host::show_warning("Both Parts are not in the same assembly !\n\nNew part will belong to the first assembly !");
    l.warned = true;
  }
  host::Nearest<Value> nearest;
  for (const Value& f : oli::get_selection_in_part(host::SelType::Plane, l.part1, true))
    if (const Value p = oli::sd_get_pnt_on_face(f); p.is_point3()) nearest.offer(dist(checkpnt, p.as_point3()), f);
  const Value end_face = nearest.best().value_or(Value());
  if (end_face.is_nil()) {
    host::show_refusal("First part does not have planar faces at the end !");
    clear(r, "aface1", "aface2");
    return refuse(nullptr);
  }
  // What stands on the second pipe stands on the united one: its nozzles' holes are punched again.
  const fv::Edit edit = bridge ? fv::Edit::Bridge : fv::Edit::Unite;
  const std::vector<fv::Standing> on_second = fv::standing_on(List{part2});
  const std::vector<fv::Standing> on_first = fv::standing_on(List{l.part1});
  const fv::EditScope asked;  // the union's own table answers for the second pipe
  // The offset first: a refused offset leaves both pipes as they were.
  const auto grown = frame2::guard([&] {
    qualifiers::offset(end_face, d);
    return Value(true);
  });
  if (!grown.ok) return refuse(nullptr);
  for (const fv::Standing& s : on_second)
    if (fv::follow(edit, s.kind) == fv::Follow::Repunched && s.punched && !fv::punch_nozzle_hole(l.part1, s.top)) {
      // Without every hole the union is taken back.
      frame2::guard_silent([&] {
        qualifiers::offset(end_face, -d);
        return Value(true);
      });
      return refuse(nullptr);
    }
  // One shell runs along the united straight, over the gap a bridge closed.
  const bool first_inner = dist(e1.e1, checkpnt) <= dist(e1.e2, checkpnt);
  const Point3 inner = first_inner ? e1.e1 : e1.e2, outer = first_inner ? e1.e2 : e1.e1;
  fv::join_shells(on_first, on_second, inner, oli::sd_vec_scale(oli::sd_vec_subtract(inner, outer), 1.0 / dist(inner, outer)));
  pers::hilite_clear_all();
  r.set("aface1", Value());
  r.set("aface2", Value());
  const Value gone = oli::sd_inq_obj_sysid(part2);
  const bool deleted = frame2::guard([&, part2 = part2] {
                         elan::delete_3d(part2);
                         return Value(true);
                       }).ok;
  if (deleted) {
    // Supports and shells that stood on the second pipe stand on the united one.
    fv::refer_to_kept(gone, l.part1);
    // Its supports belong to the united pipe's run.
    fv::follow_into(on_second, owner2, owner1);
    // The second pipe's own assembly, emptied by the union, goes as an emptied run assembly does.
    if (owner2 != owner1 && oli::sd_inq_assembly_p(owner2) && oli::sd_inq_obj_children(owner2).empty())
      frame2::guard_silent([&] {
        elan::delete_3d(owner2);
        return Value(true);
      });
  }
  renew_marks(l.part1, {});
  fv::remeasure_on(List{l.part1});
  r.value_to_gui("aface1");
  r.value_to_gui("aface2");
  r.set_enabled("aface1", true);
  r.set_enabled("aface2", false);
  l.part1 = Value();
  return {};
}

void register_unite(const char* name, const char* title, const char* sub1, const char* sub2, bool bridge) {
  DialogDef d;
  d.name = name;
  d.title = title;
  d.sensitivity = true;
  d.complete_focus_key = false;
  d.declare_locals<UniteLocals>();
  d.reread = reread_first;
  d.vars = {
      subtitle("Select 1.Pipe", sub1),
      select("aface1", "Pipe 1", {host::SelType::Cylinder}).general().hilite().ask("Select first pipe")
          .on_input(on_first),
      subtitle("Select 2.Pipe", sub2),
      select("aface2", "Pipe 2", {host::SelType::Cylinder}).general().hilite().ask("Select second pipe")
          .on_input([bridge](Run& r, bool) { return on_second(r, bridge); }),
  };
  d.on_init = [](Run& r) {
    r.disable_must_variable_check();
    r.set_enabled("aface2", false);
    return Value();
  };
  d.on_ok = clear_highlights;
  d.on_cancel = clear_highlights;
  register_dialog(std::move(d));
}

}  // namespace

void register_unite_pipe() { register_unite("fv_unite_pipe", "Unite Straight Pipes", "title-209", "title-210", false); }
void register_bridge_unite() {
  register_unite("fv_bridge_unite_pipe", "Bridge & Unite Pipes", "title-211", "title-212", true);
}

}  // namespace fv_modify
