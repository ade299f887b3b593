// Inserting a tee into a straight pipe: the tee is built in the gap first,
// then the gap is punched out of the straight, which falls into two pieces;
// their cut end faces move with the tee when it is positioned.
#include <cmath>

#include "fv/fitting_finder.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_clock.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/placement_dialog.hpp"
#include "fv/plant_parts.hpp"
#include "fv/standing.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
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

Value find_endface(const Value& part, const Point3& p1, const Point3& p2) {
  List faces;
  frame2::guard_silent([&] {
    faces = oli::get_selection_in_part(host::SelType::Plane, part, false);
    return Value(true);
  });
  host::Nearest<Value> nearest;
  for (const auto& f : faces) {
    const Value q = oli::sd_get_pnt_on_face(f);
    if (!q.is_point3()) continue;
    for (const Point3& p : {p1, p2}) nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(q.as_point3(), p)), f);
  }
  return nearest.best().value_or(Value());
}

namespace {

void clear_pick(Run& r) { fv::clear_pick(r, "insert_to_part", {"connection_part", "for-pipe", "refface"}); }

Point3 unit(const Point3& v) { return oli::sd_vec_normalize(v).value_or(v); }

// A unit vector perpendicular to d, chosen from d alone.
Point3 perpendicular(const Point3& d) {
  const Point3 e = std::abs(d.x) <= std::abs(d.y) && std::abs(d.x) <= std::abs(d.z) ? Point3{1, 0, 0}
                   : std::abs(d.y) <= std::abs(d.z)                                  ? Point3{0, 1, 0}
                                                                                    : Point3{0, 0, 1};
  return unit(host::cross(d, e));
}

}  // namespace

