// Command dialogs: how a command is declared.
//
// A command is data: its variables (in panel order), its locals and its own
// handlers. The engine (host/dialog/engine.hpp) turns one definition into the
// registration, the panel description, the GUI updates and the state machine
// of every run. A command author reads only this header:
//
//   using namespace host::dialog;
//   DialogDef d;
//   d.name = "qel_fv_set_language";
//   d.title = "Language";
//   d.vars = {choice("setlang", "Language").range({"English", "Deutsch"}).must()};
//   d.on_ok = [](Run& r) { ...; return Value(); };
//   register_dialog(std::move(d));
//
// Handlers receive the run (Run&): its cells (variables and locals) and the
// framework operations every command carries (value_to_gui, set_status,
// set_range, queue ...). Handlers may throw; an exception that leaves a
// handler ends the run through its exception state.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/error.hpp"
#include "host/input.hpp"
#include "host/seltype.hpp"
#include "host/value.hpp"

namespace host::dialog {

class Run;

// ---------------------------------------------------------------------------
// Variable kinds

enum class Kind : std::uint8_t {
  // value states (typed input)
  Choice,          // :type :range, a value from the variable's range
  Text,            // :value-type :string
  Number,          // :value-type :number
  Length,          // :converter :length (mm; "25mm", "1in" accepted)
  PositiveLength,  // :value-type :positive-length, > 0
  Angle,           // :converter :angle, typed in degrees, kept in radians
  Point,           // :value-type :point-3d, :converter :3d-crd (typed or picked)
  Toggle,          // :type :boolean, :on / :off -> t / nil; the keyword alone is a click
  // sub-action states (the value comes from the model), each with an extract state
  Select,          // qualifiers::select
  SelectPosition,  // qualifiers::select with :incl-position :3d -> (item position)
  Direction,       // elan::measure_dir_3d_sa
  Color,           // frame2-ui::get_rgb_color (qualifiers::none -> nil)
  Drag,            // nx::drag on a polestar
  // no state
  Button,          // :type :push-action, its keyword runs its push handler at top-opt
  Display,         // :type :label-text, shown value only
  Image,           // :type :image
  Hidden,          // a value with UI names but no panel item (no :type)
  Separator,       // decorations: no value, no UI names
  Subtitle,
  DynamicSubtitle,   // decorations whose visibility changes: value and UI names
  DynamicSeparator,
};

bool is_value_kind(Kind k);      // Choice .. Toggle
bool is_subaction_kind(Kind k);  // Select .. Drag

// ---------------------------------------------------------------------------
// Handler types

// A check (selection check, :satisfies filter): status :ok, :error (message
// shown) or anything else (refused quietly).
struct CheckResult {
  Value status;
  std::string message;
  Value datum;
  static CheckResult ok() { return {Value::kw("ok"), {}, {}}; }
  static CheckResult error(std::string msg, Value datum = {}) {
    return {Value::kw("error"), std::move(msg), std::move(datum)};
  }
  static CheckResult refused() { return {}; }
  bool is_ok() const { return status.is_keyword("ok"); }
  bool is_error() const { return status.is_keyword("error"); }
};

// What a sub-action delivered: the picked value (item, (item position), list of
// items, direction, colour, drag value) and the exit token (the variable
// keyword that ended it), either may be nil.
struct SubactionResult {
  Value value;
  Value exit_token;
};

using Action = std::function<Value(Run&)>;                              // OK/Cancel/push/init bodies
using AfterInput = std::function<Value(Run&, bool without_feedback)>;   // pers::dd-after-input-V
using Check = std::function<CheckResult(Run&, const Value& candidate)>; // dd-check-select-variable-V
using Extract = std::function<Value(Run&, const SubactionResult&)>;     // dd-extract-V -> token
using BeforeStore = std::function<void(Run&, const Value& new_value)>;  // special rows of value-to-gui
using PromptFn = std::function<std::string(Run&)>;
// The rule a typed value obeys: empty when it is taken, else why it is refused.
using TypedRule = std::function<std::string(Run&, const Value& typed)>;
using ValueFn = std::function<Value(Run&)>;

// One refresh of the update-dependent-variables table.
struct Refresh {
  std::string var;
  bool value = true;         // false: :valuep nil
  bool sensitivity = false;  // :sensitivityp t
  bool optional = false;     // :optionalp t
  bool visibility = false;   // :visibilityp t
  bool manage = false;       // :managep t: the members of an expand/shrink group shown or hidden with it
  bool manage_init = false;  // with manage: :managep :init (the panel's first refresh)
};

// A refresh as the Parts write it: flags "val sens opt vis group" (any subset;
// no "val" passes :valuep nil; "group" passes :managep t), e.g.
// refresh("pipe_t1", "val sens opt").
Refresh refresh(std::string var, std::string_view flags = "val");

// Which aspects the init->top-prompt and end->top-prompt updates refresh.
struct PanelRefresh {
  bool optional = false;
  bool visibility = false;
};

// The drag of a Drag variable.
struct DragSpec {
  std::string polestar_cell;          // cell holding the polestar (nx::polestar-drag-spec of it)
  std::string result_type = "vector-transform";  // or "distance"
  bool jump = false;
  bool force_pick = true;
  bool polestar_passenger = false;
  bool eat_pick = true;
  bool lav_context = false;           // hand the run's drag context (:lav-context) to the drag
  std::string value_callback;         // named function called with each dragged value
  std::string feedback_update;        // named function called during the drag
  std::string transition_pattern;     // :drag-transition-pattern (e.g. "checked-length")
};

// A drag on the polestar held in polestar_cell; set further fields as needed.
DragSpec drag_on(std::string polestar_cell, std::string result_type = "vector-transform");

// An input tool opened when the field is entered and closed when input arrives.
struct InputTool {
  std::string show_function;  // named functions (no arguments)
  std::string hide_function;
  bool delay = false;         // :delay-input-tool t: not shown on entry
};

// A sub-panel opened and closed by a button (external expand/shrink): its
// members are shown there instead of on the main panel. Closing it feeds the
// button's keyword as input.
struct SubPanel {
  std::string title;                 // "Positioning Options"
  std::vector<std::string> members;  // variables shown in the sub-panel, in order
  std::string panel_name;            // default: "<C>-<BUTTON>" in upper case
};

// A labelled choice: the variable takes value, the panel shows label.
Value labelled(Value value, std::string label);
// Of a range entry: the value the variable takes, and the label the panel
// shows (nullptr for an entry that is its own label).
const Value& choice_value(const Value& entry);
const Value* choice_label(const Value& entry);

// ---------------------------------------------------------------------------
// Variables

struct Var {
  std::string name;  // as the command names it: "pipe_dia1", "mid-to-mid-p"
  Kind kind = Kind::Text;
  std::string title;  // panel title and long name ("" for generated titles)

