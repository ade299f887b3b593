// Host operations under their host names: pers (on the current run), frame2,
// agent, ui, qualifiers, oli, elan; highlights, callbacks, panel calls.
#include "host/dialog/hostops.hpp"

#include <algorithm>

#include "host/dialog/engine.hpp"
#include "host/dialog/preview.hpp"
#include "host/registry.hpp"
#include "internal.hpp"

using host::List;
using host::PList;
using host::Value;
using host::dialog::Engine;
using host::dialog::kw;
using host::dialog::rec;
using host::dialog::sym;

namespace {

host::dialog::Run& cur() {
  host::dialog::Run* r = host::dialog::current_run();
  if (!r) throw host::HostError("No dialog is running");
  return *r;
}

std::string panel_of(std::string_view command) {
  auto& d = Engine::get().dialogs;
  auto it = d.find(command);
  return it == d.end() ? host::dialog::upper(command) : it->second->panel;
}

}  // namespace

namespace pers {

Value value_to_gui(std::string_view var, const host::dialog::Gui& o) { return cur().value_to_gui(var, o); }
Value sd_set_variable_status(std::string_view var, const host::dialog::Status& s) { return cur().set_status(var, s); }
List sd_set_range(std::string_view var, List range) { return cur().set_range(var, std::move(range)); }
bool set_variable_sensitivity(std::string_view var, std::optional<bool> flag) { return cur().set_sensitivity(var, flag); }
bool variable_enabled_p(std::string_view var, bool display_error) { return cur().enabled(var, display_error); }
List track_variable_optional(std::string_view var, bool flag) { return cur().track_optional(var, flag); }
Value track_dynamic_variable_visibility(std::string_view var, bool flag) { return cur().track_visibility(var, flag); }
void sd_disable_must_variable_check() { cur().disable_must_variable_check(); }
Value must_check_transition(const Value& kind) { return cur().must_check_transition(kind); }
Value check_dialog_callbacks(const Value& kind) { return cur().check_callbacks(kind); }
Value update_pds_initialization(const Value& key) { return cur().update_pds_initialization(key); }
Value sd_create_quickview(std::string_view var) { return cur().create_quickview(var); }
Value sd_delete_quickview(std::string_view var) { return cur().delete_quickview(var); }
Value transfer_accessed_variables_from_ar_to_lav_context(std::string_view var) { return cur().transfer_to_lav(var); }
Value transfer_modified_variables_from_lav_context_to_ar(std::string_view var) { return cur().transfer_from_lav(var); }
Value get_lav_context(std::string_view name) { return host::plist_get(cur().fw.lav_context, Value(std::string(name))); }
Value set_lav_context(std::string_view name, Value v) {
  host::plist_put(cur().fw.lav_context, Value(std::string(name)), v);
  return v;
}
Value send_all_proposals(PList proposals) { return cur().send_all_proposals(std::move(proposals)); }
Value send_variable_ui_title(std::string_view var, std::string title) { return cur().set_title(var, std::move(title)); }

Value receive_unconverted_variable_value(std::string_view var) {
  auto& r = cur();
  auto& m = Engine::get().unconverted;
  auto it = m.find(std::to_string(r.id()) + ":" + std::string(var));
  return it == m.end() ? Value() : List{it->second};
}

Value make_keyword(std::string_view name) { return kw(name); }
Value create_general_focus(host::SelType t) { return Value(host::Keyword(host::seltype_name(t))); }

bool item_assigned_p(const Value& item, const List& values) {
  if (item.is_nil()) return false;
  for (const auto& v : values) {
    List items = host::dialog::items_of(v);
    if (std::find(items.begin(), items.end(), item) != items.end()) return true;
  }
  return false;
}

void persistent_hilite_variable(const Value& value) {
  rec("pers::persistent-hilite-variable", [&] { return List{value}; });
  auto& h = Engine::get().highlighted;
  for (const auto& item : host::dialog::items_of(value))
    if (std::find(h.begin(), h.end(), item) == h.end()) h.push_back(item);
}

void persistent_unhilite_variable(const Value& value, const List& keep) {
  rec("pers::persistent-unhilite-variable", [&] { return List{value, Value(keep)}; });
  auto& h = Engine::get().highlighted;
  for (const auto& item : host::dialog::items_of(value))
    if (!item_assigned_p(item, keep)) h.erase(std::remove(h.begin(), h.end(), item), h.end());
}

void set_hilite_variable(const Value& value, bool hilite, const std::optional<List>& assigned_values) {
  rec("pers::set-hilite-variable", [&] {
    List args{value, kw("hilite"), Value(hilite)};
    if (assigned_values)
      args.insert(args.end(), {kw("assigned-values"), Value(*assigned_values)});
    else
      args.insert(args.end(), {kw("color"), Value()});
    return args;
  });
  auto& h = Engine::get().highlighted;
  for (const auto& item : host::dialog::items_of(value)) {
    if (hilite) {
      if (std::find(h.begin(), h.end(), item) == h.end()) h.push_back(item);
    } else if (!assigned_values || !item_assigned_p(item, *assigned_values)) {
      h.erase(std::remove(h.begin(), h.end(), item), h.end());
    }
  }
}

void hilite_clear_all() {
  rec("pers::hilite-clear-all");
  Engine::get().highlighted.clear();
}

const List& highlighted_items() { return Engine::get().highlighted; }

Value update_direction(const Value& direction, const Value& old_arrow) {
  rec("pers::update-direction", [&] { return List{direction, old_arrow}; });
  host::preview::end_feedback(old_arrow);
  const Value vec = host::dialog::first_of(direction);
  if (!vec.is_point3()) return {};
  host::Point3 at{};
  if (const List* l = direction.list_if(); l && l->size() >= 2 && (*l)[1].is_point3()) at = (*l)[1].as_point3();
  return host::preview::create_feedback("direction", at, direction);
}

void undraw_direction(const Value& arrow) {
  rec("pers::undraw-direction", [&] { return List{arrow}; });
  host::preview::end_feedback(arrow);
}

Value clear_dialog_polestars() {
  rec("pers::clear-dialog-polestars");
  return {};
}

void display_check_error_message(const std::string& message, std::string_view var, const Value& value,
                                 const Value& datum) {
  (void)datum;
  host::show_error(message.empty() ? std::string(var) + ": " + host::to_display(value) + " is not accepted" : message);
}

void register_dialog_callback(std::string command, std::string kind, DialogCallback cb) {
  Engine::get().callbacks[command][kind].push_back(std::move(cb));
}

bool dialog_callbacks_exist_p(std::string_view command, std::string_view kind) {
  auto& m = Engine::get().callbacks;
  auto it = m.find(command);
  if (it == m.end()) return false;
  auto k = it->second.find(std::string(kind));
  return k != it->second.end() && !k->second.empty();
}

Value enter_variable_ui(std::string_view command, std::string_view var) {
  rec("pers::enter-variable-ui", [&] { return List{Value(panel_of(command)), kw(var)}; });
  return {};
}

Value reset_variable_ui(std::string_view command, std::string_view var, bool sensitivityp) {
  rec("pers::reset-variable-ui", [&] {
    List args{Value(panel_of(command)), kw(var)};
    if (sensitivityp) args.insert(args.end(), {kw("sensitivityp"), Value(true)});
    return args;
  });
  return {};
}

Value cancel_variable_ui(std::string_view command, std::string_view var) {
  rec("pers::cancel-variable-ui", [&] { return List{Value(panel_of(command)), kw(var)}; });
  return {};
}

Value update_variable_ui(std::string_view command, const host::dialog::Refresh& r, bool deferred) {
  rec("pers::update-variable-ui", [&] {
    List args{Value(panel_of(command)), kw(r.var)};
    if (!r.value) args.insert(args.end(), {kw("valuep"), Value()});
    if (r.sensitivity) args.insert(args.end(), {kw("sensitivityp"), Value(true)});
    if (r.optional) args.insert(args.end(), {kw("optionalp"), Value(true)});
    if (r.visibility) args.insert(args.end(), {kw("visibilityp"), Value(true)});
    if (r.manage) args.insert(args.end(), {kw("managep"), r.manage_init ? kw("init") : Value(true)});
    if (deferred) args.insert(args.end(), {kw("deferred-termination-p"), Value(true)});
    return args;
  });
  return {};
}

Value receive_option_menu_items(std::string_view command) {
  rec("pers::receive-option-menu-items", [&] { return List{Value(panel_of(command))}; });
  return {};
}

Value receive_proposals(std::string_view command) {
  rec("pers::receive-proposals", [&] { return List{Value(panel_of(command))}; });
  return {};
}

Value update_input_tool_ui(std::string_view command, std::string_view var, bool show) {
  rec("pers::update-input-tool-ui", [&] {
    return List{Value(panel_of(command)), kw(var), kw(show ? "show" : "hide")};
  });
  return {};
}

}  // namespace pers

