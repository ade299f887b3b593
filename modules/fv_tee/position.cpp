// Positioning an inserted tee along its straight: reference workplanes on a
// straight or an elbow, the distance from a reference plane, level with
// another pipe's axis, and steps; the cut pipe ends move with the tee.
#include <algorithm>
#include <cmath>

#include "fv/parts.hpp"
#include "fv/reference_planes.hpp"
#include "fv/standing.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/seltype.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "tee.hpp"

namespace fv_tee {

using host::List;
using host::Point2;
using host::Point3;
using host::Value;

namespace {

Point3 unit(const Point3& v) { return oli::sd_vec_normalize(v).value_or(v); }

std::optional<Point3> move_direction(Run& r) {
  const Value& d = r.locals<TeeLocals>().move_dir;
  if (const Point3* p = d.point3_if()) return *p;
  return std::nullopt;
}

// Signed distance of p from the plane of wp (its w coordinate).
double plane_z(const Value& wp, const Point3& p) {
  return oli::sd_vec_xform(Value(p), host::Space::global(), host::Space::of(wp)).as_point3().z;
}

void clear_refface(Run& r) { fv::clear_pick(r, "refface", {"connection_part", "for-pipe", "insert_to_part"}); }

// The distance of the tee from the plane: zero-step moves are fine, a plane
// parallel to the move direction cannot be reached.
std::optional<double> step_to_distance(const Value& plane, const Point3& ref, const Point3& move, double dist) {
  const Point3 n = oli::sd_inq_wp_w_dir(plane).as_point3();
  const double along = host::dot(unit(move), unit(n));
  if (std::abs(along) < 1e-9) return std::nullopt;
  const double z0 = plane_z(plane, ref);
  const double target = z0 < 0 ? -dist : dist;
  return (target - z0) / along;
}

}  // namespace

std::optional<Point3> get_tee_ref_pnt(Run& r) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  if (!move) return std::nullopt;
  const std::vector<Point3> centres = fv::circle_centres(l.our_part);  // newest first
  if (centres.empty()) {
    host::show_refusal("Cannot find Tee to move (2) !");
    return std::nullopt;
  }
  if (centres.size() != 3) {
    host::show_refusal(host::format("3 Center points on Tee expected but came ~a!",
                                    {Value(static_cast<int>(centres.size()))}));
    return std::nullopt;
  }
  for (const auto& [i, j] : {std::pair{0, 1}, {0, 2}, {1, 2}})
    if (const Point3 run = oli::sd_vec_subtract(centres[i], centres[j]);
        host::directions_parallel(run, *move, oli::sd_vec_length(run)))
      return oli::sd_vec_scale(oli::sd_vec_add(centres[i], centres[j]), 0.5);
  host::show_refusal("Cannot find Tee parallel to move direction !");
  return std::nullopt;
}

// Whether each cut piece keeps a length: more than where its far end is
// known, found through the straight's typed direction over the straight.
bool pieces_keep_length(const List& pieces) {
  std::vector<std::pair<Point3, Point3>> ends;
  std::vector<Point3> all;
  for (const Value& p : pieces) {
    const Value mids = fv::get_both_midpnts(p);
    if (!mids.is_list() || mids.as_list().size() != 2) return false;
    ends.emplace_back(mids.as_list()[0].as_point3(), mids.as_list()[1].as_point3());
    all.push_back(ends.back().first), all.push_back(ends.back().second);
  }
  const double lever = host::farthest_apart(all);
  return std::all_of(ends.begin(), ends.end(), [&](const auto& e) {
    return host::piece_long_enough(oli::sd_vec_length(oli::sd_vec_subtract(e.first, e.second)), lever);
  });
}