  // Panel item and UI entry (defaults follow the kind).
  std::string value_type;         // "length", "assembly" ... ("" = none)
  std::string toggle_value_type;  // :toggle-value-type
  std::string converter;          // :converter ("length", "angle", "3d-crd"); default by kind
  std::string toggle_type;        // :toggle-type override ("wide-toggle", "grouped-toggle")
  bool half = true;               // :size :half
  bool last_row_entry = false;    // :lastrowentry t
  bool on_panel = true;           // false: invisible (:type :invisible, no item, no UI names)
  std::vector<std::string> proposals;
  std::string image_file;
  bool visibility_symbol = false;  // has -visibility (visibility changes at run time)
  std::optional<PanelRefresh> panel_refresh;  // default: optional for fields, visibility when S

  // Values.
  Value initial;
  ValueFn initial_fn;
  std::optional<List> range_list;  // registered range (Choice)
  bool must = false;
  bool session = false;            // :pds :session
  std::optional<bool> init_optional, init_visible;  // flags of the value-to-gui at init
  std::optional<bool> show_at_init;                 // default: every variable with a panel value
  std::string global;              // the value is this host global for the run ("qualifiers::origin")

  // Sub-action.
  std::vector<SelType> focus;      // :general-focus (Select, SelectPosition)
  bool general_focus = false;      // focus made with pers::create-general-focus (:selection entry)
  bool single_selection = true;
  bool persistent_hilite = false;
  Check filter;                    // :satisfies
  Check check;                     // dd-check-select-variable-V (value-to-gui with :value)
  bool check_on_extract = false;   // the extract stores only what check accepts
  bool repeat_on_check_error = false;
  bool direction_feedback = false;  // its pers::feedback-data entry is a direction arrow
  bool preselect = false;           // :preselection-plist entry
  std::string ref_variable;         // :ref-variable
  DragSpec drag;
  ValueFn quickview;                // creates the variable's quickview (pers::sd-create-quickview)
  std::vector<std::string> lav_names;  // cells handed to the drag context and back
  std::optional<InputTool> input_tool;
  bool file_output = false;         // Text: file name for output, existing file needs :overwrite
  // Output file: the file a typed name stands for (a suffix added), checked and confirmed under that name.
  std::function<std::string(const std::string&)> file_path;
  std::optional<SubPanel> sub_panel;  // Button: opens this sub-panel
  std::vector<std::string> group_members;  // Button: an in-panel expand/shrink group (see expands)
  std::string partner;             // Toggle: the other switch of a pair (see paired_with)

