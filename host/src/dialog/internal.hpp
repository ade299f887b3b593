// Internals of the dialog engine shared by its sources (not installed).
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "host/dialog/dialog.hpp"
#include "host/dialog/engine.hpp"
#include "host/error.hpp"
#include "host/part_change.hpp"
#include "host/text_map.hpp"
#include "host/ui.hpp"

namespace host::dialog {

// ---- Compiled definitions -------------------------------------------------

enum class St : std::uint8_t { PreInit, Init, TopPrompt, TopPromptReal, TopOpt, Value, Select, Extract, Exception, End };

struct StateInfo {
  St kind;
  std::string name;  // the state's symbol, for traces and state_name()
  int number;        // resume number
  int var = -1;
};

// What the engine derives once per variable.
struct VarInfo {
  Value kw;           // :name
  std::string upper;  // "PIPE_DIA1"
  std::string state_name;
  bool has_state = false;         // value or sub-action state
  bool in_keywords = false;       // in pers::variable-keywords (states and buttons)
  bool has_value_symbol = false;  // a panel value (pers::ext-C-V)
  bool has_item = false;          // a panel item
  bool field = false;             // a :toggle-data item
  PanelRefresh refresh;
  int state = -1, extract_state = -1;
  int sub_panel_of = -1;  // the button whose sub-panel shows this item
  int group_of = -1;      // the in-panel group this item belongs to
  std::string sub_install_fn, sub_panel_name;  // a button opening a sub-panel
  std::string k_top_opt, k_top_prompt, k_not_ok, k_cancelled, k_on, k_off, k_extract, k_repeat, k_check;
};

// Index by name, looked up with a string_view without making a string.
using NameIndex = TextMap<int>;

struct Compiled {
  DialogDef def;
  std::string panel;
  std::vector<VarInfo> vi;
  std::vector<StateInfo> states;
  NameIndex var_index;                                 // by name
  NameIndex kw_index;                                  // by keyword name (lower case), keywords only
  NameIndex cell_index;                                // variables and locals (looked up at every get and set)
  std::vector<std::string> cell_names;                 // by cell index
  std::vector<int> keyword_vars;
  List variable_keywords;
  PList long_names;
  PList registered_ranges;                             // :range-plist
  std::map<std::string, std::vector<Refresh>, std::less<>> dependents;
  // By variable: its entry of dependents (nullptr for none), not looked up by name at every transition.
  std::vector<const std::vector<Refresh>*> dependents_of;
  std::vector<int> persistent_vars, direction_vars, quickview_vars;
  std::vector<int> group_vars;  // in-panel expand/shrink groups, panel order
  bool cleanup = false;  // the dialog has selections: OK/Cancel/exception clear highlights etc.
  bool has_3d = false;   // point or positioned picks: end closes the fly-by catch
  bool has_session = false;
  std::string k_entry, k_exit, k_end, k_interrupt, k_continue, k_init, k_focus, k_tp_to, k_to_err;
  std::string install_fn, update_fn;
  int st_exception = -1, st_end = -1;
  static constexpr int st_preinit = 0, st_init = 1, st_top_prompt = 2, st_top_prompt_real = 3, st_top_opt = 4;

  const VarInfo& info(int i) const { return vi[static_cast<std::size_t>(i)]; }
  const Var& var(int i) const { return def.vars[static_cast<std::size_t>(i)]; }
  int find_var(std::string_view name) const;
  int find_keyword(const Value& v) const;  // a keyword naming a variable-keywords member, else -1
};

std::shared_ptr<Compiled> compile(DialogDef def);  // validates; HostError names the command

// ---- The state machine ------------------------------------------------------

enum class Ev { Start, Resume, Exception, Interrupt, Settle };

class Machine {
public:
  static void call(Run& r, Ev ev, const Input* in = nullptr);
  // OK and Cancel of a run (pers::do-it, pers::cancel-it).
  static Value do_it(Run& r);
  static Value cancel_it(Run& r);
  static Value generic_extract(Run& r, int vi, const SubactionResult& res);
  // The push action of an in-panel group (pers::dd-push-action-<group>).
  static Value push_group(Run& r, int vi);
  static std::string prompt_of(Run& r);

private:
  static int enter(Run& r, int s);
  static int resume(Run& r, const Input& in);
  static int tr(Run& r, const Value& v, bool flag, const std::string* key, int target);
  static int top_opt(Run& r);
  static int value_resume(Run& r, const Input& in);
  static int accept(Run& r, int vi, const Value& v);
  static int toggle_resume(Run& r, int vi, const Input& in);
  static int click(Run& r, int vi);
  static int confirm_resume(Run& r, const Input& in);
  static int sub_resume(Run& r, const Input& in);
  static int sub_done(Run& r, SubactionResult res);
  static int sub_noresult(Run& r);
  static int extract_state(Run& r, int vi);
  static int end_state(Run& r);
  static int exception_state(Run& r);
  static Value initial_values(Run& r);
  static void start_subaction(Run& r, int vi);
  static Value check_state_input(Run& r, const Value& in);
  static void lav_hand_back(Run& r, int vi);
  static void clean_feedback(Run& r);
};

// ---- The engine: registrations, running dialogs, host state -----------------

struct Event;

class Engine {
public:
  static Engine& get();

