#include "host/geom/sketch.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAlgoAPI_Section.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRep_Builder.hxx>
#include <BRepLib.hxx>
#include <ElCLib.hxx>
#include <GCPnts_QuasiUniformDeflection.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Line.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Wire.hxx>
#include <fmt/format.h>
#include <gp_Ax2.hxx>
#include <gp_Dir.hxx>
#include <gp_Lin.hxx>
#include <gp.hxx>
#include <gp_Circ.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "host/error.hpp"
#include "host/geom/frame.hpp"
#include "host/nearest.hpp"
#include "host/vec.hpp"
#include "ops_internal.hpp"
#include "profile_check.hpp"

namespace host::geom {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2 * std::numbers::pi;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Chordal deviation of the lines that stand in for section curves other than
// lines and circles.
constexpr double kSectionDeflection = 1e-3;

Point2 operator+(const Point2& a, const Point2& b) { return {a.x + b.x, a.y + b.y}; }
Point2 operator-(const Point2& a, const Point2& b) { return {a.x - b.x, a.y - b.y}; }
Point2 operator-(const Point2& a) { return {-a.x, -a.y}; }
Point2 operator*(const Point2& a, double f) { return {a.x * f, a.y * f}; }
double len(const Point2& a) { return std::hypot(a.x, a.y); }
double dist(const Point2& a, const Point2& b) { return len(a - b); }
Point2 unit(const Point2& a) { return a * (1.0 / len(a)); }
// a turned a quarter counter-clockwise.
Point2 perp(const Point2& a) { return {-a.y, a.x}; }
bool same(const Point2& a, const Point2& b) { return dist(a, b) <= tol::point; }
bool finite(const Point2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Angle in [0, 2pi).
double norm_angle(double a) {
  double r = std::fmod(a, kTwoPi);
  if (r < 0) r += kTwoPi;
  if (r >= kTwoPi) r = 0;
  return r;
}
double angle_of(const Point2& d) { return norm_angle(std::atan2(d.y, d.x)); }
Point2 polar(const Point2& c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }

std::string pt(const Point2& p) { return fmt::format("({}, {})", p.x, p.y); }

[[noreturn]] void fail(const std::string& text) { throw ActionError(text); }

void check_finite(const Point2& p, const char* op) {
  if (!finite(p)) fail(fmt::format("{}: the point is not finite", op));
}

// A line or circle without ends: the carrier of an element.
struct Carrier {
  bool line = true;
  Point2 p, d;  // line: a point and the unit direction
  Point2 c;     // circle: centre and radius
  double r = 0;
};

std::optional<Carrier> carrier_of(const Element& e) {
  switch (e.kind) {
    case ElementKind::Line: return Carrier{true, e.start, unit(e.end - e.start), {}, 0};
    case ElementKind::InfiniteLine: return Carrier{true, e.start, e.direction, {}, 0};
    case ElementKind::Arc:
    case ElementKind::Circle: return Carrier{false, {}, {}, e.centre, e.radius};
    default: return std::nullopt;
  }
}

std::vector<Point2> line_circle(const Carrier& l, const Carrier& c) {
  const Point2 foot = l.p + l.d * dot(c.c - l.p, l.d);
  const double h = dist(foot, c.c);
  if (std::abs(h - c.r) <= tol::point) return {foot};
  if (h > c.r) return {};
  const double k = std::sqrt(c.r * c.r - h * h);
  return {foot - l.d * k, foot + l.d * k};
}

// The crossings of two carriers (unordered); a tangent point once.
std::vector<Point2> hits(const Carrier& a, const Carrier& b) {
  if (a.line && b.line) {
    const double den = cross(a.d, b.d);
    if (std::abs(den) <= tol::angle_sine) return {};
    return {a.p + a.d * (cross(b.p - a.p, b.d) / den)};
  }
  if (a.line) return line_circle(a, b);
  if (b.line) return line_circle(b, a);
  const double d = dist(a.c, b.c);
  if (d <= tol::point) return {};
  const Point2 e = (b.c - a.c) * (1.0 / d);
  if (std::abs(d - (a.r + b.r)) <= tol::point) return {a.c + e * a.r};
  if (std::abs(d - std::abs(a.r - b.r)) <= tol::point) return {a.r >= b.r ? a.c + e * a.r : a.c - e * a.r};
  if (d > a.r + b.r || d < std::abs(a.r - b.r)) return {};
  const double x = (d * d + a.r * a.r - b.r * b.r) / (2 * d);
  const double h = std::sqrt(std::max(0.0, a.r * a.r - x * x));
  const Point2 m = a.c + e * x;
  return {m + perp(e) * h, m - perp(e) * h};
}

// Sign of an arc's sweep: +1 counter-clockwise.
double sense(const Element& e) { return e.sweep < 0 ? -1.0 : 1.0; }

// How far q lies along an arc from its start, in its drawing sense, [0, 2pi).
double arc_offset(const Element& e, const Point2& q) {
  return norm_angle(sense(e) * (angle_of(q - e.centre) - e.start_angle));
}

// The distance from q to what is drawn of a line, arc, circle or infinite line.
double distance_to(const Element& e, const Point2& q) {
  switch (e.kind) {
    case ElementKind::Line: {
      const double l = dist(e.start, e.end);
      const Point2 d = (e.end - e.start) * (1.0 / l);
      const double t = std::clamp(dot(q - e.start, d), 0.0, l);
      return dist(q, e.start + d * t);
    }
    case ElementKind::InfiniteLine: return std::abs(cross(q - e.start, e.direction));
    case ElementKind::Circle: return std::abs(dist(q, e.centre) - e.radius);
    case ElementKind::Arc:
      if (arc_offset(e, q) <= std::abs(e.sweep)) return std::abs(dist(q, e.centre) - e.radius);
      return std::min(dist(q, e.start), dist(q, e.end));
    default: return dist(q, e.start);
  }
}

bool open_edge(const Element& e) { return e.kind == ElementKind::Line || e.kind == ElementKind::Arc; }
bool profile_edge(const Element& e) {
  return !e.construction &&
         (e.kind == ElementKind::Line || e.kind == ElementKind::Arc || e.kind == ElementKind::Circle);
}

// The unit tangent of a line or arc at one of its ends, pointing into the
// element (away from that end).
Point2 tangent_away(const Element& e, bool at_start) {
  if (e.kind == ElementKind::Line) {
    const Point2 d = unit(e.end - e.start);
    return at_start ? d : -d;
  }
  const Point2 p = at_start ? e.start : e.end;
  const Point2 t = perp(unit(p - e.centre)) * sense(e);  // drawing direction at p
  return at_start ? t : -t;
}

Element make_arc(const Point2& c, double r, const Point2& start, const Point2& end, double sweep) {
  Element e;
  e.kind = ElementKind::Arc;
  e.centre = c;
  e.radius = r;
  e.start = start;
  e.end = end;
  e.start_angle = angle_of(start - c);
  e.sweep = sweep;
  return e;
}

// ---------------------------------------------------------------------------
// Profile analysis

struct LoopEdge {
  std::size_t elem;
  bool forward;  // traversed from the element's start to its end
};

struct Loop {
  std::vector<LoopEdge> edges;
  double area = 0;  // signed, in traversal order
  ElementId min_id = 0;
};

struct Analysis {
  std::vector<Point2> nodes;
  std::vector<int> start_node, end_node;  // per element index; -1 when none
  std::vector<Loop> loops;
  struct Region {
    std::size_t outer;
    std::vector<std::size_t> holes;
  };
  std::vector<Region> regions;  // in face order
};

// The counter-clockwise angular interval [a0, a0 + length] of an arc or circle.
std::pair<double, double> ccw_interval(const Element& e) {
  if (e.kind == ElementKind::Circle) return {e.start_angle, kTwoPi};
  if (e.sweep > 0) return {e.start_angle, e.sweep};
  return {norm_angle(e.start_angle + e.sweep), -e.sweep};
}

// The area term (1/2 of the integral of x dy - y dx) of a circle piece run
// counter-clockwise from angle a0 through the angle l.
double ccw_arc_area(const Point2& c, double r, double a0, double l) {
  const double a1 = a0 + l;
  return 0.5 * (r * r * l + r * (c.x * (std::sin(a1) - std::sin(a0)) - c.y * (std::cos(a1) - std::cos(a0))));
}

class Analyser {
public:
  explicit Analyser(const std::vector<Element>& elems) : el_(elems) {}

  Analysis run() {
    const std::size_t n = el_.size();
    an_.start_node.assign(n, -1);
    an_.end_node.assign(n, -1);
    std::vector<bool> alive(n, false);
    for (std::size_t i = 0; i < n; ++i) {
      const Element& e = el_[i];
      if (!profile_edge(e)) continue;
      check_element(e);
      if (e.kind == ElementKind::Circle) {
        Loop lp;
        lp.edges.push_back({i, true});
        an_.loops.push_back(lp);
        continue;
      }
      an_.start_node[i] = node(e.start);
      an_.end_node[i] = node(e.end);
      if (an_.start_node[i] == an_.end_node[i]) fail(fmt::format("profile: the ends of a 2D element coincide at {}", pt(e.start)));
      alive[i] = true;
    }
    prune(alive);
    walk(alive);
    check_crossings();
    nest();
    return std::move(an_);
  }

private:
  void check_element(const Element& e) {
    if (e.kind == ElementKind::Line && dist(e.start, e.end) <= tol::point)
      fail(fmt::format("profile: a line of zero length at {}", pt(e.start)));
    if ((e.kind == ElementKind::Arc || e.kind == ElementKind::Circle) && e.radius <= tol::point)
      fail(fmt::format("profile: a circle or arc of zero radius at {}", pt(e.centre)));
    if (e.kind == ElementKind::Arc && std::abs(e.sweep) * e.radius <= tol::point)
      fail(fmt::format("profile: an arc of zero length at {}", pt(e.start)));
  }

  int node(const Point2& p) {
    for (std::size_t k = 0; k < an_.nodes.size(); ++k)
      if (same(an_.nodes[k], p)) return static_cast<int>(k);
    an_.nodes.push_back(p);
    return static_cast<int>(an_.nodes.size() - 1);
  }

  // Removes open chains: edges with an end that no other edge shares.
  void prune(std::vector<bool>& alive) {
    std::vector<int> degree(an_.nodes.size(), 0);
    for (std::size_t i = 0; i < el_.size(); ++i)
      if (alive[i]) ++degree[an_.start_node[i]], ++degree[an_.end_node[i]];
    bool changed = true;
    while (changed) {
      changed = false;
      for (std::size_t i = 0; i < el_.size(); ++i) {
        if (!alive[i]) continue;
        if (degree[an_.start_node[i]] == 1 || degree[an_.end_node[i]] == 1) {
          alive[i] = false;
          --degree[an_.start_node[i]];
          --degree[an_.end_node[i]];
          changed = true;
        }
      }
    }
    for (std::size_t k = 0; k < degree.size(); ++k)
      if (degree[k] > 2) fail(fmt::format("profile: more than two 2D elements meet at {}", pt(an_.nodes[k])));
  }

  // Follows each remaining cycle from its oldest element in that element's
  // drawing direction.
  void walk(const std::vector<bool>& alive) {
    std::vector<std::vector<std::size_t>> at(an_.nodes.size());
    for (std::size_t i = 0; i < el_.size(); ++i)
      if (alive[i]) at[an_.start_node[i]].push_back(i), at[an_.end_node[i]].push_back(i);
    std::vector<bool> seen(el_.size(), false);
    for (std::size_t first = 0; first < el_.size(); ++first) {
      if (!alive[first] || seen[first]) continue;
      Loop lp;
      const int home = an_.start_node[first];
      std::size_t cur = first;
      bool fwd = true;
      while (true) {
        seen[cur] = true;
        lp.edges.push_back({cur, fwd});
        const int end = fwd ? an_.end_node[cur] : an_.start_node[cur];
        if (end == home) break;
        const auto& pair = at[end];  // exactly two after pruning
        const std::size_t next = pair[0] == cur ? pair[1] : pair[0];
        fwd = an_.start_node[next] == end;
        cur = next;
      }
      an_.loops.push_back(std::move(lp));
    }
  }

  // True when q lies on the element within tolerance.
  bool on(std::size_t i, const Point2& q) const { return distance_to(el_[i], q) <= tol::point; }

  bool shares_node_at(std::size_t a, std::size_t b, const Point2& q) const {
    for (int na : {an_.start_node[a], an_.end_node[a]}) {
      if (na < 0 || (na != an_.start_node[b] && na != an_.end_node[b])) continue;
      if (same(an_.nodes[na], q)) return true;
    }
    return false;
  }

  // Two pieces of the same carrier overlapping along more than a point.
  bool overlap(std::size_t ia, std::size_t ib) const {
    const Element& a = el_[ia];
    const Element& b = el_[ib];
    if (a.kind == ElementKind::Line && b.kind == ElementKind::Line) {
      const Point2 d = unit(a.end - a.start);
      if (std::abs(cross(d, unit(b.end - b.start))) > tol::angle_sine) return false;
      if (std::abs(cross(b.start - a.start, d)) > tol::point) return false;
      const double l = dist(a.start, a.end);
      double t0 = dot(b.start - a.start, d), t1 = dot(b.end - a.start, d);
      if (t0 > t1) std::swap(t0, t1);
      return std::min(l, t1) - std::max(0.0, t0) > tol::point;
    }
    if (a.kind == ElementKind::Line || b.kind == ElementKind::Line) return false;
    if (!same(a.centre, b.centre) || std::abs(a.radius - b.radius) > tol::point) return false;
    if (a.kind == ElementKind::Circle || b.kind == ElementKind::Circle) return true;
    // Two arcs of one circle: they overlap when an end or the middle of one
    // lies inside the other.
    const double ta = tol::point / a.radius;
    auto inside = [&](const Element& arc, const Point2& q) {
      const double off = arc_offset(arc, q);
      return off > ta && off < std::abs(arc.sweep) - ta;
    };
    auto mid = [](const Element& arc) { return arc.point_at(arc.start_angle + arc.sweep / 2); };
    return inside(a, b.start) || inside(a, b.end) || inside(b, a.start) || inside(b, a.end) ||
           inside(a, mid(b)) || inside(b, mid(a));
  }

  // Loops may meet only where consecutive elements share their end.
  void check_crossings() const {
    std::vector<std::size_t> all;
    for (const Loop& lp : an_.loops)
      for (const LoopEdge& e : lp.edges) all.push_back(e.elem);
    std::sort(all.begin(), all.end());
    for (std::size_t x = 0; x < all.size(); ++x) {
      for (std::size_t y = x + 1; y < all.size(); ++y) {
        const std::size_t a = all[x], b = all[y];
        if (overlap(a, b)) fail(fmt::format("profile: 2D elements overlap near {}", pt(el_[b].start)));
        for (const Point2& q : hits(*carrier_of(el_[a]), *carrier_of(el_[b]))) {
          if (!on(a, q) || !on(b, q) || shares_node_at(a, b, q)) continue;
          fail(fmt::format("profile: the profile crosses or touches itself at {}", pt(q)));
        }
      }
    }
  }

  // The node positions a loop edge runs between, in the element's drawing order.
  Point2 start_pos(std::size_t i) const { return an_.start_node[i] < 0 ? el_[i].start : an_.nodes[an_.start_node[i]]; }
  Point2 end_pos(std::size_t i) const { return an_.end_node[i] < 0 ? el_[i].end : an_.nodes[an_.end_node[i]]; }

  double signed_area(const Loop& lp) const {
    double a = 0;
    for (const LoopEdge& le : lp.edges) {
      const Element& e = el_[le.elem];
      if (e.kind == ElementKind::Line) {
        const Point2 p = le.forward ? start_pos(le.elem) : end_pos(le.elem);
        const Point2 q = le.forward ? end_pos(le.elem) : start_pos(le.elem);
        a += 0.5 * cross(p, q);
      } else {
        const auto [a0, l] = ccw_interval(e);
        const double ccw = ccw_arc_area(e.centre, e.radius, a0, l);
        const bool runs_ccw = e.kind == ElementKind::Circle ? le.forward : (le.forward == (e.sweep > 0));
        a += runs_ccw ? ccw : -ccw;
      }
    }
    return a;
  }

  // Crossing number of the ray from q towards +u with the loop (half-open
  // rule on the v coordinate; arcs cut where they turn in v).
  bool inside(const Loop& lp, const Point2& q) const {
    int count = 0;
    auto piece = [&](const Point2& a, const Point2& b, auto&& x_at) {
      if ((a.y > q.y) != (b.y > q.y) && x_at() > q.x) ++count;
    };
    for (const LoopEdge& le : lp.edges) {
      const std::size_t i = le.elem;
      const Element& e = el_[i];
      if (e.kind == ElementKind::Line) {
        const Point2 a = start_pos(i), b = end_pos(i);
        piece(a, b, [&] { return a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y); });
        continue;
      }
      const auto [a0, l] = ccw_interval(e);
      Point2 from = e.kind == ElementKind::Circle ? e.start : (e.sweep > 0 ? start_pos(i) : end_pos(i));
      const Point2 last = e.kind == ElementKind::Circle ? e.start : (e.sweep > 0 ? end_pos(i) : start_pos(i));
      // Cut at the angles where v is extreme (pi/2 + k pi) inside (a0, a0 + l).
      double lo = a0;
      double k = std::floor((a0 - kPi / 2) / kPi) + 1;
      while (true) {
        const double cut = kPi / 2 + k * kPi;
        const bool final_piece = cut >= a0 + l;
        const double hi = final_piece ? a0 + l : cut;
        const Point2 to = final_piece ? last : polar(e.centre, e.radius, cut);
        const double side = std::cos((lo + hi) / 2) >= 0 ? 1.0 : -1.0;
        piece(from, to, [&] {
          const double dy = q.y - e.centre.y;
          return e.centre.x + side * std::sqrt(std::max(0.0, e.radius * e.radius - dy * dy));
        });
        if (final_piece) break;
        from = to;
        lo = hi;
        k += 1;
      }
    }
    return count % 2 == 1;
  }

  // A point on the loop: the middle of its oldest element.
  Point2 probe(const Loop& lp) const {
    const LoopEdge* oldest = &lp.edges.front();
    for (const LoopEdge& le : lp.edges)
      if (le.elem < oldest->elem) oldest = &le;
    const std::size_t i = oldest->elem;
    const Element& e = el_[i];
    if (e.kind == ElementKind::Line) return (start_pos(i) + end_pos(i)) * 0.5;
    if (e.kind == ElementKind::Circle) return e.point_at(e.start_angle + kPi);
    return e.point_at(e.start_angle + e.sweep / 2);
  }

  static void reverse(Loop& lp) {
    std::reverse(lp.edges.begin(), lp.edges.end());
    for (LoopEdge& le : lp.edges) le.forward = !le.forward;
    lp.area = -lp.area;
  }

  void nest() {
    auto& loops = an_.loops;
    const std::size_t n = loops.size();
    std::vector<Point2> probes(n);
    for (std::size_t i = 0; i < n; ++i) {
      Loop& lp = loops[i];
      lp.area = signed_area(lp);
      if (std::abs(lp.area) <= tol::point * tol::point)
        fail(fmt::format("profile: a closed loop without area near {}", pt(el_[lp.edges.front().elem].start)));
      lp.min_id = el_[lp.edges.front().elem].id;
      for (const LoopEdge& le : lp.edges) lp.min_id = std::min(lp.min_id, el_[le.elem].id);
      probes[i] = probe(lp);
    }
    std::vector<int> depth(n, 0);
    std::vector<std::vector<std::size_t>> containers(n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (i != j && inside(loops[j], probes[i])) containers[i].push_back(j), ++depth[i];
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return loops[a].min_id < loops[b].min_id; });
    std::vector<int> region_of(n, -1);
    for (std::size_t i : order) {
      if (depth[i] % 2 != 0) continue;
      if (loops[i].area < 0) reverse(loops[i]);
      region_of[i] = static_cast<int>(an_.regions.size());
      an_.regions.push_back({i, {}});
    }
    for (std::size_t i : order) {
      if (depth[i] % 2 == 0) continue;
      // The direct parent: the container one level up.
      int parent = -1;
      for (std::size_t j : containers[i])
        if (depth[j] == depth[i] - 1) parent = static_cast<int>(j);
      if (parent < 0 || region_of[parent] < 0) fail("profile: the loops cannot be nested");
      if (loops[i].area > 0) reverse(loops[i]);
      an_.regions[region_of[parent]].holes.push_back(i);
    }
  }

