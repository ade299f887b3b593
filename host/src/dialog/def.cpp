// Variable builders and the compilation (with its consistency checks) of a
// dialog definition into what the engine runs.
#include <set>

#include "host/registry.hpp"
#include "internal.hpp"

namespace host::dialog {

// Both tests rest on the order of the Kind enumerators: whatever stands at or before Toggle counts
// as a value kind. A new enumerator placed in that range gets a state in compile and passes the
// input checks in validate without further change.
bool is_value_kind(Kind k) { return k <= Kind::Toggle; }
// Inclusive at both ends, so Select and Drag must stay the outer members of this run. Kinds inside
// it get a second, extract state in compile.
bool is_subaction_kind(Kind k) { return k >= Kind::Select && k <= Kind::Drag; }

// The flags are words parted by single spaces, in any order. A word that is none of the five asked
// for below is ignored without an error.
Refresh refresh(std::string var, std::string_view flags) {
  Refresh r;
  r.var = std::move(var);
  auto has = [&](std::string_view f) {
    // Only whole words count, so a hit inside a longer word is skipped and the search goes on
    // behind it. With "valx val", the hit at 0 fails because an x follows it; the next hit, at 5,
    // has a space before it and the end after it, so the flag is set.
    for (std::size_t i = 0; (i = flags.find(f, i)) != std::string_view::npos; i += f.size()) {
      const bool start = i == 0 || flags[i - 1] == ' ';
      const bool end = i + f.size() == flags.size() || flags[i + f.size()] == ' ';
      if (start && end) return true;
    }
    return false;
  };
  r.value = has("val");
  r.sensitivity = has("sens");
  r.optional = has("opt");
  r.visibility = has("vis");
  r.manage = has("group");
  return r;
}

DragSpec drag_on(std::string polestar_cell, std::string result_type) {
  DragSpec s;
  s.polestar_cell = std::move(polestar_cell);
  s.result_type = std::move(result_type);
  return s;
}

// The three-element shape built here is what choice_label recognises, so the two must change
// together.
Value labelled(Value value, std::string label) { return List{std::move(value), kw("label"), Value(std::move(label))}; }

// Gives a pointer into the entry, valid only as long as the entry is, or null for a plain one. A
// choice whose own value is a three-element list with the label keyword in the middle would be
// taken for a labelled one.
const Value* choice_label(const Value& entry) {
  const List* l = entry.list_if();
  return l && l->size() == 3 && (*l)[1].is_keyword("label") ? &(*l)[2] : nullptr;
}

// Returns a reference into the entry in both cases: the first element of a labelled entry, or the
// entry itself.
const Value& choice_value(const Value& entry) { return choice_label(entry) ? entry.as_list()[0] : entry; }

namespace {

Var make(std::string name, Kind k, std::string title, std::string vt = {}, std::string tvt = {}) {
  Var v;
  v.name = std::move(name);
  v.kind = k;
  v.title = std::move(title);
  v.value_type = std::move(vt);
  v.toggle_value_type = std::move(tvt);
  return v;
}

// One count for the whole process, not one per dialog, so generated names differ between dialogs
// too and depend on the order in which the builders run.
int& title_counter() {
  static int n = 0;
  return n;
}

// The count is raised before use, so the first unnamed title is "title-1". A name that is given
// comes back unchanged and leaves the count alone; should it equal a generated one in the same
// dialog, validate refuses the pair as declared twice.
std::string generated_name(std::string name) {
  if (!name.empty()) return name;
  return "title-" + std::to_string(++title_counter());
}

}  // namespace

Var choice(std::string name, std::string title) { return make(std::move(name), Kind::Choice, std::move(title)); }
Var text(std::string name, std::string title) { return make(std::move(name), Kind::Text, std::move(title), "string", "string"); }
Var number(std::string name, std::string title) { return make(std::move(name), Kind::Number, std::move(title), "number", "number"); }
Var length(std::string name, std::string title) { return make(std::move(name), Kind::Length, std::move(title), "length", "length"); }
Var positive_length(std::string name, std::string title) {
  return make(std::move(name), Kind::PositiveLength, std::move(title), "positive-length", "length");
}
Var angle(std::string name, std::string title) { return make(std::move(name), Kind::Angle, std::move(title), "angle", "angle"); }
Var point(std::string name, std::string title) { return make(std::move(name), Kind::Point, std::move(title), "point-3d", "point"); }
Var toggle(std::string name, std::string title) { return make(std::move(name), Kind::Toggle, std::move(title), "boolean", "boolean"); }
Var select(std::string name, std::string title, std::vector<SelType> focus, std::string value_type) {
  Var v = make(std::move(name), Kind::Select, std::move(title), value_type, value_type);
  v.focus = std::move(focus);
  return v;
}
// Without a value type both types stay empty; with one, the toggle type is "defundef" whatever the
// value type is. In select the toggle type repeats the value type instead.
Var select_position(std::string name, std::string title, std::vector<SelType> focus, std::string value_type) {
  Var v = make(std::move(name), Kind::SelectPosition, std::move(title), value_type, value_type.empty() ? "" : "defundef");
  v.focus = std::move(focus);
  return v;
}
// The reference variable starts out as the variable itself. It is read from v.name because the
// name argument has already been moved from.
Var direction(std::string name, std::string title) {
  Var v = make(std::move(name), Kind::Direction, std::move(title), "measure-direction", "direction");
  v.ref_variable = v.name;
  return v;
}
Var color(std::string name, std::string title) { return make(std::move(name), Kind::Color, std::move(title), "rgb-color", "rgb"); }
Var drag(std::string name, std::string title, DragSpec how) {
  Var v = make(std::move(name), Kind::Drag, std::move(title), "length", "length");
  v.drag = std::move(how);
  return v;
}
Var button(std::string name, std::string title, Action push) {
  Var v = make(std::move(name), Kind::Button, std::move(title));
  v.push = std::move(push);
  return v;
}
Var display(std::string name, std::string title) {
  return make(std::move(name), Kind::Display, std::move(title), "display-only", "string");
}
Var image(std::string name, std::string title, std::string file) {
  Var v = make(std::move(name), Kind::Image, std::move(title), "image", "string");
  v.image_file = std::move(file);
  return v;
}
// Has no item on the panel, yet compile still gives it a value symbol, since that test names the
// Hidden kind expressly.
Var hidden(std::string name) {
  Var v = make(std::move(name), Kind::Hidden, {});
  v.on_panel = false;
  return v;
}
// The name may be left empty here, as in subtitle, though validate refuses empty names:
// generated_name fills it in first. An empty title is replaced in compile by the capitalised name.
Var separator(std::string name, std::string title) {
  Var v = make(generated_name(std::move(name)), Kind::Separator, std::move(title));
  v.half = false;
  return v;
}
// The argument order is the reverse of the other builders: title first, then name.
Var subtitle(std::string title, std::string name) {
  Var v = make(generated_name(std::move(name)), Kind::Subtitle, std::move(title));
  v.half = false;
  return v;
}
// Unlike subtitle, it gets no generated name, so an empty one fails in validate. It is also no
// decoration in the sense of validate and compile, and so may hold an initial value and gets a
// long name.
Var dynamic_subtitle(std::string name, std::string title) {
  Var v = make(std::move(name), Kind::DynamicSubtitle, std::move(title));
  v.visibility_symbol = true;
  return v;
}
Var dynamic_separator(std::string name, std::string title) {
  Var v = make(std::move(name), Kind::DynamicSeparator, std::move(title));
  v.visibility_symbol = true;
  return v;
}

// The index found serves def->vars, vi and dependents_of alike; -1 means no such variable. The
// name is looked up as written in the definition, not in its keyword form.
int Compiled::find_var(std::string_view name) const {
  auto it = var_index.find(name);
  return it == var_index.end() ? -1 : it->second;
}

// Only variables that take input and buttons are entered in kw_index, so the keyword of a
// separator gives -1. The expand and shrink keywords of a group both give the index of the group's
// button; the caller has to look at the keyword itself to tell them apart.
int Compiled::find_keyword(const Value& v) const {
  if (!v.is_keyword()) return -1;
  auto it = kw_index.find(v.as_keyword().name);
  return it == kw_index.end() ? -1 : it->second;
}

namespace {

[[noreturn]] void fail(const DialogDef& d, const std::string& what) {
  throw HostError("Dialog " + (d.name.empty() ? std::string("<unnamed>") : d.name) + ": " + what);
}

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// outside ASCII can have.
std::string capitalised(std::string_view s) {
  std::string o(s);
  if (!o.empty()) o[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(o[0])));
  return o;
}

// Throws at the first inconsistency. The order of the passes matters: the first collects all
// variable names, the locals then join the cells, and only after that can references to cells and
// variables be checked, as they may point forward.
void validate(const DialogDef& d) {
  if (d.name.empty()) fail(d, "the command has no name");
  std::set<std::string> names, cells;
  for (const auto& v : d.vars) {
    if (v.name.empty()) fail(d, "a variable has no name");
    // Duplicates are judged by the name Keyword gives, because input is matched by keyword; the
    // set of cells keeps the name as written.
    const std::string k = Keyword(v.name).name;
    if (!names.insert(k).second) fail(d, "variable " + v.name + " is declared twice");
    cells.insert(v.name);
    // The same condition as has_state in compile: only these variables get a state, so handlers
    // that run on input make no sense on others.
    const bool state = is_value_kind(v.kind) || is_subaction_kind(v.kind);
    const bool decoration = v.kind == Kind::Separator || v.kind == Kind::Subtitle;
    auto handler_error = [&](const char* h) { fail(d, "variable " + v.name + " has " + h + " but takes no input"); };
    if (!state) {
      if (v.after_input) handler_error("an after-input handler");
      if (v.on_choose) handler_error("a top-option body");
      if (v.queue_next) handler_error("a next-variable rule");
      if (v.extract) handler_error("an extract handler");
    }
    if (decoration && (v.initial_fn || !v.initial.is_nil())) fail(d, "decoration " + v.name + " has a value");
    if (v.push && v.kind != Kind::Button) fail(d, "variable " + v.name + " has a push action but is no button");
    if (!is_subaction_kind(v.kind)) {
      if (v.check && v.kind != Kind::Hidden) fail(d, "variable " + v.name + " has a selection check but is no selection");
      if (v.repeat_on_check_error) fail(d, "variable " + v.name + " repeats on a check error but is no selection");
      if (v.filter) fail(d, "variable " + v.name + " has a pick filter but is no selection");
    }
    if (v.typed_rule && !is_value_kind(v.kind)) fail(d, "variable " + v.name + " has a typed-value rule but takes no typed value");
    if (v.check_on_extract && !v.check) fail(d, "variable " + v.name + " checks on extract but has no check");
    if (v.kind == Kind::Choice && !v.range_list) fail(d, "choice variable " + v.name + " has no range");
    if ((v.kind == Kind::Select || v.kind == Kind::SelectPosition) && v.focus.empty())
      fail(d, "selection variable " + v.name + " has no selection focus");
    if (!v.global.empty() && !state) fail(d, "variable " + v.name + " is bound to " + v.global + " but takes no input");
    // An empty function name passes as not given. A name that is given must be defined in the
    // registry by the time the dialog is compiled, so the functions have to be registered first.
    auto named = [&](const std::string& fn, const char* what) {
      if (!fn.empty() && !functions().defined(fn))
        fail(d, "variable " + v.name + " names " + what + " " + fn + ", which is not defined");
    };
    if (v.kind == Kind::Drag) {
      named(v.drag.value_callback, "the drag value callback");
      named(v.drag.feedback_update, "the drag feedback update");
      if (v.drag.result_type != "vector-transform" && v.drag.result_type != "distance")
        fail(d, "drag variable " + v.name + " has the unknown result type " + v.drag.result_type);
    }
    if (v.sub_panel) {
      if (v.kind != Kind::Button) fail(d, "variable " + v.name + " opens a sub-panel but is no button");
      for (const auto& m : v.sub_panel->members) {
        bool found = false;
        // Compile looks the members up with the index operator, which would insert an unknown name
        // with index 0 and so put the first variable on the sub-panel; this search rules that out.
        for (const auto& o : d.vars) found = found || o.name == m;
        if (!found) fail(d, "the sub-panel of " + v.name + " names the unknown variable " + m);
      }
    }
    if (!v.group_members.empty()) {
      if (v.kind != Kind::Button) fail(d, "variable " + v.name + " expands a group but is no button");
      if (v.push) fail(d, "group " + v.name + " has a push action of its own");
      if (v.sub_panel) fail(d, "group " + v.name + " also opens a sub-panel");
    }
    // Pairing must be mutual: if a names b, then b must be a toggle that names a.
    if (!v.partner.empty()) {
      const Var* o = nullptr;
      for (const auto& x : d.vars)
        if (x.name == v.partner) o = &x;
      if (v.kind != Kind::Toggle) fail(d, "variable " + v.name + " is paired but is no toggle");
      if (!o || o->kind != Kind::Toggle || o->partner != v.name)
        fail(d, "the switch " + v.name + " and its partner " + v.partner + " are no pair");
    }
    if (v.input_tool) {
      named(v.input_tool->show_function, "the input-tool function");
      named(v.input_tool->hide_function, "the input-tool function");
    }
  }
  // Variables and locals share one space of cell names, so a local may not repeat a variable's
  // name either. Compile relies on this when it numbers the cells without gaps.
  for (const auto& [name, value] : d.locals) {
    if (name.empty()) fail(d, "a local has no name");
    if (!cells.insert(name).second) fail(d, "cell " + name + " is declared twice (variable or local)");
  }
  for (const auto& v : d.vars) {
    if (v.kind == Kind::Drag && !v.drag.polestar_cell.empty() && !cells.count(v.drag.polestar_cell))
      fail(d, "drag variable " + v.name + " names the polestar cell " + v.drag.polestar_cell + ", which is not declared");
    for (const auto& l : v.lav_names)
      if (!cells.count(l)) fail(d, "variable " + v.name + " hands the undeclared cell " + l + " to the drag context");
  }
  auto known = [&](const std::string& n, const std::string& where) {
    if (!names.count(Keyword(n).name)) fail(d, where + " names the unknown variable " + n);
  };
  for (const auto& [k, rs] : d.dependents) {
    known(k, "the dependent-variable table");
    for (const auto& r : rs) known(r.var, "the dependent-variable entry of " + k);
  }
  // The table is all or nothing: it may be empty, but once it has one entry, each variable that
  // takes input and each button needs its own, if only an empty one.
  if (!d.dependents.empty())
    for (const auto& v : d.vars)
      if ((is_value_kind(v.kind) || is_subaction_kind(v.kind) || v.kind == Kind::Button) && !d.dependents.count(v.name))
        fail(d, "the dependent-variable table has no entry for " + v.name);
  // In-panel groups: known members, each in one group only and on the main
  // panel; the group keywords must not name a variable.
  std::set<std::string> grouped;
  for (const auto& v : d.vars) {
    if (v.group_members.empty()) continue;
    // A group named dims claims the keywords dims_expand and dims_shrink. Were a variable called
    // dims_expand allowed, compile would overwrite its entry in kw_index with the group's index.
    for (const char* suffix : {"_expand", "_shrink"})
      if (names.count(Keyword(v.name + suffix).name))
        fail(d, "the input keyword of group " + v.name + " names the variable " + v.name + suffix);
    for (const auto& m : v.group_members) {
      known(m, "group " + v.name);
      if (m == v.name) fail(d, "group " + v.name + " holds itself");
      // VarInfo holds a single group_of index, so a second group would overwrite the first.
      if (!grouped.insert(m).second) fail(d, "variable " + m + " is in more than one group");
      for (const auto& o : d.vars)
        if (o.sub_panel)
          for (const auto& sm : o.sub_panel->members)
            if (sm == m) fail(d, "variable " + m + " is in group " + v.name + " and in a sub-panel");
    }
  }
  for (const auto& n : d.callback_vars) known(n, "the callback list");
  // For a group of two, looking at the partner of the first member is enough, since the first pass
  // has already shown that partners name each other.
  for (const auto& g : d.mutual_exclusion) {
    if (g.size() < 2) fail(d, "a mutual-exclusion group needs two variables");
    for (const auto& n : g) {
      known(n, "a mutual-exclusion group");
      for (const auto& v : d.vars)
        if (v.name == n && v.kind != Kind::Toggle) fail(d, "mutual-exclusion member " + n + " is no toggle");
    }
    // Two exclusive toggles are a pair, so that a click on one switches the other off.
    if (g.size() == 2)
      for (const auto& v : d.vars)
        if (v.name == g[0] && v.partner != g[1])
          fail(d, "the exclusive toggles " + g[0] + " and " + g[1] + " are not paired (paired_with)");
  }
  if (!d.ui_entry_order.empty()) {
    std::set<std::string> seen;
    for (const auto& n : d.ui_entry_order) {
      known(n, "the UI entry order");
      if (!seen.insert(n).second) fail(d, "the UI entry order names " + n + " twice");
    }
    // Completeness is judged by the count: with three variables, an order that names two of them
    // gives 2 against 3 and is refused.
    if (seen.size() != d.vars.size()) fail(d, "the UI entry order does not name every variable");
  }
}

}  // namespace

