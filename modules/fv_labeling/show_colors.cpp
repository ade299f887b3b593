// The colour-group display: the parts of an assembly or of the whole model
// shown in pressure groups, temperature ranges or their own colours, as
// *check_what* says, with a legend; and the three commands that start it in
// one of those modes.
#include <algorithm>

#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/format.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::Point3;
using host::SelType;
using host::Value;
using namespace host::dialog;

namespace {

// Shared by the display's registration and the launchers' call, which find each other by this name
// alone.
constexpr const char* kDisplay = "fv_show_temp_pressure_color";
// Stands for parts without a usable value, both in the legends and on the parts.
constexpr Point3 kWhite{1.0, 1.0, 1.0};

// State of one run of the display dialog.
struct ShowLocals {
  // Pairs of a file's name and the argument that loads it. An empty list also tells color_them_now
  // that there are no tables to read temperature rows from.
  List fileslist;
};

// The mode as a number: 1 pressure, 2 temperature, 3 the parts' own colours. A setting that is not
// an integer reads as 0, which the display's precondition refuses and color_them_now passes over.
int check_what() {
  const Value& v = host::settings().get("*check_what*");
  return v.is_int() ? static_cast<int>(v.as_int()) : 0;
}

void paint(const Value& part, const Point3& rgb) { color_part(part, rgb); }

// Gives parts back the colour noted in their FV_COLOR attribute. A part without that note keeps
// whatever colour it shows now.
void normal_colors(const List& parts) {
  for (const auto& part : parts) {
    const Value c = oli::sd_inq_item_attribute(part, "FV_COLOR", "C");
    if (c.is_nil()) continue;
    frame2::guard([&] {
      // A noted -1 is no colour but a mark that the part had none of its own, so the colour is
      // switched off instead of set.
      if (c.is_number() && oli::sd_num_equal_p(c.as_number(), -1.0)) elan_ui::part_prop_color_off(part);
      else elan_ui::set_part_inst_color(part, c);
      return Value(true);
    });
  }
}

// Works in two passes: the first gathers the distinct pressures and gives each a palette colour,
// the second paints each part from the finished legend. Parts with pressures 16, 10, 16 and none
// give the values 10 and 16, at palette positions 0 and 1, and one white part.
void pressure_groups(const List& parts) {
  auto same = [](const Value& a, const Value& b) { return oli::sd_num_equal_p(a, b); };
  List values;
  for (const auto& p : parts) {
    const Value v = oli::sd_inq_item_attribute(p, "FV_PRESSURE", "P");
    // Numerically equal pressures are one group.
    if (v.is_number() && std::none_of(values.begin(), values.end(), [&](const Value& w) { return same(v, w); }))
      values.insert(values.begin(), v);
  }
  // Sorting ties palette positions to rising pressure, so the colours do not depend on the order
  // of the parts.
  std::stable_sort(values.begin(), values.end(),
                   [](const Value& a, const Value& b) { return a.as_number() < b.as_number(); });
  // Later entries go in at the front, so this one ends up last and the highest pressure first: 16,
  // 10, No Press.
  std::vector<LegendEntry> legend{{Value("No Press"), kWhite}};
  int position = -1;
  for (const auto& v : values) {
    ++position;
    legend.insert(legend.begin(), {v, palette_color(position), is_overflow(position)});
  }
  create_color_table(legend, "Pressure - Color ");
  for (const auto& p : parts) {
    const Value v = oli::sd_inq_item_attribute(p, "FV_PRESSURE", "P");
    // A missing or non-numeric pressure has no group and goes under the white legend entry.
    if (!v.is_number()) {
      paint(p, kWhite);
      continue;
    }
    // The label test comes first because the "No Press" entry holds text, which must not reach the
    // numeric comparison. Using the same comparison as the grouping makes sure that each gathered
    // pressure finds its entry again.
    auto e = std::find_if(legend.begin(), legend.end(), [&](const LegendEntry& x) { return x.label.is_number() && same(v, x.label); });
    if (e != legend.end()) paint(p, e->color);
  }
}

// Colours come from the table rows whose bounds hold a temperature, not from the palette. With
// tables false there are no rows, so each part with a temperature is warned about and painted
// white.
void temperature_groups(const List& parts, bool tables) {
  List values;
  for (const auto& p : parts) {
    const Value v = oli::sd_inq_item_attribute(p, "FV_TEMP", "T");
    if (v.is_number() && std::find(values.begin(), values.end(), v) == values.end()) values.insert(values.begin(), v);
  }
  // Read once and used for both the legend and the painting, so the two rest on the same rows.
  const std::vector<ColorRow> rows = tables ? color_rows() : std::vector<ColorRow>{};
  std::vector<LegendEntry> legend{{Value("No Temp"), kWhite}};
  for (const auto& t : values)
    for (const auto& row : rows)
      if (row.holds(t.as_number())) legend.insert(legend.begin(), {Value(range_text(row.from, row.to)), row.rgb});
  create_color_table(legend, "Temperature - Color ");
  for (const auto& p : parts) {
    const Value t = oli::sd_inq_item_attribute(p, "FV_TEMP", "T");
    if (!t.is_number()) {
      paint(p, kWhite);
      continue;
    }
    // Both bounds count as inside, so 50 fits a row 0 - 50 as well as a row 50 - 100; the part
    // takes the colour of whichever stands first in the table.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const ColorRow& x) { return x.holds(t.as_number()); });
    if (row == rows.end()) {
      // Raised for each part concerned, so several parts with the same unlisted temperature give
      // several warnings.
      host::display_warning(host::format("No entry for temperature '~a' in data tables !~%White color is taken !", {t}));
      paint(p, kWhite);
    } else {
      paint(p, row->rgb);
    }
  }
}

// Anchors keep their colour; the others are coloured in reverse tree order.
Value color_them_now(Run& r, const List& parts) {
  List use_parts;
  for (const auto& p : parts)
    if (oli::sd_inq_item_attribute(p, "FV_ANCHOR", "Id").is_nil()) use_parts.insert(use_parts.begin(), p);
  // The mode is read at the moment of colouring, not when the dialog opened, so a setting changed
  // in between takes effect here.
  switch (check_what()) {
    case 1: pressure_groups(use_parts); break;
    case 2: temperature_groups(use_parts, !r.locals<ShowLocals>().fileslist.empty()); break;
    case 3: normal_colors(use_parts); break;
    default: break;
  }
  return {};
}

// Loads the table of the chosen file, which temperature_groups then reads through color_rows. A
// name without a pair, such as the initial "none", loads nothing.
Value on_color_file(Run& r, bool) {
  for (const auto& pair : r.locals<ShowLocals>().fileslist)
    if (const List* p = pair.list_if(); p && p->size() == 2 && (*p)[0] == r.get("color_file"))
      return host::functions().call("func_create_color_selection_table", {(*p)[1]});
  return {};
}

void register_display() {
  DialogDef d;
  d.name = kDisplay;
  d.title = "Show Colors";
  d.complete_focus_key = false;
  d.runtime_ranges = true;
  d.declare_locals<ShowLocals>();
  d.vars = {
      choice("color_file", "Color Def File").range({Value("none")}).init(Value("none")).visibility().on_input(on_color_file),
      subtitle("Set Selection  Filter", "title-365"),
      button("all-p", "Take All", [](Run& r) { return color_them_now(r, parts_below(oli::sd_pathname_to_obj("/"), fv::Reading::Everything)); }),
      select("a_assy", "Assembly", {SelType::Assembly}, "assembly")
          .preselected()
          .satisfies(modifiable_contents)
          .ask([](Run&) {
            return std::string(check_what() == 1 ? "Select assembly to show pressure colors"
                                                 : "Select assembly to show temperature colors");
          })
          .on_input([](Run& r, bool) {
            const Value assy = r.get("a_assy");
            // An emptied pick must not colour anything; the handler itself empties the pick below.
            if (assy.is_nil()) return Value();
            color_them_now(r, parts_below(assy, fv::Reading::Everything));
            // The pick is dropped once its parts are coloured, leaving the field free for another
            // assembly.
            r.set("a_assy", Value());
            return r.value_to_gui("a_assy");
          }),
  };
  // The mode has to be set before the dialog is called, since nothing in the dialog sets it; the
  // launchers do so.
  d.precondition = [](Run&) {
    if (check_what() == 0)
      return CheckResult::error("You should set one of the type 'Temperature' or 'Pressure' before calling this dialog !");
    return CheckResult::ok();
  };
  d.on_init = [](Run& r) {
    // Only temperature_groups reads a colour table, so the other modes have no use for a file
    // choice.
    r.set_visible("color_file", check_what() == 2);
    const Value files = host::functions().call("func_get_color_definition_files");
    const List* f = files.list_if();
    // The answer is usable only as two elements: a non-empty list of names, then the pairs.
    // Otherwise the choice stays at "none" and fileslist stays empty.
    if (!f || f->size() != 2 || !(*f)[0].is_list() || (*f)[0].as_list().empty()) return Value();
    r.locals<ShowLocals>().fileslist = (*f)[1].is_list() ? (*f)[1].as_list() : List{};
    // The range is replaced before the value, so that the first file name is already among the
    // choices when it is set.
    r.set_range("color_file", (*f)[0].as_list());
    r.set_value("color_file", (*f)[0].as_list().front());
    make_10_colors();
    return Value();
  };
  register_dialog(std::move(d));
}

// A launcher sets the mode and starts the display by name.
void register_launcher(const char* name, const char* title, int mode) {
  DialogDef d;
  d.name = name;
  d.title = title;
  d.complete_focus_key = false;
  d.no_update_function = true;
  // The launcher's whole work happens in its precondition; it has no fields of its own. The mode
  // must be stored before the display is called, because the display's own precondition reads it.
  d.precondition = [mode](Run&) {
    host::settings().set("*check_what*", Value(mode));
    const Value status = oli::sd_call_dialog(kDisplay);
    const List* s = status.list_if();
    // The call answers a list that starts with the keyword ok on success. Otherwise a text in
    // second place is passed on as this launcher's error, or an empty text if there is none.
    if (s && !s->empty() && (*s)[0].is_keyword("ok")) return CheckResult::ok();
    return CheckResult::error(s && s->size() > 1 && (*s)[1].is_text() ? (*s)[1].as_text() : "");
  };
  register_dialog(std::move(d));
}

}  // namespace

// The numbers must agree with the cases in color_them_now.
void register_show_color_dialogs() {
  register_launcher("fv_show_pressure_color", "Fv_Show_Pressure_Color", 1);
  register_launcher("fv_show_temp_color", "Fv_Show_Temp_Color", 2);
  register_launcher("fv_show_normal_color", "Fv_Show_Normal_Color", 3);
}

// The launchers look the display up by name only when they run, so it must be registered by then.
void register_show_color_display() { register_display(); }

}  // namespace fv_labeling
