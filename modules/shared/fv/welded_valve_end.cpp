/*
 * Picks one of a valve's two marked end circles and answers it as a connection end. Both centres
 * are needed although one end is returned, since the direction is their difference. The kind tests
 * at the end compare whole names and take no part in the search.
 */
#include "fv/welded_valve_end.hpp"

#include "fv/end_size.hpp"
#include "host/inquiry.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::Point3;
using host::Value;

namespace {

std::optional<Point3> named_circle_center(const Value& part, const char* name) {
  const Value edge = oli::sd_edge_name_to_elem(name, part);
  // A missing edge, one without geometry and one that is no circle all end in nullopt, so the
  // caller refuses them alike.
  if (edge.is_nil()) return std::nullopt;
  auto rec = oli::sd_inq_geo_props(edge, host::Space::global());
  if (!rec || rec->kind != host::GeoRecord::Kind::Circle) return std::nullopt;
  return k2::sd_circle_center(*rec);
}

}  // namespace

std::optional<FoundEnd> welded_valve_end(const Point3& pick, const Value& part) {
  auto c1 = named_circle_center(part, "edge1");
  auto c2 = named_circle_center(part, "edge2");
  if (!c1 || !c2) {
    host::show_refusal("Cannot find marked edges on Valve to make connection !");
    return std::nullopt;
  }
  // "edge2" first: of ends as near the pick within what the valve's direction allows over its length it is taken.
  const double lever = oli::sd_vec_length(oli::sd_vec_subtract(*c1, *c2));
  host::Nearest<bool> nearest;
  nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(*c2, pick)), false, lever);
  nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(*c1, pick)), true, lever);
  const bool first = *nearest.best();
  FoundEnd f;
  f.end.center = first ? *c1 : *c2;
  // Not normalised: centres at x 0 (edge1) and x 100 (edge2) with edge2 taken give (100,0,0), as
  // long as the centres are apart.
  f.end.direction = first ? oli::sd_vec_subtract(*c1, *c2) : oli::sd_vec_subtract(*c2, *c1);
  // Asked for with 1 whichever end was taken.
  f.end.size = end_size(part, 1);
  f.away_from_other_end = true;
  return f;
}

bool is_welded_valve(std::string_view kind) {
  return kind == "W_VALVE_WHEEL" || kind == "W_VALVE_HANDLE" || kind == "W_VALVE_GEARBOX";
}

bool is_flanged_valve(std::string_view kind) {
  return kind == "F_VALVE_WHEEL" || kind == "F_VALVE_HANDLE" || kind == "F_VALVE_GEARBOX";
}

}  // namespace fv
