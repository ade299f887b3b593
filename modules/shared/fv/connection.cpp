// The open-end connection finder and the take-over filter; see connection.hpp.
#include "fv/connection.hpp"

#include <algorithm>
#include <cmath>

#include "fv/find_connected.hpp"
#include "fv/parts.hpp"
#include "fv/plant_parts.hpp"
#include "fv/welded_valve_end.hpp"
#include "host/dialog/guard.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/nearest.hpp"
#include "host/number.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

// The centre and normal of a circle (global), if it is one.
std::optional<host::GeoRecord> circle_geo(const Value& edge) {
  // Read in global space, since these centres are compared with the pick and with one another. A
  // circular selection can still hold an element without circle data, so callers test the result
  // and skip it.
  auto g = oli::sd_inq_geo_props(edge, host::Space::global());
  if (!g || g->kind != host::GeoRecord::Kind::Circle) return std::nullopt;
  return g;
}

// Any list a guarded selection gave back; a failure is an empty list.
List guarded_list(const std::function<List()>& sel) {
  // The list travels through the guard as a Value. A result that is no list, nil for instance, is
  // treated like a failed selection, so callers need to handle just the empty list.
  auto r = frame2::guard_silent([&] { return Value(sel()); });
  if (!r.ok || !r.value.is_list()) return {};
  return r.value.as_list();
}

}  // namespace

List part_circles(const Value& part) {
  return guarded_list([&] { return oli::get_selection_in_part(oli::sd_circle_3d_seltype, part, true); });
}

std::string fv_info_text(const Value& part, std::string_view key) {
  Value v = oli::sd_inq_item_attribute(part, "FV_INFO", key);
  return v.is_text() ? v.as_text() : std::string();
}

std::optional<double> fv_info_number(const Value& part, std::string_view key) {
  Value v = oli::sd_inq_item_attribute(part, "FV_INFO", key);
  if (v.is_number()) return v.as_number();
  if (v.is_text())
    if (auto n = host::parse_number(v.as_text()); n && n->is_number()) return n->as_number();
  return std::nullopt;
}

EndSize measured_size(const Value& part, const List& circles, const Point3& center, double* measured_dy) {
  // An end may carry several concentric circles, and the largest is taken as the outside. Circles
  // of radius 27.5 and 30.15 centred there give dy 60.3; a circle at the other end is passed over
  // by the centre test.
  double rmax = 0;
  for (const Value& c : circles) {
    auto g = circle_geo(c);
    if (!g || !oli::sd_vec_equal_p(k2::sd_circle_center(*g), center)) continue;
    if (k2::sd_circle_radius(*g) > rmax) rmax = k2::sd_circle_radius(*g);
  }
  const double dy = 2 * rmax;
  // Written before the size lookup, so the caller has the diameter even when no size matches it.
  // With no circle at the centre it is 0.
  if (measured_dy) *measured_dy = dy;
  return end_of_diameter(part, dy).value_or(EndSize{});
}

std::optional<FoundEnd> nearest_end_circle(const Point3& pick, const Value& part, const List& circles) {
  std::vector<OpenEnd> ends;
  std::vector<Point3> centres;
  for (const Value& c : circles)
    if (auto g = circle_geo(c)) {
      // The size stays empty here and is filled in for the winning end alone, which saves
      // measuring ends that are not chosen.
      ends.push_back({k2::sd_circle_center(*g), k2::sd_circle_normal(*g)});
      centres.push_back(ends.back().center);
    }
  // Its ends lie as far off as the part's typed direction carried one from another.
  const double lever = host::farthest_apart(centres);
  host::Nearest<OpenEnd> nearest;
  for (const OpenEnd& e : ends) nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(e.center, pick)), e, lever);
  const auto end = nearest.best();
  // Empty when none of the circles gave geometry, even though the list itself was not empty.
  if (!end) return std::nullopt;
  std::optional<FoundEnd> found = FoundEnd{*end, 0};
  const std::string typ = kind_of(part);
  // These two kinds can differ in size from end to end, so the chosen end has to be measured.
  // Other kinds take the size of end 1 whichever end was picked, and their measured_dy stays 0.
  if (typ == "REDUCER" || typ == "TEE")
    found->end.size = measured_size(part, circles, found->end.center, &found->measured_dy);
  else
    found->end.size = end_size(part, 1);
  return found;
}

