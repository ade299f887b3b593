// The temperature command: a row of a colour-definition table is chosen, and
// its middle temperature is recorded as FV_TEMP on parts, which take the
// row's colour. The last chosen row comes back at the next run.
#include <optional>

#include "host/dialog/engine.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/number.hpp"
#include "host/registry.hpp"
#include "host/tables.hpp"
#include "host/text.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

constexpr const char* kCommand = "fv_modify_temperature";
constexpr const char* kTable = kColorTable;
constexpr const char* kDisplay = "FV_SEL_TABLE_D";
constexpr const char* kShowTool = "pers::fv_modify_temperature-tempcolor-show-input-tool";
constexpr const char* kHideTool = "pers::fv_modify_temperature-tempcolor-hide-input-tool";

// State of one run. What has to outlast the run is kept in the global settings instead.
struct TemperatureLocals {
  // The temperature that set_temperature records. It is nil until a row is chosen, a part's value
  // is taken over or an earlier choice is restored, and while it is nil nothing can be assigned.
  Value midtemp;
  List alist;
  // Pairs of a name from alist and the argument that loads that file.
  List fileslist;
  Recorded recorded;
};

TemperatureLocals& locals(Run& r) { return r.locals<TemperatureLocals>(); }

host::Settings& globals() { return host::settings(); }

// The table-shown flag the two input-tool functions share.
bool& tool_shown() {
  // Static because the tools are registered functions that receive no Run; the flag therefore
  // lives across runs of the dialog.
  static bool shown = false;
  return shown;
}

// The tools and the table input can be reached without a Run at hand, so they ask for the current
// one. It counts only if it belongs to this command, since another dialog's variables are not
// these.
Run* temperature_run() {
  Run* r = current_run();
  return r && r->command() == kCommand ? r : nullptr;
}

// True while the loaded table belongs to the chosen file and has rows; on_color_file sets the
// variable behind it. Code that shows or reads the table asks here first.
bool inputhelp() {
  Run* r = temperature_run();
  return r && r->get("inputhelp").truthy();
}

Value cell(std::int64_t row, const char* column) {
  return oli::sd_read_logical_table_cell(kTable, row, Value::kw(column));
}

Value row_color(const Value& r, const Value& g, const Value& b) {
  auto part = [](const Value& v) { return v.is_number() ? v.as_number() / 255.0 : 0.0; };
  return oli::sd_rgb_to_color(Point3{part(r), part(g), part(b)});
}


// The exact middle of two bounds: whole when it is whole.
Value middle(const Value& from, const Value& to) {
  // Bounds 20 and 40 give the integer 30. With 20 and 50 the sum 70 is even too and gives 35,
  // while 20 and 45 add up to an odd 65 and fall through to the real number 32.5.
  if (from.is_int() && to.is_int() && (from.as_int() + to.as_int()) % 2 == 0)
    return Value((from.as_int() + to.as_int()) / 2);
  return Value((from.as_number() + to.as_number()) / 2);
}


// Loads the chosen file's table and proposes its first row in the fields. The proposal alone
// records nothing, because midtemp is emptied here and only on_tempcolor fills it from a row.
Value on_color_file(Run& r, bool) {
  auto& l = locals(r);
  Value file;
  for (const auto& pair : l.fileslist)
    if (const List* p = pair.list_if(); p && p->size() == 2 && (*p)[0] == r.get("color_file")) file = (*p)[1];
  // A name without a pair leaves file nil and skips the loading, so built is nil and the file
  // counts as unusable.
  const Value built = file.is_nil() ? Value() : host::functions().call("func_create_color_selection_table", {file});
  const Value rows = oli::sd_get_logical_table_number_of_rows(kTable);
  // The row count alone would not do: after a failed load it may still describe the table loaded
  // before.
  const bool usable = built.truthy() && rows.is_int() && rows.as_int() > 0;
  r.set("inputhelp", usable ? Value(true) : Value());
  r.value_to_gui("inputhelp");
  // The range chosen before is another file's and no longer the one shown: nothing is recorded
  // until a row of this file is chosen (its first row is only proposed).
  l.midtemp = Value();
  if (!usable) {
    // A file that could not be read, or holds no row, offers none: the table may be another file's.
    r.set("tempcolor", Value());
    r.value_to_gui("tempcolor");
    r.set("pipe_color", Value(elan::inquire_default_part_color()));
    return r.value_to_gui("pipe_color");
  }
  const Value from = cell(0, "from"), to = cell(0, "to");
  r.set("tempcolor", Value(range_text(from, to)));
  r.value_to_gui("tempcolor");
  // Proposals go under the "def" settings and real choices under the "mod" ones, so a mere
  // proposal does not replace the choice that on_init restores.
  globals().set("*fv_def_temp*", r.get("tempcolor"));
  const Value color = row_color(cell(0, "r"), cell(0, "g"), cell(0, "b"));
  r.set("pipe_color", color);
  r.value_to_gui("pipe_color");
  globals().set("*fv_def_tempcolor*", color);
  return color;
}

