// Turning parts about an axis in steps; see rotation.hpp.
#include "fv/rotation.hpp"

#include "fv/dialog_helpers.hpp"
#include "host/dialog/guard.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

namespace fv {

double rotation_angle(int sense, double step) { return sense == 1 ? step : -step; }

host::Value turn_about_axis(Edit edit, const host::List& parts, const host::Point3& origin, const host::Point3& dir,
                            double angle) {
  host::List turned;
  for (const auto& part : parts)
    if (!part.is_nil()) turned.push_back(part);
  if (turned.empty()) return {};
  const Motion m = rotation(origin, dir, angle);
  const Carried c = carried_with(edit, turned, m);
  if (refuse_edit(edit, c.refusals)) return {};
  return move_with(turned, c, m) ? host::Value(true) : host::Value();
}

bool turnable(const host::Value& part, const host::Value& origin, const host::Value& dir) {
  const host::Handle h = host::handle_of(part);
  return h.valid() && host::model().alive(h) && origin.is_point3() && direction_vector(dir).has_value();
}

host::Value rotate_placed_part(const host::Value& part, const host::Value& origin, const host::Value& dir,
                               double step, int sense) {
  const auto v = direction_vector(dir);
  const host::Point3* p = origin.point3_if();
  if (part.is_nil() || !v || !p) return {};
  return turn_about_axis(Edit::TurnPlaced, host::List{part}, *p, *v, rotation_angle(sense, step));
}

void PlacedAt::take(const host::Value& p) {
  part = p;
  at = oli::sd_inq_obj_placement(p).value_or(host::Placement{});
}

std::optional<host::Placement> PlacedAt::moved() const {
  const auto now = oli::sd_inq_obj_placement(part);
  if (!now) return std::nullopt;
  return at.inverse().then(*now);
}

bool PlacedAt::carry(std::initializer_list<host::Value*> points, std::initializer_list<host::Value*> directions) {
  const auto m = moved();
  if (!m) return false;
  for (host::Value* p : points)
    if (const host::Point3* q = p->point3_if()) *p = host::Value(m->apply(*q));
  for (host::Value* d : directions)
    if (const host::Point3* q = d->point3_if()) *d = host::Value(m->apply_vector(*q));
  take(part);
  return true;
}

bool PlacedAt::moved_with(const PlacedAt& other) const {
  const auto a = moved(), b = other.moved();
  if (!a || !b) return false;
  for (const host::Point3& p : {host::Point3{0, 0, 0}, host::Point3{1000, 0, 0}, host::Point3{0, 1000, 0},
                                host::Point3{0, 0, 1000}})
    if (!oli::sd_vec_equal_p(a->apply(p), b->apply(p), 1e-6)) return false;
  return true;
}

}  // namespace fv