  // Handlers.
  AfterInput after_input;
  Extract extract;                  // replaces the generic extract
  Action push;                      // Button: runs at top-opt
  std::function<bool(Run&)> target;  // Button: whether the run holds what it acts on (see acts_on)
  Action on_choose;                 // body run at top-opt before entering the state
  ValueFn queue_next;               // keyword queued after the input (nil: none)
  BeforeStore before_store;
  TypedRule typed_rule;             // a typed value it refuses is shown why, not stored, no handler runs
  std::string prompt;               // prompt of the state (:lola-prompt of a pick); default generated
  PromptFn prompt_fn;
  std::function<std::optional<Value>(Run&, const Input&)> table_input;  // TableSelect -> value

  // Builders (chainable).
  Var& set_title(std::string t) { title = std::move(t); return *this; }
  Var& range(List r) { range_list = std::move(r); return *this; }
  Var& with_proposals(std::vector<std::string> p) { proposals = std::move(p); return *this; }
  Var& init(Value v) { initial = std::move(v); return *this; }
  Var& init(ValueFn f) { initial_fn = std::move(f); return *this; }
  Var& required() { must = true; return *this; }  // a must variable
  Var& keep_for_session() { session = true; return *this; }  // :pds :session
  Var& visibility() { visibility_symbol = true; return *this; }
  Var& shown_at_init(std::optional<bool> optional, std::optional<bool> visible = {}) {
    init_optional = optional; init_visible = visible; return *this;
  }
  Var& not_shown_at_init() { show_at_init = false; return *this; }
  Var& refresh(bool optional, bool visibility) { panel_refresh = PanelRefresh{optional, visibility}; return *this; }
  Var& invisible() { on_panel = false; return *this; }
  Var& bound_to(std::string host_global) { global = std::move(host_global); return *this; }
  Var& types(std::string vt, std::string tvt = {}) { value_type = std::move(vt); toggle_value_type = std::move(tvt); return *this; }
  Var& item(std::string tt) { toggle_type = std::move(tt); return *this; }
  Var& full_width() { half = false; return *this; }
  Var& last_in_row() { last_row_entry = true; return *this; }
  Var& picking(std::vector<SelType> f) { focus = std::move(f); return *this; }
  Var& general() { general_focus = true; return *this; }
  Var& convert(std::string c) { converter = std::move(c); return *this; }
  Var& multiple() { single_selection = false; return *this; }
  Var& hilite() { persistent_hilite = true; return *this; }
  // A typed value (not one set from code) the rule refuses is reported with
  // the rule's text where it is typed; the variable keeps its value and the
  // state asks again.
  Var& obeys(TypedRule f) { typed_rule = std::move(f); return *this; }
  Var& ask(std::string p) { prompt = std::move(p); return *this; }
  Var& ask(PromptFn f) { prompt_fn = std::move(f); return *this; }
  Var& satisfies(Check f) { filter = std::move(f); return *this; }
  Var& checked(Check f, bool on_extract = false) { check = std::move(f); check_on_extract = on_extract; return *this; }
  Var& repeat_on_error() { repeat_on_check_error = true; return *this; }
  Var& arrow() { direction_feedback = true; return *this; }
  Var& preselected() { preselect = true; return *this; }
  Var& on_input(AfterInput f) { after_input = std::move(f); return *this; }
  Var& on_extract(Extract f) { extract = std::move(f); return *this; }
  Var& on_push(Action f) { push = std::move(f); return *this; }
  // A button (or an input) that acts on something the run holds (the part
  // built last, a pick): while has_it answers false it is disabled, shown
  // greyed, and a press or an input is refused as any disabled input is
  // ("Delete Last is disabled"), never carried out as nothing.
  Var& acts_on(std::function<bool(Run&)> has_it) { target = std::move(has_it); return *this; }
  Var& on_select(Action f) { on_choose = std::move(f); return *this; }
  Var& then_queue(ValueFn f) { queue_next = std::move(f); return *this; }
  Var& before(BeforeStore f) { before_store = std::move(f); return *this; }
  Var& dragging(DragSpec s) { drag = std::move(s); return *this; }
  Var& with_quickview(ValueFn f, std::vector<std::string> lav = {}) {
    quickview = std::move(f); lav_names = std::move(lav); return *this;
  }
  Var& tool(InputTool t) { input_tool = std::move(t); return *this; }
  Var& output_file() { file_output = true; return *this; }
  // An output file whose typed name becomes path_of(name) before the existence
  // check and the overwrite confirmation; an empty path is refused.
  Var& output_file(std::function<std::string(const std::string&)> path_of) {
    file_output = true; file_path = std::move(path_of); return *this;
  }
  Var& opens(SubPanel p) { sub_panel = std::move(p); visibility_symbol = true; return *this; }
  // A button that expands and shrinks a group of items on the same panel: its
  // value t shows the members, nil hides them (start: nil unless init says
  // otherwise). The engine gives it the push action (turn the value over, show
  // it, track the members' visibility) and two more input keywords,
  // :<name>_expand and :<name>_shrink, that end expanded or collapsed whatever
  // the state; they lead pers::variable-keywords. Hidden members are not
  // demanded by the must-variable check.
  Var& expands(std::vector<std::string> members) { group_members = std::move(members); return *this; }
  // A switch of a pair ("Vertical" / "Horizontal"): the panel sends the bare
  // keyword, a click, which turns it on and its partner off, shows both, runs
  // its after-input handler and takes the switched-on transition; :on does the
  // same, :off is refused while it is the chosen one. Setting it on from code
  // turns the partner off too. Two exclusive toggles must be paired.
  Var& paired_with(std::string other) { partner = std::move(other); return *this; }
};

// Builders, one per kind. Titles are the panel labels (and long names).
Var choice(std::string name, std::string title);
Var text(std::string name, std::string title);
Var number(std::string name, std::string title);
Var length(std::string name, std::string title);
Var positive_length(std::string name, std::string title);
Var angle(std::string name, std::string title);
Var point(std::string name, std::string title);
Var toggle(std::string name, std::string title);
Var select(std::string name, std::string title, std::vector<SelType> focus, std::string value_type = {});
Var select_position(std::string name, std::string title, std::vector<SelType> focus, std::string value_type = {});
Var direction(std::string name, std::string title);
Var color(std::string name, std::string title);
Var drag(std::string name, std::string title, DragSpec how);
Var button(std::string name, std::string title, Action push = {});
Var display(std::string name, std::string title);
Var image(std::string name, std::string title, std::string file);
Var hidden(std::string name);
// Decorations; an empty name generates "title-<n>" with a running number.
Var separator(std::string name = {}, std::string title = {});
Var subtitle(std::string title, std::string name = {});
Var dynamic_subtitle(std::string name, std::string title);
Var dynamic_separator(std::string name, std::string title);

// ---------------------------------------------------------------------------
// Dialogs

struct DialogDef {
  std::string name;        // command name, e.g. "fv_straight"
  std::string title;       // :dialog-title
  std::string panel_name;  // default: name in upper case
  std::vector<Var> vars;   // panel order; variable-keywords = the variables with a state or button
  std::vector<std::pair<std::string, Value>> locals;  // command locals and their start values