  const std::vector<Element>& el_;
  Analysis an_;
};

gp_Pnt to_gp(const Point3& p) { return gp_Pnt(p.x, p.y, p.z); }
gp_Dir to_gp_dir(const Point3& p) { return gp_Dir(p.x, p.y, p.z); }

}  // namespace

// ---------------------------------------------------------------------------
// Element

bool Element::is_edge() const {
  return kind == ElementKind::Line || kind == ElementKind::Circle || kind == ElementKind::Arc ||
         kind == ElementKind::InfiniteLine;
}

std::pair<double, double> Element::param_range() const {
  switch (kind) {
    case ElementKind::Line: return {0.0, dist(start, end)};
    case ElementKind::InfiniteLine: return {-kInf, kInf};
    case ElementKind::Arc: return {start_angle, start_angle + sweep};
    case ElementKind::Circle: return {start_angle, start_angle + kTwoPi};
    default: return {0.0, 0.0};
  }
}

Point2 Element::point_at(double s) const {
  switch (kind) {
    case ElementKind::Line: return start + unit(end - start) * s;
    case ElementKind::InfiniteLine: return start + direction * s;
    case ElementKind::Arc:
    case ElementKind::Circle: return polar(centre, radius, s);
    default: return start;
  }
}

std::vector<Point2> carrier_intersections(const Element& a, const Element& b) {
  const auto ca = carrier_of(a), cb = carrier_of(b);
  if (!ca || !cb) return {};
  std::vector<Point2> pts = hits(*ca, *cb);
  auto param = [&](const Point2& p) { return ca->line ? dot(p - ca->p, ca->d) : angle_of(p - ca->c); };
  std::stable_sort(pts.begin(), pts.end(), [&](const Point2& p, const Point2& q) { return param(p) < param(q); });
  return pts;
}

