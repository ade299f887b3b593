// Profile validity. Profiles of lines and circular arcs, which is what the
// sketch makes, are checked exactly in the plane's 2D coordinates; anything
// else goes to BRepCheck_Analyzer. The exact check is what lets a sweep of a
// valid profile skip the (far slower) check of the swept solid.
#include "profile_check.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepGProp.hxx>
#include <BRepTools_WireExplorer.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GProp_GProps.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Circ.hxx>
#include <gp_Pln.hxx>

#include "body_internal.hpp"

namespace host::geom::detail {

namespace {

constexpr double kTol = 1e-7;     // contact between elements (the kernel's tolerance)
constexpr double kJoint = 1e-6;   // a shared corner (the host's point tolerance)
constexpr double kTwoPi = 2 * M_PI;

struct P2 {
  double x = 0, y = 0;
};
P2 operator-(P2 a, P2 b) { return {a.x - b.x, a.y - b.y}; }
P2 operator+(P2 a, P2 b) { return {a.x + b.x, a.y + b.y}; }
P2 operator*(double k, P2 a) { return {k * a.x, k * a.y}; }
double dot(P2 a, P2 b) { return a.x * b.x + a.y * b.y; }
double cross(P2 a, P2 b) { return a.x * b.y - a.y * b.x; }
double dist(P2 a, P2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A line segment a -> b or an arc about c of radius r from angle a0 turning
// by sweep (positive counter-clockwise about the plane normal), in the
// direction the face runs it.
struct Seg {
  bool arc = false;
  double joint = kJoint;  // how far the start may miss the previous end
  P2 a, b;
  P2 c;
  double r = 0, a0 = 0, sweep = 0;

  P2 at_angle(double t) const { return {c.x + r * std::cos(t), c.y + r * std::sin(t)}; }
  // True when angle t lies on the arc (within tolerance).
  bool on_arc(double t) const {
    const double e = kTol / r;
    double d = std::remainder(t - a0, kTwoPi);  // in [-pi, pi]
    if (sweep >= 0) {
      if (d < -e) d += kTwoPi;
      return d <= sweep + e;
    }
    if (d > e) d -= kTwoPi;
    return d >= sweep - e;
  }
};

// Contact points of two segments; `overlap` is set when they share a
// stretch of positive length.
void contacts(const Seg& s, const Seg& t, std::vector<P2>& out, bool& overlap) {
  overlap = false;
  if (!s.arc && !t.arc) {
    const P2 d1 = s.b - s.a, d2 = t.b - t.a;
    const double l1 = std::sqrt(dot(d1, d1)), l2 = std::sqrt(dot(d2, d2));
    const double den = cross(d1, d2);
    if (std::abs(den) <= kTol * l1 * l2 * 1e-3) {
      // Parallel: overlapping when collinear and their spans meet.
      if (std::abs(cross(d1, t.a - s.a)) / l1 > kTol) return;
      const double u0 = dot(t.a - s.a, d1) / l1, u1 = dot(t.b - s.a, d1) / l1;
      const double lo = std::max(0.0, std::min(u0, u1)), hi = std::min(l1, std::max(u0, u1));
      if (hi - lo > kTol) {
        overlap = true;
      } else if (hi - lo >= -kTol) {
        out.push_back(s.a + ((lo + hi) / 2 / l1) * d1);
      }
      return;
    }
    const double u = cross(t.a - s.a, d2) / den, v = cross(t.a - s.a, d1) / den;
    if (u >= -kTol / l1 && u <= 1 + kTol / l1 && v >= -kTol / l2 && v <= 1 + kTol / l2) out.push_back(s.a + u * d1);
    return;
  }
  if (s.arc && !t.arc) return contacts(t, s, out, overlap);
  if (!s.arc && t.arc) {
    // Line s against circle t: |a + u d - c| = r.
    const P2 d = s.b - s.a, f = s.a - t.c;
    const double l = std::sqrt(dot(d, d));
    const double A = dot(d, d), B = 2 * dot(f, d), C = dot(f, f) - t.r * t.r;
    // Distance of the carrier from the centre decides tangency robustly.
    const double h = std::abs(cross(d, t.c - s.a)) / l;
    if (h > t.r + kTol) return;
    std::vector<double> us;
    if (h >= t.r - kTol) {
      us.push_back(-B / (2 * A));
    } else {
      const double q = std::sqrt(std::max(0.0, B * B - 4 * A * C));
      us.push_back((-B - q) / (2 * A));
      us.push_back((-B + q) / (2 * A));
    }
    for (double u : us) {
      if (u < -kTol / l || u > 1 + kTol / l) continue;
      const P2 p = s.a + u * d;
      if (t.on_arc(std::atan2(p.y - t.c.y, p.x - t.c.x))) out.push_back(p);
    }
    return;
  }
  // Two circles.
  const double d = dist(s.c, t.c);
  if (d <= kTol && std::abs(s.r - t.r) <= kTol) {
    // One circle: overlapping when the arcs share more than end points.
    auto interval = [](const Seg& x) {
      return x.sweep >= 0 ? std::make_pair(x.a0, x.sweep) : std::make_pair(x.a0 + x.sweep, -x.sweep);
    };
    const auto [p0, pw] = interval(s);
    const auto [q0, qw] = interval(t);
    const double e = kTol / s.r;
    // Shift q's start into [p0, p0 + 2pi).
    double qs = p0 + std::fmod(std::fmod(q0 - p0, kTwoPi) + kTwoPi, kTwoPi);
    auto span_overlap = [&](double a0, double aw, double b0, double bw) {
      return std::min(a0 + aw, b0 + bw) - std::max(a0, b0);
    };
    const double ov = std::max(span_overlap(p0, pw, qs, qw), span_overlap(p0, pw, qs - kTwoPi, qw));
    if (ov > e) {
      overlap = true;
      return;
    }
    for (double ang : {s.a0, s.a0 + s.sweep})
      if (t.on_arc(ang)) out.push_back(s.at_angle(ang));
    return;
  }
  if (d <= kTol || d > s.r + t.r + kTol || d < std::abs(s.r - t.r) - kTol) return;
  const double a = (s.r * s.r - t.r * t.r + d * d) / (2 * d);
  const double h2 = s.r * s.r - a * a;
  const P2 dir = (1 / d) * (t.c - s.c);
  const P2 m = s.c + a * dir;
  std::vector<P2> ps;
  if (h2 <= (kTol * kTol) || std::abs(d - s.r - t.r) <= kTol || std::abs(d - std::abs(s.r - t.r)) <= kTol) {
    ps.push_back(m);
  } else {
    const double h = std::sqrt(h2);
    ps.push_back({m.x - h * dir.y, m.y + h * dir.x});
    ps.push_back({m.x + h * dir.y, m.y - h * dir.x});
  }
  for (const P2& p : ps)
    if (s.on_arc(std::atan2(p.y - s.c.y, p.x - s.c.x)) && t.on_arc(std::atan2(p.y - t.c.y, p.x - t.c.x)))
      out.push_back(p);
}

// Twice the signed area contribution (shoelace), arcs with their segments.
double area2(const Seg& s) {
  double a = cross(s.a, s.b);
  if (s.arc) a += s.r * s.r * (s.sweep - std::sin(s.sweep));
  return a;
}

// The winding contribution of a segment round p, in radians.
double winding(const Seg& s, P2 p) {
  double w = std::atan2(cross(s.a - p, s.b - p), dot(s.a - p, s.b - p));
  if (s.arc && dist(p, s.c) < s.r) {
    // Inside the region between the arc and its chord the arc goes the
    // other way round p than the chord does.
    const P2 mid = s.at_angle(s.a0 + s.sweep / 2);
    const P2 ch = s.b - s.a;
    const bool full = std::abs(std::abs(s.sweep) - kTwoPi) < 1e-12;
    if (full || cross(ch, p - s.a) * cross(ch, mid - s.a) > 0) w += s.sweep >= 0 ? kTwoPi : -kTwoPi;
  }
  return w;
}

// The face's loops as segments in the plane; nullopt when some edge is
// neither a line nor a circle of the plane, or the loops are not closed.
std::optional<std::vector<std::vector<Seg>>> loops_of(const TopoDS_Face& face, const gp_Pln& pln, bool* broken) {
  *broken = false;
  const gp_Dir n = pln.Axis().Direction();
  auto to2 = [&](const gp_Pnt& p) {
    double u, v;
    ElSLib::Parameters(pln, p, u, v);
    return P2{u, v};
  };
  std::vector<std::vector<Seg>> loops;
  for (TopoDS_Iterator it(face); it.More(); it.Next()) {
    if (it.Value().ShapeType() != TopAbs_WIRE) return std::nullopt;
    const TopoDS_Wire& w = TopoDS::Wire(it.Value());
    int all = 0;
    for (TopExp_Explorer ex(w, TopAbs_EDGE); ex.More(); ex.Next()) ++all;
    std::vector<Seg> loop;
    // The edges in order, each with the vertex it starts from. A loop of one
    // edge (a full circle) needs no ordering: the wire explorer would build
    // its vertex maps for nothing.
    std::vector<std::pair<TopoDS_Edge, TopoDS_Vertex>> ordered;
    const TopoDS_Shape first = all == 1 ? TopExp_Explorer(w, TopAbs_EDGE).Current() : TopoDS_Shape();
    if (!first.IsNull() && (first.Orientation() == TopAbs_FORWARD || first.Orientation() == TopAbs_REVERSED))
      ordered.emplace_back(TopoDS::Edge(first), TopExp::FirstVertex(TopoDS::Edge(first), Standard_True));
    else
      for (BRepTools_WireExplorer wx(w, face); wx.More(); wx.Next()) ordered.emplace_back(wx.Current(), wx.CurrentVertex());
    for (const auto& [e, start] : ordered) {
      if (BRep_Tool::Degenerated(e)) {
        *broken = true;
        return std::nullopt;
      }
      BRepAdaptor_Curve c(e);
      const double f = c.FirstParameter(), l = c.LastParameter();
      const bool rev = e.Orientation() == TopAbs_REVERSED;
      Seg s;
      s.a = to2(c.Value(rev ? l : f));
      s.b = to2(c.Value(rev ? f : l));
      if (c.GetType() == GeomAbs_Circle) {
        const gp_Circ ci = c.Circle();
        const double k = ci.Axis().Direction().Dot(n);
        if (std::abs(std::abs(k) - 1) > 1e-9 || std::abs(pln.Distance(ci.Location())) > kTol) return std::nullopt;
        s.arc = true;
        s.c = to2(ci.Location());
        s.r = ci.Radius();
        const double sense = (k > 0 ? 1 : -1) * (rev ? -1 : 1);
        s.a0 = std::atan2(s.a.y - s.c.y, s.a.x - s.c.x);
        s.sweep = sense * (l - f);
        if (s.r <= kTol || std::abs(s.sweep) * s.r <= kTol) {
          *broken = true;
          return std::nullopt;
        }
      } else if (c.GetType() == GeomAbs_Line) {
        if (std::abs(gp_Vec(c.Line().Direction()).Dot(gp_Vec(n))) > 1e-9 || dist(s.a, s.b) <= kTol) {
          *broken = dist(s.a, s.b) <= kTol;
          return std::nullopt;
        }
      } else {
        return std::nullopt;
      }
      // A joined arc may miss its vertex by up to twice the vertex's tolerance.
      if (!start.IsNull()) s.joint = std::max(kJoint, 2 * BRep_Tool::Tolerance(start));
      loop.push_back(s);
    }
    if (static_cast<int>(ordered.size()) != all || loop.empty()) {
      *broken = true;
      return std::nullopt;
    }
    for (std::size_t i = 0; i < loop.size(); ++i)
      if (dist(loop[i].b, loop[(i + 1) % loop.size()].a) > loop[(i + 1) % loop.size()].joint) {
        *broken = true;
        return std::nullopt;
      }
    loops.push_back(std::move(loop));
  }
  if (loops.empty()) *broken = true;
  if (loops.empty()) return std::nullopt;
  return loops;
}

bool lines_and_arcs_valid(const std::vector<std::vector<Seg>>& loops, bool reversed) {
  // No element touches another except where neighbours in a loop join.
  struct Ref {
    std::size_t loop, idx;
  };
  std::vector<Ref> all;
  for (std::size_t l = 0; l < loops.size(); ++l)
    for (std::size_t i = 0; i < loops[l].size(); ++i) all.push_back({l, i});
  std::vector<P2> pts;
  for (std::size_t x = 0; x < all.size(); ++x) {
    for (std::size_t y = x + 1; y < all.size(); ++y) {
      const Seg& s = loops[all[x].loop][all[x].idx];
      const Seg& t = loops[all[y].loop][all[y].idx];
      pts.clear();
      bool overlap = false;
      contacts(s, t, pts, overlap);
      if (overlap) return false;
      // Corners these two share: t follows s, or s follows t, in one loop.
      std::vector<std::pair<P2, double>> joints;
      if (all[x].loop == all[y].loop) {
        const std::size_t n = loops[all[x].loop].size();
        if ((all[x].idx + 1) % n == all[y].idx) joints.emplace_back(s.b, t.joint);
        if ((all[y].idx + 1) % n == all[x].idx) joints.emplace_back(t.b, s.joint);
      }
      for (const P2& p : pts) {
        const bool at_joint = std::any_of(joints.begin(), joints.end(),
                                          [&](const auto& j) { return dist(p, j.first) <= j.second; });
        if (!at_joint) return false;
      }
    }
  }
  // Areas: the largest loop is the outer one, counter-clockwise about the
  // face's side; the others are holes inside it, clockwise, not nested.
  const double side = reversed ? -1 : 1;
  std::vector<double> areas;
  for (const auto& loop : loops) {
    double a = 0;
    for (const auto& s : loop) a += area2(s);
    areas.push_back(side * a / 2);
  }
  std::size_t outer = 0;
  for (std::size_t i = 1; i < areas.size(); ++i)
    if (std::abs(areas[i]) > std::abs(areas[outer])) outer = i;
  if (!(areas[outer] > kTol)) return false;
  auto inside = [&](std::size_t loop, P2 p) {
    double w = 0;
    for (const auto& s : loops[loop]) w += winding(s, p);
    return std::abs(w) > M_PI;
  };
  for (std::size_t i = 0; i < loops.size(); ++i) {
    if (i == outer) continue;
    if (!(areas[i] < -kTol)) return false;
    const P2 p = loops[i].front().a;
    if (!inside(outer, p)) return false;
    for (std::size_t j = 0; j < loops.size(); ++j)
      if (j != outer && j != i && inside(j, p)) return false;
  }
  return true;
}

}  // namespace

bool planar_face_exactly_valid(const TopoDS_Face& face) {
  BRepAdaptor_Surface surf(face, false);
  if (surf.GetType() != GeomAbs_Plane) return false;
  bool broken = false;
  const auto loops = loops_of(face, surf.Plane(), &broken);
  return !broken && loops && lines_and_arcs_valid(*loops, face.Orientation() == TopAbs_REVERSED);
}

bool profile_valid(const TopoDS_Face& face) {
  BRepAdaptor_Surface surf(face, false);
  if (surf.GetType() == GeomAbs_Plane) {
    bool broken = false;
    const auto loops = loops_of(face, surf.Plane(), &broken);
    if (broken) return false;
    if (loops) return lines_and_arcs_valid(*loops, face.Orientation() == TopAbs_REVERSED);
  }
  if (!analysed_valid(in_own_frame(face))) return false;
  GProp_GProps g;
  BRepGProp::SurfaceProperties(face, g);
  return std::abs(g.Mass()) > 1e-9;
}

}  // namespace host::geom::detail
