// Geometry probes of the export: where each component ends, where supports
// sit on the pipe axis, what restraint an anchor's legs give, and which
// straights stand on another straight (branches).
#include <algorithm>
#include <cmath>

#include "fv/standing.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/nearest.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"
#include "stresslink.hpp"

namespace stresslink {

using host::SelType;

namespace {

// Angles here are in radians, so this value stands for two vectors pointing in opposite
// directions.
constexpr double kPi = 3.14159265358979323846;

// Key into the circle cache: the object number of a handle, and 0 for any value that is not a
// handle.
std::uint64_t key_of(const Value& part) { return part.is_handle() ? part.as_handle().obj : 0; }

// Puts p in front unless the list holds an equal point already.
void add_front(std::vector<Point3>& pts, const Point3& p) {
  // Concentric circles collapse here: the inner and outer edge of a hollow pipe end give one
  // centre, not two.
  for (const auto& q : pts)
    if (oli::sd_vec_equal_p(p, q)) return;
  // Inserting in front leaves the list in reverse order of discovery, so a caller that takes
  // front() gets the point found last.
  pts.insert(pts.begin(), p);
}

// Properties are asked for in global space, so that points taken from different parts can be
// compared directly.
std::optional<host::GeoRecord> geo(const Value& item) { return oli::sd_inq_geo_props(item, host::Space::global()); }

// Takes the first circular edge of the face that yields geometry, and gives nothing when the face
// has no such edge.
std::optional<Point3> first_circle_centre(const Value& face) {
  for (const auto& e : oli::get_selection_by_face(SelType::Circle3d, face))
    if (auto g = geo(e)) return g->center;
  return std::nullopt;
}

std::vector<Value> mirror_faces(const Value& part) {
  std::vector<Value> out;
  for (const auto& f : oli::get_selection_in_part(SelType::Plane, part))
    if (has_mark(f, "FV_FACE_INFO", "MIRRORFACE")) out.push_back(f);
  return out;
}

// A wrong count is reported but the points found are still returned, so a caller must check the
// size itself. A straight with an inner and an outer edge at each end has four circles, which
// add_front reduces to the two points expected.
std::vector<Point3> circle_probe(ExportState& s, const Value& part, std::size_t expected, const char* message) {
  std::vector<Point3> pts;
  for (const auto& c : circles_of(s, part)) add_front(pts, c.center);
  if (pts.size() != expected) host::display_refusal(host::format(message, {oli::sd_inq_obj_pathname(part)}));
  return pts;
}

// Only circles that border a planar face count, which leaves out circles lying purely between
// curved faces. Four are expected, two for each end, and they must fall on two distinct centres.
std::vector<Point3> reducer_centers(ExportState& s, const Value& part) {
  // These pointers refer into the cached circle list, so that list must not change while they are
  // in use.
  std::vector<const Circle*> kept;
  for (const auto& c : circles_of(s, part))
    if (!oli::get_selection_by_edge(SelType::Plane, c.edge).empty()) kept.push_back(&c);
  const bool refused = kept.size() != 4;
  if (refused)
    host::show_refusal(host::format("For 'Reducer' one planar face at each end is expected but ~a came !~%~a",
                                    {Value(static_cast<long long>(kept.size())), oli::sd_inq_obj_pathname(part)}));
  // The centres are collected even after a refusal. Three kept circles on two centres are refused
  // for their number, yet two points are returned.
  std::vector<Point3> pts;
  for (const auto* c : kept) add_front(pts, c->center);
  if (pts.size() != 2) {
    // The reducer refused above goes on with this line: one refusal.
    const std::string text = host::format("Error : Not 2 centers on reducer '~a' !", {oli::sd_inq_obj_pathname(part)});
    refused ? host::display_report(text) : host::display_refusal(text);
  }
  return pts;
}

// The result is ordered: the centre of the flat marked face comes first, then the marked circle
// centre farthest from it. Wrong counts are reported without stopping, so the list can hold two
// points, one or none.
std::vector<Point3> flange_centers(ExportState& s, const Value& part) {
  std::vector<Point3> cand;
  for (const auto& c : circles_of(s, part))
    if (has_mark(c.edge, "FV_ROTATE_INFO", "Rotaxis")) add_front(cand, c.center);
  if (cand.size() != 2)
    host::display_refusal(host::format("Not 2 candidate centers on flange part '~a' !", {oli::sd_inq_obj_pathname(part)}));
  std::vector<Point3> faces;
  for (const auto& f : mirror_faces(part))
    if (auto c = first_circle_centre(f)) add_front(faces, *c);
  if (faces.size() != 1)
    host::display_refusal(host::format("Not 1 flat face center on flange part '~a' !", {oli::sd_inq_obj_pathname(part)}));
  // Without a face centre there is nothing to measure from, so the candidates are dropped as well.
  if (faces.empty()) return {};
  const Point3 f = faces.front();
  // With the face centre at 0 and candidates at 0 and 50 along the axis, the first has distance 0
  // and is not offered, so 50 becomes the other end.
  host::Farthest<Point3> farthest;
  for (const auto& c : cand)
    if (const double d = oli::sd_vec_length(oli::sd_vec_subtract(f, c)); d > 0) farthest.offer(d, c);
  const auto far = farthest.best();
  if (!far) return {f};
  return {f, *far};
}

// Gives one point for each distinct centre and checks no count, so a part with one usable face
// yields a single point without a message.
std::vector<Point3> mirror_face_centers(const Value& part) {
  std::vector<Point3> pts;
  for (const auto& f : mirror_faces(part))
    if (auto c = first_circle_centre(f)) add_front(pts, *c);
  return pts;
}

}  // namespace

// The order is fixed by the edge names: edge1 first, edge2 second. It is both or none, since a
// single centre would not describe a valve's two ends. Pass false for message to test a valve
// without bothering the user.
std::vector<Point3> welded_valve_centers(const Value& part, bool message) {
  const Value e1 = oli::sd_edge_name_to_elem("edge1", part);
  const Value e2 = oli::sd_edge_name_to_elem("edge2", part);
  const auto g1 = e1.is_nil() ? std::nullopt : geo(e1);
  const auto g2 = e2.is_nil() ? std::nullopt : geo(e2);
  if (!g1 || !g2) {
    if (message)
      host::show_refusal("Cannot find marked edges on valve ! Please 'recognize' custome made valve !");
    return {};
  }
  return {g1->center, g2->center};
}

// The part is searched on the first request only; later calls return the stored list, even an
// empty one. Changes made to the part's geometry after that are not seen while the entry stays.
// Circles without geometry are left out. The reference points into the export state and lives no
// longer than its entry there.
const std::vector<Circle>& circles_of(ExportState& s, const Value& part) {
  auto [it, fresh] = s.circles.try_emplace(key_of(part));
  if (fresh)
    for (const auto& e : oli::get_selection_in_part(SelType::Circle3d, part, true))
      if (auto g = geo(e)) it->second.push_back({e, g->center, g->direction, g->radius});
  return it->second;
}

// The mark's content does not matter: any value other than nil counts.
bool has_mark(const Value& item, const char* attr, const char* key) {
  return !oli::sd_inq_item_attribute(item, attr, key).is_nil();
}

std::vector<Point3> get_2_centers_on_obj(ExportState& s, const Value& part) {
  return circle_probe(s, part, 2, "Error : Not 2 centers on part '~a' !");
}

// Chooses the probe by the part's kind. A kind not named here gives an empty list without a
// message, and the named kinds can also return fewer or more points than they should have, so
// callers have to look at the size.
std::vector<Point3> end_points(ExportState& s, const Value& part) {
  const std::string k = kind_of(part);
  if (k == "STRAIGHT" || k == "ELBOW") return get_2_centers_on_obj(s, part);
  if (k == "REDUCER") return reducer_centers(s, part);
  if (k == "Flange") return flange_centers(s, part);
  if (k == "PUMP" || k == "F_VALVE_WHEEL" || k == "F_VALVE_HANDLE" || k == "F_VALVE_GEARBOX")
    return mirror_face_centers(part);
  if (k == "W_VALVE_WHEEL" || k == "W_VALVE_HANDLE" || k == "W_VALVE_GEARBOX") return welded_valve_centers(part, true);
  if (k == "TEE") return circle_probe(s, part, 3, "Error : Not 3 centers on tee '~a' !");
  return {};
}

// The centre lies halfway between the two points of the clamp frame: (0,0,0) and (0,0,100) give
// (0,0,50). A part without both points is reported and skipped, and the others are still handled.
// When two parts share a centre, the earlier one in the input keeps it.
std::vector<SupportCentre> find_hanger_centers(const std::vector<Value>& parts) {
  std::vector<SupportCentre> out;
  for (const auto& part : parts) {
    const fv::ClampFrame f = fv::clamp_frame(part);
    const std::optional<Point3>&first = f.first, &second = f.second;
    if (!first || !second) {
      host::display_refusal("Cannot find 2 marked face's center to find rod/hanger center !",
                            {host::to_display(oli::sd_inq_obj_pathname(part))});
      continue;
    }
    const Point3 c = oli::sd_vec_scale(oli::sd_vec_add(*first, *second), 0.5);
    if (std::none_of(out.begin(), out.end(), [&](const SupportCentre& e) { return oli::sd_vec_equal_p(e.centre, c); }))
      out.insert(out.begin(), {c, part});
  }
  return out;
}

// The two end faces of a guide or anchor ring are the planar faces bounded by
// its largest circle (an anchor's legs add smaller planar faces).
std::vector<SupportCentre> find_guide_centers(const std::vector<Value>& parts) {
  std::vector<SupportCentre> out;
  for (const auto& part : parts) {
    std::vector<std::pair<Point3, double>> ends;
    for (const auto& f : oli::get_selection_in_part(SelType::Plane, part)) {
      const auto circles = oli::get_selection_by_face(SelType::Circle3d, f);
      if (circles.empty()) continue;
      const auto g = geo(circles.front());
      if (g) ends.emplace_back(g->center, g->radius);
    }
    // The largest radius must be known before the ends can be picked, hence two passes. With radii
    // 60, 8, 60 and 8, only the two faces of radius 60 pass the test below, and the leg faces drop
    // out.
    double largest = 0;
    for (const auto& e : ends) largest = std::max(largest, e.second);
    std::optional<Point3> first, second;
    for (const auto& e : ends) {
      if (!oli::sd_num_equal_p(e.second, largest)) continue;
      (first ? second : first) = e.first;
    }
    if (!first || !second) {
      host::display_refusal("Cannot find 2 marked face's center to find guide center !");
      continue;
    }
    const Point3 c = oli::sd_vec_scale(oli::sd_vec_add(*first, *second), 0.5);
    // A centre found already is not added again, so one position yields one support, held by the
    // first part that gave it.
    if (std::none_of(out.begin(), out.end(), [&](const SupportCentre& e) { return oli::sd_vec_equal_p(e.centre, c); }))
      out.insert(out.begin(), {c, part});
  }
  return out;
}

namespace {

// Opposite vectors count as the same line, because legs on the two sides of a pipe point away from
// each other.
bool along_line(double angle) { return oli::sd_num_equal_p(angle, 0.0, 0.99) || oli::sd_num_equal_p(angle, kPi, 0.99); }

// Returns the character 0, not the digit, when the vector fits no axis; callers test for that
// before using the letter.
char axis_letter(const Point3& v) {
  char letter = 0;
  const Point3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const char names[3] = {'X', 'Y', 'Z'};
  for (int i = 0; i < 3; ++i)
    if (auto a = oli::sd_vec_angle_between(v, axes[i]); a && along_line(*a)) letter = names[i];
  return letter;
}

void anchor_error(const std::string& text, const Value& anchor) {
  host::display_refusal(text, {host::to_display(oli::sd_inq_obj_pathname(anchor)), ""});
}

}  // namespace

// Each leg contributes two conical faces, so 4, 8 and 16 faces mean 2, 4 and 8 legs. Eight legs
// give ",KA" without a look at directions; fewer legs fix just the axes they lie along. An empty
// result means that the anchor was refused and the user has been told.
std::string get_constraint_text(const Value& anchor) {
  const auto faces = oli::get_selection_in_part(SelType::Cone, anchor);
  const std::size_t n = faces.size();
  if (n != 4 && n != 8 && n != 16) {
    anchor_error("*** Error : Anchor constraints should have 2, 4 or 8 legs !!", anchor);
    return {};
  }
  if (n == 16) return ",KA";
  // Collects the distinct lines the cones lie along, not their senses: +X, -X, +Y and -Y leave two
  // entries.
  std::vector<Point3> dirs;
  for (const auto& f : faces) {
    const auto g = geo(f);
    if (!g) continue;
    const bool known = std::any_of(dirs.begin(), dirs.end(), [&](const Point3& d) {
      auto a = oli::sd_vec_angle_between(d, g->direction);
      return a && along_line(*a);
    });
    if (!known) dirs.push_back(g->direction);
  }
  if (n == 8) {
    if (dirs.size() != 2) {
      anchor_error("*** Error :For a 4 leg anchor, anchor constraints should be in 2 directions !", anchor);
      return {};
    }
    const char a = axis_letter(dirs[0]), b = axis_letter(dirs[1]);
    if (!a || !b) {
      anchor_error("*** Error : Anchor constraints should be in exactly in X,Y or Z direction !", anchor);
      return {};
    }
    // Two lines counted as distinct can still fall within the tolerance of the same axis; the text
    // would then fix one direction instead of two.
    if (a == b) {
      host::display_refusal("*** Error : X,Y or Z expected !", {std::string("Came:") + a + " and " + b});
      return {};
    }
    // The order in which the directions were found plays no part: X with Z gives ",CFIXD(1,0,1)"
    // either way round.
    const bool x = a == 'X' || b == 'X', y = a == 'Y' || b == 'Y', z = a == 'Z' || b == 'Z';
    return std::string(",CFIXD(") + (x ? "1" : "0") + "," + (y ? "1" : "0") + "," + (z ? "1" : "0") + ")";
  }
  if (dirs.size() != 1) {
    anchor_error("*** Error : For a 2 leg anchor, anchor constraints should be in 1 direction !", anchor);
    return {};
  }
  switch (axis_letter(dirs[0])) {
    case 'X': return ",CFIXD(1,0,0)";
    case 'Y': return ",CFIXD(0,1,0)";
    case 'Z': return ",CFIXD(0,0,1)";
    default:
      anchor_error("*** Error : Anchor constraint should be in exactly in X,Y or Z direction !", anchor);
      return {};
  }
}

// Node positions are rounded to whole millimetres: a point within 1 mm of a
// node stands at that node.
bool at_node(const Point3& a, const Point3& b) { return oli::sd_vec_equal_p(a, b, 1.0); }

// Looking up an anchor also uses it up: every anchor at the node leaves anchor_centers, even one
// whose constraint text is refused. A second call for the same point therefore returns an empty
// text, and whatever remains in the list has not been met by a node yet.
std::string is_there_an_anchor_here(ExportState& s, const Point3& p) {
  std::string text;
  std::vector<SupportCentre> rest;
  for (const auto& e : s.anchor_centers) {
    if (at_node(e.centre, p))
      text = get_constraint_text(e.part);
    else
      rest.push_back(e);
  }
  s.anchor_centers = std::move(rest);
  return text;
}

// Seen from c, the two ends lie in opposite directions when c is between them and in the same
// direction when c is beyond one. When no angle can be formed, the point counts as off the
// segment.
bool on_segment(const Point3& s, const Point3& e, const Point3& c) {
  const auto angle = oli::sd_vec_angle_between(oli::sd_vec_subtract(s, c), oli::sd_vec_subtract(e, c));
  if (!angle) return false;
  if (!oli::sd_num_equal_p(*angle, 0.0, 0.001) && !oli::sd_num_equal_p(*angle, kPi, 0.001)) return false;
  const double l = oli::sd_vec_length(oli::sd_vec_subtract(s, e));
  // The angle test accepts the whole line, so the lengths cut it to the segment. For ends at 0 and
  // 100, c at 40 has distances 40 and 60 and passes; c at 130 has 130 and fails.
  return oli::sd_vec_length(oli::sd_vec_subtract(s, c)) <= l && oli::sd_vec_length(oli::sd_vec_subtract(e, c)) <= l;
}

// A coarse filter for on_segment: it returns, in ascending order, the straights with an end in a
// grid cell touched by the segment's box. The segment's own straight can be among them.
std::vector<std::size_t> straights_near_segment(const ExportState& s, const Point3& a, const Point3& b) {
  // The angle test admits a sideways offset of at most 0.001 * L / 4.
  const double margin = 0.00025 * oli::sd_vec_length(oli::sd_vec_subtract(a, b)) + 1e-3;
  // The margin widens the box on each axis, so a segment parallel to an axis still has a box with
  // thickness. A length of 4000 gives a margin of 1.001.
  const Point3 lo{std::min(a.x, b.x) - margin, std::min(a.y, b.y) - margin, std::min(a.z, b.z) - margin};
  const Point3 hi{std::max(a.x, b.x) + margin, std::max(a.y, b.y) + margin, std::max(a.z, b.z) + margin};
  std::vector<std::size_t> entries = s.straight_end_grid.in_box(lo, hi);
  std::vector<std::size_t> ids;
  // Each straight owns two consecutive grid ids, so halving gives its index: 6 and 7 both belong
  // to straight 3. Whoever fills the grid must keep this numbering in step with
  // straight_ends_list.
  for (std::size_t e : entries) ids.push_back(e / 2);
  std::sort(ids.begin(), ids.end());
  // unique removes only neighbours that are equal, so the sort has to come first. It matters when
  // both ends of a straight are in range.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// Needs straight_ends_list and straight_end_grid filled from the same straights beforehand. Each
// straight is taken in turn as the carrier, and the others are tested for an end standing on it.
void find_all_nozzle_points(ExportState& s) {
  s.nozzle_ends.clear();
  for (const auto& e : s.straight_ends_list) {
    for (std::size_t gi : straights_near_segment(s, e.a, e.b)) {
      const auto& g = s.straight_ends_list[gi];
      // Ends of straights placed by a point and a direction lie as far off as that direction allows over both.
      const double lever = oli::sd_vec_length(oli::sd_vec_subtract(e.a, e.b)) + oli::sd_vec_length(oli::sd_vec_subtract(g.a, g.b));
      const auto meet = [&](const Point3& x, const Point3& y) { return host::positions_meet(x, y, lever); };
      // Straights joined end to end continue each other and are no branch. The same test drops the
      // carrier itself when it turns up among its own candidates.
      if (meet(g.a, e.a) || meet(g.a, e.b) || meet(g.b, e.a) || meet(g.b, e.b)) continue;
      if (on_segment(e.a, e.b, g.a))
        s.nozzle_ends.push_back(g.a);
      else if (on_segment(e.a, e.b, g.b))
        s.nozzle_ends.push_back(g.b);
    }
  }
}

// ---- PointGrid ----

PointGrid::Key PointGrid::key(const Point3& p) const {
  // floor keeps cells equally wide on both sides of zero. With a cell of 100, x = -30 falls in
  // cell -1 and x = 30 in cell 0; a plain cast would put both in 0.
  return {static_cast<long long>(std::floor(p.x / cell_)), static_cast<long long>(std::floor(p.y / cell_)),
          static_cast<long long>(std::floor(p.z / cell_))};
}

// Replaces the former content. A size of 0.001 or less becomes 1, which keeps key() from dividing
// by zero, and the size must be set before the first key is computed.
void PointGrid::build(const std::vector<std::pair<Point3, std::size_t>>& points, double cell) {
  cells_.clear();
  cell_ = cell > 1e-3 ? cell : 1.0;
  for (const auto& [p, id] : points) cells_[key(p)].push_back(id);
}

// Returns the ids of all points in the cells the box touches, so some can lie outside the box
// itself; callers need an exact test of their own.
std::vector<std::size_t> PointGrid::in_box(const Point3& lo, const Point3& hi) const {
  std::vector<std::size_t> out;
  const auto [x0, y0, z0] = key(lo);
  const auto [x1, y1, z1] = key(hi);
  const long long cells = (x1 - x0 + 1) * (y1 - y0 + 1) * (z1 - z0 + 1);
  // Takes the shorter way: a box spanning 50 cells over a grid with 12 occupied ones is answered
  // by scanning those 12. Both ways find the same ids.
  if (cells > static_cast<long long>(cells_.size())) {
    for (const auto& [k, ids] : cells_) {
      const auto [x, y, z] = k;
      if (x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1) out.insert(out.end(), ids.begin(), ids.end());
    }
  } else {
    for (long long x = x0; x <= x1; ++x)
      for (long long y = y0; y <= y1; ++y)
        for (long long z = z0; z <= z1; ++z)
          if (auto it = cells_.find(Key{x, y, z}); it != cells_.end()) out.insert(out.end(), it->second.begin(), it->second.end());
  }
  // Sorting makes the result independent of which way was taken and of the order in which cells
  // are visited.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace stresslink
