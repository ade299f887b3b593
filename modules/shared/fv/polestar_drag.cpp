#include "fv/polestar_drag.hpp"

#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/registry.hpp"
#include "host/vec.hpp"

namespace fv {

namespace {

using host::List;
using host::Value;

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

std::string polestar_quickview_action(std::string_view command) {
  return "pers::" + std::string(command) + "-polestar_pick1-quickview-action";
}

std::string polestar_feedback_update(std::string_view command) {
  return "pers::" + std::string(command) + "-polestar_pick1-feedback-update";
}

void register_polestar_drag_callbacks(std::string_view command, std::string_view module) {
  auto& f = host::functions();
  f.define(polestar_quickview_action(command), quickview_action, std::string(module));
  f.define(polestar_feedback_update(command), feedback_update, std::string(module));
  if (!f.defined("destroy-feedback")) f.define("destroy-feedback", destroy_feedback, std::string(module));
}

Value create_polestar_quickview(std::string_view command) {
  return nx::quickview_create(List{Value::kw("qv_lisp"), Value(polestar_quickview_action(command)), Value()});
}

Value prepare_polestar_pick(host::dialog::Run& r) {
  r.create_quickview("polestar_pick1");
  r.transfer_to_lav("polestar_pick1");
  host::plist_put(r.fw.lav_context_variable_entered, Value::kw("polestar_pick1"), Value(true));
  return Value(true);
}

Value finish_polestar_drag(host::dialog::Run& r, bool without_feedback) {
  const Value key = Value::kw("polestar_pick1");
  if (!without_feedback && host::plist_get(r.fw.lav_context_variable_entered, key).truthy()) {
    r.transfer_from_lav("polestar_pick1");
    host::plist_put(r.fw.lav_context_variable_entered, key, Value(false));
  }
  const Value qv = host::plist_get(r.fw.quickviews, key);
  if (r.get("polestar_pick1").is_nil() || qv.is_nil()) return {};
  return qv;
}

std::optional<host::Point3> quickview_translation(const Value& quickview) {
  const Value vt = oli::sd_inq_quickview(quickview, "vector-transform");
  if (!vt.is_plist()) return std::nullopt;
  const Value t = host::plist_get(vt.as_plist(), Value::kw("translation"));
  if (!t.is_point3()) return std::nullopt;
  return t.as_point3();
}

Value get_quickview_position1(host::dialog::Run& r, const Value& quickview) {
  const auto t = quickview_translation(quickview);
  if (!t || !r.get("anchor1").is_point3()) return {};
  return Value(oli::sd_vec_add(r.get("anchor1").as_point3(), *t));
}

}  // namespace fv
