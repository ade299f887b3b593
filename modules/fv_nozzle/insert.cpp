// Inserting the nozzle into a straight pipe, and the buttons that work on the
// inserted nozzle: move along the pipe, turn about it, tilt along it, punch
// its bore through the pipe wall.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fv/nozzle_hole.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_clock.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/rotation.hpp"
#include "fv/standing.hpp"
#include "fv/tables.hpp"
#include "fv/temp_objects.hpp"
#include "fv/tracked_build.hpp"
#include "host/vec.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "nozzle.hpp"

namespace fv_nozzle {

using host::List;
using host::Point3;
using host::Value;

namespace {

void release_pick(Run& r) { fv::clear_pick(r, "insert_to_part", {"for-pipe", "refface"}); }

Point3 unit(const Point3& v) { return oli::sd_vec_normalize(v).value_or(v); }

bool parallel(const Point3& a, const Point3& b) { return oli::sd_vec_length(host::cross(unit(a), unit(b))) < 1e-9; }

// A nozzle of outside diameter dy wider than a straight of outside radius rad.
std::optional<std::string> width_problem(double rad, std::optional<double> dy) {
  if (!dy || !(rad < *dy / 2)) return std::nullopt;
  return host::format("Selected nozzle diameter is too big for this pipe !~%~%Please select a smaller nozzle "
                      "diameter !~%~%~a > ~a",
                      {Value(*dy), Value(host::shown_length(2 * rad))});
}

// Whether a nozzle of outside radius half at the foot F on a straight between
// its end centres P1 and P2 stands more than half from both ends: the room its
// insertion demands, which moving it along the pipe keeps.
bool has_room(const Point3& F, const Point3& P1, const Point3& P2, double half) {
  const Point3 D = unit(oli::sd_vec_subtract(P1, P2));
  const double v1 = host::dot(oli::sd_vec_subtract(P1, F), D), v2 = host::dot(oli::sd_vec_subtract(P2, F), D);
  return std::abs(v1) > half && std::abs(v2) > half && (v1 > 0) != (v2 > 0);
}

// What keeps a nozzle of outside diameter dy and length len (either unknown),
// leaning with the cosine lean to the pipe's axis, from reaching out of a
// straight of outside radius rad: its end's rim comes nearest the axis at
// len sin - dy/2 |cos|, which must exceed rad.
std::optional<std::string> reach_problem(double rad, std::optional<double> dy, std::optional<double> len,
                                         double lean) {
  if (!len) return std::nullopt;
  const double c = std::abs(lean), s = std::sqrt(std::max(0.0, 1 - c * c));
  if (c < 1e-9) {
    if (*len > rad) return std::nullopt;
    // The length is measured from the pipe's centre line: the nozzle must reach out of the pipe.
    return host::format("The nozzle length ~a must be bigger than ~a, the outside radius of the pipe it stands on !",
                        {Value(*len), Value(host::shown_length(rad))});
  }
  const double need = (rad + dy.value_or(0.0) / 2 * c) / s;
  if (*len > need) return std::nullopt;
  return host::format("The nozzle length ~a must be bigger than ~a: leaning so, its end would stay inside the pipe "
                      "it stands on !",
                      {Value(*len), Value(host::shown_length(need))});
}

// What keeps a nozzle of outside diameter dy and length len (either unknown),
// leaning so, from standing at the foot F on a straight of outside radius rad
// between its end centres P1 and P2, or nullopt.
std::optional<std::string> fit_problem(double rad, const Point3& F, const Point3& P1, const Point3& P2,
                                       std::optional<double> dy, std::optional<double> len, double lean = 0) {
  if (auto problem = width_problem(rad, dy)) return problem;
  if (!has_room(F, P1, P2, dy.value_or(0.0) / 2))
    return std::string("There is not enough space to insert a nozzle on this straight at the selected position ");
  return reach_problem(rad, dy, len, lean);
}

// The outside diameter of key's rows in the straight table (the first of the file), or nullopt.
std::optional<double> outside_diameter_of(const Value& key) {
  std::optional<double> dy;
  if (!key.is_text()) return dy;
  for (const auto& row : fv::all_straights())  // newest first: the last match is the file's first
    if (row.d1 == key.as_text())
      if (auto d = fv::table_number(row, &fv::straight_all::dy)) dy = d;
  return dy;
}

}  // namespace

std::optional<std::string> standing_problem(const fv::SizeCells& c) {
  Run& r = c.run();
  auto& l = r.locals<NozzleLocals>();
  const Point3* foot = l.old_origin.point3_if();
  const Point3* p1 = l.straight_cen1.point3_if();
  const Point3* p2 = l.straight_cen2.point3_if();
  if (l.our_part.is_nil() || l.punch_part.is_nil() || !foot || !p1 || !p2) return std::nullopt;
  const Value& key = c.get("pipe_dia1");
  const auto dy = key == r.get("pipe_dia1") ? c.number("pipe_dy") : outside_diameter_of(key);
  const auto dir = nozzle_direction(r);
  const double lean = dir ? host::dot(*dir, unit(oli::sd_vec_subtract(*p1, *p2))) : 0.0;
  return fit_problem(l.pipe_radius, *foot, *p1, *p2, dy, c.number("pipelen"), lean);
}

std::optional<std::string> direction_problem(Run& r, const Point3& dir, bool tilted) {
  auto& l = r.locals<NozzleLocals>();
  const Point3* axis = l.move_dir.point3_if();
  if (l.punch_part.is_nil() || !axis) return std::nullopt;
  if (parallel(dir, *axis))
    return std::string(tilted ? "Cannot tilt nozzle ! - It would be parallel to pipe !"
                              : "Cannot turn nozzle into this direction ! - It would be parallel to pipe !");
  return reach_problem(l.pipe_radius, number_of(r.get("pipe_dy")), number_of(r.get("pipelen")),
                       host::dot(unit(dir), unit(*axis)));
}

namespace {

// Where the pick of insert_to_part puts a nozzle: the straight picked, its
// outside radius, the foot on its axis, its end centres and the side picked.
struct Insertion {
  Value part;
  double rad = 0;
  Point3 F, P1, P2, side;
};

// The insertion the pick asks for, or a refusal no size mends (nullopt after
// showing it).
std::optional<Insertion> read_insertion(Run& r) {
  const Value sel = r.get("insert_to_part");
  const List& pick = sel.is_list() ? sel.as_list() : List{};
  const Value face = pick.size() > 0 ? pick[0] : Value();
  const Point3* at = pick.size() > 1 ? pick[1].point3_if() : nullptr;
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  if (!at || fv::kind_of(part) != "STRAIGHT") {
    host::show_refusal(
        host::format("Not a Fluvane straight pipe !~%Please select position and direction manually !", {}));
    return std::nullopt;
  }
  auto g = oli::sd_inq_geo_props(face);
  if (!g || g->kind != host::GeoRecord::Kind::Cylinder) return std::nullopt;
  const Value mids = fv::get_both_midpnts(part);
  if (!mids.is_list()) return std::nullopt;
  Insertion in{part, k2::sd_cylinder_radius(*g), {}, mids.as_list()[0].as_point3(), mids.as_list()[1].as_point3(), {}};
  // The foot of the pick on the axis; the nozzle stands there, square to the
  // pipe, towards the picked side.
  const Point3 D = unit(oli::sd_vec_subtract(in.P1, in.P2));
  in.F = host::foot_on_line(*at, in.P2, D);
  // The straight's axis found through its typed direction over its length.
  const auto side = fv::picked_side(D, in.F, *at, oli::sd_vec_length(oli::sd_vec_subtract(in.P1, in.P2)));
  if (!side) {
    host::show_refusal("There is not enough space to insert a nozzle on this straight at the selected position ");
    return std::nullopt;
  }
  in.side = *side;
  return in;
}

// What keeps a nozzle of the panel's sizes from standing where the pick puts it.
std::optional<std::string> insertion_problem(Run& r, const Insertion& in) {
  return fit_problem(in.rad, in.F, in.P1, in.P2, number_of(r.get("pipe_dy")), number_of(r.get("pipelen")));
}

}  // namespace

std::optional<std::string> waiting_insertion_problem(Run& r) {
  if (!r.locals<NozzleLocals>().our_part.is_nil() || !r.get("insert_to_part").is_list()) return std::nullopt;
  const auto in = read_insertion(r);
  if (!in) return std::nullopt;
  return insertion_problem(r, *in);
}

// A pick the panel's sizes cannot stand on waits for sizes that fit (a size
// typed then inserts there) while no nozzle is built; one no size mends, or
// one beside a nozzle built, is released.
Value on_insert(Run& r, bool) {
  auto& l = r.locals<NozzleLocals>();
  for (const char* v : {"ref-plane", "dist1"}) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
  const auto in = read_insertion(r);
  if (!in) return release_pick(r), Value();
  if (auto problem = insertion_problem(r, *in)) {
    host::show_refusal(*problem);
    if (!l.our_part.is_nil()) release_pick(r);
    return {};
  }
  const Value part = in->part;
  const double rad = in->rad;
  const Point3 F = in->F, P1 = in->P1, P2 = in->P2, side = in->side;
  // Fit passed: the insertion state is taken over only now.
  const Value owner = oli::sd_inq_parent_obj(part);
  const Value saved_owner = r.get("pipe_owner");
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  const Value saved_color = l.parts_color;
  l.parts_color = fv::own_color(part);
  r.set("origin", Value(F));
  r.value_to_gui("origin");
  fv::set_direction(r, "zdir", List{Value(side), Value(F), Value(0)});
  release_pick(r);
  const Value saved[] = {l.straight_cen1, l.straight_cen2};
  l.straight_cen1 = Value(P1);
  l.straight_cen2 = Value(P2);
  const Value nozzle = create_nozzle(r);
  if (nozzle.is_nil()) {
    l.straight_cen1 = saved[0];
    l.straight_cen2 = saved[1];
    l.parts_color = saved_color;
    r.set("pipe_owner", saved_owner);
    r.value_to_gui("pipe_owner");
    return {};
  }
  l.punch_part = part;
  l.pipe_radius = rad;
  l.move_dir = Value(oli::sd_vec_subtract(P1, P2));
  l.tilt = 0;
  enable_positioning(r, true);
  // The positioning options open for the inserted nozzle.
  r.set_visible("options-for-insert", true);
  fv::show_positioning_options(r, true);
  return nozzle;
}

Value move_nozzle(Run& r, double step) {
  auto& l = r.locals<NozzleLocals>();
  const Point3* move = l.move_dir.point3_if();
  if (l.our_part.is_nil() || !move || l.punch_part.is_nil()) return {};
  // A step of no length as typed leaves the nozzle where it stands.
  if (host::step_is_none(step)) return Value(true);
  // The room its insertion demanded: a nozzle moved off its pipe's end would punch a notch or nothing.
  const Point3* foot = l.old_origin.point3_if();
  const Point3 *p1 = l.straight_cen1.point3_if(), *p2 = l.straight_cen2.point3_if();
  const double half = number_of(r.get("pipe_dy")).value_or(0.0) / 2;
  if (foot && p1 && p2 && !has_room(oli::sd_vec_add(*foot, oli::sd_vec_scale(unit(*move), step)), *p1, *p2, half)) {
    host::show_refusal(host::format("Moved so, the nozzle would leave its pipe: its axis must stay more than ~a from "
                                    "both pipe ends - the nozzle is not moved !",
                                    {Value(host::shown_length(half))}));
    return {};
  }
  const auto res = frame2::guard([&] {
    elan::position_pa_translate(l.our_part, *move, step);
    return Value(true);
  });
  if (res && l.old_origin.is_point3())
    l.old_origin = Value(oli::sd_vec_add(l.old_origin.as_point3(), oli::sd_vec_scale(unit(*move), step)));
  return res.value;
}

Value rotate_nozzle(Run& r, int sense) {
  auto& l = r.locals<NozzleLocals>();
  if (l.punch_part.is_nil()) return {};
  return fv::rotate_placed_part(l.our_part, l.old_origin, l.rotvec, number_of(r.get("delang")).value_or(0.0), sense);
}

// Leans the nozzle along its pipe about its base point; a lean that lays it
// along the pipe is refused and turned back.
Value tilt_nozzle(Run& r, int sense) {
  auto& l = r.locals<NozzleLocals>();
  const Point3* axis = l.move_dir.point3_if();
  if (l.our_part.is_nil() || l.punch_part.is_nil() || !axis) return {};
  const auto ref = get_nozzle_ref_pnt(r);
  const auto dir = nozzle_direction(r);
  if (!ref || !dir) return {};
  const double step = (sense == 1 ? 1 : -1) * number_of(r.get("delang2")).value_or(0.0);
  // About the normal of the plane of pipe axis and nozzle: positive leans
  // towards the pipe's first end.
  const Point3 n = host::cross(*dir, unit(*axis));
  if (oli::sd_vec_length(n) < 1e-9) return {};
  const auto turn = [&](double a) {
    return frame2::guard([&] {
      elan::position_pa_rotate_pt_dir(l.our_part, *ref, unit(n), a);
      return Value(true);
    });
  };
  if (!turn(step)) return {};
  const auto after = nozzle_direction(r);
  const auto problem = after ? direction_problem(r, *after, true) : std::nullopt;
  if (!after || problem) {
    host::show_refusal(problem.value_or("Cannot tilt nozzle ! - It would be parallel to pipe !"));
    turn(-step);
    return {};
  }
  l.tilt += step;
  return Value(true);
}

Value reread_nozzle(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  if (!fv::TrackedBuild::alive(l.our_part)) {
    l.our_part = Value();
    clear_insertion(r);
    return {};
  }
  if (l.punch_part.is_nil()) {
    // Placed freely: its base is the end nearest where it was built.
    const std::vector<Point3> ends = fv::circle_centres(l.our_part);
    if (const Point3* o = l.old_origin.point3_if(); o && ends.size() == 2)
      l.old_origin = Value(oli::sd_vec_length(oli::sd_vec_subtract(ends[0], *o)) <=
                                   oli::sd_vec_length(oli::sd_vec_subtract(ends[1], *o))
                               ? ends[0]
                               : ends[1]);
    return {};
  }
  const auto on = fv::nozzle_on(l.our_part);
  const Value mids = on ? fv::get_both_midpnts(on->on) : Value();
  if (!on || on->punched || !mids.is_list()) {
    // On no straight any more, or punched by another command: nothing here works on it.
    if (on && on->punched) l.our_part = Value();
    clear_insertion(r);
    return {};
  }
  const Point3 P1 = mids.as_list()[0].as_point3(), P2 = mids.as_list()[1].as_point3();
  l.punch_part = on->on;
  l.pipe_radius = on->on_radius;
  l.straight_cen1 = Value(P1);
  l.straight_cen2 = Value(P2);
  l.move_dir = l.rotvec = Value(oli::sd_vec_subtract(P1, P2));
  l.old_origin = Value(on->at);
  enable_positioning(r, true);
  return {};
}

namespace {

// Whether the hole the nozzle's filled tube cuts lies wholly between its
// pipe's end planes.
bool hole_within_pipe(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  const Point3 *p1 = l.straight_cen1.point3_if(), *p2 = l.straight_cen2.point3_if();
  const auto base = get_nozzle_ref_pnt(r);
  const auto dir = nozzle_direction(r);
  // Where the nozzle cannot be told, the punch itself says why.
  if (!p1 || !p2 || !base || !dir) return true;
  const Point3 D = unit(oli::sd_vec_subtract(*p1, *p2));
  const double rho = fv::nozzle_outside_radius(l.our_part);
  const auto span = fv::hole_span(unit(*dir), D, l.pipe_radius, rho);
  if (!span || rho <= 0) return false;
  const double z = host::dot(oli::sd_vec_subtract(*base, *p2), D), length = host::dot(oli::sd_vec_subtract(*p1, *p2), D);
  return z + span->lo > 0 && z + span->hi < length;
}

}  // namespace

// Takes the nozzle's filled tube out of the pipe. A refused cut (the host's
// text shown) leaves the pipe as it was and the nozzle unpunched, still
// worked on by the buttons.
Value punch_hole(Run& r) {
  auto& l = r.locals<NozzleLocals>();
  if (l.our_part.is_nil() || l.punch_part.is_nil()) return {};
  // A hole reaching an end plane would be a notch in the pipe's end, or nothing where the nozzle stands beyond it.
  if (!hole_within_pipe(r)) {
    host::show_refusal("The nozzle's hole would reach beyond an end of its pipe - no hole is punched !");
    return {};
  }
  if (!fv::punch_nozzle_hole(l.punch_part, l.our_part)) return {};
  k2_ui::check_part(l.punch_part);
  // The punched nozzle is finished: it stays, and nothing works on it any more.
  l.our_part = Value();
  clear_insertion(r);
  return Value(true);
}

}  // namespace fv_nozzle