std::optional<FoundEnd> reducer_end_by_planar_faces(const Point3& pick, const Value& part, const List& circles) {
  // (circle, first planar face) pairs, newest in front.
  std::vector<std::pair<Value, Value>> pairs;
  // Circles that border no planar face drop out here. A hollow reducer with a flat ring at each
  // end gives an outer and an inner circle per ring, hence the four pairs tested below.
  for (const Value& c : circles) {
    List faces = guarded_list([&] { return oli::get_selection_by_edge(oli::sd_plane_seltype, c); });
    if (!faces.empty()) pairs.insert(pairs.begin(), {c, faces.front()});
  }
  if (pairs.size() != 4) {
    host::show_refusal(host::format("For 'Reducer' one planar face at each end is expected but ~a came !",
                                    {Value(static_cast<int>(pairs.size()))}));
    return std::nullopt;
  }
  std::vector<OpenEnd> ends;  // newest in front
  // Circles c1, c2 at end A and c3, c4 at end B give the pairs c4, c3, c2, c1. B is met first,
  // then A goes in front of it, so ends becomes {A, B}. The second circle of each end is dropped
  // by its equal centre, and the direction comes from the face of the circle met first.
  for (const auto& [c, f] : pairs) {
    auto g = circle_geo(c);
    auto fg = oli::sd_inq_geo_props(f, host::Space::global());
    // A pair without geometry is skipped; if that loses an end, the count test below refuses the
    // reducer.
    if (!g || !fg) continue;
    const Point3 center = k2::sd_circle_center(*g);
    const bool known = std::any_of(ends.begin(), ends.end(),
                                   [&](const OpenEnd& e) { return oli::sd_vec_equal_p(e.center, center); });
    if (!known) ends.insert(ends.begin(), OpenEnd{center, k2::sd_plane_normal(*fg)});
  }
  if (ends.size() != 2) {
    host::show_refusal(host::format("For 'Reducer' 2 circles centers are expected but ~a came !",
                                    {Value(static_cast<int>(ends.size()))}));
    return std::nullopt;
  }
  // ends[1] is the first in the part's own order.
  host::Nearest<OpenEnd> nearest;
  const double lever = oli::sd_vec_length(oli::sd_vec_subtract(ends[0].center, ends[1].center));
  // The order of offering decides a tie, as the end offered first is kept. Both ends are offered,
  // so best() has a value to dereference below.
  for (const OpenEnd& e : {ends[1], ends[0]})
    nearest.offer(oli::sd_vec_length(oli::sd_vec_subtract(e.center, pick)), e, lever);
  FoundEnd found{*nearest.best(), 0};
  found.end.size = measured_size(part, circles, found.end.center, &found.measured_dy);
  return found;
}

std::optional<FoundEnd> flange_end_by_element_name(const Value& part) {
  Value edge = oli::sd_edge_name_to_elem("edge1", part);
  // The nil test comes first, so no geometry is asked of a missing edge; a missing edge and one
  // that is no circle get the same refusal.
  auto g = edge.is_nil() ? std::nullopt : circle_geo(edge);
  if (!g) {
    host::show_refusal("Cannot find marked edge on Flange to make connection !");
    return std::nullopt;
  }
  return FoundEnd{{k2::sd_circle_center(*g), k2::sd_circle_normal(*g), end_size(part, 1)}, 0};
}

bool take_over_diameter(const FoundEnd& found, DiameterChoice& dia, const std::string& message) {
  const std::string& key = found.end.size.key;
  const auto taken = table_key(found.end.size, dia.table);
  if (!taken) {
    // No key could be told (a tee or reducer end of another size): name the
    // measured outside diameter instead.
    const Value shown = !key.empty() ? Value(key) : Value("Dy " + host::shown_length(found.measured_dy));
    host::show_refusal(host::format(message, {shown}));
    return false;
  }
  // With DN50 current and an end that maps to DN80, set("DN80") runs first and dia.current
  // follows, so the caller's struct agrees with the dialog. An equal key skips set and its
  // after-input handler.
  if (*taken != dia.current) {
    if (dia.set) dia.set(*taken);
    dia.current = *taken;
  }
  // Comes after the key switch because the size is built under the new key. A command without
  // take_size is content with the key alone.
  if (!dia.take_size) return true;
  if (const auto refusal = dia.take_size(found.end.size)) {
    host::show_refusal(*refusal);
    return false;
  }
  return true;
}

std::optional<Point3> elbow_swept_tangent(const Value& part, const Point3& center, const Point3& direction) {
  const auto arc = bend_arc(part);
  if (!arc) return std::nullopt;
  const bool at_end = oli::sd_vec_equal_p(center, arc->end);
  if (!at_end && !oli::sd_vec_equal_p(center, arc->start)) return std::nullopt;
  // The sweep leaves the elbow at its end and enters it at its start.
  Point3 out = host::cross(arc->axis, oli::sd_vec_subtract(center, arc->centre));
  if (!at_end) out = oli::sd_vec_scale(out, -1.0);
  // The tangent decides the sign alone: the result is the given direction or its reverse, with its
  // length unchanged.
  return host::dot(out, direction) < 0 ? oli::sd_vec_scale(direction, -1.0) : direction;
}