// ---------------------------------------------------------------------------
// Sketch: bookkeeping

Sketch Sketch::restore(std::vector<Element> elements, ElementId next_id) {
  ElementId last = 0;
  for (const Element& e : elements) {
    if (e.id <= last || e.id >= next_id) fail("sketch: the saved 2D elements are out of order");
    last = e.id;
  }
  Sketch s;
  s.elems_ = std::move(elements);
  s.next_id_ = next_id;
  return s;
}

const Element* Sketch::find(ElementId id) const {
  const std::size_t i = index_of(id);
  return i < elems_.size() ? &elems_[i] : nullptr;
}

std::size_t Sketch::index_of(ElementId id) const {
  auto it = std::lower_bound(elems_.begin(), elems_.end(), id, [](const Element& e, ElementId v) { return e.id < v; });
  return it != elems_.end() && it->id == id ? static_cast<std::size_t>(it - elems_.begin()) : elems_.size();
}

Element& Sketch::push(Element e) {
  // Whatever is drawn stays within the lengths of model space, so that what
  // is swept from it can be saved and read again.
  auto in = [](double x) { return std::isfinite(x) && std::abs(x) <= host::space::max_length; };
  if (!in(e.start.x) || !in(e.start.y) || !in(e.end.x) || !in(e.end.y) || !in(e.centre.x) || !in(e.centre.y) ||
      !in(e.radius))
    fail("sketch: " + host::outside_model_space("the 2D element"));
  e.id = next_id_++;
  elems_.push_back(std::move(e));
  return elems_.back();
}

