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
  const List circles = part_circles(part);
  if (circles.empty()) return std::nullopt;
  const std::string typ = fv_info_text(part, "Typ");
  const bool concentric = !oli::sd_inq_item_attribute(part, "FV_INFO", "Concentric").is_nil();

  std::optional<FoundEnd> found;
  const std::string* message = &texts.part;
  if (typ == "F_VALVE_WHEEL" || typ == "F_VALVE_HANDLE" || typ == "F_VALVE_GEARBOX") {
    oli::sd_display_message(
        host::format("You cannot connect directly to a flange valve !~%~%You should first add a flange !", {}));
    return std::nullopt;
  }
  if (typ == "W_VALVE_WHEEL" || typ == "W_VALVE_HANDLE" || typ == "W_VALVE_GEARBOX") {
    found = valve_end(pick, part);
    message = &texts.valve;
  } else if (typ == "Flange") {
    found = flange_end_by_element_name(part);
    message = &texts.flange;
  } else if (typ == "REDUCER" && concentric) {
    found = reducer_end_by_planar_faces(pick, part, circles);
    message = &texts.reducer;
  } else {
    found = nearest_end_circle(pick, part, circles);
  }
  if (!found) return std::nullopt;
  if (!take_over_diameter(*found, dia, *message)) return std::nullopt;
  return OpenEnd{found->end.center, outward_direction(part, found->end.center, found->end.direction)};
}

}  // namespace fv
