// The two dimension dialogs: "Dimension Straight Pipe" (pipe faces or an
// assembly, the value and running total, text size and distance) and
// "Delete Dimension" (a dimension or an assembly). Both keep what they did at
// OK and Cancel alike.
#include "dimension.hpp"
#include "fv/dialog_helpers.hpp"
#include "fv/dialog_start.hpp"
#include "fv/placement_dialog.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/doc3d.hpp"
#include "host/kernel.hpp"

namespace fv_dimension {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

// Defines two dialogs whose picks take effect at once through the handlers below; neither
// definition has an OK step of its own. In the dimension dialog an assembly is turned into a list
// of faces and sent through "pipes", so both kinds of pick end in dimension_pipes. That function
// leaves the new dimensions in DimensionLocals, where on_text_size finds them when the size
// changes. The two handlers of the delete dialog call the deletion functions directly and share no
// state.
DimensionLocals& locals(Run& r) { return r.locals<DimensionLocals>(); }

// The assembly input: every straight of the tree goes to "pipes" at once.
Value on_assembly(Run& r, bool) {
  const Value assy = r.get("assy");
  // "assy" must still be set while this line runs: dimension_pipes shows its count of unprocessed
  // straights only when "assy" is not nil. Clearing the field first would lose that report.
  if (!assy.is_nil()) r.set_value("pipes", straight_faces(r, assy));
  r.set("assy", Value());
  r.value_to_gui("assy");
  return {};
}

// Text and arrow size of the latest batch only.
Value on_text_size(Run& r, bool) {
  const Value size = r.get("text_size");
  if (!size.is_number()) return {};
  for (const Value& anno : locals(r).our_annos)
    frame2::guard([&] {
      doc3d::doc3d_change_anno_settings(anno, size.as_number(), size.as_number());
      return Value(true);
    });
  return {};
}

// Only the sum restarts. The placed dimensions and "itsval" stay, and the next pipe is added to 0.
Value on_reset(Run& r) {
  r.set("totval", Value(0));
  r.value_to_gui("totval");
  return {};
}

Value on_dimension_picked(Run& r, bool) {
  const Value anno = r.get("a_dim");
  if (anno.is_nil()) return {};
  const Value result = delete_dimension(anno);
  fv::clear_pick(r, "a_dim", {});
  return result;
}

Value on_delete_assembly(Run& r, bool) {
  const Value assy = r.get("assy");
  if (!assy.is_nil()) delete_dimensions_of(assy);
  r.set("assy", Value());
  r.value_to_gui("assy");
  return {};
}

}  // namespace

void register_put_dimension() {
  DialogDef d;
  d.name = kPutCommand;
  d.title = "Dimension Straight Pipe";
  d.complete_focus_key = false;
  d.runtime_proposals = true;
  d.declare_locals<DimensionLocals>();
  // The starting values 3.5 for the text and 3 for the distance stand again as fallbacks in
  // dimension_one, so a change here belongs there too.
  d.vars = {
      subtitle("Select Pipe to dimension", "title-195"),
      select("pipes", "Straight", {host::SelType::Cylinder})
          .general()
          .multiple()
          .hilite()
          .preselected()
          .ask("Select straight pipe segment(s) to put dimension")
          .on_input([](Run& r, bool) { return dimension_pipes(r); }),
      subtitle("Select All in Assy", "title-196"),
      select("assy", "Assembly", {host::SelType::Assembly}, "assembly")
          .preselected()
          .satisfies(fv::owner_check)
          .ask("Select assembly to dimension all straight pipes ")
          .on_input(on_assembly),
      subtitle("Measured Value", "title-197"),
      display("itsval", "Value"),
      subtitle("Added", "title-198"),
      button("reset-p", "Reset", on_reset).acts_on([](Run& r) {
        // False for a total that is no number or is exactly 0, when a reset would change nothing.
        const auto total = fv::number_of(r.get("totval"));
        return total && *total != 0;
      }),
      display("totval", "Total").convert("length").init(Value(0)),
      subtitle("Text Parameters", "title-199"),
      positive_length("text_size", "Text Size")
          .with_proposals({"3.5", "5", "7", "10"})
          .init(Value(3.5))
          .on_input(on_text_size),
      positive_length("gap_to_pipe", "Dist to geo")
          .with_proposals({"2", "3", "4", "5", "6", "7", "8", "9", "10"})
          .init(Value(3)),
  };
  // Each key is the field just entered, its list the cells to redraw. "pipes" needs "itsval" and
  // "totval" because dimension_one writes both; "reset-p" leaves out "itsval" because on_reset
  // does not touch it.
  d.dependents = {
      {"pipes", {refresh("pipes"), refresh("itsval"), refresh("totval")}},
      {"assy", {refresh("pipes"), refresh("assy"), refresh("itsval"), refresh("totval")}},
      {"reset-p", {refresh("reset-p"), refresh("totval")}},
      {"text_size", {refresh("text_size")}},
      {"gap_to_pipe", {refresh("gap_to_pipe")}},
  };
  d.on_init = fv::start_real_geometry;
  register_dialog(std::move(d));
}

// Unlike the dimension dialog this one declares no DimensionLocals, and its handlers do not call
// locals(). A handler that needs such state has to come with the declaration.
void register_delete_dimension() {
  DialogDef d;
  d.name = kDeleteCommand;
  d.title = "Delete Dimension";
  d.complete_focus_key = false;
  d.vars = {
      select("a_dim", "Dimension", {host::SelType::Annotation3d})
          .general()
          .hilite()
          .preselected()
          .ask("Select dimension to delete")
          .on_input(on_dimension_picked)
          // The dimension prompt comes back after each deletion.
          .then_queue([](Run&) { return Value::kw("a_dim"); }),
      subtitle("Select All in Assy", "title-200"),
      select("assy", "Assembly", {host::SelType::Assembly}, "assembly")
          .preselected()
          .satisfies(fv::owner_check)
          .ask("Select assembly to delete all dimensions ")
          .on_input(on_delete_assembly),
  };
  d.on_init = fv::start_real_geometry;
  register_dialog(std::move(d));
}

}  // namespace fv_dimension
