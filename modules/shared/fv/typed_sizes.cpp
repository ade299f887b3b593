#include "fv/typed_sizes.hpp"

#include <utility>

#include "fv/placement_dialog.hpp"

namespace fv {

using host::Value;
using host::dialog::Run;

std::optional<std::string> pipe_size_problem(std::optional<double> dy, std::optional<double> t) {
  if (dy && !(*dy > 0)) return std::string("The outside diameter must be greater than 0 !");
  if (t && (!(*t > 0) || (dy && !(2 * *t < *dy))))
    return std::string("The wall thickness must be greater than 0 and less than half the outside diameter !");
  return std::nullopt;
}

host::dialog::TypedRule outside_diameter_rule(std::string wall_cell) {
  return [wall_cell = std::move(wall_cell)](Run& r, const Value& typed) {
    return pipe_size_problem(number_of(typed), number_of(r.get(wall_cell))).value_or(std::string());
  };
}

host::dialog::TypedRule wall_rule(std::string diameter_cell) {
  return [diameter_cell = std::move(diameter_cell)](Run& r, const Value& typed) {
    const auto t = number_of(typed);
    return pipe_size_problem(number_of(r.get(diameter_cell)), t ? t : std::optional<double>(0.0))
        .value_or(std::string());
  };
}

host::dialog::TypedRule positive_rule(std::string what) {
  return [what = std::move(what)](Run&, const Value& typed) {
    const auto x = number_of(typed);
    return x && *x > 0 ? std::string() : "The " + what + " must be greater than 0 !";
  };
}

}  // namespace fv
