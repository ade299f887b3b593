#include "fv/pipe_colors.hpp"

#include "host/registry.hpp"
#include "host/tree.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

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

void register_get_pipe_color(std::string_view module) {
  if (host::functions().defined("get_pipe_color")) return;
  host::functions().define(
      "get_pipe_color", [](const List& args) -> Value { return Value(listed_rgb(args.empty() ? Value() : args[0])); },
      std::string(module));
}

}  // namespace fv
