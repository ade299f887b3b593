// The rules a typed size obeys, the rules every table row obeys: an outside
// diameter and a wall are greater than 0, the wall below half the diameter,
// and every other size within the limits its part's geometry sets. A dialog
// attaches them to its size variables (Var::obeys), so the engine refuses a
// typed size that breaks one where it is typed, with the rule's text, before
// anything is stored or built; a build checks the sizes it is built with
// against the same rule and text.
//
// Where it is typed a size is judged only against what no later input
// changes while it stays: its own limits, and what its command holds apart
// from the panel (the pipe a nozzle stands on). A rule over several sizes
// (sizes_rule) sees the typed size alone, every other cell unknown: a length
// typed before the pick that sets the diameter, or a height typed before the
// wheel's diameter, is judged at the build, whatever the order of the inputs.
// A wall against the outside diameter of its table row (wall_rule) is judged
// where it is typed: a new diameter chooses its wall anew.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/dialog/dialog.hpp"

namespace fv {

// How a pipe size's message reads: the shared texts, or, for the commands
// whose own wording names them, the wall and the diameter as given.
enum class SizeText { Plain, Named };

// "The outside diameter must be greater than 0 !" or "The wall thickness must
// be greater than 0 and less than half the outside diameter !" for the first
// rule dy and t break (either may be unknown), else nullopt. Named, the wall's
// text is "The wall thickness 40.0 must be greater than 0 and below half the
// outside diameter 60.3 !" ("... must be greater than 0 !" without a diameter).
std::optional<std::string> pipe_size_problem(std::optional<double> dy, std::optional<double> t,
                                             SizeText text = SizeText::Plain);

// A typed wall, against the outside diameter its table row set in
// diameter_cell (when a number): a new diameter sets the wall anew.
host::dialog::TypedRule wall_rule(std::string diameter_cell, SizeText text = SizeText::Plain);
// A typed size that must be greater than 0: "The <what> must be greater than 0 !".
host::dialog::TypedRule positive_rule(std::string what);
// A typed size a profile is drawn from (a rod's diameter, a marker's size):
// above the host's tolerance for typed positions (1e-3 mm), within which its
// outline's points meet: "The <what> 0.0001 must be bigger than 0.001 to be drawn !".
host::dialog::TypedRule drawn_size_rule(std::string what);
// A typed number alone: problem's text for a number it refuses.
host::dialog::TypedRule number_rule(std::function<std::optional<std::string>(double)> problem);

// "Edited" of a part whose sizes may be typed: 1 exactly when a typed size is
// in use. A size the designer typed marks it (its handler runs, the rule having
// passed, with without_feedback false); sizes set from code do not, and going
// back to the table's sizes clears it. Switching Edit on alone marks nothing.
class EditedMark {
 public:
  void typed(bool without_feedback) {
    if (!without_feedback) on_ = true;
  }
  void set(bool on) { on_ = on; }
  bool on() const { return on_; }
  host::Value value() const { return host::Value(static_cast<std::int64_t>(on_ ? 1 : 0)); }

 private:
  bool on_ = false;
};

// The cells a size rule reads. Built from the run alone, they are the run's
// cells, as a build checks them; built for a value being typed, they hold that
// value alone and every other cell reads as unknown (nil): the value is
// judged by its own limits, and against the others at the build.
class SizeCells {
 public:
  explicit SizeCells(host::dialog::Run& r) : r_(r) {}
  SizeCells(host::dialog::Run& r, std::string_view typed_var, const host::Value& typed)
      : r_(r), typed_var_(typed_var), typed_(&typed) {}
  const host::Value& get(std::string_view var) const {
    if (!typed_) return r_.get(var);
    return var == typed_var_ ? *typed_ : unknown_;
  }
  std::optional<double> number(std::string_view var) const;
  host::dialog::Run& run() const { return r_; }

 private:
  host::dialog::Run& r_;
  std::string_view typed_var_;
  const host::Value* typed_ = nullptr;
  host::Value unknown_;
};

// What is wrong with a set of sizes (a message naming the size to change), or
// nullopt; a size a cell does not hold leaves out the rules it takes part in.
using SizeProblem = std::function<std::optional<std::string>(const SizeCells&)>;
// The rule of var: its typed value, alone, must leave problem nothing to say.
host::dialog::TypedRule sizes_rule(std::string var, SizeProblem problem);

}  // namespace fv
