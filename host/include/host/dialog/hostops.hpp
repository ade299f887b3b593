// Host operations that command handlers call, under their host names. The
// pers:: operations act on the current run (the dialog whose step executes);
// called with no dialog running they throw HostError.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/dialog/dialog.hpp"
#include "host/value.hpp"

namespace pers {

using host::List;
using host::PList;
using host::Value;

// Local operations of the current run (see host::dialog::Run).
Value value_to_gui(std::string_view var, const host::dialog::Gui& o = {});
Value sd_set_variable_status(std::string_view var, const host::dialog::Status& s);
List sd_set_range(std::string_view var, List range);
bool set_variable_sensitivity(std::string_view var, std::optional<bool> flag = {});
bool variable_enabled_p(std::string_view var, bool display_error = true);
List track_variable_optional(std::string_view var, bool flag);
Value track_dynamic_variable_visibility(std::string_view var, bool flag);
void sd_disable_must_variable_check();
Value must_check_transition(const Value& kind = {});
Value check_dialog_callbacks(const Value& kind);
Value update_pds_initialization(const Value& key = {});
Value sd_create_quickview(std::string_view var);
Value sd_delete_quickview(std::string_view var);
Value transfer_accessed_variables_from_ar_to_lav_context(std::string_view var);
Value transfer_modified_variables_from_lav_context_to_ar(std::string_view var);
// The drag's local-variable context of the current run.
Value get_lav_context(std::string_view name);
Value set_lav_context(std::string_view name, Value v);
Value send_all_proposals(PList proposals);
Value send_variable_ui_title(std::string_view var, std::string title);
// The raw text typed for a variable (input tools), or nil.
Value receive_unconverted_variable_value(std::string_view var);

Value make_keyword(std::string_view name);
// A selection focus made from a selection type.
Value create_general_focus(host::SelType t);

// Persistent highlight of picked items (kept by the host; inspectable).
void persistent_hilite_variable(const Value& value);
void persistent_unhilite_variable(const Value& value, const List& keep);
void set_hilite_variable(const Value& value, bool hilite, const std::optional<List>& assigned_values = {});
void hilite_clear_all();
bool item_assigned_p(const Value& item, const List& values);
// Items currently highlighted, in highlight order.
const List& highlighted_items();

// Direction arrows: draws the direction (first element = vector) and ends the
// old arrow; answers the new arrow. nil direction: no arrow, nil.
Value update_direction(const Value& direction, const Value& old_arrow);
void undraw_direction(const Value& arrow);
// Clears the polestars the framework keeps for dialogs.
Value clear_dialog_polestars();
// Shows a selection check's error.
void display_check_error_message(const std::string& message, std::string_view var, const Value& value,
                                 const Value& datum);

// Callbacks other code registers on a dialog: kind is "pers::before-ok-action",
// "pers::after-ok-action", "pers::after-ok-action-defer-termination",
// "pers::exception" or a variable keyword (":pipe_dia1"). They get the
// callback values and answer nil to refuse.
using DialogCallback = std::function<Value(const PList& values)>;
void register_dialog_callback(std::string command, std::string kind, DialogCallback cb);
bool dialog_callbacks_exist_p(std::string_view command, std::string_view kind);

// Panel calls (recorded in the UI log); the GUI updates use them.
Value enter_variable_ui(std::string_view command, std::string_view var);
Value reset_variable_ui(std::string_view command, std::string_view var, bool sensitivityp = false);
Value cancel_variable_ui(std::string_view command, std::string_view var);
Value update_variable_ui(std::string_view command, const host::dialog::Refresh& r, bool deferred = false);
Value receive_option_menu_items(std::string_view command);
Value receive_proposals(std::string_view command);
Value update_input_tool_ui(std::string_view command, std::string_view var, bool show);

}  // namespace pers

namespace frame2 {
// Puts text into the input buffer: it is read as the next inputs of the running
// dialog, exactly as if typed (keywords, numbers, points "x,y,z", "texts").
void put_buffer(std::string_view text);
bool input_buffer_is_empty_p();
}  // namespace frame2

namespace agent {
// agent::*run-agent*.
void set_run_agent(bool on);
bool run_agent();
const host::Value& last_state_input();
const host::Value& current_prompt_variable();
}  // namespace agent

namespace ui {
// ui::show-ui-on-request-p (default true) and ui::send-to-gui.
void set_show_ui_on_request(bool on);
bool show_ui_on_request_p();
host::Value send_to_gui(const host::PList& args);
}  // namespace ui

namespace qualifiers {
// Host globals a dialog variable may stand for: the value of the innermost
// running dialog that binds it, else the global setting of that name.
host::Value bound_global(std::string_view name);
inline host::Value origin() { return bound_global("qualifiers::origin"); }
inline host::Value back() { return bound_global("qualifiers::back"); }
// The colour chooser's "no colour" answer.
host::Value none();
}  // namespace qualifiers

namespace nx {
// (:qv_lisp callback nil) or (:extrude_profile workplane-path t normal nil).
host::Value quickview_create(const host::List& form);
host::Value quickview_modify(const host::Value& q, const host::PList& changes);  // :distance d, :translation v, :angle a
host::Value quickview_destroy(const host::Value& q);
host::Value polestar_drag_spec(const host::Value& polestar, bool jump, bool force_pick);
host::Value drag_set_toggle_distance(const host::Value& widget, double length);
}  // namespace nx

namespace oli {
// Starts a dialog from code: (:ok nil) after pushing it on the dialog stack,
// (nil text) for an unknown command. The run gets args (Run::args).
host::Value sd_call_dialog(std::string_view name, const host::List& args = {});
host::Value sd_create_polestar(host::PList options);  // :origin :pick-token :components
host::Value sd_delete_polestar(const host::Value& polestar);
host::Value sd_start_rubberline_3d_feedback(const host::Point3& from);
host::Value sd_end_feedback(const host::Value& feedback);
// :vector-transform -> (:translation v :distance d); :angle -> number or nil.
host::Value sd_inq_quickview(const host::Value& q, std::string_view what);
bool suppress_copilot_p();
void set_suppress_copilot(bool on);
void sd_put_buffer(std::string_view text);
}  // namespace oli

namespace elan {
// Bracket around point catching and positioned picks; ending twice is harmless.
host::Value start_3d_operation();
host::Value end_3d_operation();
bool in_3d_operation();
}  // namespace elan