  // The command's typed locals: values no panel shows and no keyword sets, kept
  // in one struct of the command's own, made fresh (value-initialised) at the
  // start of every run and read with Run::locals<T>(). A misspelt member does
  // not compile, which string-keyed locals cannot promise. New commands use it.
  std::function<std::any()> make_locals;
  template <class T>
  void declare_locals() {
    make_locals = [] { return std::any(T{}); };
  }

  // The command's own bodies.
  Action on_init;       // after the generic initial values (ranges, values, display)
  Action on_ok;         // OK body; its result becomes the action result
  Action on_cancel;     // Cancel body; its result becomes the action result
  Action on_exception;  // clean-up in the exception state
  std::function<CheckResult(Run&)> precondition;  // pre-init: only :ok starts the dialog
  // The command's own test of its inputs at OK, after the must check: false
  // (after showing why) refuses OK and the dialog stays open with its values.
  std::function<bool(Run&)> ok_check;
  // What the run holds read again from the model as it stands now: run
  // before the next input of a run the model changed under (a command
  // started on top of it, a load, a delete, any statement while it waited),
  // after the engine has emptied every picked cell whose object is gone. A
  // command that keeps parts, axes, ends or placements in its locals reads
  // them again here, or forgets what no longer stands; its buttons are then
  // judged (Var::acts_on) on what it holds now.
  Action reread;

