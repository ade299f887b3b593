#include "fv/rotation.hpp"

#include "fv/dialog_helpers.hpp"
#include "host/dialog/guard.hpp"
#include "host/kernel.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Point3;
using host::Value;

Value rotate_placed_part(const Value& part, const Value& origin, const Value& dir, double step, int sense) {
  if (part.is_nil()) return {};
  const auto v = vector_of(dir);
  const Point3* p = origin.point3_if();
  if (!v || !p) return {};
  const double angle = sense == 1 ? step : -step;
  const Point3 a = *p, b = oli::sd_vec_add(*p, *v);
  const auto res = frame2::guard([&] {
    elan::position_pa_rotate(part, a, b, angle);
    return Value(true);
  });
  return res ? res.value : Value();
}

}  // namespace fv