namespace frame2 {

void put_buffer(std::string_view text) {
  rec("frame2::put-buffer", [&] { return List{Value(std::string(text))}; });
  auto& e = Engine::get();
  for (auto& in : host::dialog::parse_buffer(text)) e.buffer.push_back(std::move(in));
  if (e.executing.empty()) e.after_step();
}

bool input_buffer_is_empty_p() { return Engine::get().buffer.empty(); }

}  // namespace frame2

namespace agent {
void set_run_agent(bool on) { Engine::get().run_agent = on; }
bool run_agent() { return Engine::get().run_agent; }
const Value& last_state_input() { return Engine::get().agent_last_input; }
const Value& current_prompt_variable() { return Engine::get().agent_prompt_variable; }
}  // namespace agent

namespace ui {
void set_show_ui_on_request(bool on) { Engine::get().show_ui_on_request = on; }
bool show_ui_on_request_p() { return Engine::get().show_ui_on_request; }
Value send_to_gui(const PList& args) {
  rec("ui::send-to-gui", [&] { return List{Value(args)}; });
  return {};
}
}  // namespace ui

namespace qualifiers {

Value bound_global(std::string_view name) {
  auto& e = Engine::get();
  for (auto it = e.stack.rbegin(); it != e.stack.rend(); ++it) {
    const auto& d = (*it)->def();
    for (const auto& v : d.vars)
      if (v.global == name) return (*it)->get(v.name);
  }
  return host::settings().get(name);
}

Value none() { return kw("qualifiers::none"); }

}  // namespace qualifiers

namespace oli {

Value sd_call_dialog(std::string_view name, const List& args) {
  rec("oli::sd-call-dialog", [&] { return List{Value(std::string(name))}; });
  if (!host::dialog::is_command(name)) {
    std::string text = "Unknown command: " + std::string(name);
    host::show_refusal(text);
    return List{Value(), Value(text)};
  }
  auto& e = Engine::get();
  e.push(std::string(name), args, {});
  if (e.executing.empty()) e.after_step();
  return List{kw("ok"), Value()};
}

void sd_put_buffer(std::string_view text) { frame2::put_buffer(text); }

}  // namespace oli

namespace elan {

Value start_3d_operation() {
  rec("elan::start-3d-operation");
  Engine::get().op3d = true;
  return {};
}

Value end_3d_operation() {
  rec("elan::end-3d-operation");
  Engine::get().op3d = false;
  return {};
}

bool in_3d_operation() { return Engine::get().op3d; }

}  // namespace elan