Point3 outward_direction(const Value& part, const FoundEnd& found) {
  const Point3& center = found.end.center;
  const Point3& direction = found.end.direction;
  // A box reaches as far as the part's widest piece: a short valve's actuator
  // stands out beyond its ends, so its two ends alone tell the way out.
  if (found.away_from_other_end) return direction;
  // An elbow without an arc, or a centre that is neither of its arc's ends, falls through to the
  // box test.
  if (kind_of(part) == "ELBOW")
    if (auto swept = elbow_swept_tangent(part, center, direction)) return *swept;
  // The end's circle lies on the part, so its box along the end holds the
  // centre across it: the probe one length out is inside exactly when the
  // part reaches that far beyond the end's plane.
  const auto inside = oli::sd_inq_reaches_beyond(part, center, direction, oli::sd_vec_length(direction));
  // For a pipe from x=0 to x=500 with the end at x=0, direction (1,0,0) runs into the pipe and is
  // reversed to (-1,0,0). When the test gives no answer the direction is kept as found.
  return inside.value_or(false) ? oli::sd_vec_scale(direction, -1.0) : direction;
}

namespace {

std::optional<FoundEnd> end_of_kind(const Point3& pick, const Value& part, const List& circles,
                                    const FinderTexts& texts, bool welded_valves, std::string& message) {
  const std::string typ = kind_of(part);
  if (welded_valves && is_welded_valve(typ)) {
    message = texts.valve;
    return welded_valve_end(pick, part);
  }
  if (typ == "Flange") {
    message = texts.flange;
    return flange_end_by_element_name(part);
  }
  // The presence of the entry counts, not its value. A reducer without it goes on to the nearest
  // circle and uses the general part message.
  if (typ == "REDUCER" && !oli::sd_inq_item_attribute(part, "FV_INFO", "Concentric").is_nil()) {
    message = texts.reducer;
    return reducer_end_by_planar_faces(pick, part, circles);
  }
  message = texts.part;
  return nearest_end_circle(pick, part, circles);
}

std::string name_of(const Value& part) {
  const Value n = oli::sd_inq_obj_basename(part);
  return n.is_text() ? n.as_text() : std::string("the part");
}

}  // namespace

std::optional<FoundEnd> end_by_kind(const Point3& pick, const Value& part, const List& circles,
                                    const FinderTexts& texts, bool welded_valves, std::string& message,
                                    const Joining& joining) {
  // The end must be found first because its centre is what gets tested. The refusal falls before
  // any diameter is taken over, so a taken end leaves the dialog's key as it was.
  auto found = end_of_kind(pick, part, circles, texts, welded_valves, message);
  if (found && refuse_taken_end(part, found->end.center, joining)) return std::nullopt;
  return found;
}

Value taken_by(const Value& part, const Point3& center, const List& replaced) {
  std::vector<Point3> centres;
  for (const Value& c : part_circles(part))
    if (auto g = circle_geo(c)) centres.push_back(k2::sd_circle_center(*g));
  // The part's own circles are centred at this end too, so without excluding it each end would
  // count as taken by its own part.
  List except = replaced;
  except.push_back(part);
  // The end lies as far off as the part's typed direction carried it over the part.
  return parts_meeting_at({center}, except, host::farthest_apart(centres)).front();
}

bool refuse_taken_end(const Value& part, const Point3& center, const Joining& joining) {
  if (!joining.connects) return false;
  const Value there = taken_by(part, center, joining.replaced);
  if (there.is_nil()) return false;
  host::show_refusal("The end of " + name_of(part) + " is taken by " + name_of(there) +
                     " already: nothing more is connected there !");
  return true;
}

std::optional<OpenEnd> get_closest_midpoint_and_outside_dir(const Point3& pick, const Value& part,
                                                            DiameterChoice& dia, const FinderTexts& texts,
                                                            bool welded_valves, const Joining& joining) {
  const List circles = part_circles(part);
  if (circles.empty()) return std::nullopt;
  std::string message;
  // The steps depend on each other: the finder sets the message that the take-over shows, and the
  // direction is worked out just for an end that passed both. Each refusal has already shown its
  // text, so the caller gets a bare nullopt.
  const auto found = end_by_kind(pick, part, circles, texts, welded_valves, message, joining);
  if (!found) return std::nullopt;
  if (!take_over_diameter(*found, dia, message)) return std::nullopt;
  return OpenEnd{found->end.center, outward_direction(part, *found), found->end.size};
}

PartCheck check_part(const Value& part, std::initializer_list<std::string_view> kinds) {
  const std::string typ = kind_of(part);
  // A part without a kind gives a nil status and no text, which callers can tell from :error.
  // Kinds are compared exactly, so "Flange" and "FLANGE" differ.
  if (typ.empty()) return {};
  if (std::find(kinds.begin(), kinds.end(), typ) != kinds.end()) return {Value::kw("ok"), {}};
  return {Value::kw("error"), "Selected part is not a Fluvane object !"};
}

}  // namespace fv
