// The live preview of the polestar pick: the quickview the drag moves, the
// feedback list handed to the drag's context and back, the callbacks the host
// calls during the drag, and the position and turn read back from it.
#include "dialog.hpp"
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/registry.hpp"
#include "host/vec.hpp"

namespace fv_polygon_pipe {

namespace {

using host::List;

constexpr const char* kFeedbacks = "feedbacks";

// Ends every feedback recorded in the drag's context and empties the record.
Value end_recorded_feedbacks() {
  const Value fbs = pers::get_lav_context(kFeedbacks);
  if (const List* l = fbs.list_if())
    for (const auto& h : *l) oli::sd_end_feedback(h);
  return pers::set_lav_context(kFeedbacks, Value());
}

Value quickview_action(const List& args) {
  frame2::ActionsDisallowed no_actions;
  const Value action = args.empty() ? Value() : args[0];
  if (action.is_keyword("update") || action.is_keyword("destroy")) return end_recorded_feedbacks();
  return {};
}

Value feedback_update(const List& args) {
  frame2::ActionsDisallowed no_actions;
  host::functions().call("destroy-feedback", List{Value(args)});
  return pers::set_lav_context(kFeedbacks, Value());
}

// Ends every feedback handle it is given (a handle or lists of handles, at any
// depth); nothing else.
Value destroy_feedback(const List& args) {
  for (const auto& a : args) {
    if (const List* l = a.list_if())
      destroy_feedback(*l);
    else if (a.truthy())
      oli::sd_end_feedback(a);
  }
  return {};
}

}  // namespace

void register_polestar_callbacks() {
  auto& f = host::functions();
  f.define(kQuickviewAction, quickview_action, kModule);
  f.define(kFeedbackUpdate, feedback_update, kModule);
  if (!f.defined("destroy-feedback")) f.define("destroy-feedback", destroy_feedback, kModule);
}

Value create_polestar_quickview(Run&) {
  return nx::quickview_create(List{Value::kw("qv_lisp"), Value(kQuickviewAction), Value()});
}

Value prepare_polestar_pick(Run& r) {
  r.create_quickview("polestar_pick1");
  r.transfer_to_lav("polestar_pick1");
  host::plist_put(r.fw.lav_context_variable_entered, Value::kw("polestar_pick1"), Value(true));
  return Value(true);
}

Value get_quickview_position1(Run& r, const Value& q) {
  const Value vt = oli::sd_inq_quickview(q, "vector-transform");
  if (!vt.is_plist()) return {};
  const Value t = host::plist_get(vt.as_plist(), Value::kw("translation"));
  if (t.is_nil()) return {};
  return oli::sd_vec_add(r.get("anchor1"), t);
}

Value get_quickview_rotation1(Run& r, const Value& q) {
  const Value angle = oli::sd_inq_quickview(q, "angle");
  if (!angle.is_number()) return {};
  const Value& turn = r.get("anchorturn1");
  return Value((turn.is_number() ? turn.as_number() : 0.0) + angle.as_number());
}

}  // namespace fv_polygon_pipe