// Takes the definition by value because it fills in defaults, such as the panel name and
// decoration titles, before moving it into the result. Everything after validate looks names up
// without checking them again.
std::shared_ptr<Compiled> compile(DialogDef def) {
  validate(def);
  auto c = std::make_shared<Compiled>();
  if (def.panel_name.empty()) def.panel_name = upper(def.name);
  c->panel = def.panel_name;
  // A reference into def, so it must not be used once def has been moved at the end.
  const std::string& C = def.name;
  c->k_entry = "pers::" + C + "_entry";
  c->k_exit = "pers::" + C + "_exit";
  c->k_end = "pers::" + C + "-end->top-prompt";
  c->k_interrupt = "(" + C + " frame2::action-interrupt-by-iaction)";
  c->k_continue = "(" + C + " frame2::action-continue-from-iaction)";
  c->k_init = "pers::" + C + "-init->top-prompt";
  c->k_focus = "pers::" + C + "->complete-button-focus";
  c->k_tp_to = "pers::" + C + "-top-prompt->top-opt";
  c->k_to_err = "pers::" + C + "-top-opt->top-opt-error";
  c->install_fn = "pers::" + C + "-install-function";
  // An empty string stands for a dialog without an update function.
  c->update_fn = def.no_update_function ? std::string() : "pers::" + C + "-update-dependent-variables";

  // These five fill indices 0 to 4 in every dialog, so the states of variables begin at index 5.
  c->states = {{St::PreInit, "pers::pre-init", 2},
               {St::Init, "pers::init", 4},
               {St::TopPrompt, "pers::top-prompt", 6},
               {St::TopPromptReal, "pers::top-prompt-real", 8},
               {St::TopOpt, "pers::top-opt", 10}};
  // A value variable takes one number; a selection takes n for itself and n + 2 for its extract
  // state, and moves on by 3. For a value, a selection and a value: 32, then 33 and 35, then 36,
  // leaving 37 for the exception state and 38 for the end.
  int number = 32;
  // Sized before the loop, so that vi[i] always belongs to vars[i] and references into it stay
  // valid.
  c->vi.resize(def.vars.size());
  for (std::size_t i = 0; i < def.vars.size(); ++i) {
    Var& v = def.vars[i];
    VarInfo& vi = c->vi[i];
    const int idx = static_cast<int>(i);
    vi.kw = kw(v.name);
    vi.upper = upper(v.name);
    // A variable bound to a global names its state after the global; its keyword and the keys
    // below still use its own name.
    vi.state_name = v.global.empty() ? v.name : v.global;
    if (v.title.empty() && (v.kind == Kind::Separator || v.kind == Kind::Subtitle)) v.title = capitalised(v.name);
    const bool decoration = v.kind == Kind::Separator || v.kind == Kind::Subtitle;
    vi.has_state = is_value_kind(v.kind) || is_subaction_kind(v.kind);
    vi.in_keywords = vi.has_state || v.kind == Kind::Button;
    vi.has_item = v.on_panel && v.kind != Kind::Hidden;
    vi.has_value_symbol = !decoration && (v.on_panel || v.kind == Kind::Hidden);
    // Choices and toggles have a state and an item but no field.
    vi.field = vi.has_item && (vi.has_state && v.kind != Kind::Choice && v.kind != Kind::Toggle);
    vi.refresh = v.panel_refresh ? *v.panel_refresh : PanelRefresh{vi.field, v.visibility_symbol};
    c->var_index[v.name] = idx;
    c->cell_index[v.name] = idx;
    const std::string P = "pers::" + C + "-";
    vi.k_top_opt = P + "top-opt->" + v.name;
    vi.k_top_prompt = P + v.name + "->top-prompt";
    vi.k_not_ok = P + v.name + "->top-prompt-not-ok";
    vi.k_cancelled = P + v.name + "-cancelled->top-opt";
    vi.k_on = "pers::on-" + C + "-" + v.name + "->top-prompt";
    vi.k_off = "pers::off-" + C + "-" + v.name + "->top-prompt";
    vi.k_extract = P + v.name + "->extract";
    vi.k_repeat = P + "check-" + v.name + "->repeat";
    vi.k_check = "pers::dummy-" + C + "-" + v.name + "->check";
    if (vi.in_keywords) {
      c->keyword_vars.push_back(idx);
      c->variable_keywords.push_back(vi.kw);
      c->kw_index[vi.kw.as_keyword().name] = idx;
    }
    if (vi.has_state) {
      // The index is taken before the push, when the size is still the position the new state will
      // get.
      vi.state = static_cast<int>(c->states.size());
      c->states.push_back({is_value_kind(v.kind) ? St::Value : St::Select, vi.state_name, number, idx});
      if (is_subaction_kind(v.kind)) {
        vi.extract_state = static_cast<int>(c->states.size());
        c->states.push_back({St::Extract, "pers::extract-" + v.name, number + 2, idx});
        number += 3;
      } else {
        number += 1;
      }
    }
    if (!decoration) plist_put(c->long_names, vi.kw, Value(v.title));
    if (v.range_list) plist_put(c->registered_ranges, vi.kw, Value(*v.range_list));
    if (v.persistent_hilite) c->persistent_vars.push_back(idx);
    if (v.direction_feedback) c->direction_vars.push_back(idx);
    if (v.quickview) c->quickview_vars.push_back(idx);
    if (is_subaction_kind(v.kind)) c->cleanup = true;
    if (v.kind == Kind::Point || v.kind == Kind::SelectPosition) c->has_3d = true;
    if (v.session) c->has_session = true;
  }
  // A second loop, because a button may name members declared after it; var_index is complete only
  // now.
  for (std::size_t i = 0; i < def.vars.size(); ++i) {
    const Var& v = def.vars[i];
    if (!v.sub_panel) continue;
    c->vi[i].sub_install_fn = "pers::" + C + "-" + v.name + "-install-function";
    c->vi[i].sub_panel_name = v.sub_panel->panel_name.empty() ? upper(C + "-" + v.name) : v.sub_panel->panel_name;
    for (const auto& m : v.sub_panel->members) c->vi[static_cast<std::size_t>(c->var_index[m])].sub_panel_of = static_cast<int>(i);
  }
  // In-panel groups: their expand and shrink keywords lead the input keywords,
  // in panel order.
  List group_keywords;
  for (std::size_t i = 0; i < def.vars.size(); ++i) {
    const Var& v = def.vars[i];
    if (v.group_members.empty()) continue;
    c->group_vars.push_back(static_cast<int>(i));
    for (const auto& m : v.group_members) c->vi[static_cast<std::size_t>(c->var_index[m])].group_of = static_cast<int>(i);
    for (const char* suffix : {"_expand", "_shrink"}) {
      const Value k = kw(v.name + suffix);
      group_keywords.push_back(k);
      c->kw_index[k.as_keyword().name] = static_cast<int>(i);
    }
  }
  // Only variable_keywords grows at the front, not keyword_vars. With one group the two are
  // therefore out of step by 2: keyword_vars[0] belongs to variable_keywords[2].
  c->variable_keywords.insert(c->variable_keywords.begin(), group_keywords.begin(), group_keywords.end());
  c->st_exception = static_cast<int>(c->states.size());
  c->states.push_back({St::Exception, "frame2::exception", number});
  c->st_end = static_cast<int>(c->states.size());
  c->states.push_back({St::End, "frame2::end", number + 1});
  // Variables keep their own index as cell number and locals follow in order: with 3 variables,
  // the first local is cell 3.
  int cell = static_cast<int>(def.vars.size());
  for (const auto& [name, value] : def.locals) c->cell_index[name] = cell++;
  c->cell_names.resize(static_cast<std::size_t>(cell));
  for (const auto& [name, i] : c->cell_index) c->cell_names[static_cast<std::size_t>(i)] = name;
  for (const auto& [k, rs] : def.dependents) c->dependents[k] = rs;
  c->dependents_of.resize(def.vars.size());
  // The pointers aim at the copy of the table in the result, not at def, so moving def below
  // leaves them valid; the copied table must not be rebuilt afterwards. A variable without an
  // entry keeps a null pointer.
  for (std::size_t i = 0; i < def.vars.size(); ++i)
    if (auto it = c->dependents.find(def.vars[i].name); it != c->dependents.end()) c->dependents_of[i] = &it->second;
  // Must stay last, as the steps above read def and C refers to its name.
  c->def = std::move(def);
  return c;
}

}  // namespace host::dialog