  // Registrations.
  std::map<std::string, std::shared_ptr<const Compiled>, std::less<>> dialogs;
  // Held shared: an update runs on its own hold while the table may change under it, never copied whole.
  std::unordered_map<std::string, std::shared_ptr<const std::function<Value()>>> gui_table;
  std::map<std::string, std::vector<std::string>, std::less<>> gui_keys, reg_steps;
  List actions;
  std::map<std::string, PList, std::less<>> ui_data, current_ranges, session, properties;
  std::vector<std::pair<std::string, std::string>> toolbox;
  std::map<std::string, std::map<std::string, std::vector<std::function<Value(const PList&)>>>, std::less<>> callbacks;

  // Running dialogs, bottom first; runs whose step executes, innermost last.
  std::vector<std::unique_ptr<Run>> stack;
  std::vector<Run*> executing;
  std::vector<Run*> pending;  // started from code during a step, not yet run
  std::deque<Input> buffer;   // frame2::put-buffer
  Value action_result;
  std::vector<std::string> trace;
  bool tracing = true;
  std::size_t messages_rendered = 0;
  std::uint64_t next_run_id = 1;
  std::uint64_t refusals = 0;  // refusals that showed no error (count_refusal)

  // Hooks and settings.
  PickResolver pick_resolver;
  ModelHooks model_hooks;
  FaceNormalResolver face_normal_resolver;
  FileStatus file_status;
  FocusTest focus_test;
  List preselection;
  bool interactive = false;
  bool show_ui_on_request = true;
  bool run_agent = false;
  bool suppress_copilot = false;
  bool auto_complete_focus = false;
  Value agent_last_input, agent_prompt_variable;
  List highlighted;
  std::unordered_map<std::string, Value> unconverted;  // "<run id>:<var>" -> raw text

  // Driving.
  bool op3d = false;  // elan 3D operation open

  Run& push(const std::string& name, const List& args, const SourcePos& at);
  void start_run(Run& r);
  void drive(Run& r, Ev ev, const Input* in = nullptr);
  // A run the model changed under since its last step reads what it holds again.
  void reread_if_changed(Run& r);
  void note_picks(Run& r);
  void after_step();
  void finish(Run& r);
  void feed(const Input& in);
  void settle();
  Run* find_run(std::uint64_t id);
};

// RAII: marks a run as executing (current_run()).
class Executing {
public:
  explicit Executing(Run& r) {
    // A step the host takes from outside any other: what it makes is in construction until the next.
    if (Engine::get().executing.empty()) begin_step();
    Engine::get().executing.push_back(&r);
  }
  ~Executing() { Engine::get().executing.pop_back(); }
  Executing(const Executing&) = delete;
  Executing& operator=(const Executing&) = delete;
};

// ---- Helpers ---------------------------------------------------------------

// Records a UI call (UiLog::record: args builds the arguments when it is kept).
inline void rec(std::string_view op) { ui_log().record(op); }
template <class Args>
requires std::is_invocable_r_v<List, Args&>
void rec(std::string_view op, Args&& args) { ui_log().record(op, std::forward<Args>(args)); }
// Whether the tests' log keeps the calls (the trace and the panel's shown
// values are made only then).
bool recording();
void trace(std::string_view what, std::string_view name = {});
Value kw(std::string_view name);
Value sym(std::string_view name);  // a host symbol as a value (its printed name as text)
// Reports an input the dialog cannot use as a refusal, with the input's
// position (else the statement's).
void report(const Input& in, const std::string& text);
// One refusal more for the journal's error count, which also counts every
// error shown (host::show_error, host::show_refusal: a failed action in the
// showing guard, a command that would not start, a check's error, an input
// not taken): OK refused without a message.
void count_refusal();
// Refusals and errors shown so far.
std::uint64_t refusals_so_far();
// Of them, those that showed no error (count_refusal).
std::uint64_t silent_refusals_so_far();
bool is_terminate(const Input& in);
// Value form of an input (frame2::last_state_input).
Value input_value(const Input& in);

// Conversions of typed input.
std::optional<double> parse_length(const Value& v);
std::optional<double> parse_angle(const Value& v);
std::optional<Point3> parse_point(const Value& v);
std::vector<Input> parse_buffer(std::string_view text);
std::string upper(std::string_view s);

// Items of a selection value: a handle, (item position), or a list of items.
List items_of(const Value& v);
Value first_of(const Value& v);

// Registration (engine.cpp) helpers used by GUI updates.
Value call_update_function(const Compiled& c, const Value& kw);

}  // namespace host::dialog