bool Sketch::remove(ElementId id) {
  const std::size_t i = index_of(id);
  if (i >= elems_.size()) return false;
  elems_.erase(elems_.begin() + static_cast<std::ptrdiff_t>(i));
  return true;
}

// ---------------------------------------------------------------------------
// Sketch: creation

namespace {

Element make_line(const Point2& p, const Point2& q, GeometryMode mode) {
  Element e;
  e.kind = ElementKind::Line;
  e.start = p;
  e.end = q;
  e.construction = mode == GeometryMode::Construction;
  return e;
}

}  // namespace

ElementId Sketch::add_line(const Point2& p, const Point2& q, GeometryMode mode) {
  check_finite(p, "line");
  check_finite(q, "line");
  if (same(p, q)) fail("line: the two points coincide");
  return push(make_line(p, q, mode)).id;
}

ElementId Sketch::add_circle(const Point2& c, double r, GeometryMode mode) {
  check_finite(c, "circle");
  if (!std::isfinite(r) || r <= tol::point) fail("circle: the radius must be greater than zero");
  Element e;
  e.kind = ElementKind::Circle;
  e.centre = c;
  e.radius = r;
  e.start_angle = 0;
  e.sweep = kTwoPi;
  e.start = e.end = Point2{c.x + r, c.y};
  e.construction = mode == GeometryMode::Construction;
  return push(e).id;
}

ElementId Sketch::add_arc_center(const Point2& c, const Point2& p, const Point2& q, GeometryMode mode) {
  check_finite(c, "arc");
  check_finite(p, "arc");
  check_finite(q, "arc");
  const double r = dist(p, c);
  if (r <= tol::point) fail("arc: the start point lies on the centre");
  if (dist(q, c) <= tol::point) fail("arc: the end point lies on the centre");
  const Point2 end = c + unit(q - c) * r;
  if (same(end, p)) fail("arc: the start and end points coincide");
  Element e = make_arc(c, r, p, end, norm_angle(angle_of(end - c) - angle_of(p - c)));
  e.construction = mode == GeometryMode::Construction;
  return push(e).id;
}

