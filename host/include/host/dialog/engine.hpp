// The dialog engine: driving running dialogs, the hooks the kernel installs,
// and what tests and the shell inspect. Definitions: host/dialog/dialog.hpp.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/dialog/dialog.hpp"

namespace host::dialog {

// ---- Driving (the journal runner's side) ----------------------------------

bool is_command(std::string_view name);
// Starts a command. A dialog already running is interrupted (its interrupt
// update runs) and continues when the started one ends (dialog stack).
// Unknown names throw HostError.
void start(std::string_view name, const List& args = {}, const SourcePos& at = {});
// Hands one input to the dialog on top of the stack. Complete / Cancel end it
// (OK may defer), Exception enters its exception state. An input the waiting
// state cannot take is shown as a refusal with its SourcePos (host::show_refusal_at);
// the dialog goes on. Throws HostError when no dialog runs.
void feed(const Input& in);
// The input at hand has ended (the end of a journal, of a shell line, a
// statement that is no dialog input): a toggle whose keyword came without
// :on or :off is clicked now.
void settle();
bool running();

// ---- Inspection ----------------------------------------------------------

// Running dialogs, bottom first.
std::vector<std::string> stack();
Run* top();
// The run whose step is executing (handlers), else the top run; nullptr if none.
Run* current_run();
// Whether that run still takes its start values (Run::starting): a message it
// shows then tells what a remembered choice gives, no refusal of an input.
bool starting();
// State where the top run waits ("pers::top-prompt-real", "setlang",
// "pipe_owner" ...); empty when none runs.
std::string state_name();
// The variable whose state waits (value or sub-action), empty at the top prompt.
std::string waiting_variable();
// What the top run asks for, one line (the shell's status line).
std::string status_line();
// Whether the top run waits for a pick in the model (a part, face, edge or
// point): what a click in the shell's live view answers.
bool waits_for_pick();
// The top run's panel as text, as `fluvane shell` shows it after each input:
// "[title]", each visible variable ("> " marks the one waiting; "greyed" the
// disabled ones), then the waiting variable (or "top prompt") and its prompt.
// Values read as a designer reads them: objects by path, faces and edges by
// their part, angles in degrees; title rows as "-- Title --".
// Empty when no dialog runs.
std::string panel_text();
// The panel's last line alone: what the top run waits for and its prompt
// (after an error the shell shows only this); empty when none runs.
std::string prompt_line();
// A command's variables in panel order for the shell's help: keyword, title,
// what it takes, and the prompt it asks with (the generated one where the
// dialog words its own only while running). Empty for an unknown command.
struct VariableHelp {
  std::string keyword, title, kind, prompt;
};
std::vector<VariableHelp> variables(std::string_view command);
// What the top run takes now, for completion: the keywords of its shown
// variables and buttons (and :on/:off, :overwrite/:abort where they answer),
// and the values of the range of a choice that waits, as typed.
struct Offer {
  std::vector<std::string> keywords, values;
};
Offer offer();
// The values of a choice variable as a journal writes them: of the running
// dialog (its range as set now), or, given a command, its registered range.
std::vector<std::string> values_of(std::string_view variable, std::string_view command = {});
// The registered commands, sorted by name.
std::vector<std::string> commands();
// The current state for a person driving a dialog by hand: dialog, prompt,
// waiting variable, panel values and flags, messages since the last render.
std::string render();

// States entered and transitions taken ("state setlang", "transition <key>"),
// in order, over all runs since the last clear.
const std::vector<std::string>& trace();
void clear_trace();

// ---- Registration data ----------------------------------------------------

const List& actions();  // pers::*actions*
// Steps of the command's last registration, in order.
const std::vector<std::string>& registration_steps(std::string_view command);
// GUI-update keys filed for the command, in filing order.
const std::vector<std::string>& gui_keys(std::string_view command);
bool gui_update_filed(std::string_view key);
// Runs the GUI update filed under key (HostError when none).
Value run_gui_update(std::string_view key);
// The definition the command was registered with; nullptr for an unknown name.
const DialogDef* definition(std::string_view command);
// What pers::set-dialog-ui-data received.
const PList& dialog_ui_data(std::string_view command);
// The panel description: (header items) as the install function builds it now.
Value panel_description(std::string_view command);
// pers::get-range-plist (current ranges) and pers::get-dialog-title.
PList range_plist(std::string_view command);
std::string dialog_title(std::string_view command);
// Toolbox entries (command title), in registration order.
const std::vector<std::pair<std::string, std::string>>& toolbox();
// Values of :pds :session variables stored at the command's last end.
const PList& session_values(std::string_view command);
// The action result of the last run that ended (frame2::set_action_result).
const Value& last_action_result();

// ---- Hooks installed by the kernel ---------------------------------------

// Turns a Pick input (path + optional point) and the selection focus into the
// picked item (handle), or (item position) when with_position, or an error text.
struct Resolved {
  Value value;
  std::string error;
};
using PickResolver =
    std::function<Resolved(const Input& pick, const std::vector<SelType>& focus, bool with_position)>;
void set_pick_resolver(PickResolver r);
// The direction of the planar face at a point (elan::measure_dir_3d_sa :face_normal).
using FaceNormalResolver = std::function<Resolved(const Point3& at)>;
void set_face_normal_resolver(FaceNormalResolver r);
// pers::check-file-status for output files: :ok, :exists or :error with a message.
using FileStatus = std::function<CheckResult(const std::string& path)>;
void set_file_status(FileStatus f);
// Items selected before a command starts (preselection) and the test whether an
// item fits a focus.
void set_preselection(List items);
using FocusTest = std::function<bool(const Value& item, const std::vector<SelType>& focus)>;
void set_focus_test(FocusTest t);

// The model's revision (it moves with every change), whether a handle still
// names an object, and whether a picked point still lies on the face or edge
// picked (of the focus's kinds): a run resumed after the model changed under
// it carries each position picked along with its part's motion, forgets picks
// of objects that are gone or no longer where they were picked, and reads
// what it holds again (DialogDef::reread) before the input acts.
struct ModelHooks {
  std::function<std::uint64_t()> revision;
  std::function<bool(const Value& item)> alive;
  std::function<bool(const Value& item, const Point3& at, const std::vector<SelType>& focus)> still_there;
  // Where the part of a picked item stands (opaque to the engine), and a point
  // picked on it carried from where the part stood then to where it stands now.
  std::function<std::any(const Value& item)> placed;
  std::function<Point3(const Value& item, const std::any& then, const Point3& at)> carried;
};
void set_model_hooks(ModelHooks hooks);

// Settings of the headless host.
void set_interactive(bool on);  // frame2::sd-cmd-is-interactive-p for every command

// Installs the engine as the journal runner's command driver.
void install_command_driver();

// Drops registrations, runs, previews, highlights and hooks (tests).
void reset();

}  // namespace host::dialog
