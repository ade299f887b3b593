// Pipe data selection, point entry, routing of the run leg by leg, joining a
// new leg to the last one, and Back.
//
// Every accepted point is one step. A step is built completely before the run
// changes: the new parts are made first and only when all of them exist are the
// old leg removed and the new pieces recorded, so a refused or failed point
// leaves the run as it was. Each step leaves an undo record (RouteStep) in the
// run's locals. Every leg keeps the name it was first built with: the last
// straight's name passes to the piece that takes its place, and Back gives it
// back to the straight it rebuilds.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "fv/end_size.hpp"
#include "fv/pipe_types.hpp"
#include "fv/limits.hpp"
#include "fv/typed_sizes.hpp"
#include "fv/parts.hpp"
#include "fv/tables.hpp"
#include "fv/wall_choices.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/persistent.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "route_internal.hpp"

namespace fv_polygon_pipe {

using namespace detail;
using host::dialog::Status;

// ---------------------------------------------------------------------------
// Pipe type and diameter

namespace {

using fv::PipeType;

const PipeType* find_type(const Value& v) { return fv::find_pipe_type(v); }

const fv::WallCells kPipeWall{"pipe_dia1", "pipe_t1_nr", "pipe_t1", "straight_t"};
const fv::WallCells kElbowWall{"eb_dia1", "eb_t1_nr", "eb_t1", "elbow_t"};

}  // namespace

std::string run_pipe_rule(Run& r, std::string_view var, const Value& typed) {
  if (!leg_stands(r)) return {};
  const auto built = newest_leg_size(r);
  if (typed == (var == "normreihe" ? built->standard : built->dia)) return {};
  const auto dy = num(built->dy);
  return host::format(
      "The run is built ~a ~a of ~a outside diameter: its pipe type and diameter stay until the run ends (OK or Next) "
      "or goes back to its start point, since another size meets its last leg only through a reducer !",
      {built->standard, built->dia, Value(dy ? host::shown_length(*dy) : std::string("?"))});
}

Value dd_after_input_normreihe(Run& r, bool) {
  // The type the legs are built with, chosen again: nothing changes.
  if (leg_stands(r) && r.get("normreihe") == newest_leg_size(r)->standard) return {};
  const PipeType* type = find_type(r.get("normreihe"));
  // Only a known type is stored and read: a stored or typed other text never
  // names a file.
  if (!type) return {};
  oli::sd_set_persistent_data("Fluvane", "TYPE", Value(type->name));
  r.set("datafilname", Value(type->straight_file));
  r.value_to_gui("datafilname");
  Value remembered = oli::sd_get_persistent_data("Fluvane", fv::pipe_dia_key(*type),
                                                 Value(type->default_dia));
  // A missing table leaves no rows of another type; the run reads into its own lists.
  fv::load_straights(tables(r), type->straight_file);
  List keys;
  for (const auto& k : tables(r).straight_keys) keys.emplace_back(k);
  r.set_range("pipe_dia1", keys);
  r.set_visible("eb_dy", false);
  r.set_visible("eb_t1", false);
  fv::load_elbows(tables(r), type->elbow_file);
  // A remembered key the table does not hold falls back to its first key.
  const auto& drv = tables(r).straight_keys;
  bool listed = remembered.is_text() && std::find(drv.begin(), drv.end(), remembered.as_text()) != drv.end();
  if (!listed) remembered = drv.empty() ? Value() : Value(drv.front());
  return r.set_value("pipe_dia1", remembered);
}

Value dd_after_input_datafilname(Run& r, bool without_feedback) {
  return update_pds_initialization(r, without_feedback ? Value() : Value::kw("datafilname"));
}

Value update_pds_initialization(Run& r, const Value& key) { return r.update_pds_initialization(key); }

Value dd_after_input_pipe_dia1(Run& r, bool) {
  const Value dia = r.get("pipe_dia1");
  // The diameter the legs are built with, chosen again: nothing changes.
  if (leg_stands(r) && dia == newest_leg_size(r)->dia) return {};
  const PipeType* type = find_type(r.get("normreihe"));
  if (type && dia.is_text())
    oli::sd_set_persistent_data("Fluvane", fv::pipe_dia_key(*type), dia);
  r.set("eb_t1", {});
  r.value_to_gui("eb_t1");
  r.set("eb_dia1", {});
  r.set("eb_dy", {});
  // A key without rows builds nothing: no outside diameter of another key stays.
  r.set("pipe_dy", {});
  get_t(r);
  // No diameter at all: the table's own error has been shown.
  if (!dia.is_text()) return {};
  bool elbow = false;
  for (const auto& row : tables(r).elbows)
    if (row.d1 == dia.as_text()) elbow = true;
  if (elbow) return r.set_value("eb_dia1", dia);
  host::show_refusal(host::format("There is no elbow with the selected Nominal Diameter of ~a !", {dia}));
  return {};
}

// ---------------------------------------------------------------------------
// Wall thickness and elbow data

void get_t(Run& r) { fv::get_t(r, tables(r).straights, kPipeWall); }

void get_other_params(Run& r) {
  fv::get_other_params<fv::straight_all>(r, tables(r).straights, kPipeWall, {{&fv::straight_all::dy, "pipe_dy"}});
}

void get_same_t_for_elbow(Run& r) {
  r.set("elbow_t", Value(List{}));
  fv::get_same_t(r, tables(r).elbows, kPipeWall, kElbowWall);
}

void get_other_params_elbow(Run& r) {
  fv::get_other_params<fv::elbow_all>(r, tables(r).elbows, kElbowWall,
                                      {{&fv::elbow_all::dy, "eb_dy"},
                                       {&fv::elbow_all::rad, "eb_rad", true},
                                       {&fv::elbow_all::rad, "filrad", true}});
}

Value dd_after_input_pipe_t1_nr(Run& r, bool) { return fv::choose_wall(r, kPipeWall); }

namespace {
// A wall set that no pipe can have (nothing left inside, or beyond model space)
// is refused and the chosen table wall comes back; a typed one its rule refused.
bool wall_refused(Run& r, const fv::WallCells& c, const Value& dy) {
  const auto t = num(r.get(c.t));
  if (!t) return false;
  auto problem = fv::pipe_size_problem(num(dy), t, fv::SizeText::Named);
  if (!problem && !fv::buildable_size(*t)) problem = fv::outside_model_space_message("wall thickness", r.get(c.t));
  if (!problem) return false;
  host::show_refusal(*problem);
  fv::choose_wall(r, c);
  return true;
}
}  // namespace

Value dd_after_input_pipe_t1(Run& r, bool) {
  if (wall_refused(r, kPipeWall, r.get("pipe_dy"))) return {};
  get_other_params(r);
  get_same_t_for_elbow(r);
  return {};
}

fv::SizeTaking detail::size_taking(Run& r) {
  fv::SizeTaking s;
  // The run's outside diameter is its table's: only the wall is typed.
  const Value& key = r.get("pipe_dia1");
  s.built = {num(r.get("pipe_dy")), num(r.get("pipe_t1")),
             key.is_text() ? fv::key_diameter(tables(r).straights, key.as_text()) : std::nullopt,
             fv::wall_list(r, kPipeWall), fv::Typing::Wall, fv::wall_typed(r, kPipeWall)};
  s.table = [&r] { fv::choose_wall(r, kPipeWall); };
  s.choose = [&r](std::size_t i) { r.set_value("pipe_t1_nr", Value(static_cast<int>(i))); };
  s.type = [&r](double, double t) { r.set_value("pipe_t1", Value(t)); };
  return s;
}

Value dd_after_input_eb_t1_nr(Run& r, bool) { return fv::choose_wall(r, kElbowWall); }

Value dd_after_input_eb_t1(Run& r, bool) {
  if (wall_refused(r, kElbowWall, r.get("eb_dy"))) return {};
  get_other_params_elbow(r);
  return {};
}

Value dd_after_input_eb_rad(Run& r, bool) {
  const std::string refusal = fv::check_bend_radius(r.get("eb_rad"), r.get("pipe_dy"));
  if (!refusal.empty()) {
    host::show_refusal(refusal);
    r.set("eb_rad", r.get("oldval"));
    r.value_to_gui("eb_rad");
    return {};
  }
  r.set("filrad", r.get("eb_rad"));
  r.value_to_gui("filrad");
  return r.get("eb_rad");
}

// ---------------------------------------------------------------------------
// Start point and next point

void ensure_run_assembly(Run& r) {
  const Value path = oli::sd_inq_obj_pathname(r.get("pipe_owner"));
  if (!path.is_text() || path.as_text() != "/") return;
  const Value root = oli::sd_pathname_to_obj("/");
  const std::string name = oli::sd_gen_obj_basename(root, setting_text("piping_assy_prefix", "Piping"));
  auto made = act([&] { return elan_ui::create_assembly(root, name); });
  if (made && made.value.truthy()) route_locals(r).made_assemblies.push_back(made.value);
  r.set_value("pipe_owner", oli::sd_pathname_to_obj(host::format("/~a", {Value(name)})));
}

Value dd_after_input_pnt1(Run& r, bool) {
  auto refuse = [&](const std::string& text) {
    host::show_refusal(text);
    r.set("pnt1", {});
    r.value_to_gui("pnt1");
    return Value();
  };
  if (r.get("pipe_dia1").is_nil() || r.get("pipe_dy").is_nil()) return refuse("Parameters for pipe is not selected !");
  if (r.get("eb_dy").is_nil() || r.get("eb_dia1").is_nil())
    return refuse(host::format(
        "Parameters for elbow is not selected !~%~%It may be that required diameter is not available for the "
        "selected elbow type ",
        {}));
  if (!pt(r.get("pnt1"))) return {};
  if (!fv::inside_model_space(*pt(r.get("pnt1"))))
    return refuse(fv::outside_model_space_message("point", r.get("pnt1")));
  ensure_run_assembly(r);
  const int psay = r.get("psay").is_int() ? static_cast<int>(r.get("psay").as_int()) : 0;
  if (psay == 0) forget_steps(r);
  // A start elsewhere than the end the run was to leave goes on with no part.
  auto& start = route_locals(r).start_end;
  if (psay == 0 && (!start || !host::positions_meet(*pt(r.get("pnt1")), start->at))) {
    start.reset();
    route_locals(r).color = Value();
  }
  r.set("oldpnt1", r.get("pnt1"));
  r.set("allstartp", r.get("pnt1"));
  r.set("psay", Value(psay + 1));
  r.set_visible("tit0", false);
  r.set_visible("pnt1", false);
  r.set_visible("pntx", true);
  return r.set_value("anchor1", r.get("pnt1"));
}

Value dd_after_input_pntx(Run& r, bool) {
  if (!r.get("lfback").is_nil()) oli::sd_end_feedback(r.get("lfback"));
  if (!pt(r.get("pntx"))) return {};
  if (!fv::inside_model_space(*pt(r.get("pntx")))) {
    host::show_refusal(fv::outside_model_space_message("point", r.get("pntx")));
    r.set("pntx", {});
    r.value_to_gui("pntx");
    return {};
  }
  ensure_run_assembly(r);
  r.set_value("anchor1", r.get("pntx"));
  return do_polygon(r);
}

// ---------------------------------------------------------------------------
// Routing

namespace {

constexpr double kDeg = 180.0 / std::numbers::pi;

enum class JoinKind { Collinear, Elbow, Refused };

struct Join {
  JoinKind kind = JoinKind::Refused;
  Point3 start;                   // start of the new leg
  Point3 t1, sf, ef, mid, c1, c2;  // elbow: end of the cut-back leg, arc ends, arc middle, axis
  double phi = 0;
  bool whole = false;             // elbow: it takes the whole last leg (no cut-back straight)
};

// Refusal of a point by the join: message, pntx emptied, anchor back at the end.
void refuse_point(Run& r, const std::string& text, const Value& temp_wp) {
  host::show_refusal(text);
  r.set("pntx", {});
  r.value_to_gui("pntx");
  delete_wp(temp_wp);
  restore_wp(r.get("curwp"));
  r.set_value("anchor1", r.get("oldpnt1"));
  act([] {
    frame2_ui::unfreeze_vp(oli::sd_inq_current_vp());
    return Value(true);
  });
}

// The lever over which the last leg's end was carried from a typed point: a
// straight the run took over ends where its chain put it; a leg between typed
// points ends where it was typed.
double last_leg_lever(Run& r) {
  const auto& steps = route_locals(r).steps;
  return !steps.empty() && steps.back().takeover ? steps.back().lever : 0.0;
}

Join join_leg(Run& r, const Point3& p1, const Point3& p2, const Point3& p3) {
  Join j;
  const double lever = last_leg_lever(r);
  // Straight on (or back) when the new point lies on the leg's line as typed.
  const auto a0 = oli::sd_vec_angle_between(oli::sd_vec_subtract(p2, p1), oli::sd_vec_subtract(p2, p3));
  if (!a0 || host::position_on_line(p3, p1, p2, lever)) {
    // Lengths of typed legs are compared at the typed tolerance: no straight
    // shorter than it is built.
    const double l_last = oli::sd_vec_length(oli::sd_vec_subtract(p2, p1));
    const double l_new = oli::sd_vec_length(oli::sd_vec_subtract(p3, p1));
    const double ahead = host::dot(oli::sd_vec_subtract(p3, p1), oli::sd_vec_subtract(p2, p1)) / l_last;
    // Behind the start of a leg that follows an elbow the straight would run
    // back through that elbow.
    // A point within what the leg's chain allows of its end is that end.
    const bool behind_elbow = r.get("filletwas").truthy() && !host::piece_long_enough(ahead, lever);
    if (behind_elbow || (!host::piece_long_enough(l_new - l_last, lever) &&
                         !host::piece_long_enough(l_last - oli::sd_vec_length(oli::sd_vec_subtract(p3, p2)), lever))) {
      refuse_point(r, "Not possible to make this shorter than itself !", {});
      return j;
    }
    j.kind = JoinKind::Collinear;
    j.start = p1;
    return j;
  }
  // The turn, 0 meaning straight on.
  const double a = *oli::sd_vec_angle_between(oli::sd_vec_subtract(p1, p2), oli::sd_vec_subtract(p2, p3)) * kDeg;
  // A right angle typed through a leg's direction is one within what that allows over the legs.
  const double legs = std::max(oli::sd_vec_length(oli::sd_vec_subtract(p2, p1)), oli::sd_vec_length(oli::sd_vec_subtract(p3, p2)));
  const bool square = oli::sd_num_equal_p(std::abs(a), 90.0, 0.001) ||
                      host::directions_square(oli::sd_vec_subtract(p2, p1), oli::sd_vec_subtract(p3, p2), legs);
  if (!square && std::abs(a) > 90.0) {
    refuse_point(r,
                 host::format("You have selected a ~a degree turn !~%~%Max angle for an Elbow is 90 degrees ! ",
                              {Value(host::shown_beyond(a, 90.0))}),
                 {});
    return j;
  }
  // The fillet takes R tan(a/2) of each leg. What it leaves of a leg is
  // compared at the typed tolerance: a rest within it is no straight, so the
  // elbow takes the last leg whole (it follows the previous elbow directly),
  // and the new leg must be longer than it.
  const Value filrad = r.get("filrad");
  const double used = filrad.as_number() * std::tan(a / kDeg / 2);
  const double l_last = oli::sd_vec_length(oli::sd_vec_subtract(p2, p1));
  const double rest = oli::sd_vec_length(oli::sd_vec_subtract(p3, p2)) - used;
  if (host::piece_long_enough(used - l_last, lever) || !host::piece_long_enough(rest, lever)) {
    refuse_point(r, "Elbow doesn't fit !", {});
    return j;
  }
  j.whole = !host::piece_long_enough(l_last - used, lever);
  const Value wp = make_wp_three_pt(p1, p2, p3, "Temp_wp");
  if (wp.is_nil()) {
    refuse_point(r, "Elbow doesn't fit !", {});
    return j;
  }
  auto to2d = [&](const Point3& p) {
    return oli::sd_gpnt3d_to_2d(oli::sd_vec_xform(p, host::Space::global(), host::Space::of(wp)));
  };
  const Point2 q2 = to2d(p2), q3 = to2d(p3);
  Point2 q1 = to2d(p1);
  // A last leg the elbow takes whole, short of its share by less than the
  // tolerance, is drawn as long as the fillet needs.
  if (j.whole && l_last < used)
    q1 = oli::sd_vec_add(q2, oli::sd_vec_scale(oli::sd_vec_subtract(q1, q2), used / l_last));
  act([&] { return ppg_ui::line(q1, q2); });
  act([&] { return ppg_ui::line(q2, q3); });
  act_silent([&] { return ppg_ui::fillet(filrad.as_number(), q2); });
  List fillets;
  act_silent([&] {
    fillets = oli::get_selection_all_2d(host::SelType::Fillet2d);
    return Value(true);
  });
  if (fillets.empty()) {
    refuse_point(r, "Elbow doesn't fit !", wp);
    return j;
  }
  List lines;
  act_silent([&] {
    lines = oli::get_selection_all_2d(host::SelType::Line2d);
    return Value(true);
  });
  bool found = false, second = false;
  for (const auto& line : lines) {
    auto g = oli::sd_inq_edge_geo(line);
    if (!g) continue;
    const Point3 s = k2::sd_edge_start_pnt(*g), e = k2::sd_edge_end_pnt(*g);
    if (oli::sd_vec_equal_p(s, p1) || oli::sd_vec_equal_p(e, p1)) {
      found = true;
      j.t1 = oli::sd_vec_equal_p(s, p1) ? e : s;
    } else if (oli::sd_vec_equal_p(s, p3)) {
      j.start = e;
      second = true;
    } else if (oli::sd_vec_equal_p(e, p3)) {
      j.start = s;
      second = true;
    } else {
      refuse_point(r, "<Err 55> Cannot continue !", wp);
      return j;
    }
  }
  const Value fa = fillets.front();
  auto fg = oli::sd_inq_edge_geo(fa);
  auto fc = oli::sd_inq_geo_props(fa);
  const Value m = fg ? oli::sd_inq_edge_pnt(fa, (k2::sd_edge_s_start(*fg) + k2::sd_edge_s_end(*fg)) / 2.0) : Value();
  // The elbow that takes the whole last leg starts where the fillet does.
  if (j.whole && fg) {
    const Point3 s = k2::sd_edge_start_pnt(*fg), e = k2::sd_edge_end_pnt(*fg);
    found = true;
    j.t1 = oli::sd_vec_length(oli::sd_vec_subtract(s, p1)) <= oli::sd_vec_length(oli::sd_vec_subtract(e, p1)) ? s : e;
  }
  if (!found || !second) {
    refuse_point(r, found ? "<Err 55> Cannot continue !" : "<Err 56> Cannot continue !", wp);
    return j;
  }
  if (!fg || !fc || !m.is_point3()) {
    refuse_point(r, "Elbow doesn't fit !", wp);
    return j;
  }
  j.sf = k2::sd_edge_start_pnt(*fg);
  j.ef = k2::sd_edge_end_pnt(*fg);
  j.mid = m.as_point3();
  j.c1 = k2::sd_circle_center(*fc);
  j.c2 = oli::sd_vec_add(j.c1, oli::sd_inq_wp_w_dir(wp).as_point3());
  j.phi = oli::sd_vec_angle_between(oli::sd_vec_subtract(j.sf, j.c1), oli::sd_vec_subtract(j.ef, j.c1)).value_or(0.0);
  delete_wp(wp);
  j.kind = JoinKind::Elbow;
  return j;
}

// Workplane resolution: the geometry resolution for the whole command; the
// first resolution it replaced is kept in changeback.
void align_wp_resolution(Run& r) {
  const double wpres = oli::sd_inq_default_wp_resolution();
  const double geores = oli::sd_inq_default_geo_resolution();
  if (oli::sd_num_equal_p(wpres, geores, 1e-7)) return;
  if (r.get("changeback").is_nil()) r.set("changeback", Value(wpres));
  act([&] {
    elan::set_wp_default_resolution(geores);
    return Value(true);
  });
}

void unfreeze() {
  act([] {
    frame2_ui::unfreeze_vp(oli::sd_inq_current_vp());
    return Value(true);
  });
}

// Whether the run's last leg is the straight it took over (taken over, or
// lengthened since): the run moves that straight's end instead of building it again.
bool last_leg_taken(Run& r) {
  const auto& steps = route_locals(r).steps;
  if (steps.empty() || count_of(r, "pqparts") == 0) return false;
  const RouteStep& s = steps.back();
  return s.takeover || (!s.reshaped_leg.is_nil() && s.reshaped_leg == newest_of(r, "pqparts"));
}

Value refuse_quietly(Run& r) {
  // The anchor goes back to the run's end: the point was not taken.
  if (pt(r.get("oldpnt1")) && !oli::sd_vec_equal_p(r.get("anchor1"), r.get("oldpnt1")))
    r.set_value("anchor1", r.get("oldpnt1"));
  return {};
}

}  // namespace

Value do_polygon(Run& r) {
  const Value w0 = oli::sd_inq_curr_wp();
  if (r.get("pipe_dia1").is_nil() || r.get("pipe_dy").is_nil() || r.get("eb_dy").is_nil() ||
      r.get("eb_dia1").is_nil()) {
    host::show_refusal("Parameters for pipe is not selected !");
    return refuse_quietly(r);
  }
  if (!num(r.get("filrad"))) {
    host::show_refusal("Radius for Elbow is not selected !");
    return refuse_quietly(r);
  }
  auto p3o = pt(r.get("pntx"));
  auto oldo = pt(r.get("oldpnt1"));
  if (!p3o || !oldo) return {};
  const Point3 p3 = *p3o, old = *oldo;
  // A leg of no length (the run's start point, or its end point again), as typed.
  const auto start = pt(r.get("pnt1"));
  if ((start && host::positions_meet(p3, *start)) || host::positions_meet(p3, old)) {
    host::show_refusal("Same start & end points !");
    return refuse_quietly(r);
  }

  const bool has_leg = count_of(r, "wfsegments") > 0 && pt(r.get("leg_start")).has_value();
  // The first leg from a part's end goes on along the end's axis: a turn there
  // needs an elbow, which no leg behind it makes.
  if (const auto& start = route_locals(r).start_end; !has_leg && start) {
    const Point3 ahead = oli::sd_vec_subtract(p3, start->at);
    if (!host::position_on_line(p3, start->at, oli::sd_vec_add(start->at, start->direction), start->lever) ||
        host::dot(ahead, start->direction) <= host::tol::typed) {
      const Value name = oli::sd_inq_obj_basename(start->part);
      refuse_point(r,
                   host::format("The run starts at the end of ~a: its first point must lie ahead on that end's axis !",
                                {name.is_text() ? name : Value("the part")}),
                   {});
      return {};
    }
  }
  Join j;
  j.start = old;
  Point3 p1{};
  // The last leg's size, as it was built: a cut-back piece and Back keep it.
  std::shared_ptr<const LegSize> last_size;
  const bool taken = has_leg && last_leg_taken(r);
  if (has_leg) {
    last_size = newest_leg_size(r);
    p1 = *pt(r.get("leg_start"));
    j = join_leg(r, p1, old, p3);
    if (j.kind == JoinKind::Refused) return {};
  }

  // Build every new part first; a failure leaves the run as it was.
  List made;
  auto fail = [&]() {
    for (const auto& p : made) delete_part(p);
    restore_wp(r.get("curwp").is_nil() ? Value() : w0);
    return refuse_quietly(r);
  };
  Value trimmed, elbow;
  const bool keep_trimmed = has_leg && j.kind == JoinKind::Elbow && !j.whole;
  // The elbow takes the whole straight the run took over: nothing of it is left for what stands on it.
  const bool taken_whole = taken && j.kind == JoinKind::Elbow && j.whole;
  if (taken_whole && refuse_taking_whole(newest_of(r, "pqparts"))) return fail();
  if (has_leg && j.kind == JoinKind::Elbow) {
    if (keep_trimmed && taken) {
      // The straight the run took over is cut back itself, once the new parts stand.
      trimmed = newest_of(r, "pqparts");
    } else if (keep_trimmed) {
      // The last leg is cut back with the size it was built with.
      trimmed = build_straight(r, p1, old, oli::sd_vec_length(oli::sd_vec_subtract(j.t1, p1)), *last_size);
      if (trimmed.is_nil()) return fail();
      made.push_back(trimmed);
    }
    elbow = build_elbow(r, j.t1, p1, old, j.c1, j.c2, j.phi);
    if (elbow.is_nil()) return fail();
    made.push_back(elbow);
  }
  const Point3 puse = j.start;
  // Straight on, the straight the run took over grows to the point itself.
  const bool grown = taken && j.kind == JoinKind::Collinear;
  LegSize leg_size;
  Value leg = grown ? newest_of(r, "pqparts")
                    : build_straight(r, puse, p3, oli::sd_vec_length(oli::sd_vec_subtract(p3, puse)), run_leg_size(r),
                                     &leg_size);
  if (leg.is_nil()) return fail();

  // What stood on the old leg stands on what takes its place, or the run stays as it was.
  Value removed_name, built_as;
  std::shared_ptr<const elan_ui::KeptPart> kept_whole;
  const bool reshaped = taken && (grown || keep_trimmed);
  if (reshaped) {
    if (!move_leg_end(newest_of(r, "pqparts"), old, grown ? p3 : j.t1)) {
      if (!grown) delete_part(leg);
      return fail();
    }
  } else if (taken_whole) {
    // The straight as it is goes aside for Back; the new leg takes its name and process data.
    const Value straight = newest_of(r, "pqparts");
    removed_name = oli::sd_inq_obj_basename(straight);
    kept_whole = elan_ui::keep_part(straight);
    fv::carry_process_data(straight, leg);
    delete_part(straight);
    if (!kept_whole || host::model().alive(host::handle_of(straight))) {
      delete_part(leg);
      return fail();
    }
  } else if (has_leg) {
    removed_name = oli::sd_inq_obj_basename(newest_of(r, "pqparts"));
    built_as = trimmed.is_nil() ? Value() : oli::sd_inq_obj_basename(trimmed);
    if (!fv::replace_rebuilt(newest_of(r, "pqparts"), trimmed.is_nil() ? leg : trimmed)) {
      // The refused heir is gone with the refusal; a new leg beyond a trimmed heir is not.
      if (!trimmed.is_nil()) delete_part(leg);
      return fail();
    }
  }

  // Commit: the record for Back, the old leg out, the new pieces in.
  RouteStep step;
  if (reshaped) {
    step.reshaped_leg = newest_of(r, "pqparts");
    step.reshaped_to = Value(grown ? p3 : j.t1);
  } else if (taken_whole) {
    step.removed_name = removed_name;
    step.taken_whole = std::move(kept_whole);
    step.taken_whole_owner = oli::sd_inq_parent_obj(leg);
  } else if (has_leg) {
    step.replaced = true;
    step.removed_name = removed_name;
    const auto& steps = route_locals(r).steps;
    step.removed_size = !steps.empty() && steps.back().removed_size && *steps.back().removed_size == *last_size
                            ? steps.back().removed_size
                            : last_size;
  }
  step.added = has_leg && j.kind == JoinKind::Elbow ? (keep_trimmed ? 3 : 2) : 1;
  step.old_end = Value(old);
  step.old_filletwas = r.get("filletwas").truthy();
  step.old_direction = r.get("last_direction");
  step.old_leg_start = r.get("leg_start");
  if (has_leg) {
    // The cut-back piece is the old leg under its name, and the new leg takes
    // the name that piece was built with; a leg extended or taken up whole by
    // the elbow passes its name to the new leg.
    drop_last_leg(r);
    if (!reshaped) fv::give_name(leg, taken_whole ? removed_name : built_as);
    restore_wp(r.get("curwp"));
  }
  if (has_leg && j.kind == JoinKind::Elbow) {
    if (keep_trimmed) {
      push_newest(r, "wfsegments", make_pair(add_wire_straight(r, p1, j.t1), old));
      push_newest(r, "pqparts", trimmed);
      unfreeze();
    }
    push_newest(r, "wfsegments", make_pair(add_wire_arc(r, j.sf, j.ef, j.mid), old));
    push_newest(r, "pqparts", elbow);
    r.set("filletwas", Value(true));
  } else {
    r.set("filletwas", Value(false));
  }
  r.set("puse", Value(puse));
  r.set("leg_start", Value(puse));
  const Value edge = add_wire_straight(r, puse, p3);
  r.set("lastsegment", edge);
  r.set("last_direction", Value(oli::sd_vec_subtract(p3, puse)));
  push_newest(r, "wfsegments", make_pair(edge, p3));
  align_wp_resolution(r);
  push_newest(r, "pqparts", leg);
  r.set("pq", leg);
  unfreeze();
  route_locals(r).steps.push_back(std::move(step));
  // A run's legs of one size share it.
  if (!grown) keep_built_leg(r, leg, last_size && *last_size == leg_size ? last_size
                                                                         : std::make_shared<const LegSize>(std::move(leg_size)));
  push_newest(r, "interpoints", Value(p3));
  r.set("psay", Value((r.get("psay").is_int() ? r.get("psay").as_int() : 0) + 1));
  r.set("oldpnt1", Value(p3));
  r.set("pntx", {});
  r.value_to_gui("pntx");
  if (!r.get("curwp").is_nil()) {
    auto res = act([&] {
      elan::current_wp(w0);
      return Value(true);
    });
    return res ? res.value : Value();
  }
  return {};
}

// ---------------------------------------------------------------------------
// Back

namespace {

// Takes the newest accepted step off the run.
void undo_step(Run& r, const RouteStep& step) {
  for (int i = 0; i < step.added; ++i) {
    Value pair = pop_newest(r, "wfsegments");
    if (pair.is_list() && !pair.as_list().empty()) delete_edge(pair.as_list()[0]);
    Value part = pop_newest(r, "pqparts");
    // A straight that took the place of a picked one stays in the model,
    // back where the picked one stood with what went with it.
    if (part == step.reshaped_leg) {
      // The straight the run took over is given its length back below.
    } else if (!step.takeover) {
      delete_part(part);
    } else if (oli::sd_inq_assembly_p(step.taken_from)) {
      List back{part};
      for (const Value& t : step.taken_along) back.push_back(t);
      act([&] {
        elan::change_pa_owner(step.taken_from, Value(back));
        return Value(true);
      });
      fv::give_name(part, step.taken_name);
    }
  }
  Value edge;
  const auto start = pt(step.old_leg_start), end = pt(step.old_end), to = pt(step.reshaped_to);
  if (!step.reshaped_leg.is_nil() && start && end && to) {
    // Back to its length before the step, the same straight.
    move_leg_end(step.reshaped_leg, *to, *end);
    edge = add_wire_straight(r, *start, *end);
    push_newest(r, "wfsegments", make_pair(edge, *end));
    push_newest(r, "pqparts", step.reshaped_leg);
    r.set("last_direction", Value(oli::sd_vec_subtract(*end, *start)));
    unfreeze();
  } else if (step.taken_whole && start && end) {
    // The straight the elbow took whole, made again as it was: its hole, record and name.
    Value part = act([&] { return elan_ui::create_part_from(*step.taken_whole, step.taken_whole_owner,
                                                            step.removed_name.is_text() ? step.removed_name.as_text()
                                                                                        : std::string()); })
                     .value;
    edge = add_wire_straight(r, *start, *end);
    push_newest(r, "wfsegments", make_pair(edge, *end));
    push_newest(r, "pqparts", part);
    r.set("last_direction", Value(oli::sd_vec_subtract(*end, *start)));
    unfreeze();
  } else if (step.replaced && start && end) {
    const Point3 rs = *start, re = *end;
    LegSize recorded;
    Value part =
        build_straight(r, rs, re, oli::sd_vec_length(oli::sd_vec_subtract(re, rs)), *step.removed_size, &recorded);
    fv::give_name(part, step.removed_name);
    if (!part.is_nil())
      keep_built_leg(r, part, recorded == *step.removed_size ? step.removed_size
                                                              : std::make_shared<const LegSize>(std::move(recorded)));
    edge = add_wire_straight(r, rs, re);
    push_newest(r, "wfsegments", make_pair(edge, re));
    push_newest(r, "pqparts", part);
    r.set("last_direction", Value(oli::sd_vec_subtract(re, rs)));
    unfreeze();
  } else {
    r.set("last_direction", step.old_direction);
  }
  r.set("lastsegment", edge);
  r.set("oldpnt1", step.old_end);
  r.set("filletwas", Value(step.old_filletwas));
  r.set("leg_start", step.old_leg_start);
  r.set("puse", step.old_leg_start);
}

}  // namespace

Value correct_last_point(Run& r, const Value&) {
  const std::size_t n = count_of(r, "interpoints");
  auto& steps = route_locals(r).steps;
  if (n == 0 || steps.empty()) return {};
  const RouteStep step = std::move(steps.back());
  steps.pop_back();
  // A run that took over a picked straight starts again where it started
  // then: at the open end of the straight it keeps, which it leaves along
  // that straight's axis.
  if (step.takeover && n == 1) {
    const Value end = newest_of(r, "interpoints");
    r.set("allstartp", end);
    const auto far = pt(step.old_end);
    const auto dir = far && pt(end) ? oli::sd_vec_normalize(oli::sd_vec_subtract(*pt(end), *far)) : std::nullopt;
    if (dir) {
      route_locals(r).start_end = StartEnd{*pt(end), *dir, newest_of(r, "pqparts"), step.lever};
      route_locals(r).start_at.take(route_locals(r).start_end->part);
    }
  }
  undo_step(r, step);
  pop_newest(r, "interpoints");
  r.set("psay", Value((r.get("psay").is_int() ? r.get("psay").as_int() : 1) - 1));
  if (n == 1) {
    // Back to the start point: whatever is left of the run goes.
    while (count_of(r, "wfsegments") > 0) {
      Value pair = pop_newest(r, "wfsegments");
      if (pair.is_list() && !pair.as_list().empty()) delete_edge(pair.as_list()[0]);
    }
    while (count_of(r, "pqparts") > 0) delete_part(pop_newest(r, "pqparts"));
    r.set("filletwas", Value(false));
    oli::sd_delete_polestar(r.get("polestar1"));
    r.set("polestar1", {});
    r.set("interpoints", Value(List{}));
    r.set("lastsegment", {});
    r.set("pqparts", Value(List{}));
    r.set("wfsegments", Value(List{}));
    r.set("leg_start", {});
    r.set("psay", Value(0));
    forget_steps(r);
    r.set_visible("tit0", true);
    Status st;
    st.value = r.get("allstartp");
    st.visible = true;
    r.set_status("pnt1", st);
    r.set_enabled("connection_part", true);
    return {};
  }
  restore_wp(r.get("curwp"));
  if (r.get("polestaryes").truthy()) r.set_value("anchor1", r.get("oldpnt1"));
  return {};
}

}  // namespace fv_polygon_pipe
