/*
 * Resolves a pipe colour name to RGB and keeps a part's own colour in its FV_COLOR record. A
 * registered get_pipe_color function is asked first, then the pipe_color_list setting, then the
 * host's default part colour. give_own_color writes the record that own_color reads, so both must
 * agree on its values.
 */
#include "fv/pipe_colors.hpp"

#include "fv/parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/registry.hpp"
#include "host/tree.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

// The first entry that is exactly a name and a point wins; entries of another shape are passed
// over.
Point3 listed_rgb(const Value& name) {
  if (name.is_text())
    if (const List* l = host::settings().get("pipe_color_list").list_if())
      for (const Value& e : *l)
        if (const List* p = e.list_if(); p && p->size() == 2 && (*p)[0] == name && (*p)[1].is_point3())
          return (*p)[1].as_point3();
  const host::Color c = elan::inquire_default_part_color();
  return {c.r, c.g, c.b};
}

}  // namespace

List pipe_color_names() {
  List names;
  if (const List* l = host::settings().get("pipe_color_list").list_if())
    for (const Value& e : *l)
      if (const List* p = e.list_if(); p && !p->empty()) names.push_back((*p)[0]);
  return names;
}

Point3 get_pipe_color(const Value& name) {
  if (host::functions().defined("get_pipe_color")) {
    const Value v = host::functions().call("get_pipe_color", List{name});
    if (v.is_point3()) return v.as_point3();
    if (v.is_color()) return {v.as_color().r, v.as_color().g, v.as_color().b};
  }
  return listed_rgb(name);
}

Value own_color(const Value& part) {
  const Value c = oli::sd_inq_item_attribute(part, "FV_COLOR", "C");
  if (c.is_color()) return Value(oli::sd_color_to_rgb(c.as_color()));
  if (c.is_point3()) return c;
  // Another recorded value, such as the -1 of give_own_color, means no own colour, and the colour
  // the part shows is not consulted.
  if (!c.is_nil()) return {};
  // Without the record no display has covered the part yet (each records it first): what it shows is its own.
  const host::Object* o = host::model().get(host::handle_of(part));
  if (o && o->kind == host::ObjKind::Part && o->color && !o->display.color_off)
    return Value(Point3{o->color->r, o->color->g, o->color->b});
  return {};
}

bool give_own_color(const Value& part, const Value& color) {
  std::optional<Point3> rgb;
  if (color.is_point3()) rgb = color.as_point3();
  if (color.is_color()) rgb = oli::sd_color_to_rgb(color.as_color());
  const bool given = rgb && frame2::guard([&] {
                              elan_ui::set_part_inst_color(part, Value(*rgb));
                              return Value(true);
                            }).ok;
  // Written even when no colour was given or the host refused it, so that own_color does not later
  // take the displayed colour for the part's own.
  attach_fv_attribute(part, "FV_COLOR", List{Value("C"), given ? oli::sd_rgb_to_color(*rgb) : Value(-1)});
  return given;
}

void register_get_pipe_color(std::string_view module) {
  // An existing definition stays in force. The one defined here calls listed_rgb, since
  // get_pipe_color would look up this same function and recurse.
  if (host::functions().defined("get_pipe_color")) return;
  host::functions().define(
      "get_pipe_color", [](const List& args) -> Value { return Value(listed_rgb(args.empty() ? Value() : args[0])); },
      std::string(module));
}

}  // namespace fv