ElementId Sketch::add_arc_three_points(const Point2& a, const Point2& b, const Point2& m, GeometryMode mode) {
  check_finite(a, "arc");
  check_finite(b, "arc");
  check_finite(m, "arc");
  if (same(a, b) || same(a, m) || same(b, m)) fail("arc: two of the three points coincide");
  const double turn = cross(m - a, b - m);  // > 0: a -> m -> b runs counter-clockwise
  if (std::abs(cross(unit(m - a), unit(b - a))) <= tol::angle_sine) fail("arc: the three points are collinear");
  // Circumcentre.
  const Point2 ab = b - a, am = m - a;
  const double den = 2 * cross(ab, am);
  const double lb = dot(ab, ab), lm = dot(am, am);
  const Point2 c = a + Point2{(am.y * lb - ab.y * lm) / den, (ab.x * lm - am.x * lb) / den};
  const double r = dist(a, c);
  const double ccw = norm_angle(angle_of(b - c) - angle_of(a - c));
  Element e = make_arc(c, r, a, b, turn > 0 ? ccw : ccw - kTwoPi);
  e.construction = mode == GeometryMode::Construction;
  return push(e).id;
}

ElementId Sketch::add_infinite_line(const Point2& p, const Point2& dir) {
  check_finite(p, "construction line");
  check_finite(dir, "construction line");
  if (len(dir) <= tol::point) fail("construction line: the direction has no length");
  Element e;
  e.kind = ElementKind::InfiniteLine;
  e.start = e.end = p;
  e.direction = unit(dir);
  e.construction = true;
  return push(e).id;
}

ElementId Sketch::add_horizontal_line(double v) { return add_infinite_line({0, v}, {1, 0}); }

std::vector<ElementId> Sketch::add_polygon(const std::vector<Point2>& points, GeometryMode mode) {
  if (points.size() < 2) fail("polygon: at least two points are needed");
  for (const Point2& p : points) check_finite(p, "polygon");
  std::vector<Point2> pts = points;
  const bool closed = pts.size() > 2 && same(pts.front(), pts.back());
  if (closed) {
    if (pts.size() < 4) fail("polygon: a closed polygon needs at least three corners");
    pts.back() = pts.front();
  }
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    if (same(pts[i], pts[i + 1])) fail(fmt::format("polygon: two consecutive points coincide at {}", pt(pts[i])));
  std::vector<ElementId> ids;
  for (std::size_t i = 0; i + 1 < pts.size(); ++i) ids.push_back(push(make_line(pts[i], pts[i + 1], mode)).id);
  return ids;
}

std::vector<ElementId> Sketch::add_rectangle(const Point2& c1, const Point2& c2, GeometryMode mode) {
  check_finite(c1, "rectangle");
  check_finite(c2, "rectangle");
  if (std::abs(c2.x - c1.x) <= tol::point || std::abs(c2.y - c1.y) <= tol::point)
    fail("rectangle: the width or height is zero");
  return add_polygon({c1, {c2.x, c1.y}, c2, {c1.x, c2.y}, c1}, mode);
}

ElementId Sketch::add_text(std::string text, const Point2& pos) {
  check_finite(pos, "text");
  Element e;
  e.kind = ElementKind::Text;
  e.start = e.end = pos;
  e.text = std::move(text);
  return push(e).id;
}

// ---------------------------------------------------------------------------
// Fillet

