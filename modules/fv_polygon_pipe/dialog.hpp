// The pipe-run dialog "Polygon Pipe" (command qel_create_polygon_pipe): its
// definition on the host's dialog engine, its own bodies (start, push buttons,
// OK, Cancel, exception), the selection checks and the polestar preview.
// The after-input handlers and the routing live in pipe_run.hpp.
#pragma once

#include <string_view>

#include "host/dialog/dialog.hpp"
#include "host/seltype.hpp"
#include "host/value.hpp"

namespace fv_polygon_pipe {

using host::Value;
using host::dialog::Run;

inline constexpr const char* kCommand = "qel_create_polygon_pipe";
inline constexpr const char* kTitle = "Polygon Pipe";
inline constexpr const char* kModule = "fv_polygon_pipe";
// The five pipe types, in the order the type choice offers them.
inline constexpr const char* kPipeTypes[] = {"DIN", "ANSI", "Stainless Metric", "Stainless ISO", "Stainless ANSI"};

// Registers the command with the dialog engine (definition data, panel, GUI
// updates, dependent-variable update, toolbox entry).
void register_pipe_dialog();
// Registers the two drag callbacks of the polestar pick and, when the host
// layer has none, destroy-feedback.
void register_polestar_callbacks();

// ---- bodies of the definition (dialog_actions.cpp) ----
Value initial_values(Run& r);  // what the start adds to the generic initial values
Value push_back(Run& r);       // "Back"
Value push_next(Run& r);       // "Next"
Value do_ok(Run& r);           // OK body (after the engine's pending pick, check, feedback clean-up)
Value do_cancel(Run& r);
Value do_exception(Run& r);
// Rubber line before a next point is asked or given (the option :pntx and
// value display of pntx).
Value rubber_line(Run& r);
// The pipe type remembered under "TYPE", "DIN" when none or not a known type.
std::string remembered_pipe_type();

// Selection checks (pers::dd-check-select-variable-V) and the owner check.
host::dialog::CheckResult check_owner(Run& r, const Value& item);        // pers::dd-check-pipe_owner
host::dialog::CheckResult check_select(const Value& item, host::SelType focus, bool owner_check);
// True when item is alive and of the focus kind.
bool fits_focus(const Value& item, host::SelType focus);

// ---- polestar preview (dialog_preview.cpp) ----
Value create_polestar_quickview(Run& r);               // the quickview of polestar_pick1
Value get_quickview_rotation1(Run& r, const Value& q);  // anchorturn1 + angle, or nil

}  // namespace fv_polygon_pipe
