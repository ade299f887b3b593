/*
 * Range checks that hold coordinates and sizes to one model extent, and the text that refuses a
 * value beyond it.
 */
#include "fv/limits.hpp"

#include <cmath>

#include "host/format.hpp"
#include "host/vec.hpp"

namespace fv {

namespace {
bool inside(double v) { return std::isfinite(v) && std::abs(v) <= kModelExtent; }
}  // namespace

bool inside_model_space(const host::Point3& p) { return inside(p.x) && inside(p.y) && inside(p.z); }

// A size equal to the tolerance is refused, while one equal to the extent passes.
bool buildable_size(double mm) { return inside(mm) && mm > host::tol::point; }

std::string outside_model_space_message(const std::string& what, const host::Value& value) {
  return host::format("The ~a ~a mm is outside the model space (+/- ~a mm) !",
                      {host::Value(what), value, host::Value(kModelExtent)});
}

}  // namespace fv