  // Update-dependent-variables table: keyword -> refreshes in order. Empty: every
  // variable refreshes itself. no_update_function: the command registers none.
  std::map<std::string, std::vector<Refresh>> dependents;
  bool no_update_function = false;

  std::vector<std::string> callback_vars;  // callback values; default: every input variable
  std::vector<std::vector<std::string>> mutual_exclusion;  // groups of toggles, at most one on
  std::vector<std::string> ui_entry_order;  // :variables-ui order; default: vars order

  bool sensitivity = false;        // :enable-symbol on every entry, :sensitivityp in refreshes
  bool runtime_ranges = false;     // :range-plist-symbol; GUI updates receive option-menu items
  bool runtime_proposals = false;  // :proposals-plist-symbol; GUI updates receive proposals
  bool dynamic_titles = false;     // :variables-titles-symbol; titles reset at exit
  bool optional_symbols = true;    // :optional-symbol on entries
  bool complete_focus_key = true;  // files pers::<C>->complete-button-focus
  // Extra or replaced GUI updates: key -> handler (replaces a generated key, else appended).
  std::vector<std::pair<std::string, std::function<Value()>>> gui_extra;
};

// Registers the command (fixed order: action list, action-eval property, frame
// type, command and panel functions, GUI updates, update function, dialog UI
// data, toolbox). An inconsistent definition throws HostError naming the command.
void register_dialog(DialogDef def);

// ---------------------------------------------------------------------------
// A run: one start of a command. Handlers get it; it owns the run's cells.

// Options of value_to_gui (pers::value-to-gui).
struct Gui {
  std::optional<Value> value;
  std::optional<bool> enable, optional, visible;
  bool update = true;
  std::optional<Value> image_file, image_name, image_width, image_height, image_alignment,
      image_foreground, image_background;
  std::optional<std::string> title;
};

// Options of set_status (pers::sd-set-variable-status).
struct Status {
  std::optional<Value> value;
  std::optional<bool> enable, optional, visible, hilite;
  std::optional<Value> image_file, image_name, image_width, image_height, image_alignment,
      image_foreground, image_background;
  std::optional<std::string> title;
};

// The framework cells of a run (package pers); all nil at creation.
struct Frame {
  List variable_keywords;
  PList long_names_plist;
  Value prompt_variable_keyword;
  Value last_entered_variable;
  bool enable_must_variable_check = false;
  bool block_dialog_callback_p = false;
  bool enable_defer_transition_form_p = false;
  bool precondition_ok = false;
  Value precondition_message;
  Value subaction_flag;            // keyword of the variable whose sub-action runs
  PList feedback_data;             // keyword -> feedback handle (direction arrows)
  PList drag_offsets;
  PList lav_context_variable_entered;
  PList local_range_plist;         // keyword -> range items
  PList range_types;
  List optional_variables;         // keywords
  List disabled_variables;         // keywords
  Value disabled_input;
  PList dynamic_variables_visibility;
  PList expand_shrink_variables_visibility;
  PList proposals_plist;
  PList quickviews;                // keyword -> quickview handle (pers::<var>-quickview)
  PList lav_context;               // the drag's local-variable context: name -> value
  PList initial_values_plist;      // frame2::chg-lav :initial-values-plist
  List suppressed_pds;             // pers::suppress-pds-variable-initialization keys
  bool confirmation_dialog_flag = false;
};

class Machine;
struct Compiled;

class Run {
public:
  Run(std::shared_ptr<const Compiled> c, List args);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const std::string& command() const;
  const DialogDef& def() const;
  const List& args() const { return args_; }
  std::uint64_t id() const { return id_; }

