// A run's cells and the framework operations every command carries.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/registry.hpp"
#include "internal.hpp"

namespace host::dialog {

namespace {

constexpr int max_chain = 64;  // nested value_to_gui -> handler -> value_to_gui calls

bool member(const List& l, const Value& v) { return std::find(l.begin(), l.end(), v) != l.end(); }

void remove_all(List& l, const Value& v) { l.erase(std::remove(l.begin(), l.end(), v), l.end()); }

Value opt(const std::optional<Value>& v) { return v ? *v : Value(); }

// Whether two texts of length n are equal: a cell's name is compared in two
// overlapping loads of up to 8 bytes each (a longer one in more), without a call.
template <class Word>
Word load(const char* p) {
  Word w;
  // Copying through memcpy allows a load from an address that is not aligned for Word.
  std::memcpy(&w, p, sizeof w);
  return w;
}

// For 4 to 7 bytes the two loads overlap: with n = 6 they cover bytes 0-3 and 2-5. From 8 bytes
// on, the last 8 are compared first and the loop covers the rest from the front: with n = 20 the
// tail is 12-19 and the loop reads at 0 and 8. Both texts must have at least n bytes, since no
// load goes past the end.
bool same_text(const char* a, const char* b, std::size_t n) {
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  if (n < 8)
    return ((load<std::uint32_t>(a) ^ load<std::uint32_t>(b)) |
            (load<std::uint32_t>(a + n - 4) ^ load<std::uint32_t>(b + n - 4))) == 0;
  std::uint64_t diff = load<std::uint64_t>(a + n - 8) ^ load<std::uint64_t>(b + n - 8);
  for (std::size_t i = 0; i + 8 < n; i += 8) diff |= load<std::uint64_t>(a + i) ^ load<std::uint64_t>(b + i);
  return diff == 0;
}

}  // namespace

Run::Run(std::shared_ptr<const Compiled> c, List args)
    : c_(std::move(c)), args_(std::move(args)), id_(Engine::get().next_run_id++) {
  // One cell per name of the compiled index. The code below relies on a variable's index also
  // being its cell's index, so the cells of def().vars come first and in the same order.
  cells_.resize(c_->cell_index.size());
}

Run::~Run() = default;

const std::string& Run::command() const { return c_->def.name; }
const DialogDef& Run::def() const { return c_->def; }

int Run::var_index(std::string_view name) const { return c_->find_var(name); }

// Finds a cell through a small cache keyed by the address and length of the name, and falls back
// to the map on a miss. Gives -1 for an unknown name.
int Run::cell_index(std::string_view name) const {
  // Literals lie a few bytes apart: the address is mixed whole, so that neighbours do not share a slot.
  const std::size_t at =
      ((reinterpret_cast<std::uintptr_t>(name.data()) + name.size()) * 0x9E3779B97F4A7C15ull) >> (64 - cell_hint_bits);
  // Clearing the lowest bit picks the even slot of a pair, so hashes 6 and 7 both search slots 6
  // and 7.
  CellHint* const pair = &cell_hints_[at & ~std::size_t{1}];
  for (int w = 0; w < 2; ++w)
    if (const CellHint& h = pair[w]; h.at == name.data() && h.size == name.size()) {
      // The same address and length do not prove the same name: a buffer may have been refilled
      // with another text since. The text is therefore compared with the cell's own name before
      // the hint is believed.
      const std::string& n = c_->cell_names[static_cast<std::size_t>(h.index)];
      if (n.size() == name.size() && same_text(n.data(), name.data(), n.size())) return h.index;
    }
  return cell_index_hinted(name, pair);
}

// Kept apart from the hit above, so that a hit saves and restores no registers it does not use.
[[gnu::noinline]] int Run::cell_index_hinted(std::string_view name, CellHint* pair) const {
  auto it = c_->cell_index.find(name);
  // A miss is not remembered, so an unknown name goes through the map on every call.
  if (it == c_->cell_index.end()) return -1;
  // Two names of one slot taken in turn keep both: the newest first, the one before it beside it.
  pair[1] = pair[0];
  // The stored address is only compared later, never read through, so the hint may outlive the
  // caller's text. This writes the hints from a const method: lookups on one Run are not pure
  // reads.
  pair[0] = {name.data(), name.size(), it->second};
  return it->second;
}

[[noreturn, gnu::noinline, gnu::cold]] void Run::no_cell(std::string_view name) const {
  throw HostError("Dialog " + command() + " has no cell " + std::string(name));
}

bool Run::has_cell(std::string_view name) const { return cell_index(name) >= 0; }

// The reference points into the cell itself, so a later set of the same name changes what the
// caller sees. Copy the value to keep it across a handler. An unknown name throws.
const Value& Run::get(std::string_view name) const {
  const int i = cell_index(name);
  if (i < 0) no_cell(name);
  return cells_[static_cast<std::size_t>(i)];
}

Value& Run::cell(std::string_view name) {
  const int i = cell_index(name);
  if (i < 0) no_cell(name);
  return cells_[static_cast<std::size_t>(i)];
}

// Writes the cell and nothing else: no check, no handler and no UI update. value_to_gui and
// set_value are the ways that include those.
void Run::set(std::string_view name, Value v) { cell(name) = std::move(v); }

// What the UI is sent, which can differ from the cell: a SelectPosition value is cut to its first
// element, and a Drag number gets its offset added. With a cell of 12 and an offset of 3 the UI
// gets 15 while the cell stays 12.
Value Run::shown_value(int vi) const {
  const Var& v = c_->var(vi);
  const Value& val = cells_[static_cast<std::size_t>(vi)];
  if (v.kind == Kind::SelectPosition) return first_of(val);
  if (v.kind == Kind::Drag) {
    const Value& off = plist_get(fw.drag_offsets, c_->info(vi).kw);
    if (val.is_number() && off.is_number()) return Value(val.as_number() + off.as_number());
  }
  return val;
}

// Takes a value given to value_to_gui over, as the variable's row says.
void Run::take_over(int vi, const Value& val) {
  const Var& v = c_->var(vi);
  Value& slot = cells_[static_cast<std::size_t>(vi)];
  // Tested before the depth is raised: 64 nested calls may be active, and the next one throws. The
  // Depth guard lowers the count on every way out, exceptions included, so a failed chain does not
  // use up the limit for later inputs.
  if (chain_depth_ >= max_chain)
    throw HostError("Dialog " + command() + ": the after-input handlers of " + v.name + " call each other endlessly");
  struct Depth {
    int& d;
    explicit Depth(int& x) : d(x) { ++d; }
    ~Depth() { --d; }
  } depth(chain_depth_);
  // Only subaction kinds are checked here; a value for another kind is stored as given.
  if (is_subaction_kind(v.kind) && v.check) {
    CheckResult cr = v.check(*this, val);
    if (cr.is_error()) {
      pers::display_check_error_message(cr.message, v.name, val, cr.datum);
      return;
    }
    // A result that is neither an error nor OK drops the value without a message. As after an
    // error, the old value stays and after_input does not run.
    if (!cr.is_ok()) return;
    if (v.persistent_hilite) {
      // A copy, because slot is a reference and will hold the new value after the store.
      const Value old = slot;
      // The old item loses its highlight only when the new value's first item does not already
      // match it. The cells of the other persistent variables go along in keep, since the same
      // item may be held by one of them.
      if (!pers::item_assigned_p(first_of(val), List{old})) {
        List keep;
        for (int o : c_->persistent_vars)
          if (o != vi) keep.push_back(cells_[static_cast<std::size_t>(o)]);
        pers::persistent_unhilite_variable(old, keep);
      }
      // Runs while the cell still holds the old value, so the handler can compare the two. Storing
      // first would take that away.
      if (v.before_store) v.before_store(*this, val);
      slot = val;
      pers::persistent_hilite_variable(slot);
    } else {
      if (v.before_store) v.before_store(*this, val);
      slot = val;
    }
  } else {
    if (v.before_store) v.before_store(*this, val);
    slot = val;
  }
  // Comes last so that the handler reads the new value from the cell. It may call value_to_gui
  // again, which is the nesting chain_depth_ counts.
  if (v.after_input) v.after_input(*this, true);
}

// Applies the supplied fields of o in a fixed order: partner, value, title, UI message, then the
// bookkeeping of enable, optional and visible. A variable that is unknown or has no value symbol
// is recorded as a bad call, yet the bookkeeping below still runs for it.
Value Run::value_to_gui(std::string_view var, const Gui& o) {
  const int vi = var_index(var);
  Value result;
  if (vi < 0 || !c_->info(vi).has_value_symbol) {
    rec("pers::bad-value-to-gui-call", [&] { return List{sym(var)}; });
  } else {
    const Var& v = c_->var(vi);
    const VarInfo& info = c_->info(vi);
    // the partner of a paired switch goes off when the switch is set on
    if (o.value && o.value->truthy() && !v.partner.empty()) {
      set(v.partner, Value());
      // Called without a value, this only refreshes the partner's display. The partner's cell was
      // cleared directly, so its handlers do not run and the call cannot bounce back to this
      // switch.
      value_to_gui(v.partner);
    }
    // Must precede the message below, because shown_value reads the cell. If the check refuses the
    // value, the message carries the old one.
    if (o.value) take_over(vi, *o.value);
    if (o.title) set_title(var, *o.title);
    if (recording()) {
      // Each optional field travels as a pair, so that "not given" and "given as false" stay
      // apart: an absent enable sends supplied-p false, while enable = false sends supplied-p true
      // with the value false.
      rec("pers::send-to-variable-ui", [&] {
        List args{Value(c_->panel), info.kw, shown_value(vi), kw("updatep"), Value(o.update),
                  kw("enable-supplied-p"), Value(o.enable.has_value()), kw("enable"), Value(o.enable.value_or(false)),
                  kw("optional-supplied-p"), Value(o.optional.has_value()), kw("optional"),
                  Value(o.optional.value_or(false))};
        if (v.visibility_symbol)
          args.insert(args.end(), {kw("visible-supplied-p"), Value(o.visible.has_value()), kw("visible"),
                                   Value(o.visible.value_or(false))});
        return args;
      });
      if (v.kind == Kind::Image)
        rec("pers::send-image-to-variable-ui", [&] {
          return List{Value(c_->panel),       info.kw,
                      opt(o.image_file),      opt(o.image_name),
                      opt(o.image_width),     opt(o.image_height),
                      opt(o.image_alignment), opt(o.image_foreground),
                      opt(o.image_background)};
        });
    }
  }
  if (o.enable) set_sensitivity(var, *o.enable);
  if (o.optional) track_optional(var, *o.optional);
  if (o.visible) track_visibility(var, *o.visible);
  // The group's members follow the truth of the cell as it is after take_over, also when this call
  // brought no value.
  if (vi >= 0 && !c_->var(vi).group_members.empty())
    track_expand_shrink(c_->var(vi).group_members, cells_[static_cast<std::size_t>(vi)].truthy());
  return result;
}

Value Run::set_status(std::string_view var, const Status& s) {
  if (s.hilite) {
    Value item;
    // Read before value_to_gui stores anything: when a status has both a highlight and a value,
    // the highlight applies to the item held until now.
    if (int vi = var_index(var); vi >= 0 && c_->info(vi).has_value_symbol) item = cells_[static_cast<std::size_t>(vi)];
    pers::set_hilite_variable(item, *s.hilite);
  }
  Gui g;
  g.image_background = s.image_background;
  g.image_foreground = s.image_foreground;
  g.image_alignment = s.image_alignment;
  g.image_height = s.image_height;
  g.image_width = s.image_width;
  g.image_name = s.image_name;
  g.image_file = s.image_file;
  g.visible = s.visible;
  // The update flag is raised only when a value comes along; a change of title or enabling alone
  // leaves it false.
  g.update = s.value.has_value();
  g.value = s.value;
  g.optional = s.optional;
  g.enable = s.enable;
  g.title = s.title;
  return value_to_gui(var, g);
}

Value Run::set_value(std::string_view var, Value v) {
  Status s;
  // A nil v still counts as supplied, so it clears the cell instead of leaving it alone.
  s.value = std::move(v);
  return set_status(var, s);
}
Value Run::set_enabled(std::string_view var, bool on) {
  Status s;
  s.enable = on;
  return set_status(var, s);
}
Value Run::set_visible(std::string_view var, bool on) {
  Status s;
  s.visible = on;
  return set_status(var, s);
}
Value Run::set_optional(std::string_view var, bool on) {
  Status s;
  s.optional = on;
  return set_status(var, s);
}

// Stores the range in three places: the bare choice values in fw, the full entries in full_ranges_
// for range_of, and a copy in the engine under the command's name, outside this run. The current
// cell is not compared with the new range.
List Run::set_range(std::string_view var, List range) {
  const Value k = kw(var);
  // pers::range-types: ranges in user units are converted; the headless host's
  // user length unit is mm, so the conversion is the identity.
  rec("pers::send-range", [&] { return List{Value(c_->panel), k, Value(range)}; });
  List items;
  for (const auto& e : range) items.push_back(choice_value(e));
  plist_put(fw.local_range_plist, k, Value(items));
  full_ranges_[std::string(var)] = range;
  plist_put(Engine::get().current_ranges[command()], k, Value(range));
  return range;
}

// Without a flag this is a plain query. The result tells whether the variable is enabled after the
// call.
bool Run::set_sensitivity(std::string_view var, std::optional<bool> flag) {
  const Value k = kw(var);
  if (flag) {
    if (!*flag) {
      if (!member(fw.disabled_variables, k)) fw.disabled_variables.push_back(k);
    } else {
      remove_all(fw.disabled_variables, k);
    }
  }
  return !member(fw.disabled_variables, k);
}

bool Run::enabled(std::string_view var, bool display_error) {
  // The test for an empty list comes first, to avoid building a keyword when nothing is disabled.
  if (fw.disabled_variables.empty() || !member(fw.disabled_variables, kw(var))) return true;
  if (display_error) {
    report(last_input_, title(var) + " is disabled");
  }
  return false;
}

List Run::track_optional(std::string_view var, bool flag) {
  const Value k = kw(var);
  if (flag) {
    if (!member(fw.optional_variables, k)) fw.optional_variables.push_back(k);
  } else {
    remove_all(fw.optional_variables, k);
  }
  return fw.optional_variables;
}

Value Run::track_visibility(std::string_view var, bool flag) {
  // An explicit false is stored, not a removal: must_check_transition skips a variable only when
  // it finds a false here, and treats a missing entry as visible.
  plist_put(fw.dynamic_variables_visibility, kw(var), Value(flag));
  // Only what the dialog hides once it runs: variables hidden from the start
  // are the panel's layout (their keywords stay open to journals).
  if (initialised_) {
    // Removed before it is added again, so hiding a variable twice leaves one entry.
    remove_all(hidden_by_run_, kw(var));
    if (!flag) hidden_by_run_.push_back(kw(var));
  }
  return ui::send_to_gui(PList{{kw("var-value"), Value(fw.dynamic_variables_visibility)},
                               {kw("var-symbol"), kw("dynamic-variables-visibility")}});
}

Value Run::track_expand_shrink(const std::vector<std::string>& vars, bool flag) {
  // Kept apart from the dynamic visibility: a variable counts as hidden when either list says
  // false, so showing it in one does not undo the other.
  for (const auto& v : vars) plist_put(fw.expand_shrink_variables_visibility, kw(v), Value(flag));
  rec("pers::track-expand-shrink-variable-visibility",
      [&] { return List{Value(fw.expand_shrink_variables_visibility)}; });
  return {};
}

Value Run::queue(std::string_view var) {
  static const Value silent_next = kw("silent-next-variable");
  // Must run before the prompt moves on, as it runs the callbacks of the variable entered last.
  // Its result does not stop the new prompt.
  must_check_transition(silent_next);
  fw.prompt_variable_keyword = kw(var);
  return fw.prompt_variable_keyword;
}

// Runs the callbacks registered for this command under the name that kind selects; a kind not
// listed means the last entered variable. With none registered the answer is true, so a transition
// is not held up.
Value Run::check_callbacks(const Value& kind) {
  std::string name;
  if (kind.is_keyword("before-ok-action")) name = "pers::before-ok-action";
  else if (kind.is_keyword("after-ok-action")) name = "pers::after-ok-action";
  else if (kind.is_keyword("after-ok-action-defer-termination")) name = "pers::after-ok-action-defer-termination";
  else if (kind.is_keyword("exception")) name = "pers::exception";
  else name = to_display(fw.last_entered_variable);
  auto& e = Engine::get();
  auto ci = e.callbacks.find(command());
  if (ci == e.callbacks.end()) return Value(true);
  auto ki = ci->second.find(name);
  if (ki == ci->second.end() || ki->second.empty()) return Value(true);
  // Gathered once, before the first callback: later callbacks get the same values even if an
  // earlier one changes a cell.
  PList values;
  if (!def().callback_vars.empty()) {
    for (const auto& n : def().callback_vars) values.emplace_back(kw(n), get(n));
  } else {
    for (int vi : c_->keyword_vars)
      if (c_->var(vi).kind != Kind::Button) values.emplace_back(c_->info(vi).kw, cells_[static_cast<std::size_t>(vi)]);
  }
  rec("pers::call-dialog-callbacks", [&] { return List{sym(command()), sym(name), Value(values)}; });
  Value result(true);
  auto cbs = ki->second;  // a callback may register others
  for (const auto& cb : cbs) {
    Value r = cb(values);
    // One nil decides the result for good, but the remaining callbacks still run. Results a, nil,
    // b give nil; a, b give b, the last true one.
    if (!r.truthy()) result = Value();
    else if (result.truthy()) result = r;
  }
  return result;
}

// Decides whether the dialog may move on: first the must variables, then for before-ok-action the
// exclusions, then the callbacks. Callbacks run only when no problem was found. Nil means either a
// refusal or that there was nothing to do.
Value Run::must_check_transition(const Value& kind) {
  if (kind.is_keyword("initial-variable")) return {};
  if (kind.is_keyword("silent-next-variable")) {
    auto& e = Engine::get();
    auto ci = e.callbacks.find(command());
    const std::string name = to_display(fw.last_entered_variable);
    if (ci == e.callbacks.end() || !ci->second.count(name) || ci->second.at(name).empty()) return {};
  }
  if (kind.is_keyword("silent-must-variable-check") && fw.block_dialog_callback_p) {
    // The block works once: this call uses it up, and the next check of the same kind runs in
    // full.
    fw.block_dialog_callback_p = false;
    return {};
  }
  const bool before_ok = kind.is_keyword("before-ok-action");
  std::vector<std::string> problems;
  if (fw.enable_must_variable_check) {
    // pers::check-must-variables: a must variable without a value that is not
    // optional, not disabled and not hidden.
    std::string missing;
    for (std::size_t i = 0; i < def().vars.size(); ++i) {
      const Var& v = def().vars[i];
      // cells_[i] belongs to vars[i], as both use the variable's index. Only nil counts as
      // missing.
      if (!v.must || !cells_[i].is_nil()) continue;
      const Value k = c_->info(static_cast<int>(i)).kw;
      if (member(fw.optional_variables, k) || member(fw.disabled_variables, k)) continue;
      const Value& vis = plist_get(fw.dynamic_variables_visibility, k);
      if (vis.is_bool() && !vis.as_bool()) continue;
      const Value& sub = plist_get(fw.expand_shrink_variables_visibility, k);
      if (sub.is_bool() && !sub.as_bool()) continue;
      if (!missing.empty()) missing += ", ";
      missing += title(v.name);
    }
    if (!missing.empty()) problems.push_back("Please enter a value for: " + missing);
  }
  if (before_ok) {
    // pers::check-must-exclusions: a group with more than one member on.
    for (const auto& group : def().mutual_exclusion) {
      std::string on;
      int count = 0;
      for (const auto& n : group) {
        if (!get(n).truthy()) continue;
        ++count;
        if (!on.empty()) on += ", ";
        on += title(n);
      }
      // With a and b on out of a, b, c the count is 2 and the message names a and b. A group with
      // none on passes.
      if (count > 1) problems.push_back("Only one of these may be on: " + on);
    }
  }
  if (!problems.empty()) {
    // pers::display-error-if-text: silent for every kind but :before-ok-action.
    if (before_ok)
      for (const auto& p : problems) frame2::display_error(p);
    return {};
  }
  return check_callbacks(kind);
}

// Snapshots the session variables' cells as the new initial values, replacing the earlier snapshot
// whole. A nil key takes the snapshot without suppressing anything.
Value Run::update_pds_initialization(const Value& key) {
  if (frame2::sd_call_action_active_p() || Engine::get().interactive) return {};
  PList values;
  for (std::size_t i = 0; i < def().vars.size(); ++i)
    if (def().vars[i].session) values.emplace_back(c_->info(static_cast<int>(i)).kw, cells_[i]);
  fw.initial_values_plist = values;  // frame2::chg-lav :initial-values-plist
  if (!key.is_nil()) {
    fw.suppressed_pds.push_back(key);
    rec("pers::suppress-pds-variable-initialization", [&] { return List{key}; });
  }
  return {};
}

Value Run::create_quickview(std::string_view var) {
  if (oli::suppress_copilot_p()) return {};
  const int vi = var_index(var.starts_with(':') ? var.substr(1) : var);
  if (vi < 0 || !c_->var(vi).quickview) return {};
  const Value k = c_->info(vi).kw;
  // A quickview that exists is kept, so repeated calls do not make a second one. delete_quickview
  // puts nil here to allow a new one.
  if (!plist_get(fw.quickviews, k).is_nil()) return {};
  // The cells go into lav_context before the quickview is made and come back afterwards, so values
  // written there meanwhile reach the cells.
  transfer_to_lav(c_->var(vi).name);
  Value q = c_->var(vi).quickview(*this);
  plist_put(fw.quickviews, k, q);
  return transfer_from_lav(c_->var(vi).name);
}

Value Run::delete_quickview(std::string_view var) {
  if (oli::suppress_copilot_p()) return {};
  const int vi = var_index(var.starts_with(':') ? var.substr(1) : var);
  if (vi < 0) return {};
  const Value k = c_->info(vi).kw;
  // A copy, needed because the entry is overwritten at the end.
  const Value q = plist_get(fw.quickviews, k);
  if (q.is_nil()) return {};
  transfer_to_lav(c_->var(vi).name);
  nx::quickview_destroy(q);
  transfer_from_lav(c_->var(vi).name);
  plist_put(fw.quickviews, k, Value());
  return {};
}

// Copies the cells named in lav_names to fw.lav_context and gives the last value copied, or nil
// when the variable names none. A leading colon in var is accepted.
Value Run::transfer_to_lav(std::string_view var) {
  const int vi = var_index(var.starts_with(':') ? var.substr(1) : var);
  if (vi < 0) return {};
  Value last;
  for (const auto& n : c_->var(vi).lav_names) {
    plist_put(fw.lav_context, Value(n), get(n));  // frame2::chg-lav :lav-context (name value)
    last = get(n);
  }
  return last;
}

Value Run::transfer_from_lav(std::string_view var) {
  const int vi = var_index(var.starts_with(':') ? var.substr(1) : var);
  if (vi < 0) return {};
  Value last;
  for (const auto& n : c_->var(vi).lav_names) {
    set(n, plist_get(fw.lav_context, Value(n)));
    last = get(n);
  }
  return last;
}

Value Run::send_all_proposals(PList proposals) {
  fw.proposals_plist = std::move(proposals);
  rec("pers::send-all-proposals", [&] { return List{Value(c_->panel), Value(fw.proposals_plist)}; });
  return {};
}

Value Run::set_title(std::string_view var, std::string title) {
  const Value k = kw(var);
  // Has to come before the record, whose callback moves the title's text away.
  plist_put(fw.long_names_plist, k, Value(title));
  rec("pers::send-variable-ui-title", [&] { return List{Value(c_->panel), k, kw("title"), Value(std::move(title))}; });
  return {};
}

// Takes the first that fits: a non-empty title set during the run, the declared title, then the
// name. Setting an empty title thus brings the declared one back. An unknown variable is given
// back as written.
std::string Run::title(std::string_view var) const {
  const int vi = var_index(var);
  if (vi < 0) return std::string(var);
  if (const Value& t = plist_get(fw.long_names_plist, c_->info(vi).kw); t.is_text() && !t.as_text().empty())
    return t.as_text();
  const Var& v = c_->var(vi);
  return v.title.empty() ? v.name : v.title;
}

// Null when the variable is unknown or has no range. The pointer refers to the stored list, so a
// later set_range for the same variable changes what it shows.
const List* Run::choices(std::string_view var) const {
  const int vi = var_index(var);
  return vi < 0 ? nullptr : range_of(vi);
}

Value Run::run_extract(std::string_view var, const SubactionResult& r) {
  const int vi = var_index(var);
  if (vi < 0) throw HostError("Dialog " + command() + " has no variable " + std::string(var));
  const Var& v = c_->var(vi);
  if (v.extract) return v.extract(*this, r);
  return Machine::generic_extract(*this, vi, r);
}


std::string Run::state_name() const {
  if (state_ < 0) return {};
  return c_->states[static_cast<std::size_t>(state_)].name;
}

// Empty unless the run is in a state, is waiting, and that state belongs to a variable.
std::string Run::waiting_for() const {
  if (state_ < 0 || wait_ == 0) return {};
  const int vi = c_->states[static_cast<std::size_t>(state_)].var;
  return vi < 0 ? std::string() : c_->var(vi).name;
}


const List* Run::range_of(int vi) const {
  const Var& v = c_->var(vi);
  // A range set during the run wins over the declared one, even when it is empty.
  if (auto it = full_ranges_.find(v.name); it != full_ranges_.end()) return &it->second;
  return v.range_list ? &*v.range_list : nullptr;
}


PList Run::cells() const {
  std::vector<std::pair<int, std::string>> order;
  // The index is put first in each pair so that the sort restores cell order, whatever order the
  // map yields.
  for (const auto& [name, i] : c_->cell_index) order.emplace_back(i, name);
  std::sort(order.begin(), order.end());
  PList out;
  for (const auto& [i, name] : order) out.emplace_back(Value(name), cells_[static_cast<std::size_t>(i)]);
  return out;
}

}  // namespace host::dialog
