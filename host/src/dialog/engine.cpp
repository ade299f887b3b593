// Registration of commands (GUI updates, panel, UI data), the dialog stack and
// the driving of runs, inspection and rendering.
#include "host/dialog/engine.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/dialog/preview.hpp"
#include "host/model.hpp"
#include "host/persistent.hpp"
#include "host/registry.hpp"
#include "internal.hpp"

namespace host::dialog {

// Compiles dialog definitions into tables held by one process-wide Engine, and runs them as a
// stack whose last entry is the active dialog. register_dialog files functions, GUI handlers and
// UI data under the command's name. After that, start pushes a Run, and feed or settle sends it an
// event through drive, which steps the Machine and hands a finished run to finish. Dialogs started
// while a step executes, and input left in the buffer, wait until after_step takes them up. The
// inspection functions read the top run or the tables to build text, offers and descriptions.
Engine& Engine::get() {
  static Engine e;
  return e;
}

namespace {

// Which aspects the init and end updates refresh for a variable.
Refresh refresh_of(const Compiled& c, int vi, bool init = false) {
  const VarInfo& info = c.info(vi);
  Refresh r;
  r.var = c.var(vi).name;
  // Without a panel item there is no widget to refresh, so the result carries the name alone and
  // its flags keep their defaults.
  if (!info.has_item) return r;
  r.sensitivity = c.def.sensitivity;
  r.optional = info.refresh.optional;
  r.visibility = info.refresh.visibility;
  // Set for a variable that heads a group. manage_init marks the first time: the init update
  // passes init as true, while the end update keeps the default false.
  r.manage = !c.var(vi).group_members.empty();
  r.manage_init = r.manage && init;
  return r;
}

// Off the panel, the kind no longer matters and the answer is "invisible", except for Hidden.
// Hidden yields an empty string, which makes build_ui_data leave the type entry out. Kinds without
// a case of their own, such as Length or Select, become "toggle-data".
std::string kind_type(const Var& v) {
  if (!v.on_panel && v.kind != Kind::Hidden) return "invisible";
  switch (v.kind) {
    case Kind::Choice: return "range";
    case Kind::Toggle: return "boolean";
    case Kind::Button: return "push-action";
    case Kind::Display: return "label-text";
    case Kind::Image: return "image";
    case Kind::Hidden: return {};
    case Kind::Separator: return "separator";
    case Kind::Subtitle: return "subtitle";
    case Kind::DynamicSubtitle: return "dynamic-visible-subtitle";
    case Kind::DynamicSeparator: return "dynamic-visible-separator";
    default: return "toggle-data";
  }
}

// A converter named in the definition wins over the one the kind implies. An empty result means
// that build_ui_data writes no converter entry.
std::string default_converter(const Var& v) {
  if (!v.converter.empty()) return v.converter;
  switch (v.kind) {
    case Kind::Length:
    case Kind::PositiveLength: return "length";
    case Kind::Angle: return "angle";
    case Kind::Point: return "3d-crd";
    default: return {};
  }
}

// build_ui_data asks for this name after is_subaction_kind has accepted the kind, so the empty
// default does not stand for a callable function.
const char* subaction_name(Kind k) {
  switch (k) {
    case Kind::Select:
    case Kind::SelectPosition: return "qualifiers::select";
    case Kind::Direction: return "elan::measure_dir_3d_sa";
    case Kind::Color: return "frame2-ui::get_rgb_color";
    case Kind::Drag: return "nx::drag";
    default: return "";
  }
}

Value seltype_kw(SelType t) { return Value(Keyword(seltype_name(t))); }

PList build_ui_data(const Compiled& c) {
  const DialogDef& d = c.def;
  const std::string& C = d.name;
  PList data;
  data.emplace_back(kw("dialog-title"), Value(d.title));
  data.emplace_back(kw("panel-name"), Value(c.panel));
  data.emplace_back(kw("must-variable-check-symbol"), sym("pers::" + C + "-must-variable-check"));
  data.emplace_back(kw("range-plist"), Value(c.registered_ranges));
  if (d.runtime_ranges) data.emplace_back(kw("range-plist-symbol"), sym("pers::ext-" + C + "-range-plist"));
  // A variable preselected with one focus type gets the bare type keyword, one with several gets a
  // list of them. Without focus types it is left out, even when preselect is set.
  PList presel;
  for (std::size_t i = 0; i < d.vars.size(); ++i)
    if (d.vars[i].preselect && !d.vars[i].focus.empty())
      presel.emplace_back(c.vi[i].kw, d.vars[i].focus.size() == 1 ? seltype_kw(d.vars[i].focus[0]) : [&] {
        List l;
        for (auto t : d.vars[i].focus) l.push_back(seltype_kw(t));
        return Value(l);
      }());
  // An empty list is not filed: the key is missing instead. The optional entries below follow the
  // same rule, so a reader of the data has to allow for absent keys.
  if (!presel.empty()) data.emplace_back(kw("preselection-plist"), Value(presel));
  if (d.runtime_proposals) data.emplace_back(kw("proposals-plist-symbol"), sym("pers::ext-" + C + "-proposals-plist"));
  if (!d.mutual_exclusion.empty()) {
    List groups;
    for (const auto& g : d.mutual_exclusion) {
      List l;
      for (const auto& n : g) l.push_back(kw(n));
      groups.emplace_back(l);
    }
    data.emplace_back(kw("mutual-exclusion"), Value(groups));
  }
  if (d.dynamic_titles) data.emplace_back(kw("variable-titles-symbol"), sym("pers::ext-" + C + "-widget--title-data"));
  // Parallel lists: the function and the shell name at the same position belong to the same
  // sub-panel button, so both must be extended together.
  List sub_fns, sub_shells;
  for (std::size_t i = 0; i < d.vars.size(); ++i)
    if (d.vars[i].sub_panel) {
      sub_fns.push_back(sym(c.vi[i].sub_install_fn));
      sub_shells.push_back(Value(c.vi[i].sub_panel_name));
    }
  if (!sub_fns.empty()) {
    data.emplace_back(kw("external-install-functions"), Value(sub_fns));
    data.emplace_back(kw("external-dialog-shell-names"), Value(sub_shells));
  }
  PList entries;
  // Holds indexes into the definition's variables. Without ui_entry_order they follow the
  // definition; with it, the variables it names get an entry, in that order, and the others get
  // none.
  std::vector<int> order;
  if (d.ui_entry_order.empty())
    for (std::size_t i = 0; i < d.vars.size(); ++i) order.push_back(static_cast<int>(i));
  else
    for (const auto& n : d.ui_entry_order) order.push_back(c.find_var(n));
  for (int vi : order) {
    const Var& v = c.var(vi);
    const VarInfo& info = c.info(vi);
    PList e;
    // A sub-panel takes precedence over a group, and a group over the variable's own kind. A
    // button that opens a sub-panel is therefore "external-expand-shrink", not "push-action".
    const std::string type = v.sub_panel                  ? std::string("external-expand-shrink")
                             : !v.group_members.empty() ? std::string("expand-shrink")
                                                        : kind_type(v);
    if (!type.empty()) e.emplace_back(kw("type"), kw(type));
    if (!v.group_members.empty()) {
      List members;
      for (const auto& m : v.group_members) members.push_back(kw(m));
      e.emplace_back(kw("expand-shrink-type"), kw("push-action"));
      e.emplace_back(kw("expand-shrink"), List{Value(members), Value()});
    }
    if (v.sub_panel) {
      e.emplace_back(kw("expand-shrink-type"), kw("push-action"));
      e.emplace_back(kw("external-install-function"), sym(info.sub_install_fn));
      e.emplace_back(kw("external-dialog-shell"), Value(info.sub_panel_name));
      e.emplace_back(kw("external-panel-name"), Value(info.sub_panel_name));
    }
    // Stem of the variable's symbols. For command "bend" and variable "angle" it is
    // pers::ext-bend-angle, and the enable state sits under pers::ext-bend-angle-enable. The
    // suffixes are part of the names other code looks up, so they must stay as they are.
    const std::string base = "pers::ext-" + C + "-" + v.name;
    if (info.has_value_symbol) {
      e.emplace_back(kw("value-symbol"), sym(base));
      if (d.optional_symbols) e.emplace_back(kw("optional-symbol"), sym(base + "-optional"));
      if (d.sensitivity) e.emplace_back(kw("enable-symbol"), sym(base + "-enable"));
      if (v.visibility_symbol) e.emplace_back(kw("visible-symbol"), sym(base + "-visibility"));
      if (v.kind == Kind::Image) e.emplace_back(kw("image-symbol"), sym(base + "-image"));
    }
    // Choices and buttons carry no value type, here as in build_panel: a choice is described by
    // its range, and a button holds no value.
    if (!v.value_type.empty() && v.kind != Kind::Choice && v.kind != Kind::Button)
      e.emplace_back(kw("value-type"), kw(v.value_type));
    if (auto conv = default_converter(v); !conv.empty()) e.emplace_back(kw("converter"), kw(conv));
    if (is_subaction_kind(v.kind)) e.emplace_back(kw("subaction-function"), sym(subaction_name(v.kind)));
    if (v.general_focus && !v.focus.empty()) {
      List sel;
      for (auto t : v.focus) sel.push_back(sym("oli::*" + std::string(seltype_name(t)) + "*"));
      e.emplace_back(kw("selection"), Value(sel));
    }
    if (v.kind == Kind::SelectPosition) e.emplace_back(kw("incl-position"), kw("3d"));
    if (v.kind == Kind::Direction && !v.ref_variable.empty()) e.emplace_back(kw("ref-variable"), kw(v.ref_variable));
    if (v.session) e.emplace_back(kw("pds"), kw("session"));
    if (v.input_tool) {
      e.emplace_back(kw("show-input-tool-function-name"), sym(v.input_tool->show_function));
      e.emplace_back(kw("hide-input-tool-function-name"), sym(v.input_tool->hide_function));
      if (v.input_tool->delay) e.emplace_back(kw("delay-input-tool"), Value(true));
    }
    // Filed under the variable's keyword, so the entry itself does not repeat the name.
    entries.emplace_back(info.kw, Value(e));
  }
  data.emplace_back(kw("variables-ui"), Value(entries));
  return data;
}

// The panel description the install function hands to pers::create-dialog-ui;
// with sub >= 0 the sub-panel that button opens.
Value build_panel(const Compiled& c, int sub = -1) {
  const DialogDef& d = c.def;
  auto& e = Engine::get();
  // Reads the current ranges, not the registered ones, so a range replaced after registration
  // shows when the panel is built. The subscript adds an empty list if the command has none yet.
  const PList& ranges = e.current_ranges[d.name];
  List seq, items;
  std::vector<std::size_t> order;
  // The main panel skips variables that belong to a sub-panel; a sub-panel takes its members in
  // the order its definition lists them. Either way order ends up with indexes into d.vars, so one
  // loop builds both.
  if (sub < 0) {
    for (std::size_t i = 0; i < d.vars.size(); ++i)
      if (c.vi[i].sub_panel_of < 0) order.push_back(i);
  } else {
    for (const auto& m : c.var(sub).sub_panel->members) order.push_back(static_cast<std::size_t>(c.find_var(m)));
  }
  for (std::size_t i : order) {
    const Var& v = d.vars[i];
    const VarInfo& info = c.vi[i];
    // Skipped before seq is extended, so the variable sequence in the header and the item list
    // keep the same length and order.
    if (!info.has_item) continue;
    seq.push_back(info.kw);
    PList it;
    it.emplace_back(kw("keyword"), info.kw);
    it.emplace_back(kw("name"), Value(info.upper));
    it.emplace_back(kw("title"), Value(v.title));
    const bool decoration = v.kind == Kind::Separator || v.kind == Kind::Subtitle ||
                            v.kind == Kind::DynamicSubtitle || v.kind == Kind::DynamicSeparator;
    if (!v.value_type.empty() && v.kind != Kind::Choice && v.kind != Kind::Button && !decoration)
      it.emplace_back(kw("value-type"), kw(v.value_type));
    if (v.kind == Kind::Choice) {
      // A current range goes first. If it is nil, the definition's range_list is used, and with
      // neither the range stays nil.
      const Value& r = plist_get(ranges, info.kw);
      it.emplace_back(kw("range"), r.is_nil() && v.range_list ? Value(*v.range_list) : r);
    }
    if (!v.proposals.empty()) {
      List p;
      for (const auto& s : v.proposals) p.emplace_back(s);
      it.emplace_back(kw("proposals"), Value(p));
    }
    // The toggle type is settled in three steps: the one the definition names, then "wide-toggle"
    // for a variable heading a group, then the one implied by the kind. The switch below is
    // reached when the first two gave nothing.
    std::string tt = v.toggle_type;
    if (tt.empty() && !v.group_members.empty()) tt = "wide-toggle";
    if (tt.empty()) {
      switch (v.kind) {
        case Kind::Toggle:
        case Kind::Button: tt = "left-toggle"; break;
        case Kind::Display:
        case Kind::Image: tt = "label-text"; break;
        case Kind::Separator: tt = "separator"; break;
        case Kind::Subtitle: tt = "subtitle"; break;
        case Kind::DynamicSubtitle: tt = "dynamic-visible-subtitle"; break;
        case Kind::DynamicSeparator: tt = "dynamic-visible-separator"; break;
        default: tt = "toggle-data"; break;
      }
    }
    it.emplace_back(kw("toggle-type"), kw(tt));
    if (!v.group_members.empty()) it.emplace_back(kw("expand-shrink-behavior"), Value(true));
    if (v.kind == Kind::Toggle) {
      // a paired switch sends its bare keyword both ways
      const std::string on = v.partner.empty() ? " :on" : "", off = v.partner.empty() ? " :off" : "";
      // The action is the text the widget sends as dialog input. A lone switch "solid" sends
      // ":solid :on" or ":solid :off"; with a partner it sends ":solid" in both cases.
      it.emplace_back(kw("on-action"), Value(":" + v.name + on));
      it.emplace_back(kw("off-action"), Value(":" + v.name + off));
    }
    if (info.has_state || v.kind == Kind::Button) {
      // Toggles are left out because their on and off actions were filed above. For other fields a
      // push sends the keyword, and a release has a nil action.
      if (v.kind != Kind::Toggle) {
        it.emplace_back(kw("toggle-release-action"), Value());
        it.emplace_back(kw("toggle-push-action"), Value(":" + v.name));
      }
    }
    if (v.kind == Kind::Toggle) it.emplace_back(kw("indicator-type"), kw(v.partner.empty() ? "square" : "diamond"));
    if (v.kind == Kind::Button) it.emplace_back(kw("indicator-type"), kw("none"));
    if (!v.toggle_value_type.empty() && v.kind != Kind::Choice && v.kind != Kind::Button && !decoration)
      it.emplace_back(kw("toggle-value-type"), kw(v.toggle_value_type));
    if (v.half && v.kind != Kind::Separator && v.kind != Kind::Subtitle) it.emplace_back(kw("size"), kw("half"));
    if (v.last_row_entry) it.emplace_back(kw("lastrowentry"), Value(true));
    if (!v.image_file.empty()) it.emplace_back(kw("image-file"), Value(v.image_file));
    items.emplace_back(it);
  }
  PList header;
  if (sub < 0) {
    header = {{kw("dialog"), sym(d.name)},
              {kw("panel-name"), Value(c.panel)},
              {kw("panel-variable-sequence"), Value(seq)},
              {kw("main-dialog"), sym(d.name)},
              {kw("dialog-title"), Value(d.title)}};
  } else {
    // The sub-panel has its own dialog symbol, but main-dialog still names the command. Its close
    // action puts the opening button's keyword in the buffer, so closing the shell reaches the
    // dialog as input for that button.
    const VarInfo& b = c.info(sub);
    header = {{kw("dialog"), sym("pers::" + d.name + "-" + c.var(sub).name)},
              {kw("panel-name"), Value(b.sub_panel_name)},
              {kw("panel-variable-sequence"), Value(seq)},
              {kw("external-expand-shrink-dialog-shell"), Value(b.sub_panel_name)},
              {kw("external-expand-shrink-variable"), b.kw},
              {kw("main-dialog"), sym(d.name)},
              {kw("dialog-title"), Value(c.var(sub).sub_panel->title)},
              {kw("close-action"), Value("(frame2::put-buffer \"" + upper(to_display(b.kw)) + "\")")}};
  }
  return List{Value(header), Value(items)};
}

using Gui = std::function<Value()>;

// The GUI updates of a command, in filing order.
std::vector<std::pair<std::string, Gui>> gui_updates(const std::shared_ptr<const Compiled>& cp) {
  // The handlers outlive this call, so they capture the shared definition or copies of strings.
  // The references c and d serve to build the list and must not be captured by a handler.
  const Compiled& c = *cp;
  const DialogDef& d = c.def;
  const std::string C = d.name;
  const std::string panel = c.panel;
  const std::string upd = c.update_fn;
  std::vector<std::pair<std::string, Gui>> out;
  // Handlers that use this call it before they refresh a widget, so that new menu entries and
  // proposals are received first. It does nothing for commands whose ranges and proposals are
  // fixed.
  auto receive = [cp]() {
    if (cp->def.runtime_ranges) pers::receive_option_menu_items(cp->def.name);
    if (cp->def.runtime_proposals) pers::receive_proposals(cp->def.name);
  };
  // The update function is looked up by name when the handler runs. That matters because
  // register_dialog files the handlers first and defines the function afterwards. A command
  // without such a function gets nil.
  auto dependants = [upd](const Value& k) -> Value {
    if (upd.empty()) return {};
    return functions().call(upd, List{k});
  };
  // The panel is entered without being shown. Showing is left to the init update, which asks for
  // the shell menu box if showing on request is on.
  out.emplace_back(c.k_entry, [cp, panel]() -> Value {
    rec("pers::enter-dialog-ui", [&] {
      return List{Value(panel), sym(cp->install_fn), kw("parameter-list"), Value(), kw("without-show"), Value(true)};
    });
    return {};
  });
  out.emplace_back(c.k_exit, [cp, panel]() -> Value {
    // The fields are reset before the panel is left, and changed titles are put back in between.
    // The last argument is true when the command uses sensitivity and the field has a panel item.
    for (int vi : cp->keyword_vars)
      pers::reset_variable_ui(cp->def.name, cp->var(vi).name, cp->def.sensitivity && cp->info(vi).has_item);
    if (cp->def.dynamic_titles) rec("pers::reset-variable-titles", [&] { return List{Value(panel)}; });
    rec("pers::exit-dialog-ui", [&] { return List{Value(panel)}; });
    return {};
  });
  // Returns the result of the last variable refreshed, or nil when the command has no keyword
  // variables.
  out.emplace_back(c.k_end, [cp]() -> Value {
    Value r;
    for (int vi : cp->keyword_vars) r = pers::update_variable_ui(cp->def.name, refresh_of(*cp, vi), true);
    return r;
  });
  // push runs this for the dialog that a new one covers. finish runs the continue update below
  // once that dialog is on top again.
  out.emplace_back(c.k_interrupt, [panel]() -> Value {
    rec("pers::deactivate-dialog-ui", [&] { return List{Value(panel)}; });
    return {};
  });
  out.emplace_back(c.k_continue, [panel]() -> Value {
    rec("pers::reactivate-dialog-ui", [&] { return List{Value(panel)}; });
    return {};
  });
  out.emplace_back(c.k_init, [cp, panel, receive]() -> Value {
    receive();
    // Goes through the whole variable list, not just the keyword variables, and passes true so
    // that groups get their first-time setup.
    for (std::size_t i = 0; i < cp->vi.size(); ++i)
      if (cp->vi[i].has_item && cp->vi[i].has_value_symbol)
        pers::update_variable_ui(cp->def.name, refresh_of(*cp, static_cast<int>(i), true));
    if (ui::show_ui_on_request_p()) rec("ui::show-shell-menu-box", [&] { return List{Value(panel)}; });
    return {};
  });
  if (d.complete_focus_key)
    out.emplace_back(c.k_focus, [panel]() -> Value {
      rec("pers::update-complete-button-focus", [&] { return List{Value(panel)}; });
      return {};
    });
  // These two handlers do nothing, but filing them makes gui_update_filed find the keys and keeps
  // run_gui_update from throwing.
  out.emplace_back(c.k_tp_to, []() -> Value { return {}; });
  out.emplace_back(c.k_to_err, []() -> Value { return {}; });
  for (int vi : c.keyword_vars) {
    const Var& v = c.var(vi);
    const VarInfo& info = c.info(vi);
    const Value K = info.kw;
    const std::string name = v.name;
    if (v.kind == Kind::Button) {
      out.emplace_back(info.k_top_opt, [C, name, K, receive, dependants]() -> Value {
        receive();
        pers::enter_variable_ui(C, name);
        return dependants(K);
      });
      // A button takes no value, so it needs no handlers for returning to the prompt, a refused
      // value or a cancelled entry.
      continue;
    }
    if (v.kind == Kind::Toggle)
      out.emplace_back(info.k_top_opt, []() -> Value { return {}; });
    else if (v.on_choose)
      out.emplace_back(info.k_top_opt, [C, name, K, dependants]() -> Value {
        // With an on_choose action the dependants are refreshed before the field is entered, and
        // the handler returns the result of entering. A button does it the other way round.
        dependants(K);
        return pers::enter_variable_ui(C, name);
      });
    else
      out.emplace_back(info.k_top_opt, [C, name]() -> Value { return pers::enter_variable_ui(C, name); });
    // A variable with neither a panel item nor a switch has nothing to reset. Its dependants are
    // refreshed all the same, since its value may have changed.
    const bool reset = info.has_item || v.kind == Kind::Toggle;
    Gui back = [C, name, K, reset, receive, dependants]() -> Value {
      receive();
      if (reset) pers::reset_variable_ui(C, name);
      return dependants(K);
    };
    if (v.kind == Kind::Toggle) {
      // Turning a switch on or off updates its own field and then its dependants. The Refresh
      // names the variable and leaves the flags at their defaults. Both directions share this
      // handler, because it does not depend on the new state.
      Gui sw = [C, name, K, receive, dependants]() -> Value {
        receive();
        Refresh r;
        r.var = name;
        pers::update_variable_ui(C, r);
        return dependants(K);
      };
      out.emplace_back(info.k_on, sw);
      out.emplace_back(info.k_off, sw);
    } else {
      out.emplace_back(info.k_top_prompt, back);
    }
    out.emplace_back(info.k_not_ok, back);
    out.emplace_back(info.k_cancelled, [C, name]() -> Value { return pers::cancel_variable_ui(C, name); });
    if (v.input_tool)
      out.emplace_back(info.k_check, [C, name]() -> Value { return pers::update_input_tool_ui(C, name, false); });
  }
  for (const auto& [key, fn] : d.gui_extra) {
    // The definition's own handlers come last, so they win. One with a known key takes over that
    // entry in place and keeps the filing order; one with a new key goes to the end. The init
    // capture is there because C++17 lambdas cannot capture a structured binding by name.
    auto it = std::find_if(out.begin(), out.end(), [&k = key](const auto& p) { return p.first == k; });
    if (it != out.end()) it->second = fn;
    else out.emplace_back(key, fn);
  }
  return out;
}

}  // namespace

// Refreshes what depends on the variable with keyword k. If the command has no dependents table,
// the variable refreshes itself alone. Otherwise its list is worked through in order and the last
// result returned. A keyword without an entry throws, like an ECASE without a matching clause.
Value call_update_function(const Compiled& c, const Value& k) {
  int vi = c.find_keyword(k);
  if (vi < 0 || k != c.info(vi).kw)  // a group's expand/shrink keyword has no entry
    throw HostError("The ECASE key value " + to_readable(k) + " is illegal.");
  const std::string& name = c.var(vi).name;
  Value r;
  if (c.dependents.empty()) {
    Refresh self;
    self.var = name;
    self.manage = !c.var(vi).group_members.empty();
    return pers::update_variable_ui(c.def.name, self);
  }
  const std::vector<Refresh>* refs = c.dependents_of[static_cast<std::size_t>(vi)];
  if (!refs) throw HostError("The ECASE key value " + to_readable(k) + " is illegal.");
  for (const auto& ref : *refs) r = pers::update_variable_ui(c.def.name, ref);
  return r;
}

// Files one command in the engine's tables and notes what it did in reg_steps. Registering a name
// again replaces the earlier entries instead of adding to them. compile runs before the tables are
// touched, so if it throws, an earlier registration stays in force.
void register_dialog(DialogDef def) {
  std::shared_ptr<const Compiled> cp = compile(std::move(def));
  const Compiled& c = *cp;
  auto& e = Engine::get();
  const std::string C = c.def.name;
  std::vector<std::string> steps;
  // 1. the host's action list (no duplicate on reload)
  if (std::find(e.actions.begin(), e.actions.end(), sym(C)) == e.actions.end()) e.actions.push_back(sym(C));
  steps.push_back("pers::*actions* " + C);
  // 2. property frame2::action-eval
  PList& props = e.properties[C];
  plist_put(props, sym("frame2::action-eval"), List{sym("frame2::terminateal"), Value(0)});
  steps.push_back("frame2::action-eval (frame2::terminateal 0)");
  // 3. frame type
  plist_put(props, sym("frame-type"), kw("user-frame"));
  steps.push_back("frame2::set-action-frame-type-from-action-definition :user-frame");
  // 4. command function, then panel function
  functions().define(C, [C](const List& args) -> Value {
    // Calling the command as a function takes the same way as typing it: the run starts at once,
    // or waits in pending when a step is executing.
    start(C, args);
    return {};
  }, "dialog");
  steps.push_back("function " + C);
  // The panel is built when the install function is called, not now, so it picks up the ranges
  // current at that moment.
  functions().define(c.install_fn, [cp](const List&) -> Value { return build_panel(*cp); }, "dialog");
  steps.push_back("function " + c.install_fn);
  for (std::size_t i = 0; i < c.def.vars.size(); ++i)
    if (c.def.vars[i].sub_panel) {
      const int sub = static_cast<int>(i);
      functions().define(c.vi[i].sub_install_fn, [cp, sub](const List&) -> Value { return build_panel(*cp, sub); },
                         "dialog");
      steps.push_back("function " + c.vi[i].sub_install_fn);
    }
  // 5. GUI updates, one handler per key (replacing an earlier one)
  std::vector<std::string>& keys = e.gui_keys[C];
  // Removes the handlers of the earlier registration by their noted keys. Without this, the keys
  // of a variable that the new definition dropped would still answer.
  for (const auto& k : keys) e.gui_table.erase(k);
  keys.clear();
  for (auto& [key, fn] : gui_updates(cp)) {
    // Held by shared pointer so that a caller can keep its own reference while the handler runs,
    // even if the handler causes its table entry to be replaced or erased.
    e.gui_table[key] = std::make_shared<const std::function<Value()>>(std::move(fn));
    keys.push_back(key);
    steps.push_back("gui-update " + key);
  }
  // 6. update-dependent-variables function
  if (!c.update_fn.empty()) {
    functions().define(c.update_fn, [cp](const List& args) -> Value {
      return call_update_function(*cp, args.empty() ? Value() : args[0]);
    }, "dialog");
    steps.push_back("function " + c.update_fn);
  }
  // 7. dialog UI data; the range plist becomes the command's :range-plist property
  e.ui_data[C] = build_ui_data(c);
  plist_put(props, kw("range-plist"), Value(c.registered_ranges));
  // Registering again thus also discards ranges that were changed after the first registration.
  e.current_ranges[C] = c.registered_ranges;
  steps.push_back("pers::set-dialog-ui-data");
  // 8. toolbox
  auto tb = std::find_if(e.toolbox.begin(), e.toolbox.end(), [&](const auto& p) { return p.first == C; });
  // An entry already in the toolbox keeps its place and just gets the new title.
  if (tb != e.toolbox.end()) tb->second = c.def.title;
  else e.toolbox.emplace_back(C, c.def.title);
  steps.push_back("pers::attach-dialog-to-toolbox :toolbox-dialog-title \"" + c.def.title + "\" :toolbox-button nil");
  // From here on is_command knows the name and push can start it. It comes after the handlers,
  // functions and ranges, which a run needs from its first step.
  e.dialogs[C] = cp;
  e.reg_steps[C] = std::move(steps);
}

// ---------------------------------------------------------------------------
// Running dialogs.

Run* Engine::find_run(std::uint64_t id) {
  for (auto& r : stack)
    if (r->id() == id) return r.get();
  return nullptr;
}

namespace {

// A key without a handler is passed over silently, whereas run_gui_update throws for it. The local
// copy of the pointer keeps the function alive for the length of the call.
void run_key(const std::string& key) {
  auto& t = Engine::get().gui_table;
  if (auto it = t.find(key); it != t.end()) {
    const auto fn = it->second;
    (*fn)();
  }
}

}  // namespace

// A failure while entering the panel is shown, but the run still gets its start event. The guard's
// block is closed first, because drive sets up one of its own.
void Engine::start_run(Run& r) {
  host::dialog::trace("start ", r.command());
  {
    Executing ex(r);
    try {
      run_key(r.c_->k_entry);  // the host enters the dialog
    } catch (const std::exception& err) {
      host::show_error(err.what());
    }
  }
  drive(r, Ev::Start);
}

// Puts a new run on top of the stack. The name is checked first, so an unknown command throws
// before the running dialog has been interrupted.
Run& Engine::push(const std::string& name, const List& args, const SourcePos& at) {
  auto it = dialogs.find(name);
  if (it == dialogs.end()) throw HostError((at.line ? at.str() + ": " : std::string()) + "Unknown command: " + name);
  if (!stack.empty()) {
    Run& below = *stack.back();
    // This guard ends with the block. The test of executing further down therefore sees just the
    // steps that were under way before push was called.
    Executing ex(below);
    run_key(below.c_->k_interrupt);  // another interactive action interrupts it
  }
  // A command's choices go to the persistent-data file once, when it ends.
  persistent_store().hold(true);
  stack.push_back(std::make_unique<Run>(it->second, args));
  Run& r = *stack.back();
  // Lets a failure that comes before the first input be reported at the place where the command
  // was started.
  r.last_input_.where = at;
  // A dialog started from inside a step is on the stack at once, but gets its first event later,
  // when after_step finds no step executing.
  if (!executing.empty()) pending.push_back(&r);
  else start_run(r);
  return r;
}

void Engine::reread_if_changed(Run& r) {
  const ModelHooks& m = model_hooks;
  if (!m.revision || !r.initialised_ || r.finished_ || r.in_exception_) return;
  // drive stores the revision after a step, so changes the dialog made itself do not count here.
  // What differs was changed between two steps.
  if (m.revision() == r.seen_revision_) return;
  // Picks of objects that are gone, or no longer where they were picked, are forgotten: nothing acts on them.
  const auto gone = [&](const Var& var, const Value& v) {
    // Without an alive hook no pick can be judged, so none is forgotten.
    if (!m.alive) return false;
    if (v.is_handle()) return !m.alive(v);
    if (!v.is_list()) return false;
    const List& l = v.as_list();
    // One dead object spoils the whole list: a pick of three objects of which one was deleted is
    // dropped entirely, not shortened to two.
    if (std::any_of(l.begin(), l.end(), [&](const Value& x) { return x.is_handle() && !m.alive(x); })) return true;
    return var.kind == Kind::SelectPosition && m.still_there && l.size() == 2 && l[0].is_handle() &&
           l[1].is_point3() && !m.still_there(l[0], l[1].as_point3(), var.focus);
  };
  for (std::size_t vi = 0; vi < r.c_->def.vars.size(); ++vi) {
    const Var& v = r.c_->def.vars[vi];
    if (!is_subaction_kind(v.kind) || !r.has_cell(v.name)) continue;
    // A position picked on a part that moved as a whole goes with it.
    if (const auto at = r.picked_on_.find(v.name); at != r.picked_on_.end() && at->second.first == r.get(v.name) &&
                                                   m.carried && m.alive) {
      // Reached when the value is still the pick that note_picks recorded; a value set in another
      // way has no known starting place. The position is carried along before the test for lost
      // picks, which would otherwise judge it at the old place.
      const List& pick = at->second.first.as_list();
      if (m.alive(pick[0])) {
        r.set(v.name, List{pick[0], Value(m.carried(pick[0], at->second.second, pick[1].as_point3()))});
        if (r.c_->info(static_cast<int>(vi)).has_value_symbol) r.value_to_gui(v.name);
      }
    }
    if (!gone(v, r.get(v.name))) continue;
    // A pick forgotten is the variable's start value again (an owner: the default one).
    r.set(v.name, v.initial_fn ? v.initial_fn(r) : v.initial);
    // The start value may itself refer to an object that is gone. In that case the variable is
    // left nil.
    if (gone(v, r.get(v.name))) r.set(v.name, Value());
    if (r.c_->info(static_cast<int>(vi)).has_value_symbol) r.value_to_gui(v.name);
  }
  // The command's own hook runs last, so it sees the picks already moved or forgotten.
  if (r.c_->def.reread) r.c_->def.reread(r);
}

// Remembers, for a picked position, where its object was placed at that time. drive calls this
// after a step, and reread_if_changed later uses the stored placement to work out how far the
// object has moved.
void Engine::note_picks(Run& r) {
  if (!model_hooks.placed) return;
  for (const Var& v : r.c_->def.vars) {
    if (v.kind != Kind::SelectPosition || !r.has_cell(v.name)) continue;
    const Value& now = r.get(v.name);
    const bool pick = now.is_list() && now.as_list().size() == 2 && now.as_list()[0].is_handle() &&
                      now.as_list()[1].is_point3();
    const auto at = r.picked_on_.find(v.name);
    if (!pick) {
      // A value that is no longer an object with a point has no placement to follow, so the old
      // note must go.
      if (at != r.picked_on_.end()) r.picked_on_.erase(at);
    } else if (at == r.picked_on_.end() || !(at->second.first == now)) {
      // An unchanged pick keeps its first placement. When a carried pick has got a new point, it
      // differs from the note, so it is stored again together with the object's present placement.
      r.picked_on_[v.name] = {now, model_hooks.placed(now.as_list()[0])};
    }
  }
}

// Sends one event to a run and does the follow-up work. The id is kept because the run may be gone
// after the step, when the reference could no longer be used.
void Engine::drive(Run& r, Ev ev, const Input* in) {
  const std::uint64_t id = r.id();
  {
    Executing ex(r);
    try {
      // Lost or moved picks are dealt with before the machine acts on the event. A start has no
      // earlier step to compare with, and an exception must not cause further work on the values.
      if (ev == Ev::Resume || ev == Ev::Interrupt || ev == Ev::Settle) reread_if_changed(r);
      Machine::call(r, ev, in);
    } catch (const std::exception& err) {
      // A failure inside a step goes to the host, which enters the exception state.
      report(in ? *in : r.last_input_, err.what());
      // A first failure gives the run one exception step. If that step fails too, or the run was
      // already in its exception state, no further one is tried.
      if (!r.finished_ && !r.in_exception_) {
        try {
          Machine::call(r, Ev::Exception);
        } catch (const std::exception& err2) {
          report(r.last_input_, err2.what());
          r.finished_ = true;
        }
      }
      // A run whose step threw ends here, whatever its exception step did.
      r.finished_ = true;
    }
  }
  if (Run* still = find_run(id)) {
    // The order matters: the revision and the picks are noted on the living run, and finish comes
    // last because it destroys the run.
    if (model_hooks.revision) still->seen_revision_ = model_hooks.revision();
    note_picks(*still);
    if (still->finished_) finish(*still);
  }
}

// Takes a run off the stack and wakes the one below. The exit update runs while the run is still
// in place, and if it fails the error is shown and the run leaves all the same.
void Engine::finish(Run& r) {
  host::dialog::trace("exit ", r.command());
  {
    Executing ex(r);
    try {
      run_key(r.c_->k_exit);  // the host leaves the dialog
    } catch (const std::exception& err) {
      host::show_error(err.what());
    }
  }
  // Must happen before the run is destroyed, or after_step would find a dangling pointer in the
  // queue.
  pending.erase(std::remove(pending.begin(), pending.end(), &r), pending.end());
  auto it = std::find_if(stack.begin(), stack.end(), [&](const auto& p) { return p.get() == &r; });
  if (it == stack.end()) return;
  // Worked out before the erase, which invalidates the iterator.
  const bool was_top = it + 1 == stack.end();
  stack.erase(it);  // r is gone from here on
  // A run that ended beneath another wakes nobody, since the top dialog has not changed. While
  // starts are pending, nothing is continued here either; after_step sees to those.
  if (was_top && !stack.empty() && pending.empty()) {
    Run& below = *stack.back();
    {
      Executing ex(below);
      run_key(below.c_->k_continue);
    }
    // The dialog below learns that the interruption is over. If this step ends it as well, drive
    // calls finish again, and so the stack can unwind over several levels.
    if (below.started_) drive(below, Ev::Interrupt);
  }
  // What the run chose is written once: by the flush, or by the release
  // when no command is left open.
  if (stack.empty()) {
    persistent_store().hold(false);
  } else {
    // Other commands are still open, so the store is held again for the choices they make.
    persistent_store().flush();
    persistent_store().hold(true);
  }
}

void Engine::after_step() {
  // Starts dialogs started from code and reads buffered input, outside any step.
  while (executing.empty()) {
    // Starts come before buffered input. If a step starts a dialog and also puts a number in the
    // buffer, the dialog is started first and is then on top when the number is handed out.
    if (!pending.empty()) {
      Run* p = pending.front();
      // Taken out of the queue before it starts, because the start can add to the queue or, by
      // finishing the run, remove from it.
      pending.erase(pending.begin());
      if (find_run(p->id())) start_run(*p);
      continue;
    }
    if (!buffer.empty()) {
      // Taken out of the buffer first, since the step that reads it may put new input there.
      Input in = std::move(buffer.front());
      buffer.pop_front();
      if (stack.empty()) {
        report(in, describe(in) + " was left in the input buffer: no dialog is running");
        continue;
      }
      Run& top = *stack.back();
      // A zero wait_ means that the run is not waiting. The input is then reported and dropped,
      // and the loop goes on with the next one, so input that nobody takes cannot block the queue.
      if (!top.started_ || top.wait_ == 0) {
        report(in, describe(in) + " was left in the input buffer: " + top.command() + " is not waiting for input");
        continue;
      }
      drive(top, Ev::Resume, &in);
      continue;
    }
    break;
  }
}

// Gives a waiting dialog the chance to catch up with the model without any input. Where feed
// throws or reports, this returns quietly: during a step, with input still buffered, with no
// dialog, or when the top one is not waiting.
void Engine::settle() {
  if (!executing.empty() || !buffer.empty() || stack.empty()) return;
  Run& r = *stack.back();
  if (!r.started_ || r.wait_ == 0) return;
  drive(r, Ev::Settle);
  after_step();
}

// Input from outside has three outcomes. During a step or without a dialog it throws; if the top
// dialog is not waiting it is reported and ignored; otherwise it drives that dialog, and
// after_step then handles what the step left behind.
void Engine::feed(const Input& in) {
  if (!executing.empty())
    throw HostError("Dialog input fed while a dialog step runs (use frame2::put_buffer): " + describe(in));
  if (stack.empty())
    throw HostError((in.where.line ? in.where.str() + ": " : std::string()) + "No dialog is running for " + describe(in));
  Run& r = *stack.back();
  if (!r.started_ || r.wait_ == 0) {
    report(in, describe(in) + " ignored: " + r.command() + " is not waiting for input");
    return;
  }
  drive(r, Ev::Resume, &in);
  after_step();
}

// ---------------------------------------------------------------------------
// Public API.

bool is_command(std::string_view name) { return Engine::get().dialogs.count(std::string(name)) != 0; }

void start(std::string_view name, const List& args, const SourcePos& at) {
  auto& e = Engine::get();
  e.push(std::string(name), args, at);
  // Inside a step this returns at once, and the new run stays pending until the outermost call
  // gets here.
  e.after_step();
}

void feed(const Input& in) { Engine::get().feed(in); }

void settle() { Engine::get().settle(); }

bool running() { return !Engine::get().stack.empty(); }

std::vector<std::string> stack() {
  std::vector<std::string> out;
  for (const auto& r : Engine::get().stack) out.push_back(r->command());
  return out;
}

Run* top() {
  auto& e = Engine::get();
  return e.stack.empty() ? nullptr : e.stack.back().get();
}

// Differs from top while a step starts another dialog: top is then the new run that has not begun,
// whereas this is still the run whose step is executing.
Run* current_run() {
  auto& e = Engine::get();
  if (!e.executing.empty()) return e.executing.back();
  return top();
}

bool starting() {
  const Run* r = current_run();
  return r && r->starting();
}

std::string state_name() {
  Run* r = top();
  return r ? r->state_name() : std::string();
}

std::string waiting_variable() {
  Run* r = top();
  return r ? r->waiting_for() : std::string();
}

// For a command "bend" waiting for "angle" with the prompt "Enter Angle" this gives "bend: waits
// for angle - Enter Angle". With neither a waiting variable nor a prompt it is just "bend: top
// prompt".
std::string status_line() {
  Run* r = top();
  if (!r) return "no dialog";
  std::string s = r->command() + ": ";
  const std::string var = waiting_variable();
  s += var.empty() ? "top prompt" : "waits for " + var;
  const std::string p = Machine::prompt_of(*r);
  if (!p.empty()) s += " - " + p;
  return s;
}

// At the top prompt the waiting name is empty, so no variable matches and the answer is false. A
// point counts as a pick too.
bool waits_for_pick() {
  Run* r = top();
  if (!r) return false;
  const std::string var = r->waiting_for();
  for (const Var& v : r->def().vars)
    if (v.name == var) return v.kind == Kind::Select || v.kind == Kind::SelectPosition || v.kind == Kind::Point;
  return false;
}

namespace {

// How the panel holds a variable; nothing for what it does not show at all
// (separators, subtitles, variables off the panel).
struct PanelField {
  bool hidden = false;  // hidden now, or a member of a collapsed group or closed sub-panel
  bool disabled = false, optional = false;
};

// Hidden now, or a member of a collapsed group or closed sub-panel.
bool hidden_now(Run& r, const Var& v) {
  // An explicit false hides the variable; a missing entry is nil, not a boolean, and leaves it
  // visible.
  const Value& vis = plist_get(r.fw.dynamic_variables_visibility, kw(v.name));
  if (vis.is_bool() && !vis.as_bool()) return true;
  auto holds = [&](const std::vector<std::string>& members) {
    return std::find(members.begin(), members.end(), v.name) != members.end();
  };
  // The value of a group or sub-panel button tells whether it is open. A variable listed under
  // several of them is hidden as soon as one is closed.
  for (const Var& g : r.def().vars)
    if ((holds(g.group_members) || (g.sub_panel && holds(g.sub_panel->members))) && !r.get(g.name).truthy())
      return true;
  return false;
}

std::optional<PanelField> panel_field(Run& r, const Var& v) {
  if (v.kind == Kind::Separator || v.kind == Kind::Subtitle || (!v.on_panel && !is_subaction_kind(v.kind))) return {};
  auto member = [](const List& l, const Value& x) { return std::find(l.begin(), l.end(), x) != l.end(); };
  const Value k = kw(v.name);
  PanelField f;
  f.hidden = hidden_now(r, v);
  // Besides the variables the run has disabled, one without a target counts as disabled.
  f.disabled = member(r.fw.disabled_variables, k) || !r.has_target(v);
  f.optional = member(r.fw.optional_variables, k);
  return f;
}

// "  :keyword "Title"" ("> " for the one waiting), with the title the command gave it last.
std::string field_head(Run& r, const Var& v, const std::string& waiting) {
  return (v.name == waiting ? "> " : "  ") + to_display(kw(v.name)) + " \"" + r.title(v.name) + "\"";
}

// A number as a designer reads it: at most six decimals, no trailing zeros.
std::string short_number(double x) {
  char buf[64];
  // Tiny values are set to zero first, because they would print as "-0" if negative. 2.5 goes from
  // "2.500000" to "2.5", and 100 from "100.000000" over "100." to "100": stripping stops at the
  // point, so the zeros before it survive.
  std::snprintf(buf, sizeof buf, "%.6f", std::abs(x) < 5e-7 ? 0.0 : x);
  std::string t = buf;
  while (t.back() == '0') t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

// A value as a designer reads it: nothing for none, objects by their path,
// faces and edges by their part, angles in degrees; the rest as the journal
// writes it.
std::string shown_value(const Value& v, bool angle) {
  if (v.is_nil()) return {};
  // Angles are held in radians: 1.5707963267948966 shows as 90 with a degree sign.
  if (angle && v.is_number()) return short_number(v.as_number() * 180 / 3.14159265358979323846) + "\u00b0";
  if (v.is_handle()) {
    const Handle& h = v.as_handle();
    // A face, edge or vertex is judged by the object it belongs to. If that object is gone there
    // is no path to show, and the journal form is used instead.
    const Handle obj = Model::obj_handle(h.obj);
    if (h.kind == HandleKind::Object || h.kind == HandleKind::Annotation) {
      if (model().alive(obj)) return model().pathname(obj);
    } else if (model().alive(obj)) {
      const char* what = h.kind == HandleKind::Face   ? "face"
                         : h.kind == HandleKind::Edge ? "edge"
                         : h.kind == HandleKind::Vertex ? "vertex"
                                                        : "element";
      const std::string name = model().element_name(h);
      return std::string(what) + (name.empty() ? "" : " \"" + name + "\"") + " of " + model().pathname(obj);
    }
    return to_readable(v);
  }
  if (const List* l = v.list_if()) {
    std::string out;
    for (const auto& x : *l) {
      // Items are shown by the same rules, including the angle conversion. A nil item appears as
      // "(none)" so that its place stays visible, while an empty list gives an empty string like
      // nil.
      const std::string item = shown_value(x, angle);
      out += (out.empty() ? "" : " ") + (item.empty() ? std::string("(none)") : item);
    }
    return out.empty() ? out : "(" + out + ")";
  }
  return to_readable(v);
}

// A range entry as the panel shows it: by its label.
std::string shown_choice(const Value& entry) {
  const Value* label = choice_label(entry);
  return to_readable(label ? *label : entry);
}

// The value of a field as the panel shows it, the same wherever it shows: a
// switch on or off, a choice by the label of its entry, an empty field empty.
std::string field_value(Run& r, const Var& v) {
  const Value& x = r.get(v.name);
  if (v.kind == Kind::Toggle) return x.truthy() ? "on" : "off";
  // The variable holds the entry's value, so the label has to be searched for. A value that no
  // entry has falls through to the general form below.
  if (v.kind == Kind::Choice && !x.is_nil())
    if (const List* range = r.choices(v.name))
      for (const Value& e : *range)
        if (choice_value(e) == x) return shown_choice(e);
  return shown_value(x, v.kind == Kind::Angle);
}

// The entries a choice offers now, by their labels: "  of ("2.6" "2.9 (S)")".
std::string field_choices(Run& r, const Var& v) {
  const List* range = r.choices(v.name);
  if (v.kind != Kind::Choice || !range) return {};
  std::string out;
  for (const Value& e : *range) out += (out.empty() ? "" : " ") + shown_choice(e);
  return "  of (" + out + ")";
}

}  // namespace

// Shows the top dialog in full, with hidden fields and journal values, and then the messages that
// came since the last call. Calling it thus uses those messages up.
std::string render() {
  auto& e = Engine::get();
  std::string out;
  Run* r = top();
  if (!r) {
    out = "No dialog is running.\n";
  } else {
    const DialogDef& d = r->def();
    out += (d.title.empty() ? d.name : d.title) + " (" + d.name + ")";
    if (e.stack.size() > 1) {
      out += "  [stack:";
      for (const auto& s : e.stack) out += " " + s->command();
      out += "]";
    }
    out += "\n";
    const std::string var = r->waiting_for();
    out += "State: " + r->state_name() + (var.empty() ? "" : "  waiting for " + var) + "\n";
    out += "Prompt: " + Machine::prompt_of(*r) + "\n";
    // Every field with its value as a journal writes it and all its flags.
    for (const Var& v : d.vars) {
      const auto f = panel_field(*r, v);
      if (!f) continue;
      std::string line = field_head(*r, v, var);
      if (!v.group_members.empty()) line += r->get(v.name).truthy() ? " [group, expanded]" : " [group, collapsed]";
      else if (v.kind == Kind::Button) line += " [button]";
      else line += " = " + to_readable(r->get(v.name));
      if (v.kind == Kind::Choice) {
        // A range set by this run goes before the one in the definition.
        const Value& items = plist_get(r->fw.local_range_plist, kw(v.name));
        if (items.is_list()) line += "  of " + to_display(items);
        else if (v.range_list) line += "  of " + to_display(Value(*v.range_list));
      }
      // Each flag starts with a space, and the first one is cut off when the brackets are added: "
      // disabled must" becomes "(disabled must)".
      std::string flags = std::string(f->hidden ? " hidden" : "") + (f->disabled ? " disabled" : "") +
                          (f->optional ? " optional" : "") + (v.must ? " must" : "");
      if (!flags.empty()) line += "  (" + flags.substr(1) + ")";
      out += line + "\n";
    }
  }
  const auto& msgs = ui_log().messages;
  // The log is shorter than what was already shown, so it was cleared in the meantime and is read
  // from the start again.
  if (e.messages_rendered > msgs.size()) e.messages_rendered = 0;
  for (std::size_t i = e.messages_rendered; i < msgs.size(); ++i) out += "! " + msgs[i] + "\n";
  e.messages_rendered = msgs.size();
  return out;
}

// The shorter view for a designer: unlike render it leaves out hidden fields, shows choices by
// label and angles in degrees, and does not touch the messages.
std::string panel_text() {
  Run* r = top();
  if (!r) return {};
  const DialogDef& d = r->def();
  const std::string var = r->waiting_for();
  std::string out = "[" + (d.title.empty() ? d.name : d.title) + "]\n";
  for (const Var& v : d.vars) {
    if (v.kind == Kind::Subtitle || v.kind == Kind::DynamicSubtitle) {
      // A title row heads the rows below it, when the panel shows it (not in a closed sub-panel).
      if (!hidden_now(*r, v) && !v.title.empty()) out += "  -- " + v.title + " --\n";
      continue;
    }
    // Pictures and drawn separators are nothing a designer sets or reads, and
    // a pick without a panel item has no row.
    if (v.kind == Kind::Image || v.kind == Kind::DynamicSeparator || !v.on_panel) continue;
    const auto f = panel_field(*r, v);
    if (!f || f->hidden) continue;
    std::string line = field_head(*r, v, var);
    if (!v.group_members.empty()) {
      line += r->get(v.name).truthy() ? " [group, expanded]" : " [group, collapsed]";
    } else if (v.kind == Kind::Button) {
      line += " [button]";
    } else {
      const std::string value = field_value(*r, v);
      // An empty value leaves a bare "=", without a trailing space.
      line += " =" + (value.empty() ? "" : " " + value) + field_choices(*r, v);
    }
    // The flags as a designer reads them: greyed, and required while OK would ask for it.
    const bool required = v.must && !f->optional && r->get(v.name).is_nil();
    if (f->disabled || required)
      line += std::string("  (") + (f->disabled ? "greyed" : "") + (f->disabled && required ? ", " : "") +
              (required ? "required" : "") + ")";
    out += line + "\n";
  }
  out += prompt_line();
  return out;
}

namespace {

// The first keyword a designer can give at the top prompt: the first shown,
// enabled variable or button of the panel.
std::string first_keyword(Run& r) {
  // Takes the definition's order. Titles, pictures and shown values are passed over because they
  // accept no input.
  for (const Var& v : r.def().vars) {
    if (v.kind == Kind::Subtitle || v.kind == Kind::DynamicSubtitle || v.kind == Kind::Image ||
        v.kind == Kind::DynamicSeparator || v.kind == Kind::Display || !v.on_panel)
      continue;
    const auto f = panel_field(r, v);
    if (!f || f->hidden || f->disabled) continue;
    return ":" + v.name;
  }
  return {};
}

// The run of command highest on the stack, nullptr when none runs.
Run* run_of(std::string_view command) {
  auto& stack = Engine::get().stack;
  // Searched from the top, so if a command is open twice the later run is found.
  for (auto it = stack.rbegin(); it != stack.rend(); ++it)
    if ((*it)->command() == command) return it->get();
  return nullptr;
}

}  // namespace

std::string prompt_line() {
  Run* r = top();
  if (!r) return {};
  const std::string var = r->waiting_for();
  const std::string prompt = Machine::prompt_of(*r);
  // While "angle" is awaited with the prompt "Enter Angle" the line reads ":angle: Enter Angle".
  std::string line = (var.empty() ? std::string("top prompt") : ":" + var) + (prompt.empty() ? "" : ": " + prompt);
  // The top prompt says what to type.
  if (var.empty())
    if (const std::string k = first_keyword(*r); !k.empty()) line += " (type a keyword such as " + k + ", then its value; complete is OK)";
  return line + "\n";
}

// Describes a command's variables for help, whether or not it is running. An unknown command gives
// an empty list.
std::vector<VariableHelp> variables(std::string_view command) {
  auto& e = Engine::get();
  auto it = e.dialogs.find(command);
  if (it == e.dialogs.end()) return {};
  // While the command runs, its fields bear the titles it gave them.
  Run* running = run_of(command);
  std::vector<VariableHelp> out;
  for (const Var& v : it->second->def.vars) {
    if (v.kind == Kind::Separator || v.kind == Kind::DynamicSeparator || v.kind == Kind::Hidden) continue;
    if (!v.on_panel && !is_subaction_kind(v.kind)) continue;
    const bool decoration = v.kind == Kind::Subtitle || v.kind == Kind::DynamicSubtitle;
    // Titles of decoration rows come from the definition, even during a run. Outside a run, a
    // variable without a title goes by its name.
    const std::string title = running && !decoration ? running->title(v.name) : v.title.empty() ? v.name : v.title;
    VariableHelp h{":" + v.name, title, {}, v.prompt};
    switch (v.kind) {
      case Kind::Choice: h.kind = "choice"; break;
      case Kind::Text: h.kind = v.file_output ? "file name" : "text"; break;
      case Kind::Number: h.kind = "number"; break;
      case Kind::Length: h.kind = "length (mm)"; break;
      case Kind::PositiveLength: h.kind = "length > 0 (mm)"; break;
      case Kind::Angle: h.kind = "angle (degrees)"; break;
      case Kind::Point: h.kind = "point x,y,z"; break;
      case Kind::Toggle: h.kind = ":on / :off"; break;
      case Kind::Select: h.kind = "pick"; break;
      case Kind::SelectPosition: h.kind = "pick PATH @ x,y,z"; break;
      case Kind::Direction: h.kind = "dir x,y,z"; break;
      case Kind::Color: h.kind = "color r,g,b"; break;
      case Kind::Drag: h.kind = "drag"; break;
      case Kind::Button: h.kind = v.group_members.empty() ? "button" : "group"; break;
      case Kind::Display: h.kind = "shown value"; break;
      case Kind::Image: h.kind = "picture"; break;
      case Kind::Subtitle:
      case Kind::DynamicSubtitle: h.kind = "title"; break;
      default: break;
    }
    // Titles, buttons, shown values and pictures ask for nothing, so they get no made-up prompt.
    // For a length titled "Width" it would be "Enter Width", for a switch titled "Solid" it is
    // "Solid (:on / :off)".
    if (h.prompt.empty() && h.kind != "title" && v.kind != Kind::Button && v.kind != Kind::Display &&
        v.kind != Kind::Image) {
      // The prompt the dialog asks with unless it words its own while running.
      h.prompt = v.kind == Kind::Toggle            ? title + " (:on / :off)"
                 : is_subaction_kind(v.kind)       ? "Select " + title
                                                   : "Enter " + title;
    }
    out.push_back(std::move(h));
  }
  return out;
}

namespace {

// A choice's values as a journal writes them: the run's range when it set one.
std::vector<std::string> choice_values(Run* r, const Var& v) {
  std::vector<std::string> out;
  // With a run, its present range decides; without one, the definition's. If there is no range the
  // list stays empty.
  const List* range = r ? r->choices(v.name) : v.range_list ? &*v.range_list : nullptr;
  if (range)
    for (const auto& e : *range) out.push_back(shown_choice(e));
  return out;
}

}  // namespace

// Lists what can be typed next, for completion. Unlike first_keyword it keeps disabled fields and
// drops only those hidden or not meant for input.
Offer offer() {
  Offer o;
  Run* r = top();
  if (!r) return o;
  // An open confirmation accepts just these two answers, so no variable is offered.
  if (r->fw.confirmation_dialog_flag) {
    o.keywords = {":abort", ":overwrite"};
    return o;
  }
  const std::string waiting = r->waiting_for();
  for (const Var& v : r->def().vars) {
    if (v.kind == Kind::Separator || v.kind == Kind::Subtitle || v.kind == Kind::DynamicSubtitle ||
        v.kind == Kind::DynamicSeparator || v.kind == Kind::Display || v.kind == Kind::Image || !v.on_panel)
      continue;
    if (const auto f = panel_field(*r, v); !f || f->hidden) continue;
    o.keywords.push_back(":" + v.name);
    if (v.name != waiting) continue;
    if (v.kind == Kind::Toggle) o.keywords.insert(o.keywords.end(), {":on", ":off"});
    if (v.kind == Kind::Choice) o.values = choice_values(r, v);
  }
  // Sorting must come first, because unique removes only neighbouring duplicates.
  std::sort(o.keywords.begin(), o.keywords.end());
  o.keywords.erase(std::unique(o.keywords.begin(), o.keywords.end()), o.keywords.end());
  return o;
}

// The variable is named without its colon. An empty command means the top dialog and its present
// range; a named command is answered from its registered definition, even while it runs.
std::vector<std::string> values_of(std::string_view variable, std::string_view command) {
  Run* r = top();
  const DialogDef* d = nullptr;
  if (command.empty()) {
    if (!r) return {};
    d = &r->def();
  } else {
    auto& e = Engine::get();
    const auto it = e.dialogs.find(command);
    if (it == e.dialogs.end()) return {};
    d = &it->second->def;
    r = nullptr;  // a run the line starts anew offers the registered range
  }
  for (const Var& v : d->vars)
    if (v.name == variable && v.kind == Kind::Choice) return choice_values(r, v);
  return {};
}

std::vector<std::string> commands() {
  std::vector<std::string> out;
  for (const auto& [name, def] : Engine::get().dialogs) out.push_back(name);  // a sorted map
  return out;
}

const std::vector<std::string>& trace() { return Engine::get().trace; }
void clear_trace() { Engine::get().trace.clear(); }

const List& actions() { return Engine::get().actions; }

const std::vector<std::string>& registration_steps(std::string_view command) {
  // An empty list that lives as long as the program, so that a reference can be returned for an
  // unknown command too.
  static const std::vector<std::string> none;
  auto& m = Engine::get().reg_steps;
  auto it = m.find(command);
  return it == m.end() ? none : it->second;
}

const std::vector<std::string>& gui_keys(std::string_view command) {
  static const std::vector<std::string> none;
  auto& m = Engine::get().gui_keys;
  auto it = m.find(command);
  return it == m.end() ? none : it->second;
}

bool gui_update_filed(std::string_view key) { return Engine::get().gui_table.count(std::string(key)) != 0; }

// Runs one handler by its key, outside any dialog step. An unknown key throws, so the caller
// notices a wrong name.
Value run_gui_update(std::string_view key) {
  auto& t = Engine::get().gui_table;
  auto it = t.find(std::string(key));
  if (it == t.end()) throw HostError("No GUI update is filed under " + std::string(key));
  const auto fn = it->second;
  return (*fn)();
}

// The pointer leads into the registered definition. Do not keep it across a new registration of
// the command or a reset, which let go of that definition.
const DialogDef* definition(std::string_view command) {
  auto& e = Engine::get();
  auto it = e.dialogs.find(command);
  return it == e.dialogs.end() ? nullptr : &it->second->def;
}

const PList& dialog_ui_data(std::string_view command) {
  static const PList none;
  auto& m = Engine::get().ui_data;
  auto it = m.find(command);
  return it == m.end() ? none : it->second;
}

Value panel_description(std::string_view command) {
  auto& e = Engine::get();
  auto it = e.dialogs.find(command);
  if (it == e.dialogs.end()) throw HostError("Unknown command: " + std::string(command));
  // Describes the main panel; sub-panels are reached through their own install functions.
  return build_panel(*it->second);
}

// Returns a copy of the current ranges, so the caller can change it without affecting the dialog.
PList range_plist(std::string_view command) {
  auto& m = Engine::get().current_ranges;
  auto it = m.find(command);
  return it == m.end() ? PList() : it->second;
}

std::string dialog_title(std::string_view command) {
  auto& e = Engine::get();
  auto it = e.dialogs.find(command);
  return it == e.dialogs.end() ? std::string() : it->second->def.title;
}

const std::vector<std::pair<std::string, std::string>>& toolbox() { return Engine::get().toolbox; }

const PList& session_values(std::string_view command) {
  static const PList none;
  auto& m = Engine::get().session;
  auto it = m.find(command);
  return it == m.end() ? none : it->second;
}

const Value& last_action_result() { return Engine::get().action_result; }

void set_pick_resolver(PickResolver r) { Engine::get().pick_resolver = std::move(r); }
// Hooks may be left empty, as they are tested before use. Without revision no values are re-read
// after a model change, and without placed no picked position follows its object.
void set_model_hooks(ModelHooks hooks) { Engine::get().model_hooks = std::move(hooks); }
void set_face_normal_resolver(FaceNormalResolver r) { Engine::get().face_normal_resolver = std::move(r); }
void set_file_status(FileStatus f) { Engine::get().file_status = std::move(f); }
void set_preselection(List items) { Engine::get().preselection = std::move(items); }
void set_focus_test(FocusTest t) { Engine::get().focus_test = std::move(t); }
void set_interactive(bool on) { Engine::get().interactive = on; }

// Brings the engine back to its starting state. Open runs are dropped without passing through
// finish, so this function runs no exit updates for them.
void reset() {
  auto& e = Engine::get();
  e.stack.clear();
  // push had put the store on hold, and with the stack emptied no finish would come to release it.
  persistent_store().hold(false);
  e.executing.clear();
  e.pending.clear();
  e.buffer.clear();
  e.dialogs.clear();
  e.gui_table.clear();
  e.gui_keys.clear();
  e.reg_steps.clear();
  e.actions.clear();
  e.ui_data.clear();
  e.current_ranges.clear();
  e.session.clear();
  e.properties.clear();
  e.toolbox.clear();
  e.callbacks.clear();
  e.action_result = Value();
  e.trace.clear();
  e.messages_rendered = 0;
  e.pick_resolver = {};
  e.model_hooks = {};
  e.face_normal_resolver = {};
  e.file_status = {};
  e.focus_test = {};
  e.preselection.clear();
  e.interactive = false;
  // The one flag here that starts out true.
  e.show_ui_on_request = true;
  e.run_agent = false;
  e.suppress_copilot = false;
  e.auto_complete_focus = false;
  e.agent_last_input = Value();
  e.agent_prompt_variable = Value();
  e.highlighted.clear();
  e.unconverted.clear();
  e.op3d = false;
  preview::reset();
}

}  // namespace host::dialog
