#include "fv/fitting_finder.hpp"

#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

FittingTexts FittingTexts::named(const std::string& kind) {
  auto text = [&](const char* what) {
    return std::string("Selected ") + what + " is for ~a but it is not available for the selected " + kind + " type !";
  };
  return {text("part"), text("reducer"), text("flange"), text("valve")};
}

namespace {

std::optional<Point3> named_edge_center(const Value& part, const char* name) {
  const Value edge = oli::sd_edge_name_to_elem(name, part);
  if (edge.is_nil()) return std::nullopt;
  auto rec = oli::sd_inq_geo_props(edge, host::Space::global());
  if (!rec || rec->kind != host::GeoRecord::Kind::Circle) return std::nullopt;
  return k2::sd_circle_center(*rec);
}

}  // namespace

std::optional<FoundEnd> valve_end(const Point3& pick, const Value& part) {
  auto c1 = named_edge_center(part, "edge1");
  auto c2 = named_edge_center(part, "edge2");
  if (!c1 || !c2) {
    oli::sd_display_message("Cannot find marked edges on Valve to make connection !");
    return std::nullopt;
  }
  FoundEnd f;
  const bool first = oli::sd_vec_length(oli::sd_vec_subtract(*c1, pick)) <
                     oli::sd_vec_length(oli::sd_vec_subtract(*c2, pick));
  f.end.center = first ? *c1 : *c2;
  f.end.direction = first ? oli::sd_vec_subtract(*c1, *c2) : oli::sd_vec_subtract(*c2, *c1);
  f.key = fv_info_text(part, "Dia1");
  return f;
}

std::optional<OpenEnd> fitting_end(const Point3& pick, const Value& part, DiameterChoice& dia,
                                   const FittingTexts& texts) {
  const std::string typ = fv_info_text(part, "Typ");
  if (typ == "F_VALVE_WHEEL" || typ == "F_VALVE_HANDLE" || typ == "F_VALVE_GEARBOX") {
    if (part_circles(part).empty()) return std::nullopt;
    oli::sd_display_message(
        host::format("You cannot connect directly to a flange valve !~%~%You should first add a flange !", {}));
    return std::nullopt;
  }
  if (typ != "W_VALVE_WHEEL" && typ != "W_VALVE_HANDLE" && typ != "W_VALVE_GEARBOX")
    return get_closest_midpoint_and_outside_dir(pick, part, dia, {texts.part, texts.reducer, texts.flange});
  if (part_circles(part).empty()) return std::nullopt;
  const auto found = valve_end(pick, part);
  if (!found || !take_over_diameter(*found, dia, texts.valve)) return std::nullopt;
  return OpenEnd{found->end.center, outward_direction(part, found->end.center, found->end.direction)};
}

}  // namespace fv