// Takes the chosen row from the display table's selection, not from the text in the field. A
// usable row sets the field, the colour and midtemp together and opens the targets; otherwise the
// field goes back to the last real choice.
Value on_tempcolor(Run& r, bool) {
  const Value sel = oli::sd_get_display_table_selection(kDisplay, Value::kw("internal"));
  const List* s = sel.list_if();
  const List* row = s && s->size() >= 2 ? (*s)[1].list_if() : nullptr;
  // The row is a flat list of keys and values in turn, hence the steps of two; the bound i + 1
  // keeps a last key without a value from being read past the end. An absent key gives nil.
  auto field = [&](const char* key) {
    if (row)
      for (std::size_t i = 0; i + 1 < row->size(); i += 2)
        if ((*row)[i].is_keyword(key)) return (*row)[i + 1];
    return Value();
  };
  // Fetched before anything is changed, as both refusals below put it back.
  const Value restore = globals().get("*fv_mod_temp*");
  if (!row || !inputhelp()) {
    r.set("tempcolor", restore);
    return r.value_to_gui("tempcolor");
  }
  const Value from = field("from"), to = field("to");
  // Checked before any setting is written, so a row with unreadable bounds leaves the earlier
  // choice intact.
  const auto f = bound_number(from), t = bound_number(to);
  if (!f || !t) {
    host::show_refusal(host::format("Temperature range '~a' holds no numbers !", {Value(range_text(from, to))}));
    r.set("tempcolor", restore);
    return r.value_to_gui("tempcolor");
  }
  const Point3 rgb{field("r").as_number() / 255.0, field("g").as_number() / 255.0, field("b").as_number() / 255.0};
  globals().set("t_from", from);
  globals().set("t_to", to);
  globals().set("col1", Value(rgb));
  r.set("tempcolor", Value(range_text(from, to)));
  r.value_to_gui("tempcolor");
  globals().set("*fv_mod_temp*", r.get("tempcolor"));
  // The numbers parsed from the bounds are used here, because from and to themselves may be text.
  locals(r).midtemp = middle(*f, *t);
  r.set("pipe_color", oli::sd_rgb_to_color(rgb));
  r.value_to_gui("pipe_color");
  globals().set("*fv_mod_tempcolor*", r.get("pipe_color"));
  // Kept with the range and colour so that on_init can bring back all three.
  globals().set("*fv_mid_temp*", locals(r).midtemp);
  // Only now is there a temperature to assign.
  enable_targets(r, true);
  return {};
}

// The row holding the part's temperature; the temperature itself becomes the
// one to record, with that row's colour.
bool take_over_temperature(Run& r, const Value& part) {
  // Reads the same attribute that set_temperature writes. A part without a number there changes
  // nothing in the dialog.
  const Value s = oli::sd_inq_item_attribute(part, "FV_TEMP", "T");
  if (!s.is_number()) {
    host::show_refusal("This part does not have a temperature value assigned !");
    return false;
  }
  bool found = false;
  // Without a usable table there are no rows to search, which leads to the warning and white
  // below.
  for (const auto& row : inputhelp() ? color_rows() : std::vector<ColorRow>{}) {
    if (!row.holds(s.as_number())) continue;
    found = true;
    // Taking the bounds without a test is sound here, since holds is true only when both can be
    // read as numbers.
    r.set("tempcolor", Value(range_text(*bound_number(row.from), *bound_number(row.to))));
    r.value_to_gui("tempcolor");
    globals().set("*fv_def_temp*", r.get("tempcolor"));
    r.set("pipe_color", oli::sd_rgb_to_color(row.rgb));
    r.value_to_gui("pipe_color");
    globals().set("*fv_def_tempcolor*", r.get("pipe_color"));
  }
  if (!found) {
    // No row holds it: the parts are not given another row's colour.
    host::show_warning(host::format("No entry for temperature '~a' in data tables !~%White color is taken !", {s}));
    r.set("pipe_color", oli::sd_rgb_to_color(Point3{1, 1, 1}));
    r.value_to_gui("pipe_color");
  }
  // The part's own value is passed on, not the middle of its row: a part at 25 in the range 20 -
  // 50 hands over 25, not 35. This also happens when no row held it.
  locals(r).midtemp = s;
  return true;
}

// Writes the temperature and paints each part in the colour now in the field. False means nothing
// was touched.
bool set_temperature(Run& r, const List& parts) {
  const Value midtemp = locals(r).midtemp;
  if (midtemp.is_nil()) {
    host::show_refusal("Please set temperature first !");
    return false;
  }
  const Value color = r.get("pipe_color");
  // A field that holds no colour paints the parts white.
  const Point3 rgb = color.is_color() ? oli::sd_color_to_rgb(color.as_color()) : Point3{1, 1, 1};
  for (const auto& part : parts) {
    // The old value is detached first, so that the part ends up with the new one in its place.
    oli::sd_detach_item_attribute(part, "FV_TEMP");
    oli::sd_attach_item_attribute(part, "FV_TEMP", List{"T", midtemp});
    color_part(part, rgb);
  }
  return true;
}

