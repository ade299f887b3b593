// The part colour command: the parts of an assembly or of the whole model,
// all of them or only the application's components, get an own colour
// recorded in FV_COLOR, or lose it ("No color", recorded as -1).
#include "host/dialog/guard.hpp"
#include "host/dialog/hostops.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "labeling.hpp"

namespace fv_labeling {

using host::List;
using host::SelType;
using host::Value;
using namespace host::dialog;

namespace {

// The record follows the colour only where the colour action succeeded.
void change_now(Run& r, const List& use_parts) {
  const bool nocolor = r.get("nocolor").truthy();
  const Value color = r.get("pipe_color");
  if (!nocolor && !color.is_color()) {
    host::show_refusal("Please choose a color or switch on 'No color' !");
    return;
  }
  for (const auto& part : use_parts) {
    const auto done = frame2::guard([&] {
      if (nocolor) elan_ui::part_prop_color_off(part);
      else elan_ui::set_part_inst_color(part, Value(oli::sd_color_to_rgb(color.as_color())));
      return Value(true);
    });
    if (done.ok) oli::sd_attach_item_attribute(part, "FV_COLOR", List{"C", nocolor ? Value(-1) : color});
  }
}

// "All" is every part there, the commands' own objects too; the application's
// components are the plant's.
List chosen_parts(Run& r, const Value& start) {
  if (r.get("all-parts").truthy()) return parts_below(start, fv::Reading::Everything);
  return filter_fv_objects(parts_below(start));
}

}  // namespace

void register_part_color_dialog() {
  DialogDef d;
  d.name = "fv_change_part_color";
  d.title = "Change Color";
  d.complete_focus_key = false;
  d.mutual_exclusion = {{"all-parts", "all-qel"}};
  d.vars = {
      subtitle("Set Selection  Filter", "title-360"),
      toggle("all-parts", "All").paired_with("all-qel").init(Value()),
      toggle("all-qel", "Fluvane objects").paired_with("all-parts").item("wide-toggle").init(Value(true)),
      separator("title-361", "Title-361"),
      toggle("nocolor", "No color").init(Value(true)).on_input([](Run& r, bool) {
        return r.set_visible("pipe_color", !r.get("nocolor").truthy());
      }),
      color("pipe_color", "Color")
          .types("rgb-color", "rgb")
          .visibility()
          .shown_at_init(std::nullopt, false)
          .init([](Run&) { return Value(elan::inquire_default_part_color()); }),
      subtitle("Set Selection  Filter", "title-362"),
      button("all-p", "Take All",
             [](Run& r) {
               change_now(r, chosen_parts(r, oli::sd_pathname_to_obj("/")));
               return Value();
             }),
      select("a_assy", "Assembly", {SelType::Assembly}, "assembly")
          .preselected()
          .satisfies(modifiable_contents)
          .ask("Select assembly to change colors")
          .on_input([](Run& r, bool) {
            const Value assy = r.get("a_assy");
            if (assy.is_nil()) return Value();
            change_now(r, chosen_parts(r, assy));
            r.set("a_assy", Value());
            return r.value_to_gui("a_assy");
          }),
  };
  register_dialog(std::move(d));
}

}  // namespace fv_labeling
