// The pressure command: the model's parts shown in pressure groups with a
// legend at start, and a typed or taken-over pressure recorded as
// FV_PRESSURE on parts, each part recoloured at once.
#include <algorithm>

#include "host/format.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::Point3;
using host::Value;
using namespace host::dialog;

namespace {

constexpr const char* kLegendTitle = "Pressure - Color ";

// State of one run of the dialog. show_pressure_colors fills it at start and set_pressure extends
// it, so a value typed later gets its group's existing colour or the next free one.
struct PressureLocals {
  List use_parts;
  std::vector<std::pair<Value, Point3>> existing;  // (value, colour), newest first
  std::vector<LegendEntry> list2;                  // the legend, top row first
  // Palette position handed out last; -1 means none yet, so the first new value takes position 0.
  int last_color_was = -1;
  Recorded recorded;
};

PressureLocals& locals(Run& r) { return r.locals<PressureLocals>(); }

Value pressure_of(const Value& part) { return oli::sd_inq_item_attribute(part, "FV_PRESSURE", "P"); }

// Anything that is not a number equals nothing, not even itself, so such values never form or join
// a group.
bool same_pressure(const Value& a, const Value& b) { return a.is_number() && b.is_number() && oli::sd_num_equal_p(a, b); }

// The result points into entries and is valid only until that vector changes. Null comes back
// after the refusal has been displayed.
const Point3* color_for_pressure(const Value& p, const std::vector<LegendEntry>& entries) {
  for (const auto& e : entries)
    if (same_pressure(p, e.label)) return &e.color;
  host::display_refusal(host::format("Cannot find color for pressure value '~a' inside :", {p}));
  return nullptr;
}

// The parts coloured by rank of their pressure, and the legend of the values.
void show_pressure_colors(Run& r) {
  auto& l = locals(r);
  List values;
  for (const auto& p : l.use_parts) {
    const Value v = pressure_of(p);
    // Numerically equal values are one group, 10 and 10.0 alike.
    if (v.is_number() && std::none_of(values.begin(), values.end(), [&](const Value& w) { return same_pressure(v, w); }))
      values.push_back(v);
  }
  // Rank decides the colour, so pressures 16, 6 and 10 become 6 red, 10 green and 16 blue.
  std::sort(values.begin(), values.end(), [](const Value& a, const Value& b) { return a.as_number() < b.as_number(); });
  l.list2.clear();
  int position = -1;
  for (const auto& v : values) {
    ++position;
    // Inserting at the front puts the highest pressure in the top row of the legend.
    l.list2.insert(l.list2.begin(), {v, palette_color(position), is_overflow(position)});
  }
  create_color_table(l.list2, kLegendTitle);
  // Continues the count for set_pressure: after three groups this is 2, and the next new value
  // gets position 3, orange.
  l.last_color_was = position;
  for (const auto& p : l.use_parts) {
    const Value v = pressure_of(p);
    if (!v.is_number()) continue;
    if (const Point3* c = color_for_pressure(v, l.list2)) {
      color_part(p, *c);
      // One entry per part, so a value may occur several times here, each time with the same
      // colour.
      l.existing.insert(l.existing.begin(), {v, *c});
    }
  }
}

bool set_pressure(Run& r, const List& parts) {
  auto& l = locals(r);
  const Value pressure = r.get("pressure");
  for (const auto& part : parts) {
    // Detaching has to come first; after the attach it would remove the new value.
    oli::sd_detach_item_attribute(part, "FV_PRESSURE");
    oli::sd_attach_item_attribute(part, "FV_PRESSURE", List{"P", pressure});
    // The search is repeated for each part because the first part with a new value adds the group
    // that the following parts then find.
    auto known = std::find_if(l.existing.begin(), l.existing.end(),
                              [&](const auto& e) { return same_pressure(e.first, pressure); });
    if (known != l.existing.end()) {
      color_part(part, known->second);
      continue;
    }
    // A new value takes the next position in order of arrival, not by rank. With 6 red and 16
    // green, a typed 10 becomes blue and goes to the top of the legend; the next start of the
    // command ranks all values afresh.
    ++l.last_color_was;
    const Point3 c = palette_color(l.last_color_was);
    color_part(part, c);
    l.existing.insert(l.existing.begin(), {pressure, c});
    l.list2.insert(l.list2.begin(), {pressure, c, is_overflow(l.last_color_was)});
    create_color_table(l.list2, kLegendTitle);
  }
  return true;
}

// The result steers the shared take-over field: true enables the target fields, false clears the
// pick.
bool take_over_pressure(Run& r, const Value& part) {
  const Value p = pressure_of(part);
  if (p.is_nil()) {
    host::show_refusal("This part does not have a pressure value assigned !");
    return false;
  }
  r.set("pressure", p);
  r.value_to_gui("pressure");
  return true;
}

}  // namespace

void register_pressure_dialog() {
  RecordingSpec s;
  s.takeover_title = "Take over";
  s.takeover_prompt = "Select part to take over pressure value";
  s.assy_prompt = "Select assembly to set selected pressure for all its parts";
  s.part_prompt = "Select part to set selected pressure";
  // Returns a reference into the run's locals, so parts added after each assignment are still
  // there when OK marks them.
  s.recorded = [](Run& r) -> Recorded& { return locals(r).recorded; };
  s.assign = set_pressure;
  s.take_over = take_over_pressure;

  DialogDef d;
  d.name = "fv_modify_pressure";
  d.title = "Set/Modify Pressure";
  d.sensitivity = true;
  d.complete_focus_key = false;
  d.declare_locals<PressureLocals>();
  d.vars = takeover_vars(s);
  // Pushed between the two shared groups of fields, so it appears after the take-over and before
  // the targets.
  d.vars.push_back(number("pressure", "Pressure").ask("Select pressure value").on_input([](Run& r, bool) {
    if (!r.get("pressure").is_nil()) enable_targets(r, true);
    return Value();
  }));
  for (auto& v : target_vars(s)) d.vars.push_back(std::move(v));
  d.on_init = [](Run& r) {
    make_10_colors();
    // No value exists yet to assign, so the targets stay disabled until one is typed or taken
    // over.
    enable_targets(r, false);
    // Anchors never show a pressure group; the parts in reverse tree order.
    List parts = parts_below(oli::sd_pathname_to_obj("/"));
    auto& l = locals(r);
    for (const auto& p : parts)
      if (oli::sd_inq_item_attribute(p, "FV_ANCHOR", "Id").is_nil()) l.use_parts.insert(l.use_parts.begin(), p);
    show_pressure_colors(r);
    return Value();
  };
  // The spec is captured by copy because s ends with this function, while the handler runs later.
  d.on_ok = [s](Run& r) {
    mark_changed(r, s);
    return Value();
  };
  register_dialog(std::move(d));
}

}  // namespace fv_labeling