Value on_insert(Run& r, bool) {
  auto& l = r.locals<TeeLocals>();
  for (const char* v : {"ref-plane", "dist1"}) {
    r.set(v, Value());
    r.value_to_gui(v);
  }
  const Value sel = r.get("insert_to_part");
  const List& pick = sel.is_list() ? sel.as_list() : List{};
  const Value face = pick.size() > 0 ? pick[0] : Value();
  const Point3* at = pick.size() > 1 ? pick[1].point3_if() : nullptr;
  const Value part = face.is_nil() ? Value() : oli::sd_inq_parent_obj(face);
  if (!at || fv::kind_of(part) != "STRAIGHT") {
    host::show_refusal(
        host::format("Not a Fluvane straight pipe !~%Please select position and direction manually !", {}));
    clear_pick(r);
    return {};
  }
  const Point3 P = *at;
  // The straight's diameter is taken over, whatever meets its ends; one the tee table lacks is refused.
  if (get_closest_midpoint_and_outside_dir(r, P, part, {.connects = false}).is_nil()) {
    clear_pick(r);
    return {};
  }
  const Value mids = fv::get_both_midpnts(part);
  auto g = oli::sd_inq_geo_props(face);
  const auto c = number_of(r.get("c")), m = number_of(r.get("m"));
  if (!mids.is_list() || !g || g->kind != host::GeoRecord::Kind::Cylinder || !c || !m) {
    clear_pick(r);
    return {};
  }
  const double rad = k2::sd_cylinder_radius(*g);
  const Point3 E1 = mids.as_list()[0].as_point3(), E2 = mids.as_list()[1].as_point3();
  const Point3 D = unit(oli::sd_vec_subtract(E2, E1));
  // The foot of the pick on the axis, and the gap around it: the run of a
  // vertical tee (2c) or the branch and half the run of a horizontal one.
  const Point3 F = host::foot_on_line(P, E1, D);
  const double h = r.get("horp").truthy() ? *m : *c;
  const double y1 = host::dot(oli::sd_vec_subtract(E1, F), D), y2 = host::dot(oli::sd_vec_subtract(E2, F), D);
  // The straight's ends found through its typed direction over its length.
  const double len = oli::sd_vec_length(oli::sd_vec_subtract(E2, E1));
  if (!host::piece_long_enough(std::abs(y1) - h, len) || !host::piece_long_enough(std::abs(y2) - h, len)) {
    host::show_refusal("There is not enough space to insert a tee on this straight at the selected position ");
    clear_pick(r);
    return {};
  }
  // Nothing that stands on the straight may be left over the gap; its shells lose the gap too.
  const std::vector<fv::Standing> standing = fv::standing_on(List{part});
  const double along = host::dot(oli::sd_vec_subtract(F, E1), D);
  if (fv::refuse_edit(fv::Edit::TeeInsert, fv::in_gap(fv::Edit::TeeInsert, standing, along - h, along + h))) {
    clear_pick(r);
    return {};
  }
  const Value owner = oli::sd_inq_parent_obj(part);
  if (!owner.is_nil()) r.set_value("pipe_owner", owner);
  const Point3 A = oli::sd_vec_subtract(F, oli::sd_vec_scale(D, h));
  const Point3 B = oli::sd_vec_add(F, oli::sd_vec_scale(D, h));
  l.parts_color = fv::own_color(part);

  // The tee first, its branch towards the pick: when it cannot be built the
  // straight stays whole.
  r.set("origin", Value(A));
  r.value_to_gui("origin");
  fv::set_direction(r, "zdir", fv::inserted_direction(oli::sd_vec_subtract(B, A), A, fv::picked_side(D, F, P, len)));
  clear_pick(r);
  const Value tee = create_tee(r);
  if (tee.is_nil()) return {};

  // The gap: a slab 2h long and four radii wide through the straight alone.
  const Value W0 = oli::sd_inq_curr_wp();
  const Point3 N = perpendicular(D);
  Value wp, pieces;
  const fv::EditScope asked;  // the insertion's own table answered for the straight and its pieces
  bool cut = frame2::guard([&] {
               wp = elan_ui::create_workplane_pt_dir(F, N, {}, host::cross(D, N));
               return wp;
             }).ok &&
             frame2::guard([&] {
               ppg_ui::rectangle(Point2{-2 * rad, -h}, Point2{2 * rad, h});
               return Value(true);
             }).ok &&
             frame2::guard([&] {
               // The piece at the straight's start keeps its name, as a split's does.
               pieces = Value(elan::punch(
                   {.parts = part, .wp = wp, .keep_wp = true, .keep_profile = false, .pieces_along = D}));
               return pieces;
             }).ok;
  if (!wp.is_nil()) frame2::guard_silent([&] {
      elan::delete_3d(wp);
      return Value(true);
    });
  if (!W0.is_nil()) frame2::guard_silent([&] {
      elan::current_wp(W0);
      return Value(true);
    });
  const Value piece = cut && pieces.is_list() && !pieces.as_list().empty() ? pieces.as_list().front() : Value();
  if (piece.is_nil()) {
    // No half-done insertion: without the cut the tee goes again.
    if (cut) host::show_refusal("The straight could not be cut for the tee !");
    frame2::guard_silent([&] {
      elan::delete_3d(tee);
      return Value(true);
    });
    l.our_part = Value();
    return {};
  }
  fv::renew_length(part);
  fv::renew_length(piece);
  fv::take_gap_out_of_shells(standing, A, B);
  fv::refer_to_pieces(part, pieces.as_list());
  l.move_faces.clear();
  for (const Value& p : {part, piece}) {
    const Value f = find_endface(p, A, B);
    if (!f.is_nil()) l.move_faces.insert(l.move_faces.begin(), f);
  }
  l.cut_pieces = List{part, piece};
  l.move_dir = Value(oli::sd_vec_subtract(A, B));
  l.vert_dir = Value(N);
  remember_changed_owner(r, owner);
  enable_positioning(r, true);
  // The positioning options open for the inserted tee.
  r.set_visible("options-for-insert", true);
  fv::show_positioning_options(r, true);
  return tee;
}

}  // namespace fv_tee