// Starts with the targets closed, offers the colour files, then brings back the last choice from
// the settings if there is one.
Value on_init(Run& r) {
  make_10_colors();
  auto& l = locals(r);
  // The user does not pick the colour; it follows from the chosen row or the part taken over.
  r.set_enabled("pipe_color", false);
  enable_targets(r, false);
  const Value files = host::functions().call("func_get_color_definition_files");
  // The same shape is expected as in the colour-group display: names first, pairs second. Anything
  // else leaves "none" as the only choice.
  if (const List* f = files.list_if(); f && f->size() == 2 && (*f)[0].is_list() && !(*f)[0].as_list().empty()) {
    l.alist = (*f)[0].as_list();
    l.fileslist = (*f)[1].is_list() ? (*f)[1].as_list() : List{};
    r.set_range("color_file", l.alist);
    r.set_value("color_file", l.alist.front());
  }
  // This stays after the file is set, since on_color_file, whenever it runs, empties midtemp and
  // overwrites the range and colour restored here.
  if (globals().bound("*fv_mod_temp*")) {
    r.set("tempcolor", globals().get("*fv_mod_temp*"));
    r.value_to_gui("tempcolor");
    if (globals().bound("*fv_mod_tempcolor*")) {
      r.set_value("pipe_color", globals().get("*fv_mod_tempcolor*"));
      enable_targets(r, true);
      if (globals().bound("*fv_mid_temp*")) l.midtemp = globals().get("*fv_mid_temp*");
    }
  }
  return l.midtemp;
}

// The two functions are registered by name, and the temperature field refers to them by the same
// names as its show and hide tools.
void define_input_tools() {
  auto& f = host::functions();
  f.define(
      kShowTool,
      [](const List&) {
        // A repeated call while the flag is set leaves the table as it is.
        if (tool_shown()) return Value();
        tool_shown() = true;
        if (!inputhelp()) return Value();
        return oli::sd_show_display_table(
            kDisplay, List{Value("CURRENT_WP2-OPTIONS-OPT-CONT-WP-TB"), Value::kw("rightcenter"), Value(-50), Value(0)});
      },
      kModule);
  f.define(
      kHideTool,
      [](const List&) {
        // Cleared even when there is no table to hide, as otherwise the next show would be turned
        // away.
        tool_shown() = false;
        return inputhelp() ? oli::sd_hide_display_table(kDisplay) : Value();
      },
      kModule);
}

}  // namespace

// The takeover and target fields come from shared code; the spec gives that code this command's
// prompts, its record and the two functions that do the work.
void register_temperature_dialog() {
  define_input_tools();
  RecordingSpec s;
  s.takeover_title = "Takeover";
  s.takeover_prompt = "Select part to take over temperature value";
  s.assy_prompt = "Select assembly to set selected temperature for all its parts";
  s.part_prompt = "Select part to set selected temperature";
  // The record lives in the run's locals, so the shared code is given a way to reach it for
  // whichever run is active.
  s.recorded = [](Run& r) -> Recorded& { return locals(r).recorded; };
  s.assign = set_temperature;
  s.take_over = take_over_temperature;

  Var tempcolor = text("tempcolor", "Temperature")
                      .ask("Select a temperature range to set the color")
                      .tool({kShowTool, kHideTool, true})
                      .on_input(on_tempcolor);
  // Turns a pick in the display table into the field's text. Only a list of this table's name and
  // an integer row is accepted, and only while the table is usable; nullopt declines the input.
  tempcolor.table_input = [](Run&, const host::Input& in) -> std::optional<Value> {
    const List* sel = in.value.list_if();
    if (!inputhelp() || !sel || sel->size() < 2 || (*sel)[0] != Value(kDisplay) || !(*sel)[1].is_int())
      return std::nullopt;
    // on_tempcolor reads the row from the table's selection, so the selection has to be in place
    // before the text is answered.
    const std::string error = host::set_display_table_selection(kDisplay, (*sel)[1].as_int(), std::nullopt);
    if (!error.empty()) {
      host::show_refusal(error);
      return std::nullopt;
    }
    return Value(range_text(cell((*sel)[1].as_int(), "from"), cell((*sel)[1].as_int(), "to")));
  };

  DialogDef d;
  d.name = kCommand;
  d.title = "Set/Modify temperature";
  d.sensitivity = true;
  d.runtime_ranges = true;
  d.complete_focus_key = false;
  d.declare_locals<TemperatureLocals>();
  d.vars = {
      hidden("inputhelp"),
      subtitle("Temperatur and Pressure", "title-366"),
      choice("color_file", "Color Def File").range({Value("none")}).init(Value("none")).on_input(on_color_file),
      std::move(tempcolor),
      color("pipe_color", "Color").types("rgb-color", "rgb").init([](Run&) {
        return Value(elan::inquire_default_part_color());
      }),
  };
  // Pushed after the command's own fields, so the range and colour stand above the takeover and
  // the targets.
  for (auto& v : takeover_vars(s)) d.vars.push_back(std::move(v));
  for (auto& v : target_vars(s)) d.vars.push_back(std::move(v));
  d.on_init = on_init;
  // The spec is captured by copy because the local one is gone by the time OK is pressed.
  d.on_ok = [s](Run& r) {
    mark_changed(r, s);
    return Value();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_labeling
