// The one state-machine interpreter every command runs: pre-init, init, the
// prompt loop, one state per variable (and an extract state per sub-action),
// exception and end.
#include <cmath>

#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/dialog/preview.hpp"
#include "host/files.hpp"
#include "host/registry.hpp"
#include "host/text.hpp"
#include "host/vec.hpp"
#include "internal.hpp"

namespace host::dialog {

namespace {

// The success token of an extract: generic_extract returns it when a value came through, and
// extract_state compares against it to leave by the top-prompt path instead of the not-ok path.
const Value& ok_token() {
  static const Value v = kw("pers::ok");
  return v;
}
// Marks a value that the variable's check refused with an error. It is kept apart from plain
// failure because extract_state starts the sub-action again on this token alone, and only for
// variables with repeat_on_check_error.
const Value& check_error_token() {
  static const Value v = kw("pers::dd-check-function-error");
  return v;
}

// The dialog's keyword nearest a mistyped one (":pnt" gives ":pnt1"): fewest
// edits, at most two, first in panel order; empty when none is that near.
std::string nearest_keyword(const DialogDef& d, const std::string& typed) {
  std::string best;
  // One more than the limit of two edits, so the strict comparison below takes distances 0 to 2
  // and drops the rest. Being strict, it also keeps the first of equals: for ":pnt", ":pnt1"
  // scores 1 and a later ":pnt2", also 1, does not replace it.
  std::size_t fewest = 3;
  for (const Var& v : d.vars) {
    if (v.kind == Kind::Separator || v.kind == Kind::Subtitle || v.kind == Kind::DynamicSubtitle ||
        v.kind == Kind::DynamicSeparator || v.kind == Kind::Image || v.kind == Kind::Hidden || v.kind == Kind::Display)
      continue;
    const std::string k = ":" + v.name;
    if (const std::size_t n = edits_between(typed, k, 2); n < fewest) {
      fewest = n;
      best = k;
    }
  }
  return best;
}

// Without a status hook an output file is checked on disk: a folder cannot be
// written, an existing file asks for the overwrite confirmation.
CheckResult output_file_status(const std::string& path) {
  // The folder test goes first so that a folder gets the error and not the overwrite question,
  // even where the existence test would answer for it too.
  if (oli::sd_directory_p(path)) return CheckResult::error(path + " is a folder");
  if (oli::sd_inq_file_status(path, host::FileStatus::Existence)) return {Value::kw("exists"), {}, {}};
  return CheckResult::ok();
}

// Gives the name under which start_subaction logs the sub-action; nothing is called through it.
// Kinds that have no sub-action give an empty string.
const char* subaction_function(Kind k) {
  switch (k) {
    case Kind::Select: return "qualifiers::select";
    case Kind::SelectPosition: return "elan-ui::select_and_position";
    case Kind::Direction: return "elan::measure_dir_3d_sa";
    case Kind::Color: return "frame2-ui::get_rgb_color";
    case Kind::Drag: return "nx::drag";
    default: return "";
  }
}

// A single type goes out as a bare keyword; several, or none, go out as a list.
Value focus_value(const std::vector<SelType>& f) {
  if (f.size() == 1) return Value(Keyword(seltype_name(f[0])));
  List l;
  for (auto t : f) l.emplace_back(Keyword(seltype_name(t)));
  return l;
}

// Tells whether an input names a variable of this dialog, which ends the current state in favour
// of that variable. Only inputs of kind Value count, so a keyword that comes as a Confirm answer
// does not leave a state.
bool vars_keyword(const Compiled& c, const Input& in) {
  return in.kind == InputKind::Value && c.find_keyword(in.value) >= 0;
}

}  // namespace

// ---------------------------------------------------------------------------

std::string Machine::prompt_of(Run& r) {
  const Compiled& c = *r.c_;
  if (r.state_ < 0) return {};
  const StateInfo& st = c.states[static_cast<std::size_t>(r.state_)];
  if (st.kind == St::TopPromptReal) return c.def.title.empty() ? c.def.name : c.def.title;
  if (st.var < 0) return {};
  const Var& v = c.var(st.var);
  // An open overwrite question (wait_ 3) takes the place of the field's own prompt, so this test
  // has to stand before prompt_fn and prompt.
  if (r.wait_ == 3) return "File " + to_display(r.pending_file_) + " exists: :overwrite or :abort";
  if (v.prompt_fn) return v.prompt_fn(r);
  if (!v.prompt.empty()) return v.prompt;
  // The long name as the command gave it last; an untitled variable's prompt names nothing.
  const Value& t = plist_get(r.fw.long_names_plist, c.info(st.var).kw);
  const std::string title = t.is_text() ? t.as_text() : r.title(v.name);
  if (v.kind == Kind::Toggle) return title + " (:on / :off)";
  if (is_subaction_kind(v.kind)) return "Select " + title;
  return "Enter " + title;
}

// The transition step. The value and the flag are what the host framework gets
// with the transition; the headless host uses neither.
int Machine::tr(Run& r, const Value& v, bool flag, const std::string* key, int target) {
  (void)v;
  (void)flag;
  // A run that is to terminate at once makes no further transition: no GUI update runs, and -1
  // ends the loop in call.
  if (r.terminate_immediately_) return -1;
  // frame2::handle-transition: the host runs the GUI update filed under key.
  if (key) {
    trace("transition ", *key);
    auto& t = Engine::get().gui_table;
    if (auto it = t.find(*key); it != t.end()) {
      // Copy the shared_ptr and do not call through the iterator: the update may replace or erase
      // its own entry, and the function must outlive its run.
      const auto fn = it->second;
      (*fn)();
    }
  } else {
    trace("transition -");
  }
  // The caller enters the target only after the update has run, so during the update state_ is
  // still the state being left.
  return target;
}

// Runs the machine until it waits or ends. The event gives the first state, then enter is repeated
// until it answers -1 or the run is finished. wait_ says what a stopped run waits for: 1 a value
// or an option, 2 a sub-action's pick, 3 the answer to the overwrite question, 0 nothing. The
// input is read for Resume alone and must not be null there.
void Machine::call(Run& r, Ev ev, const Input* in) {
  const Compiled& c = *r.c_;
  int next = -1;
  switch (ev) {
    case Ev::Start:
      r.started_ = true;
      r.fw.enable_must_variable_check = true;
      r.fw.variable_keywords = c.variable_keywords;
      r.fw.long_names_plist = c.long_names;
      r.fw.range_types = {};
      next = Compiled::st_preinit;
      break;
    case Ev::Exception:
      r.wait_ = 0;
      // An exception raised while the exception state is already at work gives -1, so its handlers
      // are not started a second time.
      next = r.in_exception_ ? -1 : c.st_exception;
      break;
    case Ev::Interrupt:
      // A run that is not waiting has no state to enter again. Where one waits, its entry work is
      // repeated; for a sub-action that means start_subaction, which empties collected_, so a
      // multi-selection begins anew.
      if (r.wait_ == 0 || r.state_ < 0) return;
      r.wait_ = 0;
      next = r.state_;  // enter the waiting state again
      break;
    case Ev::Resume:
      next = resume(r, *in);
      break;
    case Ev::Settle: {
      // The input has ended: a toggle whose keyword came alone was a click.
      if (r.wait_ != 1 || r.state_ < 0) return;
      const StateInfo& st = c.states[static_cast<std::size_t>(r.state_)];
      if (st.kind != St::Value || c.var(st.var).kind != Kind::Toggle) return;
      r.wait_ = 0;
      next = click(r, st.var);
      break;
    }
  }
  while (next >= 0 && !r.finished_) next = enter(r, next);
}

// Makes s the current state, does its entry work and returns the state to go to next. The answer
// -1 means that the state now waits, with wait_ set, or that the run has finished. Clearing wait_
// first means that a state which does not set it passes straight through.
int Machine::enter(Run& r, int s) {
  const Compiled& c = *r.c_;
  const StateInfo& st = c.states[static_cast<std::size_t>(s)];
  r.state_ = s;
  r.wait_ = 0;
  trace("state ", st.name);
  switch (st.kind) {
    case St::PreInit: {
      Value form = kw("ok");
      if (c.def.precondition) {
        CheckResult cr = c.def.precondition(r);
        if (!cr.is_ok()) {
          // A failed check without a status counts as an error. Every form except ok leads to the
          // end state below, whatever its name.
          form = cr.status.is_nil() ? kw("error") : cr.status;
          r.fw.precondition_message = Value(cr.message);
        }
      }
      if (form.is_keyword("ok")) {
        // The end state reads this flag: with positive_ set but precondition_ok not set it runs
        // neither do_it nor cancel_it. The failed path below depends on that pair.
        r.fw.precondition_ok = true;
        return tr(r, Value(true), false, nullptr, Compiled::st_init);
      }
      if (r.fw.precondition_message.is_text() && !r.fw.precondition_message.as_text().empty())
        frame2::display_error(r.fw.precondition_message.as_text());
      r.positive_ = true;  // nothing ran: the end runs neither OK nor Cancel
      return tr(r, Value(), false, nullptr, c.st_end);
    }
    case St::Init:
      initial_values(r);
      return tr(r, Value(), false, &c.k_init, Compiled::st_top_prompt);
    case St::TopPrompt: {
      Value v;
      if (Engine::get().auto_complete_focus)
        v = ui::send_to_gui(PList{{kw("var-symbol"), sym("pers::" + c.def.name + "-must-variable-check")},
                                  {kw("var-value"), r.must_check_transition(kw("silent-must-variable-check"))}});
      // The Parts name this transition in the command's package while its update is
      // filed under pers::; the engine takes the filed key, so the update runs.
      return tr(r, v, false, &c.k_focus, Compiled::st_top_prompt_real);
    }
    case St::TopPromptReal: {
      // This is where the dialog rests between inputs. The next input brings resume back here,
      // which sends it to the top options, or to the end state when it terminates the dialog.
      auto& e = Engine::get();
      if (e.run_agent) rec("agent::top-prompt-entered", [&] { return List{sym(c.def.name)}; });
      r.wait_ = 1;
      return -1;
    }
    case St::TopOpt:
      return top_opt(r);
    case St::Value: {
      const Var& v = c.var(st.var);
      if (v.kind == Kind::Toggle) r.toggle_keyword_ = r.last_input_;  // where a click is reported
      // The operation opened here is ended by accept, or by the cancel branch of value_resume when
      // another variable is chosen.
      if (v.kind == Kind::Point) elan::start_3d_operation();
      if (v.input_tool && !v.input_tool->delay && !v.input_tool->show_function.empty())
        functions().call(v.input_tool->show_function);
      r.wait_ = 1;
      return -1;
    }
    case St::Select: {
      const Var& v = c.var(st.var);
      if (v.kind == Kind::SelectPosition) elan::start_3d_operation();
      // The old pick loses its highlight before a new one is asked for, and the values of the
      // other persistent variables are passed along. If the sub-action brings nothing,
      // sub_noresult highlights the old value again; generic_extract does so when a bare exit
      // token came back.
      if (v.persistent_hilite) {
        List others;
        for (int o : c.persistent_vars)
          if (o != st.var) others.push_back(r.cells_[static_cast<std::size_t>(o)]);
        pers::persistent_unhilite_variable(r.cells_[static_cast<std::size_t>(st.var)], others);
      }
      // Names the variable whose sub-action is open. If OK comes now, do_it finds the variable
      // through this flag and extracts the pending result; extract_state and sub_noresult clear
      // it.
      r.fw.subaction_flag = c.info(st.var).kw;
      start_subaction(r, st.var);
      r.wait_ = 2;
      return -1;
    }
    case St::Extract:
      return extract_state(r, st.var);
    case St::Exception:
      return exception_state(r);
    case St::End:
      return end_state(r);
  }
  return -1;
}

void Machine::start_subaction(Run& r, int vi) {
  const Compiled& c = *r.c_;
  const Var& v = c.var(vi);
  // Whatever an earlier sub-action left behind must go first: last_transf_result_ can be extracted
  // by do_it, and face_normal_pending_ would turn the next typed direction into a point on a face.
  r.collected_.clear();
  r.face_normal_pending_ = false;
  r.last_transf_result_ = {};
  // The arguments are built inside the lambda, which the log calls only when it keeps the entry.
  // Nothing the machine relies on may therefore happen in it.
  rec(subaction_function(v.kind), [&] {
    const Value keys(c.variable_keywords);
    List args;
    switch (v.kind) {
      case Kind::Select:
      case Kind::SelectPosition:
        args = {kw("general-focus"),    focus_value(v.focus),      kw("lola-prompt"),       Value(prompt_of(r)),
                kw("single-selection"), Value(v.single_selection), kw("exit-state-inputs"), keys};
        if (v.kind == Kind::SelectPosition) args.insert(args.end(), {kw("position-crd3d"), Value(true)});
        args.insert(args.end(), {kw("persistent-hilite"), Value(v.persistent_hilite), kw("select-wire-part"), Value(),
                                 kw("select-face-part"), Value()});
        // Only the filter's name goes into the log. The filter itself is applied in sub_resume,
        // pick by pick.
        if (v.filter) args.insert(args.end(), {kw("satisfies"), sym("pers::" + c.def.name + "-" + v.name + "-filter")});
        break;
      case Kind::Direction:
        args = {kw("prompt"), Value(prompt_of(r)), kw("exit-state-inputs"), keys};
        break;
      case Kind::Color:
        args = {kw("rgb-color"),     r.cells_[static_cast<std::size_t>(vi)],
                kw("lola-prompt"),   Value(prompt_of(r)),
                kw("parallel-qual"), keys};
        break;
      case Kind::Drag: {
        const Value pole = v.drag.polestar_cell.empty() ? Value() : r.get(v.drag.polestar_cell);
        List dflt{kw("polestar"),    pole,
                  kw("drag-spec"),   nx::polestar_drag_spec(pole, v.drag.jump, v.drag.force_pick),
                  kw("quickview"),   plist_get(r.fw.quickviews, c.info(vi).kw),
                  kw("result-type"), Value(Keyword(v.drag.result_type))};
        if (v.drag.polestar_passenger) dflt.insert(dflt.end(), {kw("polestar-passenger"), Value(true)});
        dflt.insert(dflt.end(), {kw("eat-pick"), Value(v.drag.eat_pick)});
        if (v.drag.lav_context) dflt.insert(dflt.end(), {kw("lav-context"), Value(r.fw.lav_context)});
        if (!v.drag.value_callback.empty()) dflt.insert(dflt.end(), {kw("value-callback"), sym(v.drag.value_callback)});
        if (!v.drag.transition_pattern.empty())
          dflt.insert(dflt.end(), {kw("drag-transition-pattern"), Value(Keyword(v.drag.transition_pattern))});
        args = {kw("exit-state-inputs"), keys, kw("default"), Value(std::move(dflt))};
        break;
      }
      default:
        break;
    }
    return args;
  });
}

// ---------------------------------------------------------------------------
// Resuming a waiting state with its input.

int Machine::resume(Run& r, const Input& in) {
  const Compiled& c = *r.c_;
  r.last_input_ = in;
  // A Confirm answers the overwrite question and is no option to dispatch, so the earlier input
  // stays in place.
  if (in.kind != InputKind::Confirm) r.last_state_input_ = input_value(in);
  // Tested before the branches on wait_, so an exception gets out of every kind of waiting.
  if (in.kind == InputKind::Exception) {
    r.wait_ = 0;
    return c.st_exception;
  }
  const int wait = r.wait_;
  // For 2 and 3 the handlers clear wait_ themselves, and only once an input ends the wait; a
  // refused input thus leaves the run waiting as it was. In the other states wait_ is cleared
  // below, so these must return a state to ask again.
  if (wait == 2) return sub_resume(r, in);
  if (wait == 3) return confirm_resume(r, in);
  const StateInfo& st = c.states[static_cast<std::size_t>(r.state_)];
  r.wait_ = 0;
  if (st.kind == St::TopPromptReal) {
    if (is_terminate(in)) {
      // The sign is kept for the end state: Complete leads to do_it, any other terminating input
      // to cancel_it.
      r.positive_ = in.kind == InputKind::Complete;
      return c.st_end;
    }
    return tr(r, Value(), true, &c.k_tp_to, Compiled::st_top_opt);
  }
  return value_resume(r, in);
}

// Chooses the option that top_opt dispatches. A queued variable goes before the input and is
// cleared as it is taken, so it is dispatched once and skips the tests for disabled ones.
// Otherwise the input itself is the option, or nil when it names something disabled;
// disabled_input then holds the name for the error message.
Value Machine::check_state_input(Run& r, const Value& in) {
  const Compiled& c = *r.c_;
  Value result;
  if (r.fw.prompt_variable_keyword.truthy()) {
    result = r.fw.prompt_variable_keyword;
    r.fw.prompt_variable_keyword = Value();
  } else {
    Value disabled;
    if (in.is_keyword())
      for (const auto& d : r.fw.disabled_variables)
        if (d == in) disabled = d;
    // A variable the running dialog has hidden takes input only when the
    // dialog queues it (above), as a disabled one.
    if (in.is_keyword() && !disabled.truthy())
      for (const auto& h : r.hidden_by_run_)
        if (h == in) disabled = h;
    // A button or input with nothing to act on is disabled while it has none.
    if (in.is_keyword() && !disabled.truthy())
      if (const int vi = c.find_keyword(in); vi >= 0 && !r.has_target(c.var(vi))) disabled = in;
    r.fw.disabled_input = disabled;
    result = disabled.truthy() ? Value() : in;
  }
  // A result that names no variable of this dialog, nil included, is recorded under the not-local
  // token.
  r.fw.last_entered_variable = c.find_keyword(result) >= 0 ? result : kw("pers::not-local-variable");
  return result;
}

int Machine::top_opt(Run& r) {
  const Compiled& c = *r.c_;
  auto& e = Engine::get();
  // Both copies are made before check_state_input, which clears prompt_variable_keyword when it
  // takes a queued variable.
  e.agent_last_input = r.last_state_input_;
  e.agent_prompt_variable = r.fw.prompt_variable_keyword;
  const Value option = check_state_input(r, r.last_state_input_);
  // This keyword is the mark that extract_state and end_state leave in last_state_input_ when
  // nothing is to be dispatched. A queued variable still wins over it, because check_state_input
  // looks at the queue first.
  if (option.is_keyword("top-prompt")) return tr(r, Value(), false, nullptr, Compiled::st_top_prompt);
  const int vi = c.find_keyword(option);
  if (vi >= 0) {
    const Var& v = c.var(vi);
    const VarInfo& info = c.info(vi);
    if (v.kind == Kind::Button) {
      Value val;
      if (!v.group_members.empty()) {
        // :<group>_expand and :<group>_shrink set the opposite state first
        if (option != info.kw) r.cells_[static_cast<std::size_t>(vi)] = option == kw(v.name + "_expand") ? Value() : Value(true);
        // push_group only flips the cell, which is why the opposite was stored first. With a group
        // that is already open, its _expand keyword sets the cell to nil and the flip makes it
        // true again, so the group stays open; the plain keyword would close it.
        val = push_group(r, vi);
      } else if (v.push) {
        val = v.push(r);
      }
      // If the push queued a variable, the machine goes round through the top options again, where
      // check_state_input picks it up. Without one it returns to the prompt and waits. accept,
      // sub_noresult and extract_state choose their target in the same way.
      const int target = r.fw.prompt_variable_keyword.truthy() ? Compiled::st_top_opt : Compiled::st_top_prompt;
      return tr(r, val, false, &info.k_top_opt, target);
    }
    // on_choose runs before the variable's state is entered, so the state's prompt and entry work
    // already see what it changed.
    Value val = v.on_choose ? v.on_choose(r) : Value();
    return tr(r, val, false, &info.k_top_opt, info.state);
  }
  // pers::top-opt-input-error / pers::display-invalid-top-opt-input-error
  if (r.fw.disabled_input.truthy()) {
    const int dv = c.find_keyword(r.fw.disabled_input);
    report(r.last_input_, (dv >= 0 ? r.title(c.var(dv).name) : to_display(r.fw.disabled_input)) + " is disabled");
    // The value typed after it on its line is the disabled input's: refused with it.
    r.refused_keyword_at_ = r.last_input_.where;
  } else if (const Input& in = r.last_input_; !in.value.is_keyword() && in.where.line > 0 &&
                                                 in.where.line == r.refused_keyword_at_.line &&
                                                 in.where.file == r.refused_keyword_at_.file) {
    // The value of a keyword refused on the same line: its error said it all.
  } else {
    std::string text = describe(in) + " is not an option of " + (c.def.title.empty() ? c.def.name : c.def.title);
    if (in.value.is_keyword()) {
      // Remembering the place silences the value that follows. With ":lenth 5" on one line, the
      // unknown keyword is reported and the 5 is then dropped without a second error; a 5 on the
      // next line is reported. Inputs without a line number never match.
      r.refused_keyword_at_ = in.where;
      if (const std::string near = nearest_keyword(c.def, to_display(in.value)); !near.empty())
        text += "; did you mean " + near + "?";
    }
    report(in, text);
  }
  return tr(r, Value(), false, &c.k_to_err, Compiled::st_top_prompt);
}

// Tries an input in order: accept it as a value, leave for another variable, report a choice out
// of range, ask again. Accepting goes first, so a range entry equal to a variable's keyword is
// taken as the choice. Returning state_ enters the state again and asks anew; -1 is right only
// where wait_ has been set, as for the overwrite question.
int Machine::value_resume(Run& r, const Input& in) {
  const Compiled& c = *r.c_;
  const int vi = c.states[static_cast<std::size_t>(r.state_)].var;
  const Var& v = c.var(vi);
  const VarInfo& info = c.info(vi);
  if (v.kind == Kind::Toggle) return toggle_resume(r, vi, in);
  if (v.input_tool) {
    // Filed before the check update runs, so an update that looks up the raw text finds that of
    // this input and not of the one before.
    if (in.kind == InputKind::Value && in.value.is_text())
      Engine::get().unconverted[std::to_string(r.id()) + ":" + v.name] = in.value;
    // This stands before the test for termination, so the check update also runs when OK or Cancel
    // arrives while the field is open.
    if (auto it = Engine::get().gui_table.find(info.k_check); it != Engine::get().gui_table.end()) {
      trace("check ", info.k_check);
      const auto fn = it->second;
      (*fn)();
    }
  }
  if (is_terminate(in)) {
    r.positive_ = in.kind == InputKind::Complete;
    return c.st_end;
  }
  // 1. accept
  std::optional<Value> value;
  if (v.kind == Kind::Choice && in.kind == InputKind::Value && in.value.is_nil()) {
    // an empty choice: nothing is stored and no handler runs
    return tr(r, Value(), true, &info.k_top_prompt, Compiled::st_top_prompt);
  }
  if (in.kind == InputKind::Value) {
    const Value& x = in.value;
    switch (v.kind) {
      case Kind::Choice: {
        const List* range = r.range_of(vi);
        if (range)
          for (const auto& e : *range) {
            const Value& item = choice_value(e);
            const Value* label = choice_label(e);
            // An entry matches by equal value, by equal number or by the text of its label, and
            // the first match wins. What is stored is the entry's value and not what was typed:
            // for an entry with value 2 and label "Two", typing "Two" stores 2.
            if (item == x || (item.is_number() && x.is_number() && item.as_number() == x.as_number()) ||
                (label && x.is_text() && label->is_text() && label->as_text() == x.as_text())) {
              value = item;
              break;
            }
          }
        break;
      }
      case Kind::Text:
        if (x.is_text()) value = x;
        break;
      case Kind::Number:
        if (x.is_number()) value = x;
        break;
      case Kind::Length:
        // Keywords are kept away from the parser so that another variable's keyword reaches step
        // 2. Text that does not parse leaves value empty and ends in the report of step 4.
        if (!x.is_keyword())
          if (auto d = parse_length(x)) value = Value(*d);
        break;
      case Kind::PositiveLength:
        // Zero and negative lengths leave value empty as well, so they are reported like text that
        // is no length.
        if (!x.is_keyword())
          if (auto d = parse_length(x); d && *d > 0) value = Value(*d);
        break;
      case Kind::Angle:
        if (!x.is_keyword())
          if (auto d = parse_angle(x)) value = Value(*d);
        break;
      case Kind::Point:
        if (auto p = parse_point(x)) value = Value(*p);
        break;
      default:
        break;
    }
  } else if (in.kind == InputKind::Pick && v.kind == Kind::Point && in.pos) {
    value = Value(*in.pos);  // a caught point
  } else if (in.kind == InputKind::TableSelect && v.table_input) {
    value = v.table_input(r, in);
  }
  if (value) {
    // The limit holds for a length or point however it came in: typed, picked or from a table. The
    // typed_rule after it looks only at typed values.
    const bool outside = ((v.kind == Kind::Length || v.kind == Kind::PositiveLength) && value->is_number() &&
                          !length_in_model_space(value->as_number())) ||
                         (v.kind == Kind::Point && value->is_point3() && !in_model_space(value->as_point3()));
    if (outside) {
      report(in, outside_model_space(describe(in)) + ": not taken for " + r.title(v.name));
      return r.state_;
    }
    if (v.typed_rule && in.kind == InputKind::Value) {
      // The rule answers with the reason for refusing; an empty string lets the value pass.
      if (const std::string why = v.typed_rule(r, *value); !why.empty()) {
        report(in, why);
        return r.state_;
      }
    }
    if (v.kind == Kind::Text && v.file_output && value->is_text()) {
      auto& e = Engine::get();
      // The path serves the status check alone. The variable gets the text as it was typed, both
      // here and after the overwrite question.
      const std::string path = v.file_path ? v.file_path(value->as_text()) : value->as_text();
      if (v.file_path && path.empty()) {
        report(in, "An empty file name is not taken for " + r.title(v.name));
        return r.state_;
      }
      CheckResult st = e.file_status ? e.file_status(path) : output_file_status(path);
      // An existing file is a question and not an error, so it is sorted out before the is_ok
      // test. The name waits in pending_file_ and the cell keeps its old value until
      // confirm_resume gets :overwrite.
      if (st.status.is_keyword("exists")) {
        r.pending_file_ = *value;
        r.fw.confirmation_dialog_flag = true;
        rec("frame2-ui::save-mode-decoder", [&] { return List{kw("append-allowed"), Value()}; });
        r.wait_ = 3;
        return -1;
      }
      if (!st.is_ok()) {
        report(in, st.message.empty() ? "Cannot write " + value->as_text() : st.message);
        return r.state_;
      }
    }
    return accept(r, vi, *value);
  }
  // 2. cancel: another (or the same) variable was chosen
  if (vars_keyword(c, in)) {
    // Nothing was stored, so the panel is given the variable's current value again. The keyword
    // itself is still in last_state_input_, where the top options find and dispatch it.
    Value val;
    if (v.kind == Kind::Point) {
      rec("frame2::end-catch-operation-flyby");
      r.value_to_gui(v.name);
      val = elan::end_3d_operation();
    } else if (v.kind != Kind::Choice) {
      val = r.value_to_gui(v.name);
    }
    if (v.input_tool && !v.input_tool->hide_function.empty()) functions().call(v.input_tool->hide_function);
    return tr(r, val, true, &info.k_cancelled, Compiled::st_top_opt);
  }
  // 3. not ok (choices)
  if (v.kind == Kind::Choice && in.kind == InputKind::Value) {
    std::string labels;
    if (const List* range = r.range_of(vi))
      for (const auto& e : *range) {
        const Value* label = choice_label(e);
        labels += (labels.empty() ? "" : " ") + to_readable(label ? *label : e);
      }
    report(in, describe(in) + " is not in the range of " + r.title(v.name) + " (" + labels + ")");
    // A wrong choice goes back to the top prompt, so its keyword has to be given again, while the
    // other kinds of field stay open and ask again.
    return tr(r, Value(), true, &info.k_not_ok, Compiled::st_top_prompt);
  }
  // 4. an input this state cannot take: report it and ask again.
  report(in, describe(in) + " is not a valid input for " + r.title(v.name));
  return r.state_;
}

// A toggle's keyword followed by :on or :off sets it; followed by anything
// else it was a click, and that input is then taken as the dialog's next one.
int Machine::toggle_resume(Run& r, int vi, const Input& in) {
  const Compiled& c = *r.c_;
  const Var& v = c.var(vi);
  const VarInfo& info = c.info(vi);
  const bool value_input = in.kind == InputKind::Value;
  if (value_input && in.value.is_keyword("on")) return accept(r, vi, Value(true));
  if (value_input && in.value.is_keyword("off")) {
    // One switch of a pair has to stay on. If the pair is Left and Right and Left is on, turning
    // Left off is refused and Right must be chosen instead. Turning off the one that is already
    // off passes and changes nothing.
    if (!v.partner.empty() && r.cells_[static_cast<std::size_t>(vi)].truthy()) {
      report(in, r.title(v.name) + " is the chosen one of " + r.title(v.name) + " / " + r.title(v.partner) +
                     ": choose " + r.title(v.partner) + " to switch it off");
      return tr(r, Value(), true, &info.k_not_ok, Compiled::st_top_prompt);
    }
    return accept(r, vi, Value(false));
  }
  if (value_input && !vars_keyword(c, in)) {
    report(in, describe(in) + " is not a valid input for " + r.title(v.name) + " (:on / :off)");
    return tr(r, Value(), true, &info.k_not_ok, Compiled::st_top_prompt);
  }
  // The input comes back after the click, behind what the click's handler buffered.
  Engine::get().buffer.push_back(in);
  // What arrives here is a keyword of the dialog or an input that is no plain value, OK and Cancel
  // among them. Such an OK therefore sees the toggle already switched.
  return click(r, vi);
}

// A click: a switch of a pair goes on (its partner off), a lone one flips.
int Machine::click(Run& r, int vi) {
  const Var& v = r.c_->var(vi);
  // The current input may be the one that followed the toggle. Putting the toggle's own keyword
  // back makes a refusal in accept point at the right place.
  r.last_input_ = r.toggle_keyword_;
  // A paired switch goes on even if it was on already, so a click never leaves both off. A lone
  // one that holds true gets false.
  const bool on = !v.partner.empty() || !r.cells_[static_cast<std::size_t>(vi)].truthy();
  return accept(r, vi, Value(on));
}

// Stores a value and runs what follows from it, in a fixed order: cell, panel, partner, input
// tool, after_input, queue_next. The handlers thus see the new value with the partner already off,
// and queue_next also sees what after_input changed.
int Machine::accept(Run& r, int vi, const Value& value) {
  const Compiled& c = *r.c_;
  const Var& v = c.var(vi);
  const VarInfo& info = c.info(vi);
  if (v.kind == Kind::Point) rec("frame2::end-catch-operation-flyby");
  if (!r.enabled(v.name)) {
    // Input that reaches a disabled variable (through the queue) is refused:
    // nothing is stored, no handler runs.
    if (v.kind == Kind::Point) elan::end_3d_operation();
    report(r.last_input_, r.title(v.name) + " is disabled");
    // Without a key no GUI update runs for this transition.
    return tr(r, Value(), true, nullptr, Compiled::st_top_prompt);
  }
  r.cells_[static_cast<std::size_t>(vi)] = value;
  if (v.kind == Kind::Point) elan::end_3d_operation();
  Value val = r.value_to_gui(v.name);
  // Only switching on touches the partner. Its cell is emptied and shown, but its own after_input
  // does not run.
  if (!v.partner.empty() && value.truthy()) {
    r.set(v.partner, Value());
    r.value_to_gui(v.partner);
  }
  if (v.input_tool && !v.input_tool->hide_function.empty()) functions().call(v.input_tool->hide_function);
  if (v.after_input) val = v.after_input(r, false);
  if (v.queue_next) {
    Value next = v.queue_next(r);
    if (next.truthy()) val = r.queue(next.is_keyword() ? next.as_keyword().name : to_display(next));
  }
  const std::string* key = &info.k_top_prompt;
  if (v.kind == Kind::Toggle) key = value.truthy() ? &info.k_on : &info.k_off;
  // Tested after both handlers, since either of them may have queued the next variable.
  const int target = r.fw.prompt_variable_keyword.truthy() ? Compiled::st_top_opt : Compiled::st_top_prompt;
  return tr(r, val, true, key, target);
}

// Takes the answer to the overwrite question. wait_ stays 3 until a valid answer or a terminating
// input comes, so anything else is reported and the question remains open.
int Machine::confirm_resume(Run& r, const Input& in) {
  const Compiled& c = *r.c_;
  const int vi = c.states[static_cast<std::size_t>(r.state_)].var;
  if (is_terminate(in)) {
    r.wait_ = 0;
    r.fw.confirmation_dialog_flag = false;
    r.positive_ = in.kind == InputKind::Complete;
    return c.st_end;
  }
  const Value& x = in.value;
  if ((in.kind == InputKind::Confirm || in.kind == InputKind::Value) && x.is_keyword()) {
    if (x.is_keyword("overwrite")) {
      r.wait_ = 0;
      r.fw.confirmation_dialog_flag = false;
      // The name is copied out before pending_file_ is emptied. Going straight to accept passes
      // over the status check, which would find the same file and ask again.
      Value file = r.pending_file_;
      r.pending_file_ = Value();
      return accept(r, vi, file);
    }
    if (x.is_keyword("abort")) {
      r.wait_ = 0;
      r.fw.confirmation_dialog_flag = false;
      r.pending_file_ = Value();
      return r.state_;  // back to the file-name field
    }
  }
  report(in, describe(in) + " is no answer: :overwrite or :abort");
  return -1;
}

// ---------------------------------------------------------------------------
// Sub-actions and extracts.

int Machine::sub_resume(Run& r, const Input& in) {
  const Compiled& c = *r.c_;
  const int vi = c.states[static_cast<std::size_t>(r.state_)].var;
  const Var& v = c.var(vi);
  auto& e = Engine::get();
  if (is_terminate(in)) {
    // The pick under way stays pending: OK takes it through pers::subaction-flag.
    r.wait_ = 0;
    // An OK in the middle of a multi-selection keeps the picks made so far, because do_it extracts
    // this result. A single selection has none at this point: its one pick would have ended the
    // sub-action.
    r.last_transf_result_ = {v.single_selection ? Value() : Value(r.collected_), Value()};
    r.positive_ = in.kind == InputKind::Complete;
    return c.st_end;
  }
  if (vars_keyword(c, in)) {
    r.wait_ = 0;
    // The keyword travels as exit token next to the picks, so the extract can store them before
    // the dialog turns to the other variable.
    return sub_done(r, {r.collected_.empty() ? Value() : Value(r.collected_), in.value});
  }
  if (in.kind == InputKind::Value && in.value.is_nil()) {
    r.wait_ = 0;
    return sub_noresult(r);  // nothing picked: the sub-action ends without a result
  }
  auto refuse = [&](const std::string& why) {
    report(in, why);
    return -1;  // the sub-action goes on
  };
  switch (v.kind) {
    case Kind::Select:
    case Kind::SelectPosition: {
      // An input of the wrong kind leaves the switch and gets the general refusal at the end; the
      // other kinds do the same.
      if (in.kind != InputKind::Pick) break;
      if (!e.pick_resolver) return refuse("nothing can be picked: no model is loaded");
      Resolved res = e.pick_resolver(in, v.focus, v.kind == Kind::SelectPosition);
      if (!res.error.empty()) return refuse(res.error);
      if (res.value.is_nil()) return refuse("nothing to pick at " + describe(in));
      if (v.filter) {
        // The filter judges the first item of the resolved value, and the pick is neither
        // highlighted nor stored before it has passed.
        CheckResult cr = v.filter(r, first_of(res.value));
        if (cr.is_error()) return refuse(cr.message);
        if (!cr.is_ok()) return refuse(describe(in) + " cannot be picked for " + r.title(v.name));
      }
      if (!v.single_selection) {
        // An item picked twice is collected once. The result is renewed with each pick and the run
        // goes on waiting; only another kind of input ends a multi-selection.
        if (!pers::item_assigned_p(first_of(res.value), r.collected_)) r.collected_.push_back(first_of(res.value));
        if (v.persistent_hilite) pers::persistent_hilite_variable(first_of(res.value));
        r.last_transf_result_ = {Value(r.collected_), Value()};
        return -1;
      }
      // picked with :persistent-hilite t: the pick stays highlighted
      if (v.persistent_hilite) pers::persistent_hilite_variable(first_of(res.value));
      r.wait_ = 0;
      return sub_done(r, {res.value, Value()});
    }
    case Kind::Direction: {
      Value dir;
      // The keyword changes the meaning of the next typed point. Normally (0,0,1) is the direction
      // itself; after :face_normal it is the place on a face where the normal is measured.
      if (in.kind == InputKind::Value && in.value.is_keyword("face_normal")) {
        r.face_normal_pending_ = true;
        return -1;
      }
      std::optional<Point3> face_point;
      if (in.kind == InputKind::Direction && in.face_normal && in.pos) face_point = in.pos;
      if (in.kind == InputKind::Value && r.face_normal_pending_) face_point = parse_point(in.value);
      if (in.kind == InputKind::Pick && in.pos) face_point = in.pos;
      if (face_point) {
        // Cleared before measuring, so after a failed measurement the keyword must be given again.
        r.face_normal_pending_ = false;
        if (!e.face_normal_resolver) return refuse("no face normal can be measured: no model is loaded");
        Resolved res = e.face_normal_resolver(*face_point);
        if (!res.error.empty()) return refuse(res.error);
        dir = res.value;
      } else if (in.kind == InputKind::Direction && in.value.is_point3()) {
        dir = List{in.value, in.pos ? Value(*in.pos) : Value(), Value(0)};
      } else if (in.kind == InputKind::Value) {
        if (auto p = parse_point(in.value)) dir = List{Value(*p), Value(), Value(0)};
      }
      if (dir.is_nil()) break;
      const Value first = first_of(dir);
      const Point3* vec = first.point3_if();
      // A vector such as (0,0,0) points nowhere and cannot be normalised. The small limit catches
      // rounding remains as well as exact zeros.
      if (vec && std::hypot(vec->x, vec->y, vec->z) < 1e-12) return refuse("the direction has no length");
      r.wait_ = 0;
      return sub_done(r, {dir, Value()});
    }
    case Kind::Color:
      if (in.kind != InputKind::Color) break;
      r.wait_ = 0;
      // An empty colour is turned into the none value because generic_extract reads nil as no
      // result at all. As none it counts as an answer and empties the variable.
      return sub_done(r, {in.value.is_nil() ? qualifiers::none() : in.value, Value()});
    case Kind::Drag: {
      if (in.kind != InputKind::Drag) break;
      const Value pole = v.drag.polestar_cell.empty() ? Value() : r.get(v.drag.polestar_cell);
      // The x axis serves when the polestar offers no direction. Otherwise the first component
      // with a direction of usable length decides, scaled to length 1 so that the product below is
      // a distance.
      Point3 dir{1, 0, 0};
      bool has_dir = false;
      if (const auto* p = preview::find_polestar(pole))
        for (const auto& comp : p->components)
          if (comp.is_plist())
            if (auto d = plist_get(comp.as_plist(), kw("dir")).point3_if()) {
              const double n = std::hypot(d->x, d->y, d->z);
              if (n > 1e-12) {
                dir = {d->x / n, d->y / n, d->z / n};
                has_dir = true;
                break;
              }
            }
      Point3 t{};
      double dist = 0;
      if (in.value.is_point3()) {
        t = in.value.as_point3();
        // With direction (0,0,1) a translation of (3,0,4) gives the distance 4, its share along
        // the direction; without a direction it gives the full length 5. The other way round, a
        // typed 4 becomes (0,0,4), or (4,0,0) along the default axis.
        dist = has_dir ? t.x * dir.x + t.y * dir.y + t.z * dir.z : std::hypot(t.x, t.y, t.z);
      } else if (in.value.is_number()) {
        dist = in.value.as_number();
        t = {dir.x * dist, dir.y * dist, dir.z * dist};
      } else {
        break;
      }
      const Value q = plist_get(r.fw.quickviews, c.info(vi).kw);
      const Value result = v.drag.result_type == "distance" ? Value(dist) : Value(t);
      {
        // Callbacks during the drag run with action calls disallowed.
        frame2::ActionsDisallowed no_actions;
        if (!q.is_nil()) {
          nx::quickview_modify(q, PList{{kw("translation"), Value(t)}, {kw("distance"), Value(dist)}});
          if (auto* qv = preview::find_quickview(q); qv && !qv->callback.empty() && functions().defined(qv->callback))
            functions().call(qv->callback, List{kw("update"), q, Value()});
        }
        if (!v.drag.feedback_update.empty()) functions().call(v.drag.feedback_update, List{result});
        if (!v.drag.value_callback.empty()) functions().call(v.drag.value_callback, List{result});
      }
      // The block that disallows actions has ended here, so the extract and its handlers are
      // outside it.
      r.wait_ = 0;
      return sub_done(r, {result, Value()});
    }
    default:
      break;
  }
  return refuse(describe(in) + " cannot be used while " + r.title(v.name) + " is asked for");
}

// Hands a finished result to the extract state. An exit token replaces last_state_input_, since
// extract_state recognises a cancelled pick by the keyword it finds there and top_opt later
// dispatches that same keyword.
int Machine::sub_done(Run& r, SubactionResult res) {
  const Compiled& c = *r.c_;
  const int vi = c.states[static_cast<std::size_t>(r.state_)].var;
  r.last_transf_result_ = std::move(res);
  if (!r.last_transf_result_.exit_token.is_nil()) r.last_state_input_ = r.last_transf_result_.exit_token;
  if (r.terminate_immediately_) return -1;
  // frame2::handle-subaction-call-transition 'otherwise nil R <C>-<V>->extract
  return tr(r, Value(), false, &c.info(vi).k_extract, c.info(vi).extract_state);
}

// Works once per entry: the mark is removed after the transfer. The end and exception states can
// therefore call it for every variable, and it acts only on those still marked.
void Machine::lav_hand_back(Run& r, int vi) {
  const Value k = r.c_->info(vi).kw;
  if (plist_get(r.fw.lav_context_variable_entered, k).truthy()) {
    r.transfer_from_lav(r.c_->var(vi).name);
    plist_put(r.fw.lav_context_variable_entered, k, Value());
  }
}

// Ends a sub-action that brought nothing. No extract runs, so the cell keeps its old value and
// after_input is not called, but queue_next still gets its turn.
int Machine::sub_noresult(Run& r) {
  const Compiled& c = *r.c_;
  const int vi = c.states[static_cast<std::size_t>(r.state_)].var;
  const Var& v = c.var(vi);
  r.fw.subaction_flag = Value();
  Value val;
  if (v.kind == Kind::SelectPosition) val = elan::end_3d_operation();
  if (v.persistent_hilite) pers::persistent_hilite_variable(r.cells_[static_cast<std::size_t>(vi)]);
  if (v.kind == Kind::Drag) lav_hand_back(r, vi);
  if (v.queue_next) {
    Value next = v.queue_next(r);
    if (next.truthy()) val = r.queue(next.is_keyword() ? next.as_keyword().name : to_display(next));
  }
  const int target = r.fw.prompt_variable_keyword.truthy() ? Compiled::st_top_opt : Compiled::st_top_prompt;
  return tr(r, val, false, &c.info(vi).k_top_prompt, target);
}

// Turns a sub-action's result into the variable's value and returns a token for how it went: ok,
// check error, no value, or the exit token when one came along. U carries the outcome within the
// function; left nil, it means that nothing usable was found.
Value Machine::generic_extract(Run& r, int vi, const SubactionResult& res) {
  const Compiled& c = *r.c_;
  const Var& v = c.var(vi);
  const VarInfo& info = c.info(vi);
  Value& slot = r.cells_[static_cast<std::size_t>(vi)];
  const Value& P = res.value;
  Value token;
  // A multi-selection ended by another variable's keyword keeps its picks.
  const bool picks_with_exit = !v.single_selection && P.is_list() && !P.as_list().empty();
  if (!res.exit_token.is_nil() && !picks_with_exit) {
    if (v.persistent_hilite) pers::persistent_hilite_variable(slot);
    token = res.exit_token;
  } else {
    Value U;
    std::optional<Value> candidate;
    if (!P.is_nil()) {
      switch (v.kind) {
        case Kind::Select:
          if (v.single_selection) candidate = first_of(P);
          else if (!P.is_list() || !P.as_list().empty()) candidate = P;
          break;
        case Kind::SelectPosition: {
          const List* l = P.list_if();
          // Both the item and its position are needed; if either is missing there is no candidate
          // and the old value remains.
          if (l && l->size() >= 2 && !first_of((*l)[0]).is_nil() && !(*l)[1].is_nil())
            candidate = List{first_of((*l)[0]), (*l)[1]};
          break;
        }
        case Kind::Direction:
        case Kind::Color:
          candidate = P;
          break;
        case Kind::Drag:
          // A list of two or more holds the value and its offset. They are stored directly,
          // without a candidate, so the variable's check does not see them.
          if (const List* l = P.list_if(); l && l->size() >= 2) {
            slot = (*l)[0];
            plist_put(r.fw.drag_offsets, info.kw, (*l)[1]);
            U = (*l)[1];
          } else {
            candidate = P;
          }
          break;
        default:
          break;
      }
    }
    if (candidate) {
      if (v.check_on_extract && v.check) {
        CheckResult cr = v.check(r, *candidate);
        // Only an ok result changes the slot. An error is shown and gives the check-error token;
        // any other status leaves U nil and comes out as no value, without a message from here.
        if (cr.is_ok()) {
          slot = *candidate;
          U = slot;
        } else if (cr.is_error()) {
          pers::display_check_error_message(cr.message, v.name, *candidate, cr.datum);
          U = check_error_token();
        }
        // The pick may have been highlighted in sub_resume before this check. It loses that now,
        // with the values the persistent variables still hold passed as the ones to keep.
        if (!cr.is_ok() && v.persistent_hilite) {
          List keep;
          for (int o : c.persistent_vars) keep.push_back(r.cells_[static_cast<std::size_t>(o)]);
          pers::persistent_unhilite_variable(*candidate, keep);
        }
      } else {
        // a colour pick that answers qualifiers::none empties the variable
        slot = (v.kind == Kind::Color && *candidate == qualifiers::none()) ? Value() : *candidate;
        // U takes the candidate and not the slot: for the none colour the slot is nil, and a nil U
        // would report an emptied variable as no value.
        U = *candidate;
      }
    }
    // pers::get-after-subaction-transition-token
    if (U == check_error_token()) token = U;
    else if (U.is_nil()) token = kw("pers::no-value");
    else token = ok_token();
    // The handler runs before the exit token takes over, so picks kept from an interrupted
    // multi-selection are handled like any others.
    if (token == ok_token() && v.after_input) v.after_input(r, false);
    if (!res.exit_token.is_nil()) token = res.exit_token;
  }
  if (info.has_value_symbol) r.value_to_gui(v.name);
  return token;
}

int Machine::extract_state(Run& r, int vi) {
  const Compiled& c = *r.c_;
  const Var& v = c.var(vi);
  const VarInfo& info = c.info(vi);
  // Cleared before the extract, so that a later OK does not extract the same result again in
  // do_it.
  r.fw.subaction_flag = Value();
  if (v.kind == Kind::SelectPosition) elan::end_3d_operation();
  // A variable disabled in the meantime is not extracted. Its token matches neither ok nor check
  // error, so the not-ok path below is taken.
  const Value T = r.enabled(v.name) ? r.run_extract(v.name, r.last_transf_result_) : kw("error");
  const Value L = r.last_state_input_;
  Value val;
  if (c.find_keyword(L) >= 0) {  // cancelled: another variable was chosen
    if (info.has_value_symbol) val = r.value_to_gui(v.name);
    if (v.kind == Kind::SelectPosition) val = elan::end_3d_operation();
    if (v.kind == Kind::Drag) lav_hand_back(r, vi);
    return tr(r, val, false, &info.k_cancelled, Compiled::st_top_opt);
  }
  if (T == ok_token()) {
    if (v.queue_next) {
      Value next = v.queue_next(r);
      if (next.truthy()) val = r.queue(next.is_keyword() ? next.as_keyword().name : to_display(next));
    }
    const int target = r.fw.prompt_variable_keyword.truthy() ? Compiled::st_top_opt : Compiled::st_top_prompt;
    return tr(r, val, false, &info.k_top_prompt, target);
  }
  // Entering the variable's state again starts the sub-action afresh. Without
  // repeat_on_check_error the error falls through to the not-ok path.
  if (T == check_error_token() && v.repeat_on_check_error) return tr(r, Value(), false, &info.k_repeat, info.state);
  // not ok
  if (info.has_value_symbol) val = r.value_to_gui(v.name);
  if (v.kind == Kind::Drag) lav_hand_back(r, vi);
  if (v.queue_next) {
    Value next = v.queue_next(r);
    if (next.truthy()) val = r.queue(next.is_keyword() ? next.as_keyword().name : to_display(next));
  }
  // Without a queued variable the top options go on to the top prompt: the
  // refused pick has been reported already and is no option to dispatch.
  if (!r.fw.prompt_variable_keyword.truthy()) r.last_state_input_ = kw("top-prompt");
  return tr(r, val, false, &info.k_not_ok, Compiled::st_top_opt);
}

// ---------------------------------------------------------------------------
// Start, OK, Cancel, exception, end.

Value Machine::initial_values(Run& r) {
  const Compiled& c = *r.c_;
  rec("agent::initialize-dialog-tracking");
  for (std::size_t i = 0; i < c.def.vars.size(); ++i) {
    const Var& v = c.def.vars[i];
    // commands whose ranges change at run time install the registered ranges
    if (c.def.runtime_ranges && v.kind == Kind::Choice && v.range_list) r.set_range(v.name, *v.range_list);
  }
  // The cells hold the variables first and the locals behind them, in the order of the definition.
  // The locals are filled before any initial_fn runs, so such a function can read them.
  std::size_t cell = c.def.vars.size();
  for (const auto& [name, value] : c.def.locals) r.cells_[cell++] = value;
  r.typed_locals_ = c.def.make_locals ? c.def.make_locals() : std::any();
  auto& e = Engine::get();
  for (std::size_t i = 0; i < c.def.vars.size(); ++i) {
    const Var& v = c.def.vars[i];
    if (!c.vi[i].has_value_symbol && !c.vi[i].has_state) continue;
    if (v.persistent_hilite) pers::persistent_hilite_variable(Value());
    r.cells_[i] = v.initial_fn ? v.initial_fn(r) : v.initial;
    if (v.preselect && !e.preselection.empty()) {
      List fit;
      for (const auto& item : e.preselection)
        if (!e.focus_test || e.focus_test(item, v.focus)) fit.push_back(item);
      if (!fit.empty()) {
        // A single selection takes the first fitting item, the others the whole list. If the check
        // does not pass, the initial value set above stays.
        Value cand = v.single_selection ? fit.front() : Value(fit);
        if (!v.check || v.check(r, cand).is_ok()) r.cells_[i] = cand;
      }
    }
  }
  for (std::size_t i = 0; i < c.def.vars.size(); ++i) {
    const Var& v = c.def.vars[i];
    // An explicit show_at_init decides; without one, the variables that hold a panel value are
    // shown.
    const bool show = v.show_at_init.value_or(c.vi[i].has_value_symbol);
    if (!show) continue;
    Gui g;
    g.optional = v.init_optional;
    g.visible = v.init_visible;
    r.value_to_gui(v.name, g);
  }
  for (int g : c.group_vars)  // shown groups were tracked by their value-to-gui
    if (!c.var(g).show_at_init.value_or(c.info(g).has_value_symbol))
      r.track_expand_shrink(c.var(g).group_members, r.cells_[static_cast<std::size_t>(g)].truthy());
  // A sub-panel's members are shown while its button's value is t (closed at the start unless init says otherwise).
  for (std::size_t i = 0; i < c.def.vars.size(); ++i)
    if (const auto& sub = c.def.vars[i].sub_panel) r.track_expand_shrink(sub->members, r.cells_[i].truthy());
  Value result = c.def.on_init ? c.def.on_init(r) : Value();
  if (c.has_session) result = r.update_pds_initialization();
  r.initialised_ = true;
  return result;
}

Value Machine::push_group(Run& r, int vi) {
  const Var& v = r.c_->var(vi);
  Value& cell = r.cells_[static_cast<std::size_t>(vi)];
  cell = cell.truthy() ? Value() : Value(true);
  r.value_to_gui(v.name);  // shows the value and tracks the members
  return cell;
}

void Machine::clean_feedback(Run& r) {
  const Compiled& c = *r.c_;
  if (!c.cleanup) return;
  for (int vi : c.direction_vars) {
    const Value k = c.info(vi).kw;
    // The drawn feedback is reached through feedback_data, so it has to be undrawn before its
    // entry is emptied.
    pers::undraw_direction(plist_get(r.fw.feedback_data, k));
    plist_put(r.fw.feedback_data, k, Value());
  }
  pers::hilite_clear_all();
  for (int vi : c.quickview_vars) r.delete_quickview(c.var(vi).name);
}

Value Machine::do_it(Run& r) {
  const Compiled& c = *r.c_;
  // OK came while a sub-action was open. Its result is extracted before the check for required
  // variables, so that a pick just made counts as given.
  if (const int vi = c.find_keyword(r.fw.subaction_flag); vi >= 0 && is_subaction_kind(c.var(vi).kind)) {
    r.run_extract(c.var(vi).name, r.last_transf_result_);
    if (c.info(vi).has_value_symbol) r.value_to_gui(c.var(vi).name);
  }
  r.fw.subaction_flag = Value();
  // The count from before the checks shows afterwards whether they reported anything themselves;
  // only a silent refusal is counted here.
  const std::uint64_t refused = refusals_so_far();
  if (!r.must_check_transition(kw("before-ok-action")).truthy() || (c.def.ok_check && !c.def.ok_check(r))) {
    // OK refused: once, or as the errors the checks showed.
    if (refusals_so_far() == refused) count_refusal();
    r.fw.enable_defer_transition_form_p = false;
    // During an action call the refused dialog is not kept open: nil lets the end state finish the
    // run. Otherwise the keyword asks it to defer.
    return frame2::sd_call_action_active_p() ? Value() : kw("defer-dialog-termination");
  }
  r.fw.enable_defer_transition_form_p = true;
  clean_feedback(r);
  Value result = c.def.on_ok ? c.def.on_ok(r) : Value();
  Engine::get().action_result = result;
  rec("frame2::set_action_result", [&] { return List{result}; });
  pers::clear_dialog_polestars();
  // The callbacks have a last word: if they answer with the defer keyword, the end state keeps the
  // dialog open although on_ok has run.
  return r.check_callbacks(kw("after-ok-action"));
}

Value Machine::cancel_it(Run& r) {
  const Compiled& c = *r.c_;
  clean_feedback(r);
  Value result = c.def.on_cancel ? c.def.on_cancel(r) : Value();
  Engine::get().action_result = result;
  rec("frame2::set_action_result", [&] { return List{result}; });
  return pers::clear_dialog_polestars();
}

int Machine::exception_state(Run& r) {
  const Compiled& c = *r.c_;
  // Set before any handler runs, because call checks it to ignore a further exception. This path
  // runs neither do_it nor cancel_it.
  r.in_exception_ = true;
  for (std::size_t i = 0; i < c.def.vars.size(); ++i) lav_hand_back(r, static_cast<int>(i));
  clean_feedback(r);
  if (c.def.on_exception) c.def.on_exception(r);
  pers::clear_dialog_polestars();
  r.check_callbacks(kw("exception"));
  r.finished_ = true;
  return -1;
}

int Machine::end_state(Run& r) {
  const Compiled& c = *r.c_;
  if (c.has_3d) rec("frame2::end-catch-operation-flyby");
  // The values are stored before OK or Cancel is carried out, so they are kept after a Cancel and
  // after a refused OK too.
  if (c.has_session) {
    PList values;
    for (std::size_t i = 0; i < c.def.vars.size(); ++i)
      if (c.def.vars[i].session) values.emplace_back(c.vi[i].kw, r.cells_[i]);
    Engine::get().session[c.def.name] = values;
    rec("pers::store-dialog-values-to-persistent-data-storage", [&] { return List{sym(c.def.name), Value(values)}; });
  }
  // Done before do_it and cancel_it, so that their handlers find the handed-back values in place.
  for (std::size_t i = 0; i < c.def.vars.size(); ++i) lav_hand_back(r, static_cast<int>(i));
  Value value;
  if (r.positive_) value = r.fw.precondition_ok ? do_it(r) : Value();
  else value = cancel_it(r);
  if (!value.is_keyword("defer-dialog-termination")) {
    r.finished_ = true;
    return -1;
  }
  // Deferred termination: OK refused, the dialog stays open with its values.
  r.fw.block_dialog_callback_p = true;
  r.check_callbacks(kw("after-ok-action-defer-termination"));
  Value val;
  // True means that do_it had passed its checks and cleaned up before the callbacks deferred the
  // end, so directions and highlights are drawn again. When OK was refused earlier, the flag is
  // false and the feedback was never removed.
  if (r.fw.enable_defer_transition_form_p) {
    for (int vi : c.direction_vars) {
      const Value k = c.info(vi).kw;
      val = pers::update_direction(r.cells_[static_cast<std::size_t>(vi)], plist_get(r.fw.feedback_data, k));
      plist_put(r.fw.feedback_data, k, val);
    }
    for (int vi : c.persistent_vars)
      if (c.info(vi).has_item) pers::persistent_hilite_variable(r.cells_[static_cast<std::size_t>(vi)]);
  }
  // The top options then go on to the top prompt (the OK input is no option).
  r.last_state_input_ = kw("top-prompt");
  return tr(r, val, false, &c.k_end, Compiled::st_top_opt);
}

}  // namespace host::dialog
