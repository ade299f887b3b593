// The command fv_split_pipe_at_pos: every accepted pick on a straight cuts it
// at once, square to its axis through the pick's foot; the pick re-arms.
// "Delete" deletes a picked part at once. OK and Cancel take nothing back.
#include "fv/connection.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/kernel.hpp"
#include "host/ui.hpp"
#include "host/tree.hpp"
#include "modify.hpp"

namespace fv_modify {

using host::List;
using host::Value;
using namespace host::dialog;

namespace {

// Works through a ladder of checks (kind, two end points, a real point in the pick), and whichever
// branch is taken, the pick is withdrawn at the end, so a refused pick never stays in the field.
Value split_at_pick(Run& r, bool) {
  const Value pick = r.get("aface");
  // The conditional yields a temporary List, which the const reference keeps alive to the end of
  // the function; a pick that is no list reads as an empty one.
  const List& l = pick.is_list() ? pick.as_list() : List{};
  const Value part = l.size() == 2 ? oli::sd_inq_parent_obj(l[0]) : Value();
  if (kind_of(part) != "STRAIGHT") {
    host::show_refusal("Not a straight pipe element from Fluvane !");
  } else if (const auto ends = ends_of(part); !ends) {
    host::show_refusal("Part does not have 2 endpoints!");
  } else if (l[1].is_point3()) {
    // Three outcomes: no value passes without a message here, an empty list is reported as a
    // missed cut, and a filled list has its marks renewed.
    const auto pieces = cut_square(part, *ends, l[1].as_point3());
    if (pieces && pieces->empty()) host::show_refusal("The section did not cut the straight pipe - nothing is split !");
    else if (pieces) renew_marks(part, *pieces);
  }
  withdraw_pick(r, "aface");
  return {};
}

Value delete_picked_part(Run& r, const char* var) {
  const Value part = r.get(var);
  // The field is emptied before the deletion, so it does not keep the part whether the deletion
  // succeeds or fails; the local copy still names it.
  r.set(var, Value());
  r.value_to_gui(var);
  if (part.is_nil()) return {};
  const auto res = frame2::guard([&] {
    elan::delete_3d(part);
    return Value(true);
  });
  return res.ok ? res.value : Value();
}

}  // namespace

// Only a part that may be changed can be picked for deletion.
CheckResult modifiable(Run&, const Value& part) {
  // Only a leading "ok" keyword accepts; an empty verdict is refused too, with an empty message.
  const List verdict = pers::check_modifiable(part, true);
  if (!verdict.empty() && verdict[0].is_keyword("ok")) return CheckResult::ok();
  return CheckResult::error(verdict.size() > 1 && verdict[1].is_text() ? verdict[1].as_text() : "", part);
}

// Gives the file-local deletion to other dialogs as well: fv_split_pipe_with_ref calls it with its
// own variable, "delpart".
Value delete_part_now(Run& r, const char* var) { return delete_picked_part(r, var); }

void register_split_at_pos() {
  DialogDef d;
  d.name = "fv_split_pipe_at_pos";
  d.title = "Split pipe at point";
  d.complete_focus_key = false;
  d.vars = {
      subtitle("Select Pipe", "title-213"),
      select_position("aface", "Pipe", {host::SelType::Cylinder}).general().hilite()
          .ask("Select pipe at splitting point")
          .then_queue([](Run&) { return Value::kw("aface"); })
          .on_input(split_at_pick),
      separator("title-214", "Title-214"),
      button("delnow", "Delete", [](Run& r) { return r.queue("del-part"); }),
      select("del-part", "Del-Part", {host::SelType::Part}, "part").visibility().shown_at_init(std::nullopt, false)
          .checked(modifiable).ask("Select part to delete")
          .on_input([](Run& r, bool) { return delete_part_now(r, "del-part"); }),
  };
  d.on_init = [](Run& r) {
    frame2::guard([] {
      ppg_ui::geometry_mode(Value::kw("real"));
      return Value(true);
    });
    r.disable_must_variable_check();
    return Value();
  };
  d.on_cancel = clear_highlights;
  register_dialog(std::move(d));
}

}  // namespace fv_modify
