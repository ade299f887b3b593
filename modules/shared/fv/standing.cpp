#include "fv/standing.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "fv/find_connected.hpp"
#include "fv/helper_mark.hpp"
#include "fv/nozzle_hole.hpp"
#include "fv/parts.hpp"
#include "fv/pipe_colors.hpp"
#include "fv/plant_parts.hpp"
#include "host/dialog/guard.hpp"
#include "host/doc3d.hpp"
#include "host/format.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/ui.hpp"
#include "host/vec.hpp"

namespace fv {

using host::List;
using host::Point3;
using host::Value;

namespace {

// ---- the table ----

constexpr std::size_t kEditCount = kEdits.size(), kKindCount = kDependants.size();
static_assert(static_cast<std::size_t>(kEdits.back()) + 1 == kEditCount, "every edit is listed in kEdits");
static_assert(static_cast<std::size_t>(kDependants.back()) + 1 == kKindCount, "every kind is listed in kDependants");

using F = Follow;
// Rows in the order of Edit, columns in the order of Dependant (support,
// nozzle, shell, branch, bolting, thermo element, marker, dimension).
constexpr std::array<std::array<Follow, kKindCount>, kEditCount> kTable{{
    /* Stretch    */ {F::Carried, F::Carried, F::Carried, F::Refused, F::None, F::Carried, F::Carried, F::Carried},
    /* StretchLeg */ {F::Kept, F::Kept, F::Reshaped, F::Kept, F::None, F::Kept, F::Kept, F::Remeasured},
    /* Unite      */ {F::Kept, F::Repunched, F::Kept, F::Kept, F::None, F::Kept, F::Kept, F::Remeasured},
    /* Bridge     */ {F::Kept, F::Repunched, F::Kept, F::Kept, F::None, F::Kept, F::Kept, F::Remeasured},
    /* Split      */ {F::Kept, F::Kept, F::Divided, F::Kept, F::None, F::Kept, F::Kept, F::Kept},
    /* TeeInsert  */ {F::Kept, F::Kept, F::Divided, F::Kept, F::None, F::Kept, F::Kept, F::Kept},
    /* TeeMove    */ {F::Kept, F::Kept, F::Reshaped, F::Kept, F::None, F::Kept, F::Kept, F::Kept},
    /* Rotate     */ {F::None, F::None, F::None, F::Refused, F::Carried, F::None, F::None, F::None},
    /* TurnPlaced */ {F::None, F::None, F::None, F::Refused, F::None, F::None, F::None, F::None},
    /* MoveClamp  */ {F::Carried, F::Carried, F::Carried, F::Refused, F::Carried, F::Carried, F::Carried, F::Carried},
    /* Move       */ {F::Carried, F::Carried, F::Carried, F::Refused, F::Carried, F::Carried, F::Carried, F::Carried},
    /* Delete     */ {F::Refused, F::Refused, F::Carried, F::None, F::Refused, F::Refused, F::Carried, F::Carried},
    /* Rebuild    */ {F::Kept, F::Kept, F::Kept, F::Kept, F::None, F::Kept, F::Kept, F::Remeasured},
    /* Reshape    */ {F::Kept, F::Kept, F::Kept, F::Kept, F::Kept, F::Kept, F::Kept, F::Remeasured},
    /* TakeOver   */ {F::Kept, F::Kept, F::Reshaped, F::Kept, F::None, F::Kept, F::Kept, F::Remeasured},
}};

constexpr std::array<std::string_view, kEditCount> kEditNames{
    "the stretch",  "the stretch", "the union", "the bridge", "the cut",
    "the tee's insertion", "the tee's move", "the turn", "the turn", "the clamp's move", "the move", "the deletion", "the rebuild",
    "the reshape", "the take-over"};
constexpr std::array<std::string_view, kKindCount> kKindNames{
    "the support", "the nozzle",         "the insulation shell", "the part", "the bolts and nuts",
    "the thermo element", "the label marker", "the dimension"};

// ---- reading parts ----

// What a part near a base may be, told by its kind once.
enum class NearKind : std::uint8_t { Designer, Marker, Support, Straight, Other };
NearKind near_kind(std::string_view k) {
  if (k.empty()) return NearKind::Designer;
  if (k == "Marker") return NearKind::Marker;
  if (k == "STRAIGHT") return NearKind::Straight;
  for (const std::string_view s : {"HHanger", "VHanger", "HRod", "VRod"})
    if (k == s) return NearKind::Support;
  return NearKind::Other;
}

std::string path_of(const Value& obj) { return host::to_display(oli::sd_inq_obj_pathname(obj)); }

host::Handle handle(const Value& v) { return host::handle_of(v); }

struct Circle {
  Point3 centre, normal;
  double radius;
};

// One read of a part's circles, global: its distinct centres (as
// circle_centres gives them) and the full circles of each planar face.
struct Rounds {
  std::vector<Point3> centres;
  std::vector<std::vector<Circle>> faces;
};
Rounds rounds_of(const Value& part) {
  Rounds r;
  const host::PartCircles read = oli::sd_inq_part_circles(part, true);
  r.centres = circle_centres(read);
  r.faces.reserve(read.planes.size());
  for (const auto& [face, circles] : read.planes) {
    std::vector<Circle>& f = r.faces.emplace_back();
    for (const host::PartCircle& c : circles) f.push_back({c.record.center, c.record.direction, c.record.radius});
  }
  return r;
}

// The full circles of the part's planar faces.
std::vector<Circle> face_circles(const Rounds& r) {
  std::vector<Circle> out;
  for (const std::vector<Circle>& f : r.faces) out.insert(out.end(), f.begin(), f.end());
  return out;
}
std::vector<Circle> face_circles(const Value& part) { return face_circles(rounds_of(part)); }

// Where a part meets another: the largest full circle of each planar face
// (a pipe's ends, a flange's weld end and face; never a bolt hole), one per centre.
std::vector<Circle> end_circles(const Rounds& r) {
  std::vector<Circle> out;
  for (const std::vector<Circle>& f : r.faces) {
    std::optional<Circle> largest;
    for (const Circle& c : f)
      if (!largest || c.radius > largest->radius) largest = c;
    if (largest && std::none_of(out.begin(), out.end(),
                                [&](const Circle& e) { return oli::sd_vec_equal_p(e.centre, largest->centre); }))
      out.push_back(*largest);
  }
  return out;
}
std::vector<Circle> end_circles(const Value& part) { return end_circles(rounds_of(part)); }

std::vector<Point3> end_points(const Value& part) {
  std::vector<Point3> out;
  for (const Circle& c : end_circles(part)) out.push_back(c.centre);
  return out;
}

// A straight's axis: its end centres and its outside radius.
struct Axis {
  Point3 a, b, d;  // d: unit from a to b
  double length = 0, radius = 0;
  double along(const Point3& p) const { return host::dot(oli::sd_vec_subtract(p, a), d); }
  bool holds(const Point3& p) const { return host::position_on_line(p, a, b); }
};

// The axis between a straight's two circle centres, its radius not yet read.
std::optional<Axis> axis_between(const std::vector<Point3>& ends) {
  if (ends.size() != 2) return std::nullopt;
  Axis x{ends[0], ends[1], {}, oli::sd_vec_length(oli::sd_vec_subtract(ends[1], ends[0]))};
  if (!host::piece_long_enough(x.length)) return std::nullopt;
  x.d = oli::sd_vec_scale(oli::sd_vec_subtract(ends[1], ends[0]), 1.0 / x.length);
  return x;
}

// A straight's outside radius: the largest circle of its planar faces.
double outside_radius(const Rounds& r) {
  double out = 0;
  for (const std::vector<Circle>& f : r.faces)
    for (const Circle& c : f) out = std::max(out, c.radius);
  return out;
}

std::optional<Axis> axis_of(const Rounds& r) {
  auto x = axis_between(r.centres);
  if (x) x->radius = outside_radius(r);
  return x;
}
std::optional<Axis> axis_of(const Value& part) { return axis_of(rounds_of(part)); }

// The mid point and half width of a ring's two end faces (the planar faces
// bounded by its largest circle): a guide's or anchor's.
std::optional<std::pair<Point3, double>> ring_of(const Value& part) {
  const std::vector<Circle> cs = face_circles(part);
  double largest = 0;
  for (const Circle& c : cs) largest = std::max(largest, c.radius);
  std::vector<Point3> ends;
  for (const Circle& c : cs)
    if (oli::sd_num_equal_p(c.radius, largest) &&
        std::none_of(ends.begin(), ends.end(), [&](const Point3& e) { return oli::sd_vec_equal_p(e, c.centre); }))
      ends.push_back(c.centre);
  if (ends.size() != 2) return std::nullopt;
  return std::pair{oli::sd_vec_scale(oli::sd_vec_add(ends[0], ends[1]), 0.5),
                   oli::sd_vec_length(oli::sd_vec_subtract(ends[1], ends[0])) / 2};
}

// What moves as one with a support's part: its own assembly, else the part.
Value support_top(const Value& part) {
  const Value own = support_of(part);
  return own.is_nil() ? part : own;
}

List parts_of(const Value& top) {
  if (oli::sd_inq_part_p(top)) return List{top};
  return parts_below(top, Reading::Everything);
}

// A screw's axis: its first cylinder's, and its radius (the smallest).
std::optional<std::pair<Circle, double>> screw_axis(const Value& part) {
  std::optional<Circle> axis;
  double smallest = 0;
  frame2::guard_silent([&] {
    for (const Value& f : oli::get_selection_in_part(host::SelType::Cylinder, part))
      if (const auto g = oli::sd_inq_geo_props(f, host::Space::global())) {
        if (!axis) axis = Circle{g->center, g->direction, g->radius};
        smallest = smallest == 0 ? g->radius : std::min(smallest, g->radius);
      }
    return Value(true);
  });
  if (!axis) return std::nullopt;
  return std::pair{*axis, smallest};
}

// Whether a hole circle of a part takes the screw and lies on its axis.
bool on_screw_axis(const Circle& hole, const Circle& axis, double screw_radius) {
  if (hole.radius < screw_radius - host::tol::typed) return false;
  if (!host::directions_parallel(hole.normal, axis.normal, hole.radius)) return false;
  return host::position_on_line(hole.centre, axis.centre, oli::sd_vec_add(axis.centre, axis.normal));
}

// Whether the hole's centre lies within the screw's box.
bool within_screw(const Circle& hole, const std::optional<std::pair<Point3, Point3>>& box) {
  if (!box) return false;
  const double m = 1.0;  // a nut against the face touches its plane
  const Point3& lo = box->first;
  const Point3& hi = box->second;
  return hole.centre.x >= lo.x - m && hole.centre.x <= hi.x + m && hole.centre.y >= lo.y - m &&
         hole.centre.y <= hi.y + m && hole.centre.z >= lo.z - m && hole.centre.z <= hi.z + m;
}

// The order parts were placed in: their sysids' numbers, which saves and
// loads keep and which are never issued twice.
std::uint64_t placed_order(const Value& part) {
  const Value id = oli::sd_inq_obj_sysid(part);
  return id.is_text() ? host::sysid_number(id.as_text()).value_or(0) : 0;
}
// A part joined at an end of `part` stands on it when it was placed after
// it (a valve put on a nozzle's end); one placed before is what `part` was
// put on (the pipe a reducer was connected to).
bool placed_on(const Value& joined, const Value& part) { return placed_order(joined) > placed_order(part); }
// Whether a hole circle of a part lies on the screw's axis within its box.
bool screw_through(const Circle& hole, const Circle& axis, double screw_radius,
                   const std::optional<std::pair<Point3, Point3>>& box) {
  return on_screw_axis(hole, axis, screw_radius) && within_screw(hole, box);
}

// A dependant of one part standing on `on` at a point.
Standing one_part(Dependant kind, const Value& on, const Value& part, const Point3& at) {
  Standing s;
  s.kind = kind;
  s.on = on;
  s.top = part;
  s.parts = List{part};
  s.at = at;
  return s;
}

// The use the dimension command marks its reference blocks with.
constexpr std::string_view kDimensionUse = "Dimension";

// Parts that screws can go through: flanges, flanged valves, pumps.
bool has_screw_holes(const std::string& k) {
  return k == "Flange" || k == "PUMP" || k.rfind("F_VALVE_", 0) == 0;
}

// A designer's cone (a thermo element's): the centres of the two circles of
// the conical face whose circles lie farthest apart, wide first, and the wide radius.
struct Cone {
  Point3 wide, narrow;
  double radius = 0;
};
std::optional<Cone> cone_of(const Value& part) {
  std::optional<Cone> best;
  double farthest = 0;
  frame2::guard_silent([&] {
    for (const Value& f : oli::get_selection_in_part(host::SelType::Cone, part)) {
      const List edges = oli::get_selection_by_face(host::SelType::Circle3d, f);
      if (edges.size() != 2) continue;
      const auto a = oli::sd_inq_geo_props(edges[0], host::Space::global());
      const auto b = oli::sd_inq_geo_props(edges[1], host::Space::global());
      if (!a || !b || oli::sd_num_equal_p(a->radius, b->radius)) continue;
      const double d = oli::sd_vec_length(oli::sd_vec_subtract(a->center, b->center));
      if (!(d > farthest)) continue;
      farthest = d;
      const bool a_wide = a->radius > b->radius;
      best = Cone{a_wide ? a->center : b->center, a_wide ? b->center : a->center, std::max(a->radius, b->radius)};
    }
    return Value(true);
  });
  return best;
}

// A marker's tip: the apex of its conical face.
std::optional<Point3> marker_tip(const Value& part) {
  std::optional<Point3> tip;
  frame2::guard_silent([&] {
    for (const Value& f : oli::get_selection_in_part(host::SelType::Cone, part))
      if (const auto g = oli::sd_inq_geo_props(f, host::Space::global()); g && g->kind == host::GeoRecord::Kind::Cone)
        tip = g->center;
    return Value(true);
  });
  return tip;
}

// Where a straight's outside holds a point: how far along its axis, or nullopt.
std::optional<double> on_outside(const Axis& x, const Point3& p) {
  const double t = x.along(p);
  if (t < -host::tol::typed || t > x.length + host::tol::typed) return std::nullopt;
  const Point3 foot = oli::sd_vec_add(x.a, oli::sd_vec_scale(x.d, t));
  const double off = oli::sd_vec_length(oli::sd_vec_subtract(p, foot));
  if (std::abs(off - x.radius) > host::typed_reach(x.length)) return std::nullopt;
  return t;
}

// A dimension's block: the centre of its exact box and half its diagonal.
struct BlockAt {
  Point3 centre;
  double half = 0;
};
// The blocks read for one answer, by handle: each block's box is read once.
using Blocks = std::map<std::uint64_t, std::optional<BlockAt>>;

std::optional<BlockAt> block_at(const Value& block, Blocks* known) {
  const std::uint64_t h = host::handle_of(block).obj;
  if (known)
    if (const auto it = known->find(h); it != known->end()) return it->second;
  ++blocks_read();
  std::optional<BlockAt> at;
  if (const auto box = oli::sd_inq_exact_box(block, host::Space::global()))
    at = BlockAt{oli::sd_vec_scale(oli::sd_vec_add(box->first, box->second), 0.5),
                 oli::sd_vec_length(oli::sd_vec_subtract(box->second, box->first)) / 2};
  if (known) (*known)[h] = at;
  return at;
}

// The point of a dimension's reference face where the command put its
// corner: the centre of its block's face, and the face's normal.
std::optional<std::pair<Point3, Point3>> reference_point(const Value& face, Blocks* known) {
  const auto plane = oli::sd_inq_geo_props(face, host::Space::global());
  if (!plane || plane->kind != host::GeoRecord::Kind::Plane) return std::nullopt;
  const auto block = block_at(oli::sd_inq_parent_obj(face), known);
  if (!block) return std::nullopt;
  const auto n = oli::sd_vec_normalize(plane->direction);
  if (!n) return std::nullopt;
  const Point3& c = block->centre;
  return std::pair{oli::sd_vec_subtract(c, oli::sd_vec_scale(*n, host::dot(oli::sd_vec_subtract(c, plane->center), *n))), *n};
}

// A dimension's two reference points and blocks, in the order of its references.
struct Measured {
  std::array<Point3, 2> at;
  std::array<Point3, 2> normal;
  List blocks;
};
std::optional<Measured> measured(const Value& anno, Blocks* known = nullptr) {
  const Value refs = oli::sd_inq_3d_annotation_reference(anno);
  if (!refs.is_list() || refs.as_list().size() != 2) return std::nullopt;
  Measured m;
  for (std::size_t i = 0; i < 2; ++i) {
    const Value& face = refs.as_list()[i];
    const auto r = reference_point(face, known);
    if (!r) return std::nullopt;
    m.at[i] = r->first;
    m.normal[i] = r->second;
    m.blocks.push_back(oli::sd_inq_parent_obj(face));
  }
  return m;
}

// Whether a block of the dimension is one of those.
bool references_one_of(const Value& anno, const std::set<std::uint64_t>& blocks) {
  const Value refs = oli::sd_inq_3d_annotation_reference(anno);
  if (!refs.is_list()) return false;
  return std::any_of(refs.as_list().begin(), refs.as_list().end(), [&](const Value& face) {
    return blocks.count(host::handle_of(oli::sd_inq_parent_obj(face)).obj) > 0;
  });
}

// How far beyond an end of a straight a dimension's block may stand: the
// farthest corner of an elbow joined at one of its ends from that end.
double corner_reach(const Axis& x) {
  double reach = 0;
  const double m = host::typed_reach(x.length + oli::sd_inq_largest_part()) + 1.0;
  for (const Point3& end : {x.a, x.b}) {
    const List near = oli::sd_inq_parts_meeting_box({oli::sd_vec_subtract(end, {m, m, m}), oli::sd_vec_add(end, {m, m, m})});
    parts_looked_at() += near.size();
    for (const Value& o : near) {
      if (kind_of(o) != "ELBOW") continue;
      // Only an elbow with an end there has its corner on this straight's axis.
      const std::vector<Point3> centres = circle_centres(o);
      const double lever = x.length + host::farthest_apart(centres);
      if (std::none_of(centres.begin(), centres.end(), [&](const Point3& c) { return host::positions_meet(c, end, lever); }))
        continue;
      if (const auto arc = bend_arc(o); arc && arc->has_corner())
        reach = std::max(reach, oli::sd_vec_length(oli::sd_vec_subtract(arc->corner(arc->is_end(end)), end)));
    }
  }
  return reach;
}

}  // namespace

std::uint64_t& blocks_read() {
  static std::uint64_t n = 0;
  return n;
}

Value support_of(const Value& part) {
  const Value owner = oli::sd_inq_parent_obj(part);
  if (oli::sd_inq_assembly_p(owner) && oli::sd_inq_made_by_command_p(owner) && !oli::sd_inq_command_own_p(owner) &&
      owner != anchors_and_guides(false))
    return owner;
  return {};
}

ClampFrame clamp_frame(const Value& part) {
  ClampFrame f;
  List faces;
  frame2::guard_silent([&] {
    faces = oli::get_selection_in_part(host::SelType::Plane, part);
    return Value(true);
  });
  int marked = 0;
  for (const Value& face : faces) {
    if (oli::sd_inq_item_attribute(face, "FV_FACE", "Dia").is_nil()) continue;
    ++marked;
    double largest = 0;
    const List arcs = oli::get_selection_by_face(host::SelType::Arc3d, face);
    for (const Value& arc : arcs) {
      const auto rec = oli::sd_inq_geo_props(arc, host::Space::global());
      if (!rec || !(2 * k2::sd_circle_radius(*rec) > largest)) continue;
      largest = 2 * k2::sd_circle_radius(*rec);
      (marked == 1 ? f.first : f.second) = k2::sd_circle_center(*rec);
      f.axis.reset();
      f.arc_middle.reset();
      if (const auto range = oli::sd_inq_edge_geo(arc, host::Space::global());
          range && !host::positions_meet(range->start, range->end))
        if (const Value mid = oli::sd_inq_edge_pnt(arc, (range->s_start + range->s_end) / 2, host::Space::global());
            mid.is_point3())
          f.arc_middle = mid.as_point3();
      const List bores = oli::get_selection_by_edge(host::SelType::Cylinder, arc);
      if (!bores.empty())
        if (const auto cyl = oli::sd_inq_geo_props(bores.front(), host::Space::global()))
          f.axis = oli::sd_vec_normalize(k2::sd_cylinder_axis_dir(*cyl));
    }
    // The bore: the smallest arc about the same centre as the largest.
    const auto& centre = marked == 1 ? f.first : f.second;
    for (const Value& arc : arcs) {
      const auto rec = oli::sd_inq_geo_props(arc, host::Space::global());
      if (!rec || !centre || !oli::sd_vec_equal_p(k2::sd_circle_center(*rec), *centre)) continue;
      const double d = 2 * k2::sd_circle_radius(*rec);
      if (d < largest - host::tol::typed && (!f.bore || d < *f.bore)) f.bore = d;
    }
  }
  return f;
}

Follow follow(Edit e, Dependant d) { return kTable[static_cast<std::size_t>(e)][static_cast<std::size_t>(d)]; }
std::string_view edit_name(Edit e) { return kEditNames[static_cast<std::size_t>(e)]; }
std::string_view dependant_name(Dependant d) { return kKindNames[static_cast<std::size_t>(d)]; }

namespace {

// A part asked about: a straight's axis, the holes of a part screws go through.
struct Base {
  Value part;
  std::optional<Axis> axis;   // straights: from their circles' centres, the radius read once asked for
  std::vector<Circle> holes;  // parts screws go through
  std::string kind;
  bool outside_read = false;
  // The axis with its outside radius: the planar faces are read only for what stands round the pipe.
  const Axis& outside() {
    if (!outside_read) axis->radius = outside_radius(rounds_of(part));
    outside_read = true;
    return *axis;
  }
};

// The entries of a bolt or nut through holes of the bases, one a base; its
// box is measured only where a hole lies on its axis.
void add_bolting(const Value& o, const std::vector<Base>& bases, std::vector<Standing>& out) {
  const auto axis = screw_axis(o);
  if (!axis) return;
  std::optional<std::optional<std::pair<Point3, Point3>>> box;
  for (const Base& b : bases) {
    const auto hole = std::find_if(b.holes.begin(), b.holes.end(), [&](const Circle& h) {
      if (!on_screw_axis(h, axis->first, axis->second)) return false;
      if (!box) box = oli::sd_inq_exact_box(o, host::Space::global());
      return within_screw(h, *box);
    });
    if (hole == b.holes.end()) continue;
    out.push_back(one_part(Dependant::Bolting, b.part, o, hole->centre));
  }
}

}  // namespace

std::vector<Standing> standing_on(const List& parts) { return standing_on(parts, {}); }

std::vector<Standing> standing_on(const List& parts, const List& besides) {
  std::vector<Standing> out;
  if (parts.empty()) return out;
  std::map<std::string, Value> by_id;  // sysid -> part
  std::set<std::uint64_t> given, passed;
  for (const Value& p : besides) passed.insert(handle(p).obj);
  std::vector<Base> bases;
  for (const Value& p : parts) {
    if (!given.insert(handle(p).obj).second) continue;
    const Value id = oli::sd_inq_obj_sysid(p);
    if (id.is_text()) by_id[id.as_text()] = p;
    bases.push_back({p, std::nullopt, {}, kind_of(p), false});
  }
  // Only bases of a kind screws go through have holes a bolt may fill.
  const bool holed_kinds = std::any_of(bases.begin(), bases.end(), [](const Base& b) { return has_screw_holes(b.kind); });
  // What lies near a base stands on a straight or in a part's holes: on any other only what its marks name does.
  const bool by_place =
      holed_kinds || std::any_of(bases.begin(), bases.end(), [](const Base& b) { return b.kind == "STRAIGHT"; });
  // The bases' geometry, read once and only when something near may stand on them.
  bool read = false;
  const auto read_bases = [&] {
    if (read) return;
    read = true;
    for (Base& b : bases) {
      const bool straight = b.kind == "STRAIGHT", holed = has_screw_holes(b.kind);
      if (!straight && !holed) continue;
      if (straight) b.axis = axis_between(circle_centres(b.part));
      if (holed) b.holes = face_circles(b.part);
    }
  };
  // What stands on a part touches its box: the others are passed over before their geometry is read.
  using Box = std::pair<Point3, Point3>;
  const auto grown = [](const std::optional<Box>& b) -> std::optional<Box> {
    if (!b) return std::nullopt;
    const double m = host::typed_reach(oli::sd_vec_length(oli::sd_vec_subtract(b->second, b->first))) + 1.0;
    return Box{oli::sd_vec_subtract(b->first, {m, m, m}), oli::sd_vec_add(b->second, {m, m, m})};
  };
  std::vector<Box> base_boxes;
  for (const Base& b : bases)
    if (const auto g = grown(oli::sd_inq_loose_box(b.part))) base_boxes.push_back(*g);
  const auto near_a_base = [&](const Value& o) {
    const auto box = oli::sd_inq_loose_box(o);
    return box && std::any_of(base_boxes.begin(), base_boxes.end(),
                              [&](const Box& b) { return host::boxes_overlap(*box, b); });
  };
  const auto straights = [&] {
    read_bases();
    return std::any_of(bases.begin(), bases.end(), [](const Base& b) { return b.axis.has_value(); });
  };
  const auto any_holed = [&] {
    read_bases();
    return std::any_of(bases.begin(), bases.end(), [](const Base& b) { return !b.holes.empty(); });
  };
  List block_owners;  // the assemblies of the dimension command's reference blocks
  // What reaches beyond an end (an anchor's ring) stands on the straight up to it.
  const auto reach = [](Standing& s, const Axis& x, const Point3& centre, double half) {
    const double t = x.along(centre);
    s.from = std::max(t - half, 0.0);
    s.to = std::min(t + half, x.length);
  };
  // The objects that may stand on the parts: those marked with a part they
  // stand on, and the parts near one; in tree order, as a walk would meet them.
  // Only the objects the host lists with a record carry it: the others' records are never read.
  constexpr std::array<const char*, 3> kMarks{"FV_GUIDE", "FV_ANCHOR", "FV_ISO"};
  std::array<std::set<std::uint64_t>, kMarks.size()> marked;
  std::set<std::uint64_t> boxed;
  List near;
  for (std::size_t i = 0; i < kMarks.size(); ++i)
    for (const Value& o : oli::sd_inq_objects_with_record(kMarks[i])) {
      marked[i].insert(handle(o).obj);
      near.push_back(o);
    }
  const bool one_list = near.empty() && base_boxes.size() == 1;
  if (by_place)
    for (const Box& b : base_boxes)
      for (const Value& o : oli::sd_inq_parts_meeting_box(b)) {
        boxed.insert(handle(o).obj);
        near.push_back(o);
      }
  // One box's parts come in tree order already, each once.
  if (!one_list) near = oli::sd_in_tree_order(near);
  parts_looked_at() += near.size();
  for (const Value& o : near) {
    const std::uint64_t h = handle(o).obj;
    if (given.count(h) || passed.count(h) || !oli::sd_inq_part_p(o) || oli::sd_inq_empty_part_p(o)) continue;
    // Supports and shells that name the part they stand on.
    for (std::size_t i = 0; i < kMarks.size(); ++i) {
      if (!marked[i].count(h)) continue;
      const char* mark = kMarks[i];
      const Value id = oli::sd_inq_item_attribute(o, mark, "Id");
      if (!id.is_text()) continue;
      const auto it = by_id.find(id.as_text());
      if (it == by_id.end()) continue;
      Standing s;
      s.kind = std::string_view(kMarks[i]) == "FV_ISO" ? Dependant::Shell : Dependant::Support;
      s.on = it->second;
      s.top = s.kind == Dependant::Shell ? o : support_top(o);
      s.parts = parts_of(s.top);
      if (s.kind == Dependant::Support)
        if (const auto ring = ring_of(o)) s.at = ring->first;
      read_bases();
      for (const Base& b : bases)
        if (b.part == s.on && b.axis) {
          if (s.kind == Dependant::Shell) {
            const std::vector<Point3> ends = circle_centres(o);
            if (ends.size() == 2) {
              s.from = std::min(b.axis->along(ends[0]), b.axis->along(ends[1]));
              s.to = std::max(b.axis->along(ends[0]), b.axis->along(ends[1]));
              s.at = oli::sd_vec_scale(oli::sd_vec_add(ends[0], ends[1]), 0.5);
            }
          } else if (const auto ring = ring_of(o)) {
            s.at = ring->first;
            reach(s, *b.axis, ring->first, ring->second);
          }
        }
      out.push_back(std::move(s));
    }
    // What the host found by the bases' boxes meets one of them: the others stand on them by their marks alone.
    if (!boxed.count(h)) continue;
    const NearKind kind = near_kind(kind_of(o, Reading::Everything));
    // A dimension's block is found by the straights' axes below: asked only of what could stand otherwise.
    std::optional<bool> block;
    const auto is_block = [&] {
      if (!block) block = is_helper(o, kDimensionUse);
      return *block;
    };
    // A label marker: its tip on a straight's outside.
    if (kind == NearKind::Marker && straights()) {
      if (is_block()) continue;
      if (const auto tip = marker_tip(o))
        for (Base& b : bases)
          if (b.axis)
            if (const auto t = on_outside(b.outside(), *tip)) {
              Standing s = one_part(Dependant::Marker, b.part, o, *tip);
              s.from = s.to = *t;
              out.push_back(std::move(s));
              break;
            }
      continue;
    }
    // A part of any other kind stands on the bases only as bolts through their holes.
    const bool bolts_only = kind == NearKind::Marker || kind == NearKind::Other;
    if (bolts_only && !holed_kinds) continue;
    if (oli::sd_inq_command_own_p(o)) continue;
    // A thermo element: a designer's cone, its wide end on a straight's outside, its axis towards the straight's.
    const bool designer = kind == NearKind::Designer;
    if (designer && is_block()) continue;
    const bool screw = designer && is_screw(o);
    if (designer && !screw && straights()) {
      bool found = false;
      if (const auto cone = cone_of(o))
        for (Base& b : bases) {
          if (!b.axis) continue;
          const auto t = on_outside(b.outside(), cone->wide);
          if (!t) continue;
          const Point3 foot = oli::sd_vec_add(b.axis->a, oli::sd_vec_scale(b.axis->d, *t));
          const Point3 in = oli::sd_vec_subtract(foot, cone->wide), axis = oli::sd_vec_subtract(cone->narrow, cone->wide);
          if (!host::directions_parallel(in, axis, b.outside().radius) || host::dot(in, axis) <= 0) continue;
          Standing s = one_part(Dependant::Thermo, b.part, o, cone->wide);
          s.from = std::max(*t - cone->radius, 0.0);
          s.to = std::min(*t + cone->radius, b.axis->length);
          out.push_back(std::move(s));
          found = true;
          break;
        }
      if (found) continue;
    }
    // A hanger, rod or clamp round a straight.
    if (kind == NearKind::Support) {
      if (!straights() || is_block()) continue;
      const ClampFrame f = clamp_frame(o);
      if (!f.first || !f.second) continue;
      const Point3 c = oli::sd_vec_scale(oli::sd_vec_add(*f.first, *f.second), 0.5);
      const double half = oli::sd_vec_length(oli::sd_vec_subtract(*f.second, *f.first)) / 2;
      for (const Base& b : bases) {
        if (!b.axis || !b.axis->holds(c)) continue;
        const double t = b.axis->along(c);
        if (t < -host::tol::typed || t > b.axis->length + host::tol::typed) continue;
        Standing s;
        s.kind = Dependant::Support;
        s.on = b.part;
        s.top = support_top(o);
        s.parts = parts_of(s.top);
        s.at = c;
        reach(s, *b.axis, c, half);
        // One entry per support: its two halves are one support.
        if (std::none_of(out.begin(), out.end(), [&](const Standing& e) {
              return e.kind == Dependant::Support && e.on == s.on && e.top == s.top;
            }))
          out.push_back(std::move(s));
      }
      continue;
    }
    // A nozzle: a straight with an end on a straight's axis between its ends.
    if (kind == NearKind::Straight) {
      if (!straights()) continue;
      const std::vector<Point3> ends = circle_centres(o);
      if (ends.size() != 2) continue;
      for (Base& b : bases) {
        if (!b.axis) continue;
        for (int i = 0; i < 2; ++i) {
          const Point3& foot = ends[i];
          const Point3 out_dir = oli::sd_vec_subtract(ends[1 - i], foot);
          const double t = b.axis->along(foot);
          if (!b.axis->holds(foot) || t <= host::tol::typed || t >= b.axis->length - host::tol::typed ||
              host::directions_parallel(out_dir, b.axis->d, oli::sd_vec_length(out_dir)))
            continue;
          if (is_block()) break;
          Standing s;
          s.kind = Dependant::Nozzle;
          s.on = b.part;
          s.on_radius = b.outside().radius;
          s.top = o;
          s.parts = List{o};
          s.at = foot;
          const double rho = nozzle_outside_radius(o);
          const auto unit = oli::sd_vec_normalize(out_dir);
          const auto span = unit ? hole_span(*unit, b.axis->d, b.outside().radius, rho) : std::nullopt;
          s.from = std::max(t + (span ? span->lo : -rho), 0.0);
          s.to = std::min(t + (span ? span->hi : rho), b.axis->length);
          // Punched: the pipe holds a cylinder of the nozzle's outside along its axis.
          frame2::guard_silent([&] {
            for (const Value& f : oli::get_selection_in_part(host::SelType::Cylinder, b.part))
              if (const auto g = oli::sd_inq_geo_props(f, host::Space::global()))
                if (std::abs(g->radius - rho) <= host::tol::typed && unit &&
                    host::directions_parallel(g->direction, *unit, rho) &&
                    host::position_on_line(g->center, foot, ends[1 - i]))
                  s.punched = true;
            return Value(true);
          });
          out.push_back(std::move(s));
          break;
        }
      }
      continue;
    }
    // Bolts and nuts through a part's holes.
    if (designer ? screw && any_holed() : !is_block() && is_screw(o) && any_holed()) add_bolting(o, bases, out);
  }
  // A dimension's block stands on a straight's axis line, at an elbow's
  // corner beyond its end too, which leaves the elbow's box as the run turns:
  // the blocks are those within the straight's box grown by that reach.
  Blocks known;
  std::set<std::uint64_t> found;
  // A dimension is an annotation: a model without any has no blocks to look for.
  if (!host::model().annotations().empty() && straights()) {
    List blocks;
    std::size_t asked = 0;
    for (const Base& b : bases) {
      const auto box = b.axis ? oli::sd_inq_loose_box(b.part) : std::nullopt;
      if (!box) continue;
      ++asked;
      const double m = corner_reach(*b.axis) + host::typed_reach(b.axis->length) + 1.0;
      const List meeting =
          oli::sd_inq_parts_meeting_box({oli::sd_vec_subtract(box->first, {m, m, m}), oli::sd_vec_add(box->second, {m, m, m})});
      parts_looked_at() += meeting.size();
      for (const Value& o : meeting)
        if (oli::sd_inq_part_p(o) && is_helper(o, kDimensionUse)) blocks.push_back(o);
    }
    if (asked > 1) blocks = oli::sd_in_tree_order(blocks);
    for (const Value& o : blocks) {
      // Its centre lies off the reference face by half its depth, along the axis.
      const auto at = block_at(o, &known);
      if (!at) continue;
      const bool on_an_axis = std::any_of(bases.begin(), bases.end(), [&](const Base& b) {
        return b.axis && host::position_on_line(at->centre, b.axis->a, b.axis->b, at->half);
      });
      if (!on_an_axis) continue;
      found.insert(handle(o).obj);
      const Value owner = oli::sd_inq_parent_obj(o);
      if (std::find(block_owners.begin(), block_owners.end(), owner) == block_owners.end()) block_owners.push_back(owner);
    }
  }
  // The dimensions of the straights: both reference points on a straight's
  // axis, their faces square to it, the straight between them.
  if (!block_owners.empty())
    for (const Value& owner : block_owners) {
      List annos;
      frame2::guard_silent([&] {
        annos = oli::get_selection_in_assembly(host::SelType::Annotation3d, owner);
        return Value(true);
      });
      for (const Value& anno : annos) {
        // Only a dimension with a block found there can stand on the straights.
        if (!references_one_of(anno, found)) continue;
        const auto m = measured(anno, &known);
        if (!m) continue;
        for (const Base& b : bases) {
          if (!b.axis) continue;
          const double lever = b.axis->length + oli::sd_vec_length(oli::sd_vec_subtract(m->at[1], m->at[0]));
          bool along = true;
          for (std::size_t i = 0; i < 2; ++i)
            along = along && host::position_on_line(m->at[i], b.axis->a, b.axis->b) &&
                    host::directions_parallel(m->normal[i], b.axis->d, lever);
          if (!along) continue;
          const double t0 = b.axis->along(m->at[0]), t1 = b.axis->along(m->at[1]);
          const double lo = std::max(std::min(t0, t1), 0.0), hi = std::min(std::max(t0, t1), b.axis->length);
          if (hi - lo <= host::tol::typed) continue;
          Standing s;
          s.kind = Dependant::Dimension;
          s.on = b.part;
          s.top = anno;
          s.parts = m->blocks;
          s.at = oli::sd_vec_scale(oli::sd_vec_add(m->at[0], m->at[1]), 0.5);
          s.from = lo;
          s.to = hi;
          out.push_back(std::move(s));
        }
      }
    }
  // What else each bolt goes through: the counterparts of the pair.
  bool bolts = false;
  for (const Standing& s : out) bolts = bolts || s.kind == Dependant::Bolting;
  if (bolts) {
    base_boxes.clear();
    for (const Standing& s : out)
      if (s.kind == Dependant::Bolting)
        if (const auto g = grown(oli::sd_inq_loose_box(s.top))) base_boxes.push_back(*g);
    std::vector<std::pair<Value, std::vector<Circle>>> holed;
    List near_bolts;
    for (const Box& b : base_boxes)
      for (const Value& o : oli::sd_inq_parts_meeting_box(b)) near_bolts.push_back(o);
    near_bolts = oli::sd_in_tree_order(near_bolts);
    parts_looked_at() += near_bolts.size();
    for (const Value& o : near_bolts) {
      if (given.count(handle(o).obj) || !oli::sd_inq_part_p(o) || oli::sd_inq_empty_part_p(o) || !read_back(o) ||
          !has_screw_holes(kind_of(o)) || !near_a_base(o))
        continue;
      holed.emplace_back(o, face_circles(o));
    }
    for (Standing& s : out) {
      if (s.kind != Dependant::Bolting) continue;
      const auto axis = screw_axis(s.top);
      const auto box = oli::sd_inq_exact_box(s.top, host::Space::global());
      for (const auto& [o, holes] : holed)
        if (axis && std::any_of(holes.begin(), holes.end(),
                                [&](const Circle& h) { return screw_through(h, axis->first, axis->second, box); }))
          s.also_on.push_back(o);
      for (const Standing& t : out)
        if (t.kind == Dependant::Bolting && t.top == s.top && t.on != s.on &&
            std::find(s.also_on.begin(), s.also_on.end(), t.on) == s.also_on.end())
          s.also_on.push_back(t.on);
    }
  }
  return out;
}

namespace {

// Whether a support or shell lies along the straight between its ends: its
// centre, a shell's end centres.
bool lies_along(const Standing& s, const Value& part) {
  const auto x = axis_of(part);
  if (!x) return false;
  const std::vector<Point3> at = s.kind == Dependant::Shell ? circle_centres(s.top) : std::vector<Point3>{s.at};
  return !at.empty() && std::all_of(at.begin(), at.end(), [&](const Point3& p) {
    const double t = x->along(p);
    return x->holds(p) && t >= -host::tol::typed && t <= x->length + host::tol::typed;
  });
}

}  // namespace

bool stands_on_instead(const Standing& s, const Value& part, const std::vector<Standing>& now) {
  if (std::any_of(now.begin(), now.end(), [&](const Standing& t) {
        return t.kind == s.kind && t.top == s.top && (s.kind != Dependant::Nozzle || t.punched == s.punched);
      }))
    return true;
  return (s.kind == Dependant::Support || s.kind == Dependant::Shell) && lies_along(s, part);
}

std::vector<std::pair<Point3, Value>> joined_at_ends(const Value& part, const List& except) {
  std::vector<std::pair<Point3, Value>> out;
  List not_these = except;
  not_these.push_back(part);
  // Its ends are centres of its circles: where no plant part placed after it
  // meets one of those, its faces need not be read.
  const std::vector<Point3> centres = circle_centres(part);
  const auto x = axis_between(centres);
  const double lever = x ? x->length : 0;
  const std::uint64_t own = placed_order(part);
  // What may_meet_at asks about is read back already: its kind is read as it stands.
  const auto placed_after = [&](const Value& o) { return placed_order(o) > own && !kind_of(o, Reading::Everything).empty(); };
  if (!may_meet_at(centres, not_these, lever, host::tol::point, placed_after)) return out;
  const std::vector<Point3> ends = end_points(part);
  const std::vector<Value> met = parts_meeting_at(ends, not_these, lever);
  for (std::size_t i = 0; i < met.size(); ++i)
    if (!met[i].is_nil() && !is_screw(met[i]) && !kind_of(met[i]).empty() && placed_on(met[i], part))
      out.emplace_back(ends[i], met[i]);
  return out;
}

bool has_end_like(const Value& part, const Value& before, const Point3& p, double lever) {
  std::optional<double> was;
  for (const Circle& c : end_circles(before))
    if (host::positions_meet(c.centre, p, lever)) was = c.radius;
  const std::vector<Circle> ends = end_circles(part);
  return std::any_of(ends.begin(), ends.end(), [&](const Circle& e) {
    return host::positions_meet(e.centre, p, lever) && (!was || oli::sd_num_equal_p(e.radius, *was, host::tol::typed));
  });
}

std::function<std::vector<std::string>()> judge_reshape(const List& parts) {
  struct Before {
    Value part;
    std::optional<Axis> axis;
    std::vector<std::pair<Point3, Value>> joined;  // the parts met at its ends
    std::vector<Circle> ends;
  };
  std::vector<Before> before;
  for (const Value& p : parts) {
    const Rounds r = rounds_of(p);
    before.push_back({p, axis_of(r), joined_at_ends(p, parts), end_circles(r)});
  }
  return [deps = standing_on(parts), before, parts] {
    const std::vector<Standing> now = standing_on(parts);
    std::vector<std::string> lines;
    for (const Standing& s : deps) {
      if (follow(Edit::Reshape, s.kind) != Follow::Kept) continue;
      // What names its straight by "Id" lies along it still.
      const bool stands = std::any_of(now.begin(), now.end(), [&](const Standing& t) {
        return t.kind == s.kind && t.top == s.top && t.on == s.on && (!s.punched || t.punched);
      }) && (!axis_of(s.on) || (s.kind != Dependant::Support && s.kind != Dependant::Shell) || lies_along(s, s.on));
      if (!stands) lines.push_back(described(s) + ": it would not stand on the part reshaped");
    }
    for (const Before& b : before) {
      // On a straight what stands round it needs its axis and outside as they were.
      const Rounds r = rounds_of(b.part);
      const auto x = b.axis ? axis_of(r) : std::nullopt;
      const bool same_pipe = !b.axis || (x && x->holds(b.axis->a) && x->holds(b.axis->b) &&
                                          oli::sd_num_equal_p(x->radius, b.axis->radius, host::tol::typed));
      if (!same_pipe)
        for (const Standing& s : deps)
          if (s.on == b.part && s.kind != Dependant::Dimension && s.kind != Dependant::Bolting &&
              follow(Edit::Reshape, s.kind) == Follow::Kept)
            lines.push_back(described(s) + ": the pipe under it would change");
      const std::vector<Circle> ends = end_circles(r);
      for (const auto& joint : b.joined) {
        const host::Point3& at = joint.first;  // no structured binding: the lambdas below take it
        const auto& met = joint.second;
        const auto was = std::find_if(b.ends.begin(), b.ends.end(), [&](const Circle& c) { return oli::sd_vec_equal_p(c.centre, at); });
        if (std::none_of(ends.begin(), ends.end(), [&](const Circle& c) {
              return oli::sd_vec_equal_p(c.centre, at) &&
                     (was == b.ends.end() || oli::sd_num_equal_p(c.radius, was->radius, host::tol::typed));
            }))
          lines.push_back(host::format("the part '~a' at an end of '~a': that end would move or change its size",
                                       {Value(path_of(met)), Value(path_of(b.part))}));
      }
    }
    if (lines.empty()) return std::vector<std::string>{};
    return std::vector<std::string>{refusal_text(Edit::Reshape, lines)};
  };
}

std::optional<Standing> straight_under(const Value& top, Dependant kind) {
  const List own = parts_of(top);
  std::vector<std::pair<Point3, Point3>> boxes;
  for (const Value& p : own)
    if (const auto b = oli::sd_inq_loose_box(p)) boxes.push_back(*b);
  if (boxes.empty()) return std::nullopt;
  List straights;
  for (const Value& p : parts_below(oli::sd_pathname_to_obj("/")))
    if (std::find(own.begin(), own.end(), p) == own.end() && kind_of(p) == "STRAIGHT")
      if (const auto b = oli::sd_inq_loose_box(p))
        if (std::any_of(boxes.begin(), boxes.end(), [&](const auto& x) { return host::boxes_overlap(*b, x); }))
          straights.push_back(p);
  for (Standing& s : standing_on(straights))
    if (s.kind == kind && s.top == top) return std::move(s);
  return std::nullopt;
}

std::vector<Standing> bolting_on(const List& parts) {
  std::vector<Standing> out;
  std::vector<Base> bases;
  for (const Value& p : parts)
    if (has_screw_holes(kind_of(p))) bases.push_back({p, std::nullopt, face_circles(p)});
  if (bases.empty()) return out;
  for (const Value& o : parts_below(oli::sd_pathname_to_obj("/"), Reading::Everything))
    if (is_screw(o)) add_bolting(o, bases, out);
  for (Standing& s : out)
    for (const Standing& t : out)
      if (t.top == s.top && t.on != s.on && std::find(s.also_on.begin(), s.also_on.end(), t.on) == s.also_on.end())
        s.also_on.push_back(t.on);
  return out;
}

std::string described(const Standing& s) {
  const Value what = s.kind == Dependant::Bolting && !s.also_on.empty() ? s.also_on.front() : s.top;
  switch (s.kind) {
    case Dependant::Branch:
      return host::format("the part '~a' at an end of '~a'", {Value(path_of(s.top)), Value(path_of(s.on))});
    case Dependant::Bolting: {
      if (s.also_on.empty()) return host::format("the bolts and nuts of '~a'", {Value(path_of(s.on))});
      std::string a = path_of(s.on), b = path_of(what);
      if (b < a) std::swap(a, b);
      return host::format("the bolts and nuts of '~a' and '~a'", {Value(a), Value(b)});
    }
    default:
      return host::format("~a '~a' on '~a'",
                          {Value(std::string(dependant_name(s.kind))), Value(path_of(s.top)), Value(path_of(s.on))});
  }
}

bool refuse_edit(Edit e, const std::vector<std::string>& lines) {
  if (lines.empty()) return false;
  host::show_refusal(refusal_text(e, lines));
  return true;
}

std::string refusal_text(Edit e, const std::vector<std::string>& lines) {
  std::string name(edit_name(e));
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  std::string text = host::format("~a is refused: what stands on the parts cannot follow it !", {Value(name)});
  std::vector<std::string> seen;
  for (const std::string& l : lines) {
    if (std::find(seen.begin(), seen.end(), l) != seen.end()) continue;
    seen.push_back(l);
    text += "\n- " + l;
  }
  return text;
}

Motion translation(const Point3& dir, double length) {
  const bool none = host::step_is_none(length);
  return {[none](const Point3&) { return none; },
          [dir, length](const Value& what) { elan::position_pa_translate(what, dir, length); }};
}

Motion rotation(const Point3& origin, const Point3& dir, double angle) {
  const Point3 far = oli::sd_vec_add(origin, dir);
  return {[origin, far](const Point3& p) { return host::position_on_line(p, origin, far); },
          [origin, dir, angle](const Value& what) { elan::position_pa_rotate_pt_dir(what, origin, dir, angle); }};
}

Carried carried_with(Edit e, const List& parts, const Motion& m, const List& reshaped) {
  Carried c;
  std::set<std::uint64_t> moving, kept;
  List moving_parts = parts;  // what a part met at an end may be, and move with them
  for (const Value& p : parts) moving.insert(handle(p).obj);
  for (const Value& p : reshaped) kept.insert(handle(p).obj);
  const auto moves = [&](const Value& v) { return moving.count(handle(v).obj) > 0; };
  std::vector<Standing> bolting;
  List frontier = parts;
  while (!frontier.empty()) {
    List next;
    for (Standing& s : standing_on(frontier)) {
      if (moves(s.top) || kept.count(handle(s.top).obj)) continue;
      if (s.kind == Dependant::Bolting) {
        bolting.push_back(std::move(s));
        continue;
      }
      if (follow(e, s.kind) != Follow::Carried) {
        c.refusals.push_back(described(s) + ": it would stay behind");
        continue;
      }
      // A dimension moves by its blocks, and the host's dimension with them.
      if (s.kind == Dependant::Dimension) {
        for (const Value& p : s.parts)
          if (moving.insert(handle(p).obj).second) c.tops.push_back(p);
        continue;
      }
      c.tops.push_back(s.top);
      moving.insert(handle(s.top).obj);
      for (const Value& p : s.parts) {
        moving.insert(handle(p).obj);
        moving_parts.push_back(p);
        next.push_back(p);
      }
    }
    // What meets an end the motion moves stands on a branch of what moves.
    // Outside the table's own edits only plant parts are joined (a
    // designer's solid that happens to touch an end is no joint), and only
    // what was placed on the part moving stands on it.
    const bool joints_of_plant_only = e == Edit::Move;
    std::vector<Point3> ends;
    List at_part;
    for (const Value& p : frontier)
      if (!joints_of_plant_only || !kind_of(p).empty())
        for (const Point3& end : end_points(p))
        if (!m.keeps(end)) {
          ends.push_back(end);
          at_part.push_back(p);
        }
    List except = moving_parts;
    for (const Value& p : reshaped) except.push_back(p);
    double lever = 0;
    for (const Value& p : frontier)
      if (const auto x = axis_of(p)) lever = std::max(lever, x->length);
    const std::vector<Value> met = parts_meeting_at(ends, except, lever);
    for (std::size_t i = 0; i < met.size(); ++i) {
      // Bolts and nuts follow by what they go through.
      if (met[i].is_nil() || moves(met[i]) || kept.count(handle(met[i]).obj) || is_screw(met[i])) continue;
      if (joints_of_plant_only && (kind_of(met[i]).empty() || !placed_on(met[i], at_part[i]))) continue;
      Standing s;
      s.kind = Dependant::Branch;
      s.on = at_part[i];
      s.top = met[i];
      s.parts = List{met[i]};
      s.at = ends[i];
      if (follow(e, s.kind) == Follow::Carried) {
        c.tops.push_back(s.top);
        moving.insert(handle(s.top).obj);
        moving_parts.push_back(s.top);
        next.push_back(s.top);
      } else {
        c.refusals.push_back(described(s) + ": it would stay behind");
      }
    }
    frontier = std::move(next);
  }
  // Bolts and nuts follow when every part they go through moves.
  for (const Standing& s : bolting) {
    if (moves(s.top)) continue;
    const auto still = std::find_if(s.also_on.begin(), s.also_on.end(), [&](const Value& p) { return !moves(p); });
    if (moves(s.on) && still == s.also_on.end() && follow(e, s.kind) == Follow::Carried) {
      c.tops.push_back(s.top);
      moving.insert(handle(s.top).obj);
    } else {
      c.refusals.push_back(described(s) + (still == s.also_on.end()
                                               ? std::string(": they cannot follow")
                                               : ": they go through '" + path_of(*still) + "', which stays"));
    }
  }
  return c;
}

bool move_with(const List& parts, const Carried& c, const Motion& m) {
  const EditScope asked;  // the edit's own table answered for what moves
  List all = parts;
  for (const Value& t : c.tops) all.push_back(t);
  return frame2::guard([&] {
           m.apply(Value(all));
           return Value(true);
         }).ok;
}

namespace {

// The lines of the supports and nozzles of deps whose reach along the straight fails, and why.
std::vector<std::string> judged(Edit e, const std::vector<Standing>& deps,
                                const std::function<bool(const Standing&)>& fails, const std::string& why) {
  std::vector<std::string> out;
  for (const Standing& d : deps)
    if ((d.kind == Dependant::Support || d.kind == Dependant::Nozzle || d.kind == Dependant::Thermo ||
         d.kind == Dependant::Marker) &&
        follow(e, d.kind) != Follow::None && fails(d))
      out.push_back(described(d) + ": " + why);
  return out;
}

}  // namespace

std::vector<std::string> cut_through(Edit e, const std::vector<Standing>& deps, double s) {
  return judged(
      e, deps, [&](const Standing& d) { return s > d.from + host::tol::typed && s < d.to - host::tol::typed; },
      std::string(edit_name(e)) + " runs through it");
}

std::vector<std::string> left_without_pipe(Edit e, const std::vector<Standing>& deps, double lo, double hi) {
  return judged(
      e, deps, [&](const Standing& d) { return d.from < lo - host::tol::typed || d.to > hi + host::tol::typed; },
      "no pipe would be left under it");
}

std::vector<std::string> in_gap(Edit e, const std::vector<Standing>& deps, double gap_lo, double gap_hi) {
  return judged(
      e, deps,
      [&](const Standing& d) { return d.to > gap_lo + host::tol::typed && d.from < gap_hi - host::tol::typed; },
      "no pipe would be left under it");
}

namespace {

// How far a shell's ends lie from a point along a direction: nearest, farthest.
std::optional<std::pair<double, double>> shell_span(const Value& shell, const Point3& from, const Point3& dir) {
  const std::vector<Point3> ends = circle_centres(shell);
  if (ends.size() != 2) return std::nullopt;
  const double a = host::dot(oli::sd_vec_subtract(ends[0], from), dir),
               b = host::dot(oli::sd_vec_subtract(ends[1], from), dir);
  return std::pair{std::min(a, b), std::max(a, b)};
}

}  // namespace

List divide_shells(const std::vector<Standing>& deps, const Point3& foot, const Point3& normal) {
  List made;
  auto& model = host::model();
  for (const Standing& d : deps) {
    if (d.kind != Dependant::Shell) continue;
    const auto span = shell_span(d.top, foot, normal);
    // Only a shell the plane crosses between its ends.
    if (!span || span->first >= -host::tol::typed * oli::sd_vec_length(normal) ||
        span->second <= host::tol::typed * oli::sd_vec_length(normal))
      continue;
    List pieces;
    if (!frame2::guard([&] {
           pieces = elan::section_plane(d.top, foot, normal);
           return Value(true);
         }).ok)
      continue;
    const host::Handle from = handle(d.top);
    const Value colour = fv::own_color(d.top);
    for (const Value& p : pieces) {
      const host::Handle to = handle(p);
      if (const host::AttrMap* attrs = model.attributes(from))
        for (const auto& [name, rec] : *attrs)
          if (!model.attribute(to, name)) model.attach_attribute(to, name, rec);
      frame2::guard_silent([&] {
        if (colour.is_point3()) elan_ui::set_part_inst_color(p, colour);
        elan_ui::part_prop_semi_transparent(p);
        return Value(true);
      });
      made.push_back(p);
    }
  }
  return made;
}

void take_gap_out_of_shells(const std::vector<Standing>& deps, const Point3& a, const Point3& b) {
  const Point3 n = oli::sd_vec_subtract(b, a);
  const double gap = oli::sd_vec_length(n);
  if (!host::piece_long_enough(gap)) return;
  std::vector<Standing> shells;
  for (const Standing& d : deps)
    if (d.kind == Dependant::Shell) shells.push_back(d);
  for (const Point3& at : {a, b}) {
    const List made = divide_shells(shells, at, n);
    for (const Value& p : made) {
      Standing s;
      s.kind = Dependant::Shell;
      s.top = p;
      shells.push_back(std::move(s));
    }
  }
  for (const Standing& s : shells) {
    const std::vector<Point3> ends = circle_centres(s.top);
    if (ends.size() != 2) continue;
    const double t = host::dot(oli::sd_vec_subtract(oli::sd_vec_scale(oli::sd_vec_add(ends[0], ends[1]), 0.5), a), n) / gap;
    if (t > 0 && t < gap)
      frame2::guard([&] {
        elan::delete_3d(s.top);
        return Value(true);
      });
  }
}

EndMove end_moves(Edit e, const Value& straight, const Point3& end, const Point3& dir, double shift) {
  EndMove out;
  const std::vector<Point3> ends = circle_centres(straight);
  if (ends.size() != 2) return out;
  const bool near_first = host::positions_meet(ends[0], end, 0) ||
                          oli::sd_vec_length(oli::sd_vec_subtract(ends[0], end)) <
                              oli::sd_vec_length(oli::sd_vec_subtract(ends[1], end));
  const Point3& near = near_first ? ends[0] : ends[1];
  const Point3& far = near_first ? ends[1] : ends[0];
  const double length = oli::sd_vec_length(oli::sd_vec_subtract(near, far));
  if (!host::piece_long_enough(length)) return out;
  const double grows = shift * host::dot(dir, oli::sd_vec_scale(oli::sd_vec_subtract(near, far), 1.0 / length));
  std::vector<Standing> staying, shells;
  for (Standing& s : standing_on(List{straight})) {
    if (s.kind == Dependant::Support && host::positions_meet(s.at, near, length))
      out.carried.push_back(s.top);
    else
      (s.kind == Dependant::Shell ? shells : staying).push_back(std::move(s));
  }
  // Along the straight from its first end centre: its near end is the one that moves.
  out.refusals = left_without_pipe(e, staying, near_first ? -grows : 0, near_first ? length : length + grows);
  out.shell_faces = shell_ends_at(shells, near);
  return out;
}

void join_shells(const std::vector<Standing>& onto, const std::vector<Standing>& taken, const Point3& inner,
                 const Point3& dir) {
  std::vector<Standing> first;
  for (const Standing& s : onto)
    if (s.kind == Dependant::Shell) first.push_back(s);
  const List faces = shell_ends_at(first, inner);
  if (faces.size() != 1) return;
  // The taken shells beyond the inner end, and how far the farthest reaches.
  double reach = 0;
  List gone;
  for (const Standing& s : taken) {
    if (s.kind != Dependant::Shell) continue;
    const auto span = shell_span(s.top, inner, dir);
    if (!span || span->first < -host::tol::typed) continue;
    reach = std::max(reach, span->second);
    gone.push_back(s.top);
  }
  if (gone.empty() || !host::piece_long_enough(reach)) return;
  frame2::guard([&] {
    k2_ui::move_faces(faces.front(), dir, reach);
    elan::delete_3d(Value(gone));
    return Value(true);
  });
}

List shell_ends_at(const std::vector<Standing>& deps, const Point3& end) {
  List faces;
  for (const Standing& d : deps) {
    if (d.kind != Dependant::Shell) continue;
    List planes;
    frame2::guard_silent([&] {
      planes = oli::get_selection_in_part(host::SelType::Plane, d.top);
      return Value(true);
    });
    for (const Value& f : planes)
      for (const Value& c : oli::get_selection_by_face(host::SelType::Circle3d, f))
        if (const auto g = oli::sd_inq_geo_props(c, host::Space::global());
            g && host::positions_meet(g->center, end) && std::find(faces.begin(), faces.end(), f) == faces.end())
          faces.push_back(f);
  }
  return faces;
}

List follow_into(const std::vector<Standing>& deps, const Value& from, const Value& to) {
  if (from == to || !oli::sd_inq_assembly_p(to)) return {};
  List moved;
  for (const Standing& d : deps)
    if ((d.kind == Dependant::Support || d.kind == Dependant::Nozzle || d.kind == Dependant::Thermo) &&
        oli::sd_inq_parent_obj(d.top) == from && std::find(moved.begin(), moved.end(), d.top) == moved.end())
      moved.push_back(d.top);
  // What was placed on a nozzle's end in that run (its branch) goes with it, and what stands on that.
  List branch;
  for (const Value& t : moved)
    if (std::any_of(deps.begin(), deps.end(), [&](const Standing& d) { return d.kind == Dependant::Nozzle && d.top == t; }))
      branch.push_back(t);
  for (std::size_t i = 0; i < branch.size(); ++i)
    for (const auto& [end, met] : joined_at_ends(branch[i], {}))
      if (oli::sd_inq_parent_obj(met) == from && std::find(moved.begin(), moved.end(), met) == moved.end()) {
        moved.push_back(met);
        branch.push_back(met);
      }
  for (const Standing& d : standing_on(branch))
    if (d.kind == Dependant::Support && oli::sd_inq_parent_obj(d.top) == from &&
        std::find(moved.begin(), moved.end(), d.top) == moved.end())
      moved.push_back(d.top);
  List went;
  for (const Value& t : moved)
    if (frame2::guard([&] {
          elan::change_pa_owner(to, t);
          return Value(true);
        }).ok)
      went.push_back(t);
  return went;
}

namespace {

// The corner a dimension of a straight measures to at an end: an elbow's
// corner there, else the end's centre.
Point3 corner_at(const Value& straight, const Point3& end) {
  const Connected n = find_connected(end, straight);
  if (!n.part.is_nil() && kind_of(n.part) == "ELBOW")
    if (const auto arc = bend_arc(n.part); arc && arc->has_corner()) return arc->corner(arc->is_end(end));
  return end;
}

}  // namespace

List remeasure(const std::vector<Standing>& deps) {
  List done;
  const EditScope asked;  // the blocks follow the straight the table answered for
  for (const Standing& d : deps) {
    if (d.kind != Dependant::Dimension || std::find(done.begin(), done.end(), d.top) != done.end()) continue;
    const auto x = axis_of(d.on);
    const auto m = measured(d.top);
    if (!x || !m) continue;
    // The blocks in their order along the axis go to the corners in theirs.
    std::array<Point3, 2> corners{corner_at(d.on, x->a), corner_at(d.on, x->b)};
    if (x->along(corners[0]) > x->along(corners[1])) std::swap(corners[0], corners[1]);
    const bool first_low = x->along(m->at[0]) <= x->along(m->at[1]);
    for (std::size_t i = 0; i < 2; ++i) {
      const Point3 shift = oli::sd_vec_subtract(corners[(i == 0) == first_low ? 0 : 1], m->at[i]);
      const double len = oli::sd_vec_length(shift);
      if (len <= host::tol::point) continue;
      frame2::guard([&] {
        elan::position_pa_translate(m->blocks[i], oli::sd_vec_scale(shift, 1.0 / len), len);
        return Value(true);
      });
    }
    // Two dimensions between the same corners now (a union's) are one.
    const auto now = measured(d.top);
    const bool twice = now && std::any_of(done.begin(), done.end(), [&](const Value& other) {
      const auto o = measured(other);
      return o && ((host::positions_meet(o->at[0], now->at[0]) && host::positions_meet(o->at[1], now->at[1])) ||
                   (host::positions_meet(o->at[0], now->at[1]) && host::positions_meet(o->at[1], now->at[0])));
    });
    if (twice) {
      frame2::guard([&] {
        doc3d::doc3d_delete_anno(d.top);
        elan::delete_3d(Value(m->blocks));
        return Value(true);
      });
      continue;
    }
    const Value v = oli::sd_inq_3d_annotation_value(d.top);
    if (v.is_number())
      frame2::guard([&] {
        const double whole = host::whole_typed_length(host::snap_measured(v.as_number()));
        doc3d::doc3d_edit_anno_text(d.top, host::format("~a", {Value(static_cast<long long>(whole))}), false);
        return Value(true);
      });
    done.push_back(d.top);
  }
  return done;
}

List remeasure_on(const List& straights) {
  // A dimension is an annotation: a model without any has nothing to measure again.
  if (host::model().annotations().empty()) return {};
  return remeasure(standing_on(straights));
}

void stand_on(const List& parts, const Value& part) {
  const Value id = oli::sd_inq_obj_sysid(part);
  if (!id.is_text()) return;
  auto& model = host::model();
  for (const Value& p : parts)
    for (const char* mark : {"FV_GUIDE", "FV_ANCHOR", "FV_ISO"}) {
      const host::AttrRecord* rec = model.attribute(handle(p), mark);
      if (!rec || oli::sd_inq_item_attribute(p, mark, "Id") == id) continue;
      host::PList values = rec->values;
      for (auto& kv : values)
        if (kv.first == Value("Id")) kv.second = id;
      oli::sd_attach_item_attribute(p, mark, std::move(values),
                                    {.contents = true, .on_copy = rec->on_copy, .filing = rec->filing});
    }
}

}  // namespace fv