ElementId Sketch::fillet(const Point2& near, double r) {
  check_finite(near, "fillet");
  if (!std::isfinite(r) || r <= tol::point) fail("fillet: the radius must be greater than zero");

  struct End {
    std::size_t idx;
    bool at_start;
  };
  auto end_pt = [&](const End& e) { return e.at_start ? elems_[e.idx].start : elems_[e.idx].end; };
  auto usable = [&](const Element& e) { return open_edge(e) && !e.construction; };

  // The corner nearest to `near`: two real lines or arcs ending at one point
  // and meeting at an angle (a smooth join is no corner).
  host::Nearest<std::pair<End, End>> nearest;
  for (std::size_t i = 0; i < elems_.size(); ++i) {
    if (!usable(elems_[i])) continue;
    for (std::size_t j = i + 1; j < elems_.size(); ++j) {
      if (!usable(elems_[j])) continue;
      for (bool si : {true, false}) {
        for (bool sj : {true, false}) {
          const End a{i, si}, b{j, sj};
          if (!same(end_pt(a), end_pt(b))) continue;
          const double s = cross(tangent_away(elems_[i], si), tangent_away(elems_[j], sj));
          if (std::abs(s) <= tol::angle_sine) continue;
          nearest.offer(dist(near, end_pt(a)), std::pair{a, b});
        }
      }
    }
  }
  const auto corner = nearest.best();
  if (!corner) fail("fillet: there is no corner of two real 2D elements");
  const End A = corner->first, B = corner->second;
  const Point2 X = end_pt(A);
  int meeting = 0;
  for (const Element& e : elems_)
    if (usable(e)) meeting += same(e.start, X) + same(e.end, X);
  if (meeting > 2) fail(fmt::format("fillet: more than two 2D elements meet at {}", pt(X)));

  const Element& ea = elems_[A.idx];
  const Element& eb = elems_[B.idx];
  const Point2 ta = tangent_away(ea, A.at_start), tb = tangent_away(eb, B.at_start);
  // The fillet's centre lies on the side of each element where the other one runs.
  const bool left = cross(ta, tb) > 0;
  const Point2 na = left ? perp(ta) : -perp(ta);
  const Point2 nb = left ? -perp(tb) : perp(tb);
  auto offset = [&](const Element& e, const Point2& at, const Point2& t, const Point2& n) -> std::optional<Carrier> {
    if (e.kind == ElementKind::Line) return Carrier{true, at + n * r, t, {}, 0};
    const double rr = dot(e.centre - at, n) > 0 ? e.radius - r : e.radius + r;
    if (rr <= tol::point) return std::nullopt;
    return Carrier{false, {}, {}, e.centre, rr};
  };
  const auto oa = offset(ea, end_pt(A), ta, na), ob = offset(eb, end_pt(B), tb, nb);
  // Written only when it is shown: a fillet that fits formats no numbers.
  const auto no_fit = [&] { fail(fmt::format("fillet: a radius of {} does not fit at {}", r, pt(X))); };
  if (!oa || !ob) no_fit();

  // Tangent point of the fillet centred at c on one element, and how much of
  // the element it uses from the corner (a length for lines, an angle for arcs).
  auto touch = [&](const End& end, const Point2& c, Point2& t, double& used) {
    const Element& e = elems_[end.idx];
    const Point2 x = end_pt(end);
    if (e.kind == ElementKind::Line) {
      const Point2 d = unit(e.end - e.start);
      t = e.start + d * dot(c - e.start, d);
      used = dot(t - x, end.at_start ? d : -d);
      return used >= -tol::point && used <= dist(e.start, e.end) + tol::point;
    }
    if (dist(c, e.centre) <= tol::point) return false;
    t = e.centre + unit(c - e.centre) * e.radius;
    const double away = (end.at_start ? 1.0 : -1.0) * sense(e);
    used = norm_angle(away * (angle_of(t - e.centre) - angle_of(x - e.centre)));
    const double ta_ = tol::point / e.radius;
    if (used > kTwoPi - ta_) used = 0;
    return used <= std::abs(e.sweep) + ta_;
  };

  struct Fit {
    Point2 c, t_a, t_b;
    double used_a, used_b;
  };
  std::optional<Fit> fit;
  double cost = kInf;
  for (const Point2& c : hits(*oa, *ob)) {
    Fit f{c, {}, {}, 0, 0};
    if (!touch(A, c, f.t_a, f.used_a) || !touch(B, c, f.t_b, f.used_b)) continue;
    const double k = dist(f.t_a, end_pt(A)) + dist(f.t_b, end_pt(B));
    if (k < cost) cost = k, fit = f;
  }
  if (!fit) no_fit();

  // Trim (on a copy, so that a failure below changes nothing).
  std::vector<Element> next = elems_;
  auto trim = [&](const End& end, const Point2& t, double used) {
    Element& e = next[end.idx];
    if (e.kind == ElementKind::Line) {
      (end.at_start ? e.start : e.end) = t;
      return dist(e.start, e.end) > tol::point;
    }
    const double rest = std::abs(e.sweep) - used;
    if (rest * e.radius <= tol::point) return false;
    if (end.at_start) {
      e.start = t;
      e.start_angle = angle_of(t - e.centre);
    } else {
      e.end = t;
    }
    e.sweep = sense(e) * rest;
    return true;
  };
  const bool keep_a = trim(A, fit->t_a, fit->used_a);
  const bool keep_b = trim(B, fit->t_b, fit->used_b);

  // The arc runs from the element that ends at the corner to the one that
  // starts there; otherwise from the older one (A).
  const bool a_first = !(A.at_start && !B.at_start);
  const End& F = a_first ? A : B;
  const Point2 tf = a_first ? fit->t_a : fit->t_b;
  const Point2 ts = a_first ? fit->t_b : fit->t_a;
  const Element& ef = elems_[F.idx];
  // Travel direction at the first tangent point: along the first element
  // towards the corner.
  Point2 travel;
  if (ef.kind == ElementKind::Line) {
    travel = -tangent_away(ef, F.at_start);
  } else {
    const double away = (F.at_start ? 1.0 : -1.0) * sense(ef);
    travel = -(perp(unit(tf - ef.centre)) * away);
  }
  const bool ccw = cross(tf - fit->c, travel) > 0;
  const double s = norm_angle(angle_of(ts - fit->c) - angle_of(tf - fit->c));
  Element arc = make_arc(fit->c, r, tf, ts, ccw ? s : s - kTwoPi);
  arc.fillet = true;
  if (std::abs(arc.sweep) * r <= tol::point) no_fit();

  std::vector<Element> kept;
  kept.reserve(next.size() + 1);
  for (std::size_t i = 0; i < next.size(); ++i) {
    if ((i == A.idx && !keep_a) || (i == B.idx && !keep_b)) continue;
    kept.push_back(std::move(next[i]));
  }
  elems_ = std::move(kept);
  return push(arc).id;
}

// ---------------------------------------------------------------------------
// Split

ElementId Sketch::split(const Point2& q) {
  check_finite(q, "split");
  std::vector<Element> next = elems_;
  std::vector<Element> pieces;
  std::optional<Point2> at;  // the vertex position: q on the first element through it
  for (Element& e : next) {
    if (e.kind != ElementKind::Line && e.kind != ElementKind::Arc && e.kind != ElementKind::Circle) continue;
    if (distance_to(e, q) > tol::point) continue;
    if (e.kind == ElementKind::Circle) {
      e.start_angle = angle_of(q - e.centre);
      e.start = e.end = polar(e.centre, e.radius, e.start_angle);
      if (!at) at = e.start;
      continue;
    }
    if (same(q, e.start) || same(q, e.end)) {
      if (!at) at = same(q, e.start) ? e.start : e.end;
      continue;
    }
    Element second = e;
    if (e.kind == ElementKind::Line) {
      const Point2 d = unit(e.end - e.start);
      const Point2 f = e.start + d * dot(q - e.start, d);
      e.end = f;
      second.start = f;
      if (!at) at = f;
    } else {
      const double used = arc_offset(e, q);
      const Point2 f = polar(e.centre, e.radius, e.start_angle + sense(e) * used);
      const double total = std::abs(e.sweep);
      e.end = f;
      e.sweep = sense(e) * used;
      second.start = f;
      second.start_angle = angle_of(f - e.centre);
      second.sweep = sense(second) * (total - used);
      if (!at) at = f;
    }
    pieces.push_back(second);
  }
  if (!at) fail(fmt::format("split: no 2D geometry at {}", pt(q)));
  elems_ = std::move(next);
  for (Element& p : pieces) push(std::move(p));
  if (auto v = vertex_at(q)) return *v;
  Element vx;
  vx.kind = ElementKind::Vertex;
  vx.start = vx.end = *at;
  return push(vx).id;
}

// ---------------------------------------------------------------------------
// Cross section