  // Cells: variables and locals by name. Unknown names throw HostError.
  bool has_cell(std::string_view name) const;
  const Value& get(std::string_view name) const;
  Value& cell(std::string_view name);
  void set(std::string_view name, Value v);  // plain store: no display, no handler
  PList cells() const;                       // every cell, ("name" value) in declaration order

  Frame fw;

  // The run's typed locals (DialogDef::declare_locals<T>). Asking for a type
  // the command did not declare throws HostError naming the command.
  template <class T>
  T& locals() {
    if (T* p = std::any_cast<T>(&typed_locals_)) return *p;
    throw HostError("Dialog " + command() + " has no typed locals of the type asked for");
  }

  // pers::value-to-gui: with a value, stores it (through the selection check and
  // its highlight swap where the variable has them) and runs the after-input
  // handler with :without-feedback before it returns; then shows the variable.
  Value value_to_gui(std::string_view var, const Gui& o = {});
  // pers::sd-set-variable-status.
  Value set_status(std::string_view var, const Status& s);
  // Shorthands of set_status with one option.
  Value set_value(std::string_view var, Value v);
  Value set_enabled(std::string_view var, bool on);
  Value set_visible(std::string_view var, bool on);
  Value set_optional(std::string_view var, bool on);
  // pers::sd-set-range: sends and installs the range; returns it.
  List set_range(std::string_view var, List range);
  // pers::set-variable-sensitivity, pers::variable-enabled-p.
  bool set_sensitivity(std::string_view var, std::optional<bool> flag = {});
  bool enabled(std::string_view var, bool display_error = true);
  // Whether a button or input has what it acts on (always, for one that declares nothing).
  bool has_target(const Var& v) { return !v.target || v.target(*this); }
  // Whether the run still takes its start values (precondition, initial values,
  // on_init): what it meets then comes of what it remembers, not of an input.
  bool starting() const { return !initialised_; }
  // pers::track-variable-optional, pers::track-dynamic-variable-visibility.
  List track_optional(std::string_view var, bool flag);
  Value track_visibility(std::string_view var, bool flag);
  // pers::track-expand-shrink-variable-visibility: the sub-panel members shown or not.
  Value track_expand_shrink(const std::vector<std::string>& vars, bool flag);
  // Queues the variable (or :top-prompt) as the next option of top-opt.
  Value queue(std::string_view var);
  // pers::must-check-transition, pers::check-dialog-callbacks.
  Value must_check_transition(const Value& kind = {});
  Value check_callbacks(const Value& kind);
  void disable_must_variable_check() { fw.enable_must_variable_check = false; }
  Value update_pds_initialization(const Value& key = {});
  // pers::sd-create-quickview / pers::sd-delete-quickview of a variable.
  Value create_quickview(std::string_view var);
  Value delete_quickview(std::string_view var);
  // Drag context: copy the variable's lav names to the context and back.
  Value transfer_to_lav(std::string_view var);
  Value transfer_from_lav(std::string_view var);
  // Proposals and titles (area 7 extensions).
  Value send_all_proposals(PList proposals);
  Value set_title(std::string_view var, std::string title);
  // The title of a variable wherever it shows (panel, prompt, messages, help):
  // the one the command gave it last, else its registered one, else its name.
  std::string title(std::string_view var) const;
  // The range a choice offers now (labelled entries as given: labelled()),
  // the registered one until the run sets its own; nullptr for none.
  const List* choices(std::string_view var) const;
  // The extract of a variable (its own or the generic one).
  Value run_extract(std::string_view var, const SubactionResult& r);