Value move_tee(Run& r, double step) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  if (l.our_part.is_nil() || !move) return {};
  // A distance or pipe the tee stands at already, as typed, asks a step of
  // no length: the tee stays, as the stretch keeps a target level with it.
  if (host::step_is_none(step)) return Value(true);
  // What stands on the pieces stays on them; their shells' ends at the gap move with the pipe ends.
  List faces = l.move_faces;
  std::vector<std::string> refusals;
  for (const Value& f : l.move_faces) {
    const List circles = oli::get_selection_by_face(host::SelType::Circle3d, f);
    const auto g = circles.empty() ? std::nullopt : oli::sd_inq_geo_props(circles.front(), host::Space::global());
    if (!g) continue;
    const fv::EndMove m = fv::end_moves(fv::Edit::TeeMove, oli::sd_inq_parent_obj(f), g->center, unit(*move), step);
    refusals.insert(refusals.end(), m.refusals.begin(), m.refusals.end());
    for (const Value& s : m.shell_faces) faces.push_back(s);
  }
  // What stands on the tee goes with it; a part on its branch would stay behind.
  const fv::Motion m = fv::translation(*move, step);
  const fv::Carried c = fv::carried_with(fv::Edit::TeeMove, List{l.our_part}, m, l.cut_pieces);
  refusals.insert(refusals.end(), c.refusals.begin(), c.refusals.end());
  if (fv::refuse_edit(fv::Edit::TeeMove, refusals)) return {};
  const fv::EditScope asked;
  List moving{l.our_part};
  for (const Value& t : c.tops) moving.push_back(t);
  // The tee first; the pipe ends follow, or the tee goes back.
  const auto res = frame2::guard([&] {
    elan::position_pa_translate(Value(moving), *move, step);
    return Value(true);
  });
  if (!res) return {};
  if (!l.move_faces.empty()) {
    const bool moved = frame2::guard_silent([&] {
                         k2_ui::move_faces(Value(faces), *move, step);
                         return Value(true);
                       }).ok;
    // A step onto a piece's far end leaves it no length: refused, not kept as a sliver.
    const bool kept = moved && pieces_keep_length(l.cut_pieces);
    if (!kept) {
      host::show_refusal("Move not possible !");
      frame2::guard_silent([&] {
        if (moved) k2_ui::move_faces(Value(faces), *move, -step);
        elan::position_pa_translate(Value(moving), *move, -step);
        return Value(true);
      });
      return {};
    }
    for (const auto& p : l.cut_pieces) fv::renew_length(p);
  }
  remember_changed_owner(r, oli::sd_inq_parent_obj(l.our_part));
  return res.value;
}


Value on_refface(Run& r, bool) {
  fv::reference_planes_on_refface(r, move_direction(r), {r.locals<TeeLocals>().del_wps, clear_refface});
  return {};
}

Value on_ref_plane(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  if (l.our_part.is_nil()) {
    host::show_refusal("Cannot find Tee to move !");
    return {};
  }
  if (!move_direction(r)) return {};
  const auto ref = get_tee_ref_pnt(r);
  if (!ref) {
    host::show_refusal("Cannot find Tee to move (2) !");
    r.set("dist1", Value());
    r.value_to_gui("dist1");
    return {};
  }
  r.set("dist1", Value(std::abs(plane_z(r.get("ref-plane"), *ref))));
  r.value_to_gui("dist1");
  return frame2::guard([&] {
           elan::current_wp(r.get("ref-plane"));
           return Value(true);
         })
      .value;
}

Value on_dist1(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  std::optional<Point3> ref;
  if (l.our_part.is_nil()) {
    host::show_refusal("Cannot find Tee to move !");
  } else if (r.get("ref-plane").is_nil()) {
    host::show_refusal("Select first a referance plane");
  } else if (move && !(ref = get_tee_ref_pnt(r))) {
    host::show_refusal("Cannot find Tee to move (2) !");
  } else if (move) {
    const auto step = step_to_distance(r.get("ref-plane"), *ref, *move, number_of(r.get("dist1")).value_or(0.0));
    if (step) return move_tee(r, *step);
    host::show_refusal("The reference plane lies along the move direction: this distance cannot be reached !");
  }
  r.set("dist1", Value());
  r.value_to_gui("dist1");
  return {};
}

Value on_for_pipe(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  const auto move = move_direction(r);
  Value result;
  if (l.our_part.is_nil()) {
    host::show_refusal("Cannot find Tee to move !");
  } else if (move) {
    if (const auto ref = get_tee_ref_pnt(r); !ref) {
      host::show_refusal("Cannot find Tee to move (2) !");
    } else if (const Value mids = fv::get_both_midpnts(oli::sd_inq_parent_obj(r.get("for-pipe"))); !mids.is_list()) {
      host::show_refusal("Cannot find 2 mid points on pipe !");
    } else {
      const Point3 u = unit(*move);
      const double z1 = host::dot(oli::sd_vec_subtract(mids.as_list()[0].as_point3(), *ref), u);
      const double z2 = host::dot(oli::sd_vec_subtract(mids.as_list()[1].as_point3(), *ref), u);
      if (host::positions_level(mids.as_list()[0].as_point3(), mids.as_list()[1].as_point3(), u))
        result = move_tee(r, (z1 + z2) / 2);
      else
        host::show_refusal(
            "There is not a single solution ! This pipe cannot be used to calculate the distance !");
    }
  }
  fv::clear_pick(r, "for-pipe", {"connection_part", "refface", "insert_to_part"});
  return result;
}

}  // namespace fv_tee
