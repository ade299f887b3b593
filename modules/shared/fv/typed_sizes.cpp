/*
 * Builds the rules a dialog runs on a typed size, each a closure answering the refusal text, or an
 * empty string when nothing is wrong. The checks inside answer an optional text, whose nullopt
 * becomes that empty string; positive_rule and drawn_size_rule get this by going through
 * number_rule.
 */
#include "fv/typed_sizes.hpp"

#include <utility>

#include "fv/placement_dialog.hpp"
#include "host/format.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Value;
using host::dialog::Run;

// The diameter is judged first, and an unknown wall passes. With dy 60.3 a wall of 30 passes,
// since 60 is below 60.3, while 40 gives 80 and is refused. The comparisons are written so that
// NaN is refused too.
std::optional<std::string> pipe_size_problem(std::optional<double> dy, std::optional<double> t, SizeText text) {
  if (dy && !(*dy > 0)) return std::string("The outside diameter must be greater than 0 !");
  if (!t || (*t > 0 && (!dy || 2 * *t < *dy))) return std::nullopt;
  if (text == SizeText::Plain)
    return std::string("The wall thickness must be greater than 0 and less than half the outside diameter !");
  if (!dy) return host::format("The wall thickness ~a must be greater than 0 !", {Value(*t)});
  return host::format("The wall thickness ~a must be greater than 0 and below half the outside diameter ~a !",
                      {Value(*t), Value(*dy)});
}

host::dialog::TypedRule wall_rule(std::string diameter_cell, SizeText text) {
  return [diameter_cell = std::move(diameter_cell), text](Run& r, const Value& typed) {
    const auto t = number_of(typed);
    // The diameter is read each time the rule runs. A typed value that yields no number counts as
    // 0 and is refused, where nullopt would pass as an unknown wall.
    return pipe_size_problem(number_of(r.get(diameter_cell)), t ? t : std::optional<double>(0.0), text)
        .value_or(std::string());
  };
}

host::dialog::TypedRule number_rule(std::function<std::optional<std::string>(double)> problem) {
  return [problem = std::move(problem)](Run&, const Value& typed) {
    const auto x = number_of(typed);
    // Unlike in wall_rule, a value that yields no number passes.
    return x ? problem(*x).value_or(std::string()) : std::string();
  };
}

host::dialog::TypedRule positive_rule(std::string what) {
  return number_rule([what = std::move(what)](double x) -> std::optional<std::string> {
    if (x > 0) return std::nullopt;
    return "The " + what + " must be greater than 0 !";
  });
}

host::dialog::TypedRule drawn_size_rule(std::string what) {
  return number_rule([what = std::move(what)](double x) -> std::optional<std::string> {
    if (host::piece_long_enough(x)) return std::nullopt;
    return "The " + what + " " + host::to_display(Value(x)) + " must be bigger than " +
           host::to_display(Value(host::tol::typed)) + " to be drawn !";
  });
}

std::optional<double> SizeCells::number(std::string_view var) const { return number_of(get(var)); }

host::dialog::TypedRule sizes_rule(std::string var, SizeProblem problem) {
  return [var = std::move(var), problem = std::move(problem)](Run& r, const Value& typed) {
    return problem(SizeCells(r, var, typed)).value_or(std::string());
  };
}

}  // namespace fv