  // The last raw input the run received.
  const Input& last_input() const { return last_input_; }
  // The state the run is in ("pers::top-prompt-real", "setlang", "pers::extract-wp" ...).
  std::string state_name() const;
  // The variable whose state waits for input; empty at the top prompt.
  std::string waiting_for() const;
  bool finished() const { return finished_; }

private:
  friend class Machine;
  friend class Engine;
  int var_index(std::string_view name) const;
  void take_over(int vi, const Value& v);
  Value shown_value(int vi) const;
  const List* range_of(int vi) const;  // installed at run time, else registered

  std::shared_ptr<const Compiled> c_;
  List args_;
  std::uint64_t id_;
  std::vector<Value> cells_;
  // The cells last named, by where the name lay: a handler names its cells by
  // literals, found again by their address and checked by their text instead
  // of hashed at every get and set (two to a slot, so that two names that
  // share one do not push each other out).
  struct CellHint {
    const char* at = nullptr;
    std::size_t size = 0;
    int index = -1;
  };
  static constexpr int cell_hint_bits = 8;
  mutable std::array<CellHint, std::size_t{1} << cell_hint_bits> cell_hints_{};
  int cell_index(std::string_view name) const;
  int cell_index_hinted(std::string_view name, CellHint* pair) const;  // not in the hint: hashed, then kept there
  [[noreturn]] void no_cell(std::string_view name) const;
  std::any typed_locals_;
  std::map<std::string, List, std::less<>> full_ranges_;
  Input last_input_;
  SourcePos refused_keyword_at_;  // where the last keyword refused (no option, disabled) stood
  Input toggle_keyword_;  // the keyword that entered the waiting toggle
  Value last_state_input_;
  SubactionResult last_transf_result_;
  int chain_depth_ = 0;
  std::uint64_t seen_revision_ = 0;  // the model's revision when the run's last step ended
  // Each position pick held and where its part stood as the step that took it ended.
  std::map<std::string, std::pair<Value, std::any>, std::less<>> picked_on_;

  // Machine bookkeeping.
  int state_ = -1;           // index into the compiled states
  int wait_ = 0;             // 0 none, 1 prompt, 2 sub-action, 3 confirmation
  bool started_ = false, finished_ = false, in_exception_ = false, positive_ = false;
  bool terminate_immediately_ = false;
  bool face_normal_pending_ = false;
  bool initialised_ = false;  // the initial values and on_init are done
  List hidden_by_run_;        // variables the running dialog hid: input only when queued
  List collected_;           // multi-selection picks so far
  Value pending_file_;       // file name waiting for its confirmation
  std::size_t panel_index_ = 0;
};

}  // namespace host::dialog