std::vector<ElementId> Sketch::add_cross_section(const TopoDS_Shape& shape, const Frame& frame, GeometryMode mode) {
  if (shape.IsNull()) fail("cross_section: there is no geometry to cut");
  std::vector<Element> made;
  const bool cons = mode == GeometryMode::Construction;
  // The section is computed in the plane's own frame, so its points are
  // already (u, v, w) coordinates.
  auto local = [](const gp_Pnt& p) { return Point2{p.X(), p.Y()}; };
  auto add_line = [&](const Point2& a, const Point2& b) {
    if (!same(a, b)) made.push_back(make_line(a, b, mode));
  };
  try {
    // As a boolean runs: in a frame that moves with the operands, and with the
    // fuzzy value, which a tube square to the plane within float noise needs.
    gp_Trsf to_plane;
    to_plane.SetTransformation(frame.ax3());
    BRepAlgoAPI_Section sec(shape.Moved(TopLoc_Location(to_plane)), gp_Pln(gp::XOY()), Standard_False);
    sec.SetFuzzyValue(detail::kFuzzy);
    sec.Approximation(Standard_False);
    sec.Build();
    if (!sec.IsDone()) fail("cross_section: the section failed");
    const Point3 w{0, 0, 1};
    for (TopExp_Explorer ex(sec.Shape(), TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(ex.Current());
      BRepAdaptor_Curve c(edge);
      const double f = c.FirstParameter(), l = c.LastParameter();
      const bool rev = edge.Orientation() == TopAbs_REVERSED;
      const Point2 ps = local(c.Value(rev ? l : f)), pe = local(c.Value(rev ? f : l));
      switch (c.GetType()) {
        case GeomAbs_Line: add_line(ps, pe); break;
        case GeomAbs_Circle: {
          const gp_Circ circ = c.Circle();
          const gp_Pnt cg = circ.Location();
          const Point2 centre = local(cg);
          const double r = circ.Radius();
          if (r <= tol::point) break;
          const gp_Dir ax = circ.Axis().Direction();
          const double up = ax.X() * w.x + ax.Y() * w.y + ax.Z() * w.z > 0 ? 1.0 : -1.0;
          const double span = l - f;
          if (span >= kTwoPi - 1e-9) {
            Element e;
            e.kind = ElementKind::Circle;
            e.centre = centre;
            e.radius = r;
            e.start_angle = angle_of(ps - centre);
            e.start = e.end = polar(centre, r, e.start_angle);
            e.sweep = kTwoPi;
            e.construction = cons;
            made.push_back(e);
          } else if (span * r > tol::point) {
            Element e = make_arc(centre, r, ps, pe, up * (rev ? -span : span));
            e.construction = cons;
            made.push_back(e);
          }
          break;
        }
        default: {
          GCPnts_QuasiUniformDeflection pts(c, kSectionDeflection, f, l);
          if (!pts.IsDone() || pts.NbPoints() < 2) {
            add_line(ps, pe);
            break;
          }
          std::vector<Point2> poly;
          for (int k = 1; k <= pts.NbPoints(); ++k) poly.push_back(local(pts.Value(k)));
          if (rev) std::reverse(poly.begin(), poly.end());
          Point2 from = poly.front();
          for (std::size_t k = 1; k < poly.size(); ++k) {
            if (same(from, poly[k])) continue;
            add_line(from, poly[k]);
            from = poly[k];
          }
          break;
        }
      }
    }
  } catch (const Standard_Failure& e) {
    fail(fmt::format("cross_section: {}", e.GetMessageString()));
  }
  std::vector<ElementId> ids;
  for (Element& e : made) ids.push_back(push(std::move(e)).id);
  return ids;
}

// ---------------------------------------------------------------------------
// Queries

std::vector<ElementId> Sketch::select(Select2D kind) const {
  std::vector<ElementId> ids;
  for (const Element& e : elems_) {
    bool take = false;
    switch (kind) {
      case Select2D::Line: take = e.kind == ElementKind::Line && !e.construction; break;
      case Select2D::Circle: take = e.kind == ElementKind::Circle && !e.construction; break;
      case Select2D::ConstructionLine:
        take = e.construction && (e.kind == ElementKind::Line || e.kind == ElementKind::InfiniteLine);
        break;
      case Select2D::ConstructionEdge: take = e.construction && e.is_edge(); break;
      case Select2D::Edge: take = !e.construction && e.is_edge(); break;
      case Select2D::Fillet: take = e.fillet && !e.construction; break;
    }
    if (take) ids.push_back(e.id);
  }
  return ids;
}

std::optional<ElementId> Sketch::vertex_at(const Point2& q, double tol) const {
  host::Nearest<ElementId> nearest;
  for (const Element& e : elems_)
    if (e.kind == ElementKind::Vertex && dist(e.start, q) <= tol) nearest.offer(dist(e.start, q), e.id);
  return nearest.best();
}

std::vector<Point2> Sketch::intersections(ElementId a, ElementId b) const {
  const Element* ea = find(a);
  const Element* eb = find(b);
  if (!ea || !eb) return {};
  return carrier_intersections(*ea, *eb);
}

// ---------------------------------------------------------------------------
// Profiles

bool Sketch::profile_check() const {
  try {
    return !Analyser(elems_).run().regions.empty();
  } catch (const ActionError&) {
    return false;
  }
}

std::vector<ProfileRegion> Sketch::profiles(const Frame& frame) const {
  const Analysis an = Analyser(elems_).run();
  const gp_Dir w = to_gp_dir(frame.w());
  auto g = [&](const Point2& p) { return to_gp(frame.to_global(p)); };
  auto gdir = [&](const Point2& d) { return to_gp_dir(frame.dir_to_global(Point3{d.x, d.y, 0})); };

  // One vertex per node; its tolerance covers how far the arcs ending there
  // pass from the node.
  std::vector<double> dev(an.nodes.size(), 0.0);
  for (std::size_t i = 0; i < elems_.size(); ++i) {
    const Element& e = elems_[i];
    if (e.kind != ElementKind::Arc || an.start_node[i] < 0) continue;
    for (int k : {an.start_node[i], an.end_node[i]})
      dev[k] = std::max(dev[k], std::abs(dist(an.nodes[k], e.centre) - e.radius));
  }
  BRep_Builder bb;
  std::vector<TopoDS_Vertex> verts(an.nodes.size());
  auto vertex = [&](int k) {
    if (verts[k].IsNull()) bb.MakeVertex(verts[k], g(an.nodes[k]), std::max(Precision::Confusion(), 2 * dev[k]));
    return verts[k];
  };

  // The edge of element i, oriented as the loop runs over it.
  auto edge = [&](const LoopEdge& le) -> TopoDS_Edge {
    const Element& e = elems_[le.elem];
    TopoDS_Edge out;
    bool forward = le.forward;
    if (e.kind == ElementKind::Line) {
      BRepBuilderAPI_MakeEdge me(vertex(an.start_node[le.elem]), vertex(an.end_node[le.elem]));
      if (!me.IsDone()) fail("profile: a line cannot be built");
      out = me.Edge();
    } else if (e.kind == ElementKind::Circle) {
      const Point2 x = unit(e.start - e.centre);
      Handle(Geom_Circle) circ = new Geom_Circle(gp_Ax2(g(e.centre), w, gdir(x)), e.radius);
      TopoDS_Vertex v;
      bb.MakeVertex(v, g(e.start), Precision::Confusion());
      BRepBuilderAPI_MakeEdge me(circ, v, v, 0, kTwoPi);
      if (!me.IsDone()) fail("profile: a circle cannot be built");
      out = me.Edge();
    } else {
      // Arcs run counter-clockwise about +w from node a to node b.
      const int a = e.sweep > 0 ? an.start_node[le.elem] : an.end_node[le.elem];
      const int b = e.sweep > 0 ? an.end_node[le.elem] : an.start_node[le.elem];
      const Point2 pa = an.nodes[a] - e.centre, pb = an.nodes[b] - e.centre;
      const double span = norm_angle(angle_of(pb) - angle_of(pa));
      Handle(Geom_Circle) circ = new Geom_Circle(gp_Ax2(g(e.centre), w, gdir(unit(pa))), e.radius);
      BRepBuilderAPI_MakeEdge me(circ, vertex(a), vertex(b), 0, span);
      if (!me.IsDone()) fail("profile: an arc cannot be built");
      out = me.Edge();
      forward = le.forward == (e.sweep > 0);
    }
    return TopoDS::Edge(out.Oriented(forward ? TopAbs_FORWARD : TopAbs_REVERSED));
  };

  // Edges of a wire in creation order of their elements.
  auto wire = [&](const Loop& lp, std::vector<ElementId>& ids) {
    std::vector<LoopEdge> order = lp.edges;
    std::sort(order.begin(), order.end(), [](const LoopEdge& x, const LoopEdge& y) { return x.elem < y.elem; });
    TopoDS_Wire wr;
    bb.MakeWire(wr);
    for (const LoopEdge& le : order) {
      bb.Add(wr, edge(le));
      ids.push_back(elems_[le.elem].id);
    }
    wr.Closed(Standard_True);
    return wr;
  };

  std::vector<ProfileRegion> out;
  try {
    for (const auto& reg : an.regions) {
      ProfileRegion pr;
      pr.wires.emplace_back();
      // The analysis turned outer loops counter-clockwise and holes clockwise:
      // the face needs no classification of its wire (the check below holds it).
      BRepBuilderAPI_MakeFace mf(frame.plane(), wire(an.loops[reg.outer], pr.wires.back()), Standard_False);
      if (!mf.IsDone()) fail("profile: a region cannot be built");
      for (std::size_t h : reg.holes) {
        pr.wires.emplace_back();
        mf.Add(wire(an.loops[h], pr.wires.back()));
      }
      pr.face = mf.Face();
      if (!detail::profile_valid(pr.face)) fail("profile: a region is not a valid face");
      out.push_back(std::move(pr));
    }
  } catch (const Standard_Failure& e) {
    fail(fmt::format("profile: {}", e.GetMessageString()));
  }
  return out;
}

// ---------------------------------------------------------------------------
// Wire geometry

namespace {

// The edge BRepBuilderAPI_MakeEdge makes of an open curve between two
// parameters whose points are `from` and `to` (its vertices there, at the
// modelling precision), without the maker's adaptor and checks: a line or an
// arc of the host's own is on its curve by construction.
TopoDS_Edge bounded_edge(const Handle(Geom_Curve)& curve, double first, double last, const gp_Pnt& from,
                         const gp_Pnt& to) {
  const double precision = BRepLib::Precision();
  BRep_Builder b;
  TopoDS_Vertex v1, v2;
  b.MakeVertex(v1, from, precision);
  b.MakeVertex(v2, to, precision);
  TopoDS_Edge e;
  b.MakeEdge(e, curve, precision);
  b.Add(e, v1.Oriented(TopAbs_FORWARD));
  b.Add(e, v2.Oriented(TopAbs_REVERSED));
  b.Range(e, first, last);
  b.Degenerated(e, Standard_False);
  e.Closed(Standard_False);
  return e;
}

}  // namespace

TopoDS_Edge make_line_edge(const Point3& p, const Point3& q) {
  const gp_Pnt a = to_gp(p), b = to_gp(q);
  if (a.Distance(b) <= tol::point) fail("create_straight: the two points coincide");
  try {
    const double length = a.Distance(b);
    Handle(Geom_Line) line = new Geom_Line(gp_Lin(a, gp_Dir(gp_Vec(a, b))));
    return bounded_edge(line, 0, length, a, b);
  } catch (const Standard_Failure& e) {
    fail(fmt::format("create_straight: {}", e.GetMessageString()));
  }
}

TopoDS_Edge make_arc_edge(const Point3& s, const Point3& e, const Point3& m) {
  const gp_Pnt a = to_gp(s), b = to_gp(e), c = to_gp(m);
  if (a.Distance(b) <= tol::point || a.Distance(c) <= tol::point || b.Distance(c) <= tol::point)
    fail("create_arc: two of the three points coincide");
  const gp_Vec ac(a, c), ab(a, b);
  if (ac.Crossed(ab).Magnitude() <= tol::angle_sine * ac.Magnitude() * ab.Magnitude())
    fail("create_arc: the three points are collinear");
  try {
    GC_MakeArcOfCircle mk(a, c, b);
    if (!mk.IsDone()) fail("create_arc: the arc cannot be built");
    // The edge lies on the arc's circle itself, over the arc's range in its period.
    const Handle(Geom_TrimmedCurve)& arc = mk.Value();
    const Handle(Geom_Curve) circle = arc->BasisCurve();
    double first = arc->FirstParameter(), last = arc->LastParameter();
    ElCLib::AdjustPeriodic(circle->FirstParameter(), circle->LastParameter(), Precision::PConfusion(), first, last);
    const gp_Pnt from = circle->Value(first), to = circle->Value(last);
    if (from.Distance(to) <= BRepLib::Precision()) {
      BRepBuilderAPI_MakeEdge me(arc);
      if (!me.IsDone()) fail("create_arc: the arc cannot be built");
      return me.Edge();
    }
    return bounded_edge(circle, first, last, from, to);
  } catch (const Standard_Failure& ex) {
    fail(fmt::format("create_arc: {}", ex.GetMessageString()));
  }
}

}  // namespace host::geom
