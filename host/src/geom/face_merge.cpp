// The merge of faces a boolean left split on one surface: faces of one
// surface that meet at edges become one face, bounded by their wires less the
// edges between them, and edges of one curve that meet at a vertex no other
// edge has become one edge. Written for the surfaces the host makes: planes,
// cylinders, cones, spheres and tori (and any surface its faces share); the
// wires of a merged face are spliced from its faces' own, so no walk over
// edges is needed and none can go on without end.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepTools.hxx>
#include <BRepTools_History.hxx>
#include <BRepTools_ReShape.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BSplCLib.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2dConvert.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Conic.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_Line.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Precision.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <gp_Lin.hxx>
#include <gp_Trsf2d.hxx>

#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

// The surface of revolution a face lies on, with its axis and its meridian
// curve placed where the face is, and the face's range of the curve's
// parameter; none for any other surface. The meridian is the whole curve
// the surface's was trimmed from: faces of two rings whose profiles share a
// line along one side lie on one surface, each beyond the other's piece.
struct Revolution {
  gp_Ax1 axis;
  Handle(Geom_Curve) meridian;
  gp_Trsf placed;
  double v0 = 0, v1 = 0;
};
std::optional<Revolution> revolution_of(const TopoDS_Face& f) {
  TopLoc_Location l;
  const Handle(Geom_SurfaceOfRevolution) rev = revolution_surface(f, l);
  if (rev.IsNull()) return std::nullopt;
  Revolution r{rev->Axis().Transformed(l.Transformation()), untrimmed(rev->BasisCurve()), l.Transformation()};
  double u0, u1;
  BRepTools::UVBounds(f, u0, u1, r.v0, r.v1);
  if (!(r.v1 > r.v0) || Precision::IsInfinite(r.v0) || Precision::IsInfinite(r.v1)) return std::nullopt;
  return r;
}

// A point's height along an axis and its distance from it: a surface of
// revolution about the axis is the set of points whose pair lies on its
// meridian's, and a point's distance from the surface is the distance of its
// pair from the meridian's pairs.
gp_XY height_and_radius(const gp_Ax1& axis, const gp_Pnt& p) {
  const gp_XYZ w = p.XYZ() - axis.Location().XYZ();
  const double h = w.Dot(axis.Direction().XYZ());
  return {h, (w - h * axis.Direction().XYZ()).Modulus()};
}

// Whether the face's stretch of meridian `from` lies on the surface turned
// from `to` about `axis`, within lin: nine points of it, each near the pair
// of `to` found in 64 steps over the range of `to`'s face and on either side
// as far again as the longer of the two faces' ranges (a short piece of a
// side whose neighbour lies along it far past both its ends), within the
// ends of a curve that has them (a spline's), then narrowed by thirds to
// 1e-12 of that reach.
bool meridian_on(const Revolution& from, const Revolution& to, const gp_Ax1& axis, double lin) {
  const double span = std::max(to.v1 - to.v0, from.v1 - from.v0), lo = to.v0 - span, hi = to.v1 + span;
  const bool periodic = to.meridian->IsPeriodic();
  const double first = to.meridian->FirstParameter(), last = to.meridian->LastParameter();
  auto pair_at = [&](double v) {
    return height_and_radius(axis,
                             to.meridian->Value(periodic ? v : std::clamp(v, first, last)).Transformed(to.placed));
  };
  for (int i = 0; i <= 8; ++i) {
    const double v = from.v0 + (from.v1 - from.v0) * i / 8;
    const gp_XY p = height_and_radius(axis, from.meridian->Value(v).Transformed(from.placed));
    constexpr int kSteps = 64;
    double best = lo, nearest = (pair_at(lo) - p).SquareModulus();
    for (int k = 1; k <= kSteps; ++k) {
      const double t = lo + (hi - lo) * k / kSteps;
      const double d = (pair_at(t) - p).SquareModulus();
      if (d < nearest) {
        nearest = d;
        best = t;
      }
    }
    double a = best - (hi - lo) / kSteps, b = best + (hi - lo) / kSteps;
    while (b - a > 1e-12 * span) {
      const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
      if ((pair_at(m1) - p).SquareModulus() < (pair_at(m2) - p).SquareModulus())
        b = m2;
      else
        a = m1;
    }
    nearest = std::min(nearest, (pair_at((a + b) / 2) - p).SquareModulus());
    if (nearest > lin * lin) return false;
  }
  return true;
}

// Whether the points of a 5 x 5 grid over the face's parameter box lie
// within lin of the other face's surface, looked for over its own box and
// on every side as far again as the longer of the two boxes' sides (within
// the surface's bounds).
bool grid_on(const TopoDS_Face& from, const TopoDS_Face& to, double lin) {
  double u0, u1, v0, v1, a0, a1, b0, b1;
  BRepTools::UVBounds(from, u0, u1, v0, v1);
  BRepTools::UVBounds(to, a0, a1, b0, b1);
  TopLoc_Location l;
  Handle(Geom_Surface) s = BRep_Tool::Surface(to, l);
  // An extrusion reaches as far as the curve it was swept from, past its trims.
  if (const auto x = Handle(Geom_SurfaceOfLinearExtrusion)::DownCast(s))
    s = new Geom_SurfaceOfLinearExtrusion(untrimmed(x->BasisCurve()), x->Direction());
  double s0, s1, t0, t1;
  s->Bounds(s0, s1, t0, t1);
  const double du = std::max(a1 - a0, u1 - u0), dv = std::max(b1 - b0, v1 - v0);
  s0 = std::max(s0, a0 - du);
  s1 = std::min(s1, a1 + du);
  t0 = std::max(t0, b0 - dv);
  t1 = std::min(t1, b1 + dv);
  for (const double x : {u0, u1, v0, v1, s0, s1, t0, t1})
    if (Precision::IsInfinite(x)) return false;
  const BRepAdaptor_Surface on(from, false);
  const gp_Trsf into = l.Transformation().Inverted();
  for (int i = 0; i <= 4; ++i)
    for (int k = 0; k <= 4; ++k) {
      const gp_Pnt p = on.Value(u0 + (u1 - u0) * i / 4, v0 + (v1 - v0) * k / 4).Transformed(into);
      GeomAPI_ProjectPointOnSurf foot(p, s, s0, s1, t0, t1);
      if (!foot.IsDone() || foot.NbPoints() == 0 || foot.LowerDistance() > lin) return false;
    }
  return true;
}

}  // namespace

bool one_surface(const TopoDS_Face& a, const TopoDS_Face& b, double lin, double ang) {
  TopLoc_Location la, lb;
  const Handle(Geom_Surface)& sa = BRep_Tool::Surface(a, la);
  const Handle(Geom_Surface)& sb = BRep_Tool::Surface(b, lb);
  if (sa == sb && la == lb) return true;
  BRepAdaptor_Surface x(a, false), y(b, false);
  if (x.GetType() != y.GetType()) return false;
  auto same_axis = [&](const gp_Ax1& p, const gp_Ax1& q) {
    return p.Direction().IsParallel(q.Direction(), ang) && gp_Lin(p).Distance(q.Location()) <= lin;
  };
  switch (x.GetType()) {
    case GeomAbs_Plane:
      return x.Plane().Axis().Direction().IsParallel(y.Plane().Axis().Direction(), ang) &&
             x.Plane().Distance(y.Plane().Location()) <= lin;
    case GeomAbs_Cylinder:
      return std::abs(x.Cylinder().Radius() - y.Cylinder().Radius()) <= lin &&
             same_axis(x.Cylinder().Axis(), y.Cylinder().Axis());
    case GeomAbs_Cone:
      return x.Cone().Apex().Distance(y.Cone().Apex()) <= lin &&
             std::abs(x.Cone().SemiAngle() - y.Cone().SemiAngle()) <= ang &&
             same_axis(x.Cone().Axis(), y.Cone().Axis());
    case GeomAbs_Sphere:
      return x.Sphere().Location().Distance(y.Sphere().Location()) <= lin &&
             std::abs(x.Sphere().Radius() - y.Sphere().Radius()) <= lin;
    case GeomAbs_Torus:
      return x.Torus().Location().Distance(y.Torus().Location()) <= lin &&
             std::abs(x.Torus().MajorRadius() - y.Torus().MajorRadius()) <= lin &&
             std::abs(x.Torus().MinorRadius() - y.Torus().MinorRadius()) <= lin &&
             same_axis(x.Torus().Axis(), y.Torus().Axis());
    case GeomAbs_SurfaceOfRevolution: {
      // About one axis, each meridian over its face's stretch on the other's
      // surface: one surface however each was placed about the axis (a
      // profile turned about an axis off its plane, which no closed form knows).
      const std::optional<Revolution> p = revolution_of(a), q = revolution_of(b);
      return p && q && same_axis(p->axis, q->axis) && meridian_on(*p, *q, p->axis, lin) &&
             meridian_on(*q, *p, p->axis, lin);
    }
    default:
      // B-splines (a loft's side) and any other surface no closed form knows.
      return grid_on(a, b, lin) && grid_on(b, a, lin);
  }
}

namespace {

constexpr double kLin = kMergeDistance, kAng = kMergeAngle;

TopAbs_Orientation reversed(TopAbs_Orientation o) {
  return o == TopAbs_FORWARD ? TopAbs_REVERSED : TopAbs_FORWARD;
}
// o composed with p: the same when p is FORWARD, the other when REVERSED.
TopAbs_Orientation composed(TopAbs_Orientation o, TopAbs_Orientation p) { return p == TopAbs_FORWARD ? o : reversed(o); }

// The parameters of one located elementary surface taken onto another's that
// coincides with it: u' = a u + b v + e, v' = c u + d v + f. Planes map by an
// isometry; cylinders, cones, spheres and tori on one axis by a turn or a
// mirror of u and a shift or a mirror of v. Spheres on different axes have
// no such map.
struct UvMap {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  bool flips() const { return a * d - b * c < 0; }
  gp_Pnt2d operator()(const gp_Pnt2d& p) const {
    return {a * p.X() + b * p.Y() + e, c * p.X() + d * p.Y() + f};
  }
  gp_Trsf2d trsf() const {
    gp_Trsf2d t;
    t.SetValues(a, b, e, c, d, f);
    return t;
  }
};

// u' = sense * u + shift between two frames about one axis.
void turn(const gp_Ax3& from, const gp_Ax3& to, double& sense, double& shift) {
  const double c00 = from.XDirection().Dot(to.XDirection()), c01 = from.YDirection().Dot(to.XDirection());
  const double c10 = from.XDirection().Dot(to.YDirection()), c11 = from.YDirection().Dot(to.YDirection());
  sense = c00 * c11 - c01 * c10 < 0 ? -1 : 1;
  shift = std::atan2(c10, c00);
}

std::optional<UvMap> uv_map(const BRepAdaptor_Surface& from, const BRepAdaptor_Surface& to) {
  UvMap m;
  double sense = 1, shift = 0;
  auto along = [](const gp_Ax3& p, const gp_Ax3& q) { return p.Direction().Dot(q.Direction()) < 0 ? -1.0 : 1.0; };
  switch (from.GetType()) {
    case GeomAbs_Plane: {
      const gp_Ax3 p = from.Plane().Position(), q = to.Plane().Position();
      const gp_Vec o(q.Location(), p.Location());
      m.a = p.XDirection().Dot(q.XDirection());
      m.b = p.YDirection().Dot(q.XDirection());
      m.c = p.XDirection().Dot(q.YDirection());
      m.d = p.YDirection().Dot(q.YDirection());
      m.e = o.Dot(gp_Vec(q.XDirection()));
      m.f = o.Dot(gp_Vec(q.YDirection()));
      break;
    }
    case GeomAbs_Cylinder: {
      const gp_Ax3 p = from.Cylinder().Position(), q = to.Cylinder().Position();
      turn(p, q, sense, shift);
      m.a = sense;
      m.e = shift;
      m.d = along(p, q);
      m.f = gp_Vec(q.Location(), p.Location()).Dot(gp_Vec(q.Direction()));
      break;
    }
    case GeomAbs_Cone: {
      const gp_Ax3 p = from.Cone().Position(), q = to.Cone().Position();
      if (along(p, q) < 0) return std::nullopt;
      turn(p, q, sense, shift);
      m.a = sense;
      m.e = shift;
      m.f = gp_Vec(q.Location(), p.Location()).Dot(gp_Vec(q.Direction())) / std::cos(to.Cone().SemiAngle());
      break;
    }
    case GeomAbs_Sphere: {
      const gp_Ax3 p = from.Sphere().Position(), q = to.Sphere().Position();
      if (!p.Direction().IsParallel(q.Direction(), kAng)) return std::nullopt;
      turn(p, q, sense, shift);
      m.a = sense;
      m.e = shift;
      m.d = along(p, q);
      break;
    }
    case GeomAbs_Torus: {
      const gp_Ax3 p = from.Torus().Position(), q = to.Torus().Position();
      turn(p, q, sense, shift);
      m.a = sense;
      m.e = shift;
      m.d = along(p, q);
      break;
    }
    default:
      return std::nullopt;
  }
  // The map is told by closed forms; one point confirms it.
  const gp_Pnt2d at(0.5, 0.5);
  if (from.Value(at.X(), at.Y()).Distance(to.Value(m(at).X(), m(at).Y())) > 1e3 * kLin) return std::nullopt;
  return m;
}

// The parameters of a point on a located elementary surface.
bool surface_parameters(const BRepAdaptor_Surface& s, const gp_Pnt& p, double& u, double& v) {
  switch (s.GetType()) {
    case GeomAbs_Plane: ElSLib::Parameters(s.Plane(), p, u, v); return true;
    case GeomAbs_Cylinder: ElSLib::Parameters(s.Cylinder(), p, u, v); return true;
    case GeomAbs_Cone: ElSLib::Parameters(s.Cone(), p, u, v); return true;
    case GeomAbs_Sphere: ElSLib::Parameters(s.Sphere(), p, u, v); return true;
    case GeomAbs_Torus: ElSLib::Parameters(s.Torus(), p, u, v); return true;
    default: return false;
  }
}

// A pcurve on an elementary surface for the edge's curve over [first, last],
// interpolated through the parameters of points along it (u and v unwrapped
// where periodic) and confirmed between them within half the edge's
// tolerance; none where the curve runs through a pole or strays.
Handle(Geom2d_Curve) fitted_pcurve(const BRepAdaptor_Curve& c, double first, double last,
                                   const BRepAdaptor_Surface& s, double tol) {
  const double pu = s.IsUPeriodic() ? s.UPeriod() : 0, pv = s.IsVPeriodic() ? s.VPeriod() : 0;
  for (int n = 16; n <= 512; n *= 2) {
    Handle(TColgp_HArray1OfPnt2d) pts = new TColgp_HArray1OfPnt2d(1, n + 1);
    Handle(TColStd_HArray1OfReal) params = new TColStd_HArray1OfReal(1, n + 1);
    double pu0 = 0, pv0 = 0;
    for (int i = 0; i <= n; ++i) {
      const double t = first + (last - first) * i / n;
      double u = 0, v = 0;
      if (!surface_parameters(s, c.Value(t), u, v)) return nullptr;
      if (i > 0) {
        if (pu > 0) u += pu * std::round((pu0 - u) / pu);
        if (pv > 0) v += pv * std::round((pv0 - v) / pv);
        // A jump of a quarter turn between neighbours: a pole or a seam it cannot follow.
        if ((pu > 0 && std::abs(u - pu0) > pu / 4) || (pv > 0 && std::abs(v - pv0) > pv / 4)) return nullptr;
      }
      pu0 = u;
      pv0 = v;
      pts->SetValue(i + 1, gp_Pnt2d(u, v));
      params->SetValue(i + 1, t);
    }
    Geom2dAPI_Interpolate fit(pts, params, Standard_False, 1e-12);
    fit.Perform();
    if (!fit.IsDone()) return nullptr;
    const Handle(Geom2d_BSplineCurve) pc = fit.Curve();
    double worst = 0;
    for (int i = 0; i < n; ++i) {
      const double t = first + (last - first) * (i + 0.5) / n;
      const gp_Pnt2d uv = pc->Value(t);
      worst = std::max(worst, s.Value(uv.X(), uv.Y()).Distance(c.Value(t)));
    }
    if (worst <= tol / 2) return Handle(Geom2d_Curve)(pc);
  }
  return nullptr;
}

// Whether the normals of two surfaces that coincide point opposite ways at p.
bool senses_differ(const BRepAdaptor_Surface& a, const BRepAdaptor_Surface& b, const gp_Pnt& p) {
  auto normal = [&](const BRepAdaptor_Surface& s) -> std::optional<gp_Vec> {
    double u = 0, v = 0;
    if (!surface_parameters(s, p, u, v)) return std::nullopt;
    gp_Pnt q;
    gp_Vec du, dv;
    s.D1(u, v, q, du, dv);
    const gp_Vec n = du.Crossed(dv);
    if (n.Magnitude() < 1e-12) return std::nullopt;
    return n;
  };
  const auto na = normal(a), nb = normal(b);
  return na && nb && na->Dot(*nb) < 0;
}

// The edges of a face's wire as they run round it, each starting where the
// one before ends: at its vertex and, where several start there (a seam's
// vertex), at the same place in the face's parameters (up to whole periods,
// which a face may leave between its pcurves), not back along the edge it
// came by. Empty when they do not run round in one cycle.
std::vector<TopoDS_Edge> in_order(const TopoDS_Wire& wire, const TopoDS_Face& face) {
  const BRepAdaptor_Surface s(face, false);
  const double pu = s.IsUPeriodic() ? s.UPeriod() : 0, pv = s.IsVPeriodic() ? s.VPeriod() : 0;
  auto gap = [&](const gp_Pnt2d& a, const gp_Pnt2d& b) {
    double du = b.X() - a.X(), dv = b.Y() - a.Y();
    if (pu > 0) du -= pu * std::round(du / pu);
    if (pv > 0) dv -= pv * std::round(dv / pv);
    return std::hypot(du, dv);
  };
  struct Use {
    TopoDS_Edge edge;
    gp_Pnt2d start, end;
  };
  std::vector<Use> uses;
  for (TopoDS_Iterator it(wire); it.More(); it.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(it.Value());
    if (e.Orientation() != TopAbs_FORWARD && e.Orientation() != TopAbs_REVERSED) continue;
    double f, l;
    const Handle(Geom2d_Curve) pc = BRep_Tool::CurveOnSurface(e, face, f, l);
    if (pc.IsNull()) return {};
    const bool fwd = e.Orientation() == TopAbs_FORWARD;
    uses.push_back({e, pc->Value(fwd ? f : l), pc->Value(fwd ? l : f)});
  }
  std::vector<TopoDS_Edge> out;
  if (uses.empty()) return out;
  // From each edge, the edges that may follow it, best first: not back along
  // itself, in place without a period between them, then nearest.
  std::vector<std::vector<std::size_t>> after(uses.size());
  for (std::size_t i = 0; i < uses.size(); ++i) {
    const TopoDS_Vertex v = TopExp::LastVertex(uses[i].edge, Standard_True);
    auto& next = after[i];
    for (std::size_t k = 0; k < uses.size(); ++k)
      if (k != i && TopExp::FirstVertex(uses[k].edge, Standard_True).IsSame(v)) next.push_back(k);
    auto rank = [&](std::size_t k) {
      const double modular = gap(uses[i].end, uses[k].start), exact = uses[i].end.Distance(uses[k].start);
      return std::make_tuple(uses[k].edge.IsSame(uses[i].edge), exact > modular + 1e-9, modular);
    };
    std::stable_sort(next.begin(), next.end(), [&](std::size_t x, std::size_t y) { return rank(x) < rank(y); });
  }
  // The first way round that takes every edge once, in a bounded number of
  // steps (a wire whose vertices each offer a choice could take many).
  std::vector<bool> taken(uses.size(), false);
  std::vector<std::size_t> path{0};
  taken[0] = true;
  const TopoDS_Vertex start = TopExp::FirstVertex(uses[0].edge, Standard_True);
  std::size_t steps = 64 * uses.size();
  std::function<bool()> go = [&]() {
    const std::size_t at = path.back();
    if (path.size() == uses.size()) return TopExp::LastVertex(uses[at].edge, Standard_True).IsSame(start);
    for (std::size_t k : after[at]) {
      if (taken[k]) continue;
      if (steps-- == 0) return false;
      taken[k] = true;
      path.push_back(k);
      if (go()) return true;
      path.pop_back();
      taken[k] = false;
    }
    return false;
  };
  if (!go()) return {};
  for (std::size_t i : path) out.push_back(uses[i].edge);
  return out;
}

// An edge of a merged face as it runs there, with its pcurve on the merged
// face's surface (the same parameter as its 3D curve) and where it came from.
struct Coedge {
  TopoDS_Edge edge;  // oriented as it runs in the merged face taken forward
  Handle(Geom2d_Curve) pc;
  double first = 0, last = 0;
  gp_Vec2d shift;       // the periods it is moved by
  bool on_ref = false;  // its pcurve is the one it has on the reference surface
  int face = 0;  // the group's face it came from
  int prev = -1, next = -1;
  bool alive = true;

  gp_Pnt2d at(double t) const { return pc->Value(t).Translated(shift); }
  gp_Pnt2d start() const { return at(edge.Orientation() == TopAbs_FORWARD ? first : last); }
  gp_Pnt2d end() const { return at(edge.Orientation() == TopAbs_FORWARD ? last : first); }
  TopoDS_Vertex start_vertex() const { return TopExp::FirstVertex(edge, Standard_True); }
  TopoDS_Vertex end_vertex() const { return TopExp::LastVertex(edge, Standard_True); }
  Handle(Geom2d_Curve) placed() const {
    if (shift.SquareMagnitude() == 0) return pc;
    return Handle(Geom2d_Curve)::DownCast(pc->Translated(shift));
  }
  // The place in u of its 2D curve when that runs along v (in v when it
  // runs along u, with `along_u`): at one place at both ends and halfway.
  std::optional<double> isoline(bool along_u) const {
    const gp_Pnt2d a = at(first), m = at((first + last) / 2), b = at(last);
    const double pa = along_u ? a.Y() : a.X(), pm = along_u ? m.Y() : m.X(), pb = along_u ? b.Y() : b.X();
    const double tol = 1e-9 * (1 + std::abs(pa));
    if (std::abs(pa - pm) > tol || std::abs(pa - pb) > tol) return std::nullopt;
    return pa;
  }
};

// The boundary of a merged face being laid out on its surface: its faces'
// edges less those between them, as cycles in the parameters.
class Layout {
public:
  explicit Layout(const TopoDS_Face& ref) : surf_(ref, false) {
    surface_ = BRep_Tool::Surface(ref, location_);
    pu_ = surf_.IsUPeriodic() ? surf_.UPeriod() : 0;
    pv_ = surf_.IsVPeriodic() ? surf_.VPeriod() : 0;
  }

  // Adds a face's wires; false when its edges cannot be taken onto the
  // reference surface or its outward side disagrees with the faces before.
  // `flips`: the face's surface runs the other way round.
  bool add(const TopoDS_Face& f, bool& flips) {
    TopLoc_Location l;
    const bool on_ref = BRep_Tool::Surface(f, l) == surface_ && l == location_;
    std::optional<UvMap> map;
    const BRepAdaptor_Surface fs(f, false);
    if (!on_ref) map = uv_map(fs, surf_);
    flips = map && map->flips();
    const TopoDS_Face fwd = TopoDS::Face(f.Oriented(TopAbs_FORWARD));
    bool sensed = on_ref || map.has_value();
    const int face = faces_++;
    // The coedge's pcurve on the reference surface.
    auto take = [&](Coedge& c) {
      c.face = face;
      const Handle(Geom2d_Curve) own = BRep_Tool::CurveOnSurface(c.edge, fwd, c.first, c.last);
      if (on_ref) {
        c.pc = own;
        c.on_ref = true;
      } else if (map && !own.IsNull()) {
        c.pc = Handle(Geom2d_Curve)::DownCast(own->Transformed(map->trsf()));
      } else {
        if (BRep_Tool::Degenerated(c.edge)) return false;
        BRep_Tool::Range(c.edge, c.first, c.last);
        const BRepAdaptor_Curve curve(c.edge);
        c.pc = fitted_pcurve(curve, c.first, c.last, surf_, std::max(BRep_Tool::Tolerance(c.edge), kLin));
        if (!sensed) {
          flips = senses_differ(fs, surf_, curve.Value((c.first + c.last) / 2));
          sensed = true;
        }
      }
      return !c.pc.IsNull() && (BRep_Tool::Degenerated(c.edge) || on_curve(c));
    };
    auto bounding = [](const TopoDS_Shape& e) {
      return e.Orientation() == TopAbs_FORWARD || e.Orientation() == TopAbs_REVERSED;
    };
    std::vector<std::vector<Coedge>> rings, loose;
    for (TopoDS_Iterator w(fwd); w.More(); w.Next()) {
      if (w.Value().ShapeType() != TopAbs_WIRE) return false;
      const TopoDS_Wire& wire = TopoDS::Wire(w.Value());
      if (!bounding(wire)) return false;
      // Edges inside the face (on none of its boundaries) are carried over as they are.
      int edges = 0;
      std::vector<Coedge> inside;
      for (TopoDS_Iterator e(wire); e.More(); e.Next()) {
        if (bounding(e.Value())) {
          ++edges;
          continue;
        }
        Coedge c;
        c.edge = TopoDS::Edge(e.Value());
        if (!take(c)) return false;
        inside.push_back(std::move(c));
      }
      if (!inside.empty()) loose.push_back(std::move(inside));
      if (edges == 0) continue;
      const std::vector<TopoDS_Edge> order = in_order(wire, fwd);
      if (static_cast<int>(order.size()) != edges) return false;
      std::vector<Coedge> ring;
      for (const TopoDS_Edge& e : order) {
        Coedge c;
        c.edge = e;
        if (!take(c)) return false;
        ring.push_back(std::move(c));
      }
      rings.push_back(std::move(ring));
    }
    // The outward normal of f is the reference surface's, turned by both.
    const TopAbs_Orientation o = composed(f.Orientation(), flips ? TopAbs_REVERSED : TopAbs_FORWARD);
    if (orientation_ && *orientation_ != o) return false;
    orientation_ = o;
    for (auto& ring : rings) {
      if (flips) {
        std::reverse(ring.begin(), ring.end());
        for (auto& c : ring) c.edge.Reverse();
      }
      const int base = static_cast<int>(coedges_.size());
      const int n = static_cast<int>(ring.size());
      for (int i = 0; i < n; ++i) {
        ring[static_cast<std::size_t>(i)].next = base + (i + 1) % n;
        ring[static_cast<std::size_t>(i)].prev = base + (i + n - 1) % n;
        coedges_.push_back(std::move(ring[static_cast<std::size_t>(i)]));
      }
    }
    for (auto& in : loose) {
      std::vector<int> wire;
      for (auto& c : in) {
        c.alive = false;
        coedges_.push_back(std::move(c));
        wire.push_back(static_cast<int>(coedges_.size()) - 1);
      }
      loose_.push_back(std::move(wire));
    }
    tolerance_ = std::max(tolerance_, BRep_Tool::Tolerance(f));
    return true;
  }

  // Takes out the edges met twice, once each way: the faces meet there.
  // False when an edge is met twice the same way or more than twice, or one
  // to take out bounds a face outside the group too (`only_theirs`).
  template <class Pred>
  bool splice(Pred only_theirs) {
    TopTools_IndexedMapOfShape edges;
    std::vector<std::vector<int>> uses;
    for (int i = 0; i < static_cast<int>(coedges_.size()); ++i) {
      if (!coedges_[static_cast<std::size_t>(i)].alive) continue;
      const int k = edges.Add(coedges_[static_cast<std::size_t>(i)].edge);
      if (k > static_cast<int>(uses.size())) uses.emplace_back();
      uses[static_cast<std::size_t>(k - 1)].push_back(i);
    }
    for (const auto& u : uses) {
      if (u.size() == 1) continue;
      if (u.size() > 2) return false;
      if (coedges_[static_cast<std::size_t>(u[0])].edge.Orientation() ==
          coedges_[static_cast<std::size_t>(u[1])].edge.Orientation())
        return false;
      if (!only_theirs(coedges_[static_cast<std::size_t>(u[0])].edge)) return false;
      between_.push_back(u[0]);
      cut(u[0], u[1]);
    }
    return true;
  }

  // The face the cycles bound, its pcurves put on its edges; none when the
  // cycles cannot be laid out as one face (a face both of whose periods
  // close, a seam that no edge between the faces lies on) or, on the
  // reference surface, when the layout would change a pcurve an edge has
  // there (`conflict`).
  std::optional<TopoDS_Face> build(bool own_surface) {
    own_surface_ = own_surface;
    std::vector<std::vector<int>> cycles = collect();
    if (cycles.empty()) return std::nullopt;
    std::vector<std::pair<int, int>> windings;
    for (auto& cy : cycles) {
      const auto w = lay_out(cy);
      if (!w) return std::nullopt;
      windings.push_back(*w);
    }
    std::vector<std::size_t> wound, plain;
    for (std::size_t i = 0; i < cycles.size(); ++i)
      (windings[i] == std::pair<int, int>{0, 0} ? plain : wound).push_back(i);
    std::vector<int> outer;
    std::vector<std::size_t> holes;
    if (wound.empty()) {
      std::optional<std::size_t> found;
      for (std::size_t i : plain) {
        if (area(cycles[i]) > 0) {
          if (found) return std::nullopt;
          found = i;
        } else {
          holes.push_back(i);
        }
      }
      if (!found) return std::nullopt;
      outer = cycles[*found];
    } else {
      if (wound.size() != 2) return std::nullopt;
      const auto wa = windings[wound[0]], wb = windings[wound[1]];
      if (wa.first + wb.first != 0 || wa.second + wb.second != 0) return std::nullopt;
      if ((wa.first != 0) == (wa.second != 0) || std::abs(wa.first) > 1 || std::abs(wa.second) > 1)
        return std::nullopt;
      // Cycles winding in u are joined by a seam along v, and the other way.
      std::vector<const std::vector<int>*> inner;
      for (std::size_t i : plain) inner.push_back(&cycles[i]);
      std::vector<bool> taken;
      const auto joined = join(cycles[wound[0]], cycles[wound[1]], /*along_u=*/wa.first == 0, inner, taken);
      if (!joined) return std::nullopt;
      outer = *joined;
      for (std::size_t k = 0; k < plain.size(); ++k)
        if (!taken[k]) holes.push_back(plain[k]);
    }
    // Holes and the edges inside go into the outer's window of the periods.
    const gp_Pnt2d middle = centre(outer);
    std::vector<std::vector<int>> wires{outer};
    for (std::size_t h : holes) wires.push_back(cycles[h]);
    wires.insert(wires.end(), loose_.begin(), loose_.end());
    for (std::size_t w = 1; w < wires.size(); ++w) {
      const gp_Vec2d k = periods_between(middle, centre(wires[w]));
      for (int i : wires[w]) coedges_[static_cast<std::size_t>(i)].shift += k;
    }
    // Faces meeting at a pole stay as they are, and so do faces of a torus
    // across the seam about its tube, or winding round one seam and lying
    // across the other.
    std::vector<int> at_poles;
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (std::size_t w = 0; w < wires.size(); ++w)
      for (int i : wires[w]) {
        const Coedge& c = coedges_[static_cast<std::size_t>(i)];
        if (BRep_Tool::Degenerated(c.edge) && std::find(at_poles.begin(), at_poles.end(), c.face) == at_poles.end())
          at_poles.push_back(c.face);
        for (int k = 0; k <= 8; ++k) {
          const gp_Pnt2d q = c.at(c.first + (c.last - c.first) * k / 8);
          u0 = std::min(u0, q.X());
          u1 = std::max(u1, q.X());
          v0 = std::min(v0, q.Y());
          v1 = std::max(v1, q.Y());
        }
      }
    if (at_poles.size() > 1) return std::nullopt;
    auto across = [](double lo, double hi, double p) { return std::floor(hi / p - 1e-9) > std::floor(lo / p + 1e-9); };
    if (pv_ > 0 && (across(v0, v1, pv_) || (pu_ > 0 && !wound.empty() && across(u0, u1, pu_))))
      return std::nullopt;
    // Faces whose pcurves lie on both sides of the surface's seam, and so
    // must be moved by a turn to make one face that winds not round it,
    // make it only where it comes short of a whole turn by a tenth of its
    // shortest edge at least (in the parameters, end to end); else they stay
    // as they are: a pipe's face split at its seam and slit beside it, a
    // tee's run at the branch.
    if (wound.empty() && pu_ > 0) {
      double lo = 1e300, hi = -1e300, shortest = 1e300;
      std::vector<std::pair<double, double>> spans(static_cast<std::size_t>(faces_), {1e300, -1e300});
      for (std::size_t w = 0; w < 1 + holes.size(); ++w)
        for (int i : wires[w]) {
          const Coedge& c = coedges_[static_cast<std::size_t>(i)];
          auto& own = spans[static_cast<std::size_t>(c.face)];
          for (int k = 0; k <= 4; ++k) {
            const double t = c.first + (c.last - c.first) * k / 4;
            const double x = c.at(t).X(), x0 = c.pc->Value(t).X();
            lo = std::min(lo, x);
            hi = std::max(hi, x);
            own = {std::min(own.first, x0), std::max(own.second, x0)};
          }
          const bool loop = c.start_vertex().IsSame(c.end_vertex()) && !BRep_Tool::Degenerated(c.edge);
          shortest = std::min(shortest, c.at(c.first).Distance(c.at(loop ? (c.first + c.last) / 2 : c.last)));
        }
      // Where the faces' own pcurves lie: one run of the parameter, or apart.
      std::sort(spans.begin(), spans.end());
      int runs = 0;
      double end = -1e300;
      for (const auto& [a, b] : spans) {
        if (a > b) continue;
        if (runs == 0 || a > end + 1e-9) ++runs;
        end = std::max(end, b);
      }
      if (runs > 1 && hi - lo >= pu_ - std::max(shortest / 10, kLin)) return std::nullopt;
    }
    // Each edge once with its uses: a seam has two.
    TopTools_IndexedMapOfShape edges;
    std::vector<std::vector<int>> uses;
    for (const auto& cy : wires)
      for (int i : cy) {
        const int k = edges.Add(coedges_[static_cast<std::size_t>(i)].edge);
        if (k > static_cast<int>(uses.size())) uses.emplace_back();
        uses[static_cast<std::size_t>(k - 1)].push_back(i);
      }
    // On the reference surface an edge keeps the pcurves it has there.
    std::vector<bool> keep(uses.size(), false);
    if (!own_surface_) {
      for (std::size_t k = 0; k < uses.size(); ++k) {
        const auto r = kept(uses[k]);
        if (!r) {
          conflict_ = true;
          return std::nullopt;
        }
        keep[k] = *r;
      }
    }
    BRep_Builder bb;
    TopoDS_Face face;
    const Handle(Geom_Surface) s = own_surface_ ? Handle(Geom_Surface)::DownCast(surface_->Copy()) : surface_;
    bb.MakeFace(face, s, location_, tolerance_);
    for (const auto& cy : wires) {
      TopoDS_Wire w;
      bb.MakeWire(w);
      for (int i : cy) bb.Add(w, coedges_[static_cast<std::size_t>(i)].edge);
      w.Closed(Standard_True);
      bb.Add(face, w);
    }
    for (std::size_t k = 0; k < uses.size(); ++k) {
      if (keep[k]) continue;
      const Coedge& c = coedges_[static_cast<std::size_t>(uses[k].front())];
      const double tol = BRep_Tool::Tolerance(c.edge);
      if (uses[k].size() == 2) {
        const Coedge& d = coedges_[static_cast<std::size_t>(uses[k].back())];
        const Coedge& fwd = c.edge.Orientation() == TopAbs_FORWARD ? c : d;
        const Coedge& rev = c.edge.Orientation() == TopAbs_FORWARD ? d : c;
        bb.UpdateEdge(TopoDS::Edge(c.edge.Oriented(TopAbs_FORWARD)), fwd.placed(), rev.placed(), face, tol);
      } else {
        bb.UpdateEdge(c.edge, c.placed(), face, tol);
      }
      bb.Range(c.edge, face, c.first, c.last);
    }
    return face;
  }

  bool conflict() const { return conflict_; }

private:
  // The pcurve of a coedge lies on its edge's curve (one point checks it).
  bool on_curve(const Coedge& c) const {
    const double t = (c.first + c.last) / 2;
    const gp_Pnt2d uv = c.pc->Value(t);
    const BRepAdaptor_Curve curve(c.edge);
    return surf_.Value(uv.X(), uv.Y()).Distance(curve.Value(t)) <= 10 * std::max(BRep_Tool::Tolerance(c.edge), kLin);
  }

  // Whether an edge's uses on the reference surface are the pcurves it has
  // there already (true), or it has none there (false); none when it has
  // others there, which laying the face out would change.
  std::optional<bool> kept(const std::vector<int>& u) const {
    const Coedge& c = coedges_[static_cast<std::size_t>(u.front())];
    const TopoDS_Edge e = TopoDS::Edge(c.edge.Oriented(TopAbs_FORWARD));
    double f, l;
    Standard_Boolean stored = Standard_False;
    const Handle(Geom2d_Curve) own = BRep_Tool::CurveOnSurface(e, surface_, location_, f, l, &stored);
    if (own.IsNull()) return false;
    const bool closed = BRep_Tool::IsClosed(e, surface_, location_);
    if (closed != (u.size() == 2)) return std::nullopt;
    for (int i : u) {
      const Coedge& x = coedges_[static_cast<std::size_t>(i)];
      const Handle(Geom2d_Curve) was = BRep_Tool::CurveOnSurface(x.edge, surface_, location_, f, l);
      const double t = (x.first + x.last) / 2;
      if (was.IsNull() || was->Value(t).Distance(x.at(t)) > 1e-9 * (1 + std::abs(t))) return std::nullopt;
    }
    return stored;
  }

  void link(int x, int y) {
    coedges_[static_cast<std::size_t>(x)].next = y;
    coedges_[static_cast<std::size_t>(y)].prev = x;
  }
  // Removes two uses of one edge, joining or splitting their cycles.
  void cut(int c1, int c2) {
    Coedge& x = coedges_[static_cast<std::size_t>(c1)];
    Coedge& y = coedges_[static_cast<std::size_t>(c2)];
    const int a = x.prev, b = x.next, c = y.prev, d = y.next;
    x.alive = y.alive = false;
    if (b == c2 && d == c1) return;
    if (b == c2) {
      link(a, d);
    } else if (d == c1) {
      link(c, b);
    } else {
      link(a, d);
      link(c, b);
    }
  }
  std::vector<std::vector<int>> collect() const {
    std::vector<bool> seen(coedges_.size(), false);
    std::vector<std::vector<int>> out;
    for (int i = 0; i < static_cast<int>(coedges_.size()); ++i) {
      if (!coedges_[static_cast<std::size_t>(i)].alive || seen[static_cast<std::size_t>(i)]) continue;
      std::vector<int> cy;
      for (int j = i; !seen[static_cast<std::size_t>(j)]; j = coedges_[static_cast<std::size_t>(j)].next) {
        seen[static_cast<std::size_t>(j)] = true;
        cy.push_back(j);
      }
      out.push_back(std::move(cy));
    }
    return out;
  }

  // Whether one coedge's end and the next one's start meet in the
  // parameters, within their vertex's tolerance.
  bool meets(const gp_Pnt2d& end, const gp_Pnt2d& start, const TopoDS_Vertex& v) const {
    const double tol = 2 * std::max(BRep_Tool::Tolerance(v), kLin) + kLin;
    return std::abs(end.X() - start.X()) <= 10 * surf_.UResolution(tol) &&
           std::abs(end.Y() - start.Y()) <= 10 * surf_.VResolution(tol);
  }
  // The whole periods from `from` nearest to `to`.
  gp_Vec2d periods_between(const gp_Pnt2d& to, const gp_Pnt2d& from) const {
    return {pu_ > 0 ? pu_ * std::round((to.X() - from.X()) / pu_) : 0.0,
            pv_ > 0 ? pv_ * std::round((to.Y() - from.Y()) / pv_) : 0.0};
  }

  // Moves each coedge of the cycle by periods to start where the one before
  // ends, from `start` (by default one whose pcurve is the reference
  // surface's own, which stays), the first put at `from` when given. The
  // cycle's turns about the periods, or none when it does not close.
  std::optional<std::pair<int, int>> lay_out(std::vector<int>& cy, std::optional<gp_Pnt2d> from = std::nullopt) {
    if (!from) {
      const auto it = std::find_if(cy.begin(), cy.end(),
                                   [&](int i) { return coedges_[static_cast<std::size_t>(i)].on_ref; });
      if (it != cy.end()) std::rotate(cy.begin(), it, cy.end());
    }
    for (std::size_t i = 0; i < cy.size(); ++i) {
      Coedge& c = coedges_[static_cast<std::size_t>(cy[i])];
      if (i == 0) {
        if (from) {
          c.shift += periods_between(*from, c.start());
          if (!meets(*from, c.start(), c.start_vertex())) return std::nullopt;
        }
        continue;
      }
      const Coedge& p = coedges_[static_cast<std::size_t>(cy[i - 1])];
      c.shift += periods_between(p.end(), c.start());
      if (!meets(p.end(), c.start(), c.start_vertex())) return std::nullopt;
    }
    const Coedge& first = coedges_[static_cast<std::size_t>(cy.front())];
    const Coedge& last = coedges_[static_cast<std::size_t>(cy.back())];
    const gp_Vec2d k = periods_between(last.end(), first.start());
    if (!meets(last.end(), first.start().Translated(k), first.start_vertex())) return std::nullopt;
    return std::pair<int, int>{pu_ > 0 ? static_cast<int>(std::lround(k.X() / pu_)) : 0,
                               pv_ > 0 ? static_cast<int>(std::lround(k.Y() / pv_)) : 0};
  }

  // Twice the signed area a cycle bounds in the parameters (positive when
  // it runs counter-clockwise: an outer wire, the face on its left).
  double area(const std::vector<int>& cy) const {
    double sum = 0;
    for (int i : cy) {
      const Coedge& c = coedges_[static_cast<std::size_t>(i)];
      const bool fwd = c.edge.Orientation() == TopAbs_FORWARD;
      constexpr int n = 8;
      gp_Pnt2d p = c.start();
      for (int k = 1; k <= n; ++k) {
        const gp_Pnt2d q = c.at(fwd ? c.first + (c.last - c.first) * k / n : c.last - (c.last - c.first) * k / n);
        sum += p.X() * q.Y() - q.X() * p.Y();
        p = q;
      }
    }
    return sum;
  }
  // The middle of the box a cycle spans in the parameters.
  gp_Pnt2d centre(const std::vector<int>& cy) const {
    double u0 = 1e300, u1 = -1e300, v0 = 1e300, v1 = -1e300;
    for (int i : cy) {
      const Coedge& c = coedges_[static_cast<std::size_t>(i)];
      for (int k = 0; k <= 4; ++k) {
        const gp_Pnt2d q = c.at(c.first + (c.last - c.first) * k / 4);
        u0 = std::min(u0, q.X());
        u1 = std::max(u1, q.X());
        v0 = std::min(v0, q.Y());
        v1 = std::max(v1, q.Y());
      }
    }
    return {(u0 + u1) / 2, (v0 + v1) / 2};
  }

  // Joins the two cycles that wind about a period by a seam: on one
  // isoline across that period (along u when `along_u`), the surface's own
  // seam first, from a vertex of one cycle to one of the other, over the
  // edges taken out between the faces that lie on it and, where none does,
  // new edges along the isoline from vertex to vertex on it. The outer
  // wire: a from the seam's start round to it, the seam up, b round, the
  // seam down. A hole the seam runs through (a hole cut across the seam of
  // one of the faces) joins the outer wire there, one side of it on the way
  // up and the other on the way down, as that face had it; `taken` says
  // which of the `holes` did.
  std::optional<std::vector<int>> join(std::vector<int> a, std::vector<int> b, bool along_u,
                                       const std::vector<const std::vector<int>*>& holes, std::vector<bool>& taken) {
    const double p = along_u ? pv_ : pu_;  // the period the cycles wind about
    auto place = [&](double x) {
      double r = std::fmod(x, p);
      if (r < 0) r += p;
      return p - r < 1e-9 ? 0.0 : r;
    };
    std::vector<double> at{0.0};
    for (int i : between_) {
      const Coedge& c = coedges_[static_cast<std::size_t>(i)];
      if (BRep_Tool::Degenerated(c.edge)) continue;
      if (const auto x = c.isoline(along_u)) at.push_back(place(*x));
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end(), [](double x, double y) { return std::abs(x - y) <= 1e-9; }), at.end());
    for (const double u0 : at) {
      std::vector<Coedge> path;
      std::vector<Through> through;
      if (!seam_path(u0, along_u, a, b, holes, path, through)) continue;
      taken.assign(holes.size(), false);
      for (const Through& t : through) taken[static_cast<std::size_t>(t.hole)] = true;
      return stitch(a, b, path, through, holes);
    }
    return std::nullopt;
  }

  // Where a seam runs through a hole: before path[at], into the hole's
  // boundary at `in` and out of it at `out`, both on the seam.
  struct Through {
    std::size_t at = 0;
    int hole = 0;
    TopoDS_Vertex in, out;
  };

  // The seam at u0 (v0 with `along_u`) from a vertex of a to one of b, each
  // coedge oriented from a's side; false when none can run there.
  bool seam_path(double u0, bool along_u, const std::vector<int>& a, const std::vector<int>& b,
                 const std::vector<const std::vector<int>*>& holes, std::vector<Coedge>& path,
                 std::vector<Through>& through) const {
    const double p = along_u ? pv_ : pu_;
    auto across = [&](const gp_Pnt2d& q) { return along_u ? q.Y() : q.X(); };  // the period's coordinate
    auto along = [&](const gp_Pnt2d& q) { return along_u ? q.X() : q.Y(); };    // the seam's
    auto on = [&](const gp_Pnt2d& q, const TopoDS_Vertex& v) {
      double d = across(q) - u0;
      d -= p * std::round(d / p);
      const double tol = 2 * std::max(BRep_Tool::Tolerance(v), kLin) + kLin;
      return std::abs(d) <= 10 * (along_u ? surf_.VResolution(tol) : surf_.UResolution(tol));
    };
    // The vertices on the isoline, where along it.
    TopTools_IndexedMapOfShape vertices;
    std::vector<double> where;
    auto note = [&](const TopoDS_Vertex& v, const gp_Pnt2d& q) {
      if (!on(q, v) || vertices.Contains(v)) return;
      vertices.Add(v);
      where.push_back(along(q));
    };
    std::vector<int> lines;
    for (const int i : between_) {
      const Coedge& c = coedges_[static_cast<std::size_t>(i)];
      if (BRep_Tool::Degenerated(c.edge)) continue;
      const auto x = c.isoline(along_u);
      if (!x || !on(c.start(), c.start_vertex())) continue;
      lines.push_back(i);
      note(c.start_vertex(), c.start());
      note(c.end_vertex(), c.end());
    }
    std::vector<int> rings;
    for (const auto* cy : {&a, &b}) rings.insert(rings.end(), cy->begin(), cy->end());
    for (const int i : rings) note(coedges_[static_cast<std::size_t>(i)].start_vertex(), coedges_[static_cast<std::size_t>(i)].start());
    // The holes' vertices on the isoline, each with its hole; no new edge
    // may cross a hole either.
    std::vector<int> hole_of(static_cast<std::size_t>(vertices.Extent()), -1);
    std::vector<int> bounds = rings;
    for (std::size_t h = 0; h < holes.size(); ++h)
      for (const int i : *holes[h]) {
        const Coedge& c = coedges_[static_cast<std::size_t>(i)];
        bounds.push_back(i);
        note(c.start_vertex(), c.start());
        hole_of.resize(static_cast<std::size_t>(vertices.Extent()), -1);
        if (const int k = vertices.FindIndex(c.start_vertex()); k > 0 && on(c.start(), c.start_vertex()))
          hole_of[static_cast<std::size_t>(k - 1)] = static_cast<int>(h);
      }
    TopTools_IndexedMapOfShape va, vb;
    for (int i : a) va.Add(coedges_[static_cast<std::size_t>(i)].start_vertex());
    for (int i : b) vb.Add(coedges_[static_cast<std::size_t>(i)].start_vertex());
    // New edges only where the surface is periodic in that one direction.
    const bool build = !along_u && pv_ == 0;
    for (int s = 1; s <= vertices.Extent(); ++s) {
      if (!va.Contains(vertices(s))) continue;
      for (int t = 1; t <= vertices.Extent(); ++t) {
        if (!vb.Contains(vertices(t))) continue;
        const double dir = where[static_cast<std::size_t>(t - 1)] > where[static_cast<std::size_t>(s - 1)] ? 1 : -1;
        std::vector<Coedge> chain;
        std::vector<Through> holes_met;
        std::vector<bool> used(lines.size(), false);
        int cur = s;
        while (cur != t) {
          const TopoDS_Vertex& v = TopoDS::Vertex(vertices(cur));
          const double here = where[static_cast<std::size_t>(cur - 1)];
          int next = 0;
          for (std::size_t k = 0; k < lines.size() && !next; ++k) {
            if (used[k]) continue;
            Coedge c = coedges_[static_cast<std::size_t>(lines[k])];
            if (!c.start_vertex().IsSame(v)) c.edge.Reverse();
            if (!c.start_vertex().IsSame(v)) continue;
            const int end = vertices.FindIndex(c.end_vertex());
            if (end == 0 || (where[static_cast<std::size_t>(end - 1)] - here) * dir <= 0) continue;
            used[k] = true;
            chain.push_back(c);
            next = end;
          }
          // Through a hole the isoline enters here, to where it leaves it.
          if (const int h = hole_of[static_cast<std::size_t>(cur - 1)]; !next && h >= 0) {
            for (int k = 1; k <= vertices.Extent(); ++k) {
              const double d = (where[static_cast<std::size_t>(k - 1)] - here) * dir;
              if (hole_of[static_cast<std::size_t>(k - 1)] != h || d <= kLin) continue;
              if (!next || d < (where[static_cast<std::size_t>(next - 1)] - here) * dir) next = k;
            }
            if (next) holes_met.push_back({chain.size(), h, v, TopoDS::Vertex(vertices(next))});
          }
          if (!next && build) {
            // The nearest vertex on along the isoline, the new edge there crossing no boundary.
            for (int k = 1; k <= vertices.Extent(); ++k) {
              const double d = (where[static_cast<std::size_t>(k - 1)] - here) * dir;
              if (d <= kLin) continue;
              if (!next || d < (where[static_cast<std::size_t>(next - 1)] - here) * dir) next = k;
            }
            if (next) {
              const double there = where[static_cast<std::size_t>(next - 1)];
              if (crossed(u0, std::min(here, there), std::max(here, there), bounds)) return false;
              chain.push_back(isoline_edge(u0, v, here, TopoDS::Vertex(vertices(next)), there));
            }
          }
          if (!next) break;
          cur = next;
        }
        if (cur == t) {
          path = std::move(chain);
          through = std::move(holes_met);
          return true;
        }
      }
    }
    return false;
  }

  // Whether a boundary coedge runs across the isoline u = u0 between v0 and v1.
  bool crossed(double u0, double v0, double v1, const std::vector<int>& rings) const {
    const double margin = 1e-9 * (1 + std::abs(v1 - v0));
    auto wrapped = [&](double u) {
      double d = u - u0;
      return d - pu_ * std::round(d / pu_);
    };
    std::vector<int> all = rings;
    for (const auto& w : loose_) all.insert(all.end(), w.begin(), w.end());
    for (int i : all) {
      const Coedge& c = coedges_[static_cast<std::size_t>(i)];
      constexpr int n = 16;
      gp_Pnt2d q0 = c.at(c.first);
      for (int k = 1; k <= n; ++k) {
        const gp_Pnt2d q1 = c.at(c.first + (c.last - c.first) * k / n);
        const double d0 = wrapped(q0.X()), d1 = wrapped(q1.X());
        if (std::abs(d0 - d1) < pu_ / 4 && (d0 == 0 || d1 == 0 || (d0 < 0) != (d1 < 0))) {
          const double t = d0 == d1 ? 0 : d0 / (d0 - d1);
          const double v = q0.Y() + t * (q1.Y() - q0.Y());
          if (v > v0 + margin && v < v1 - margin) return true;
        }
        q0 = q1;
      }
    }
    return false;
  }

  // A new edge along the isoline u = u0 of the reference surface from vertex
  // a (at v = va) to b (at vb), as a coedge running from a.
  Coedge isoline_edge(double u0, const TopoDS_Vertex& a, double va, const TopoDS_Vertex& b, double vb) const {
    const bool up = vb > va;
    BRep_Builder bb;
    TopoDS_Edge e;
    bb.MakeEdge(e, surface_->UIso(u0), location_, kLin);
    bb.Add(e, (up ? a : b).Oriented(TopAbs_FORWARD));
    bb.Add(e, (up ? b : a).Oriented(TopAbs_REVERSED));
    bb.Range(e, std::min(va, vb), std::max(va, vb));
    Coedge c;
    c.edge = TopoDS::Edge(e.Oriented(up ? TopAbs_FORWARD : TopAbs_REVERSED));
    c.pc = new Geom2d_Line(gp_Pnt2d(u0, 0), gp_Dir2d(0, 1));
    c.first = std::min(va, vb);
    c.last = std::max(va, vb);
    return c;
  }

  std::optional<std::vector<int>> stitch(std::vector<int> a, std::vector<int> b, const std::vector<Coedge>& path,
                                         const std::vector<Through>& through,
                                         const std::vector<const std::vector<int>*>& holes) {
    const TopoDS_Vertex va = path.front().start_vertex(), vb = path.back().end_vertex();
    auto rotate_to = [&](std::vector<int>& cy, const TopoDS_Vertex& v) {
      const auto it = std::find_if(cy.begin(), cy.end(), [&](int i) {
        return coedges_[static_cast<std::size_t>(i)].start_vertex().IsSame(v);
      });
      if (it == cy.end()) return false;
      std::rotate(cy.begin(), it, cy.end());
      return true;
    };
    if (!rotate_to(a, va) || !rotate_to(b, vb)) return std::nullopt;
    // a from its new start, kept where a pcurve of the reference surface has it.
    if (!lay_out(a, coedges_[static_cast<std::size_t>(a.front())].start())) return std::nullopt;
    for (int i : a)
      if (coedges_[static_cast<std::size_t>(i)].on_ref) {
        const gp_Vec2d back = coedges_[static_cast<std::size_t>(i)].shift;
        for (int j : a) coedges_[static_cast<std::size_t>(j)].shift -= back;
        break;
      }
    const gp_Pnt2d a0 = coedges_[static_cast<std::size_t>(a.front())].start();
    gp_Pnt2d at = coedges_[static_cast<std::size_t>(a.back())].end();
    // The seam up from a's end, b from the seam's end, the seam down to a's start.
    auto place = [&](Coedge c) {
      c.alive = true;
      c.shift += periods_between(at, c.start());
      if (!meets(at, c.start(), c.start_vertex())) return -1;
      at = c.end();
      coedges_.push_back(std::move(c));
      return static_cast<int>(coedges_.size()) - 1;
    };
    std::vector<int> out = a;
    // A hole's boundary from one vertex round to another, as it runs.
    auto round_hole = [&](int h, const TopoDS_Vertex& from, const TopoDS_Vertex& to) {
      const std::vector<int>& cy = *holes[static_cast<std::size_t>(h)];
      const auto it = std::find_if(cy.begin(), cy.end(), [&](int i) {
        return coedges_[static_cast<std::size_t>(i)].start_vertex().IsSame(from);
      });
      if (it == cy.end()) return false;
      const std::size_t first = static_cast<std::size_t>(it - cy.begin());
      for (std::size_t k = 0; k < cy.size(); ++k) {
        const Coedge c = coedges_[static_cast<std::size_t>(cy[(first + k) % cy.size()])];
        const int i = place(c);
        if (i < 0) return false;
        out.push_back(i);
        if (c.end_vertex().IsSame(to)) return true;
      }
      return false;
    };
    auto holes_at = [&](std::size_t p, bool up) {
      for (const Through& t : through)
        if (t.at == p && !(up ? round_hole(t.hole, t.in, t.out) : round_hole(t.hole, t.out, t.in))) return false;
      return true;
    };
    for (std::size_t p = 0; p <= path.size(); ++p) {
      if (!holes_at(p, true)) return std::nullopt;
      if (p == path.size()) break;
      const int i = place(path[p]);
      if (i < 0) return std::nullopt;
      out.push_back(i);
    }
    if (!lay_out(b, at)) return std::nullopt;
    out.insert(out.end(), b.begin(), b.end());
    at = coedges_[static_cast<std::size_t>(b.back())].end();
    for (std::size_t p = path.size() + 1; p-- > 0;) {
      if (p < path.size()) {
        Coedge d = path[p];
        d.edge.Reverse();
        const int i = place(d);
        if (i < 0) return std::nullopt;
        out.push_back(i);
      }
      if (!holes_at(p, false)) return std::nullopt;
    }
    if (!meets(at, a0, coedges_[static_cast<std::size_t>(a.front())].start_vertex())) return std::nullopt;
    return out;
  }

  BRepAdaptor_Surface surf_;
  Handle(Geom_Surface) surface_;
  TopLoc_Location location_;
  double pu_ = 0, pv_ = 0;
  double tolerance_ = 0;
  std::optional<TopAbs_Orientation> orientation_;
  std::vector<Coedge> coedges_;
  std::vector<int> between_;  // one use of each edge taken out between the faces
  std::vector<std::vector<int>> loose_;  // wires of edges inside the faces
  int faces_ = 0;
  bool own_surface_ = false;
  bool conflict_ = false;
};

// Faces the merge takes as one: on one surface, and spheres on one axis too
// (their parameters map onto each other's). Two coinciding surfaces of other
// kinds (surfaces of revolution no closed form knows, B-splines) are not:
// their parameters have no such map, and a group of faces holding both would
// be left unmerged whole, its faces of one surface with it.
bool mergeable(const TopoDS_Face& a, const TopoDS_Face& b) {
  if (!one_surface(a, b, kLin, kAng)) return false;
  if (BRep_Tool::Surface(a) == BRep_Tool::Surface(b)) return true;
  const BRepAdaptor_Surface x(a, false), y(b, false);
  if (!elementary_position(x)) return false;
  return x.GetType() != GeomAbs_Sphere ||
         x.Sphere().Position().Direction().IsParallel(y.Sphere().Position().Direction(), kAng);
}

// One merged face for a group of faces, on the first's surface or, where
// that would move pcurves its edges have there, on a copy of it, with each
// face's sense against it; none when the group cannot be one face.
struct MergedFace {
  TopoDS_Face face;  // forward on its surface
  std::vector<bool> flips;
};
std::optional<MergedFace> merged_face(const std::vector<TopoDS_Face>& group,
                                      const TopTools_IndexedDataMapOfShapeListOfShape& e2f) {
  auto only_theirs = [&](const TopoDS_Edge& e) {
    for (const auto& f : e2f.FindFromKey(e))
      if (std::none_of(group.begin(), group.end(), [&](const TopoDS_Face& g) { return g.IsSame(f); })) return false;
    return true;
  };
  for (const bool own : {false, true}) {
    Layout l(group.front());
    MergedFace m;
    for (const TopoDS_Face& f : group) {
      bool flips = false;
      if (!l.add(f, flips)) return std::nullopt;
      m.flips.push_back(flips);
    }
    if (!l.splice(only_theirs)) return std::nullopt;
    if (const auto f = l.build(own)) {
      m.face = *f;
      return m;
    }
    if (!l.conflict()) return std::nullopt;
  }
  return std::nullopt;
}

// The line an edge runs on: its curve's, or the line between its ends of a
// Bézier or B-spline curve whose poles all lie on it (a sweep's straight seam).
std::optional<gp_Lin> straight(const TopoDS_Edge& e) {
  const BRepAdaptor_Curve c(e);
  if (c.GetType() == GeomAbs_Line) return c.Line();
  std::vector<gp_Pnt> poles;
  if (c.GetType() == GeomAbs_BezierCurve) {
    const Handle(Geom_BezierCurve) b = c.Bezier();
    for (int i = 1; i <= b->NbPoles(); ++i) poles.push_back(b->Pole(i));
  } else if (c.GetType() == GeomAbs_BSplineCurve) {
    const Handle(Geom_BSplineCurve) b = c.BSpline();
    for (int i = 1; i <= b->NbPoles(); ++i) poles.push_back(b->Pole(i));
  } else {
    return std::nullopt;
  }
  const gp_Pnt p0 = c.Value(c.FirstParameter()), p1 = c.Value(c.LastParameter());
  if (p0.Distance(p1) <= kLin) return std::nullopt;
  const gp_Lin l(p0, gp_Dir(gp_Vec(p0, p1)));
  for (const gp_Pnt& p : poles)
    if (l.Distance(p) > kLin) return std::nullopt;
  return l;
}

// Two edges run on one curve: the same curve, or lines or circles that coincide.
bool one_curve(const TopoDS_Edge& a, const TopoDS_Edge& b) {
  TopLoc_Location la, lb;
  double f, l;
  const Handle(Geom_Curve) ca = BRep_Tool::Curve(a, la, f, l), cb = BRep_Tool::Curve(b, lb, f, l);
  if (ca.IsNull() || cb.IsNull()) return false;
  if (ca == cb && la == lb) return true;
  if (const auto x = straight(a)) {
    // On one line: the ends of each within the merge's distance of the
    // other's line, however short one of them is (a piece of a seam a few
    // micrometres long knows its direction from its curve alone).
    const auto y = straight(b);
    auto on = [](const gp_Lin& l, const TopoDS_Edge& e) {
      return l.Distance(BRep_Tool::Pnt(TopExp::FirstVertex(e))) <= kLin &&
             l.Distance(BRep_Tool::Pnt(TopExp::LastVertex(e))) <= kLin;
    };
    return y && on(*x, b) && on(*y, a);
  }
  const BRepAdaptor_Curve x(a), y(b);
  if (x.GetType() != y.GetType()) return false;
  if (x.GetType() == GeomAbs_Circle)
    return x.Circle().Location().Distance(y.Circle().Location()) <= kLin &&
           std::abs(x.Circle().Radius() - y.Circle().Radius()) <= kLin &&
           x.Circle().Axis().Direction().IsParallel(y.Circle().Axis().Direction(), kAng);
  return false;
}

// A chain of edges on one curve, each oriented along the chain, the first
// along its curve.
struct Chain {
  std::vector<TopoDS_Edge> edges;
  bool closed = false;
};

// The merged curve's parameters of points along the chain, in its order:
// onward from `first`, a circle's a turn at most.
class ChainParameter {
public:
  ChainParameter(const BRepAdaptor_Curve& c, double first) : c_(c), prev_(first) {}
  double operator()(const gp_Pnt& p) {
    double t = prev_;
    if (c_.GetType() == GeomAbs_Line) {
      t = ElCLib::Parameter(c_.Line(), p);
    } else if (c_.GetType() == GeomAbs_Circle) {
      t = ElCLib::InPeriod(ElCLib::Parameter(c_.Circle(), p), prev_ - 1e-9, prev_ - 1e-9 + 2 * M_PI);
    }
    prev_ = t;
    return t;
  }

private:
  const BRepAdaptor_Curve& c_;
  double prev_;
};

// B-splines that run on one from another in one parameter joined into one,
// C0 where they meet (the first's end taken for the next's start) and put
// on [first, last]; none when their parameters do not run on.
Handle(Geom2d_BSplineCurve) joined(std::vector<Handle(Geom2d_BSplineCurve)> pieces, double first, double last) {
  int degree = 1;
  bool rational = false;
  for (const auto& p : pieces) {
    degree = std::max(degree, p->Degree());
    rational = rational || p->IsRational();
  }
  std::vector<gp_Pnt2d> poles;
  std::vector<double> weights, knots;
  std::vector<int> mults;
  double at = pieces.front()->FirstParameter();
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    Handle(Geom2d_BSplineCurve) p = pieces[k];
    if (std::abs(p->FirstParameter() - at) > 1e-9 * (1 + std::abs(at))) return nullptr;
    p->IncreaseDegree(degree);
    for (int i = k == 0 ? 1 : 2; i <= p->NbPoles(); ++i) {
      poles.push_back(p->Pole(i));
      weights.push_back(p->Weight(i));
    }
    for (int i = k == 0 ? 1 : 2; i <= p->NbKnots(); ++i) {
      const bool end = i == p->NbKnots();
      knots.push_back(p->Knot(i));
      mults.push_back(end && k + 1 < pieces.size() ? degree : p->Multiplicity(i));
    }
    at = p->LastParameter();
  }
  if (std::abs((at - pieces.front()->FirstParameter()) - (last - first)) > 1e-9 * (1 + last - first)) return nullptr;
  TColgp_Array1OfPnt2d ps(1, static_cast<int>(poles.size()));
  TColStd_Array1OfReal ws(1, static_cast<int>(weights.size())), ks(1, static_cast<int>(knots.size()));
  TColStd_Array1OfInteger ms(1, static_cast<int>(mults.size()));
  for (std::size_t i = 0; i < poles.size(); ++i) {
    ps.SetValue(static_cast<int>(i) + 1, poles[i]);
    ws.SetValue(static_cast<int>(i) + 1, weights[i]);
  }
  for (std::size_t i = 0; i < knots.size(); ++i) {
    ks.SetValue(static_cast<int>(i) + 1, knots[i]);
    ms.SetValue(static_cast<int>(i) + 1, mults[i]);
  }
  BSplCLib::Reparametrize(first, last, ks);
  try {
    return rational ? new Geom2d_BSplineCurve(ps, ws, ks, ms, degree) : new Geom2d_BSplineCurve(ps, ks, ms, degree);
  } catch (const Standard_Failure&) {
    return nullptr;
  }
}

// The pcurve of the merged edge on face g over [first, last] of its curve c,
// for the chain's edges used with orientation `o` there: the first edge's
// line or circle carried on when every edge lies on it at the merged curve's
// parameter, else fitted on g's elementary surface and put where the first
// edge's begins.
Handle(Geom2d_Curve) chain_pcurve(const Chain& ch, const TopoDS_Face& g, TopAbs_Orientation o, const BRepAdaptor_Curve& c,
                                  double first, double last) {
  const TopoDS_Face fwd = TopoDS::Face(g.Oriented(TopAbs_FORWARD));
  double f0, l0;
  const TopoDS_Edge& e0 = ch.edges.front();
  const Handle(Geom2d_Curve) own =
      BRep_Tool::CurveOnSurface(TopoDS::Edge(e0.Oriented(composed(o, e0.Orientation()))), fwd, f0, l0);
  if (own.IsNull()) return nullptr;
  const Handle(Geom2d_Curve) base = untrimmed(own);
  const BRepAdaptor_Surface s(fwd, false);
  double tol = kLin;
  for (const auto& e : ch.edges) tol = std::max(tol, BRep_Tool::Tolerance(e));
  const double close = 10 * std::max(s.UResolution(tol), s.VResolution(tol));
  auto carries = [&](const Handle(Geom2d_Curve)& pc) {
    ChainParameter at(c, first);
    for (const auto& e : ch.edges) {
      double fe, le;
      const TopoDS_Edge eo = TopoDS::Edge(e.Oriented(composed(o, e.Orientation())));
      const Handle(Geom2d_Curve) pe = BRep_Tool::CurveOnSurface(eo, fwd, fe, le);
      if (pe.IsNull()) return false;
      const BRepAdaptor_Curve ce(e);
      const bool along = e.Orientation() == TopAbs_FORWARD;
      for (const double t : {along ? fe : le, (fe + le) / 2, along ? le : fe})
        if (pc->Value(at(ce.Value(t))).Distance(pe->Value(t)) > close) return false;
    }
    return true;
  };
  if ((!Handle(Geom2d_Line)::DownCast(base).IsNull() || !Handle(Geom2d_Circle)::DownCast(base).IsNull()) &&
      carries(base))
    return base;
  // The edges' own pcurves end to end, where they run on in the merged curve's parameter.
  {
    std::vector<Handle(Geom2d_BSplineCurve)> pieces;
    for (const auto& e : ch.edges) {
      double fe, le;
      const TopoDS_Edge eo = TopoDS::Edge(e.Oriented(composed(o, e.Orientation())));
      const Handle(Geom2d_Curve) pe = BRep_Tool::CurveOnSurface(eo, fwd, fe, le);
      if (pe.IsNull() || e.Orientation() != TopAbs_FORWARD || !Handle(Geom2d_Conic)::DownCast(untrimmed(pe)).IsNull()) break;
      pieces.push_back(Geom2dConvert::CurveToBSplineCurve(new Geom2d_TrimmedCurve(pe, fe, le)));
    }
    if (pieces.size() == ch.edges.size()) {
      const Handle(Geom2d_BSplineCurve) pc = joined(pieces, first, last);
      if (!pc.IsNull() && carries(pc)) return Handle(Geom2d_Curve)(pc);
    }
  }
  // A line whose pcurves run straight at the line's own speed (a seam of a
  // cylinder or cone, a line on a plane): the straight pcurve between the
  // chain's ends.
  if (c.GetType() == GeomAbs_Line) {
    const TopoDS_Edge& e1 = ch.edges.back();
    double f1, l1;
    const Handle(Geom2d_Curve) end =
        BRep_Tool::CurveOnSurface(TopoDS::Edge(e1.Oriented(composed(o, e1.Orientation()))), fwd, f1, l1);
    if (!end.IsNull()) {
      const gp_Pnt2d a = own->Value(ch.edges.front().Orientation() == TopAbs_FORWARD ? f0 : l0);
      const gp_Pnt2d b = end->Value(e1.Orientation() == TopAbs_FORWARD ? l1 : f1);
      if (a.Distance(b) > 0 && std::abs(a.Distance(b) - (last - first)) <= tol) {
        const gp_Dir2d d(gp_Vec2d(a, b));
        const Handle(Geom2d_Curve) line = new Geom2d_Line(gp_Pnt2d(a.XY() - first * d.XY()), d);
        if (carries(line)) return line;
      }
    }
  }
  Handle(Geom2d_Curve) fit = fitted_pcurve(c, first, last, s, tol);
  if (fit.IsNull()) return nullptr;
  // The fit begins and ends where the chain's own pcurves do, within their vertices' tolerance.
  const TopoDS_Edge& e1 = ch.edges.back();
  double f1, l1;
  const Handle(Geom2d_Curve) end = BRep_Tool::CurveOnSurface(TopoDS::Edge(e1.Oriented(composed(o, e1.Orientation()))), fwd, f1, l1);
  if (end.IsNull()) return nullptr;
  const gp_Pnt2d want = own->Value(e0.Orientation() == TopAbs_FORWARD ? f0 : l0), got = fit->Value(first);
  const gp_Pnt2d want_end = end->Value(e1.Orientation() == TopAbs_FORWARD ? l1 : f1);
  const double pu = s.IsUPeriodic() ? s.UPeriod() : 0, pv = s.IsVPeriodic() ? s.VPeriod() : 0;
  const gp_Vec2d k(pu > 0 ? pu * std::round((want.X() - got.X()) / pu) : 0.0,
                   pv > 0 ? pv * std::round((want.Y() - got.Y()) / pv) : 0.0);
  if (k.SquareMagnitude() > 0) fit = Handle(Geom2d_Curve)::DownCast(fit->Translated(k));
  const TopoDS_Vertex v0 = TopExp::FirstVertex(ch.edges.front(), Standard_True);
  const TopoDS_Vertex v1 = TopExp::LastVertex(e1, Standard_True);
  auto near = [&](const gp_Pnt2d& a, const gp_Pnt2d& b, const TopoDS_Vertex& v) {
    const double t = 2 * std::max(BRep_Tool::Tolerance(v), kLin);
    return std::abs(a.X() - b.X()) <= 10 * s.UResolution(t) && std::abs(a.Y() - b.Y()) <= 10 * s.VResolution(t);
  };
  if (!near(fit->Value(first), want, v0) || !near(fit->Value(last), want_end, v1)) return nullptr;
  return fit;
}

// The edge a chain merges into, on its first edge's curve, with its pcurves
// on the faces around it; none when its curve or a pcurve cannot be carried
// over the chain.
std::optional<TopoDS_Edge> merged_edge(const Chain& ch, const TopTools_ListOfShape& faces) {
  const TopoDS_Edge& e0 = ch.edges.front();
  TopLoc_Location loc;
  double f0, l0;
  Handle(Geom_Curve) curve = untrimmed(BRep_Tool::Curve(e0, loc, f0, l0));
  if (curve.IsNull()) return std::nullopt;
  double tol = 0;
  for (const auto& e : ch.edges) tol = std::max(tol, BRep_Tool::Tolerance(e));
  const TopoDS_Vertex v0 = TopExp::FirstVertex(e0, Standard_True);
  const TopoDS_Vertex v1 = ch.closed ? v0 : TopExp::LastVertex(ch.edges.back(), Standard_True);
  double first = f0;
  // A straight chain whose first curve is no line, or runs against the
  // chain, runs on a line of its own.
  if (!ch.closed && (BRepAdaptor_Curve(e0).GetType() != GeomAbs_Line || e0.Orientation() != TopAbs_FORWARD) &&
      straight(e0)) {
    const gp_Pnt p0 = BRep_Tool::Pnt(v0), p1 = BRep_Tool::Pnt(v1);
    if (p0.Distance(p1) <= kLin) return std::nullopt;
    curve = new Geom_Line(p0, gp_Dir(gp_Vec(p0, p1)));
    loc = TopLoc_Location();
    first = 0;
  }
  BRep_Builder bb;
  TopoDS_Edge merged;
  bb.MakeEdge(merged, curve, loc, tol);
  const BRepAdaptor_Curve c(merged);
  double last = 0;
  if (c.GetType() == GeomAbs_Line || c.GetType() == GeomAbs_Circle) {
    if (ch.closed && c.GetType() != GeomAbs_Circle) return std::nullopt;
    ChainParameter at(c, first);
    for (const auto& e : ch.edges) last = at(BRep_Tool::Pnt(TopExp::LastVertex(e, Standard_True)));
    if (ch.closed) last = first + 2 * M_PI;
  } else {
    // The same curve throughout, each edge along it: the last edge's end.
    for (const auto& e : ch.edges) {
      TopLoc_Location le;
      double fe, ll;
      if (e.Orientation() != TopAbs_FORWARD || BRep_Tool::Curve(e, le, fe, ll) != BRep_Tool::Curve(e0, loc, f0, l0) ||
          !(le == loc))
        return std::nullopt;
      last = ll;
    }
    if (ch.closed) return std::nullopt;
  }
  if (!(last > first)) return std::nullopt;
  bb.Add(merged, v0.Oriented(TopAbs_FORWARD));
  bb.Add(merged, v1.Oriented(TopAbs_REVERSED));
  bb.Range(merged, first, last);
  for (const auto& g : faces) {
    const TopoDS_Face& face = TopoDS::Face(g);
    if (BRep_Tool::IsClosed(e0, face)) {
      const Handle(Geom2d_Curve) p1 = chain_pcurve(ch, face, TopAbs_FORWARD, c, first, last);
      const Handle(Geom2d_Curve) p2 = chain_pcurve(ch, face, TopAbs_REVERSED, c, first, last);
      if (p1.IsNull() || p2.IsNull()) return std::nullopt;
      bb.UpdateEdge(merged, p1, p2, TopoDS::Face(face.Oriented(TopAbs_FORWARD)), tol);
    } else {
      const Handle(Geom2d_Curve) p = chain_pcurve(ch, face, TopAbs_FORWARD, c, first, last);
      if (p.IsNull()) return std::nullopt;
      bb.UpdateEdge(merged, p, face, tol);
    }
  }
  bb.Range(merged, first, last);
  bb.SameParameter(merged, Standard_True);
  bb.SameRange(merged, Standard_True);
  return merged;
}

// Merges the chains of edges on one curve whose inner vertices no other edge
// meets and that bound the same faces; the faces around them rebuilt.
void merge_edges(const TopoDS_Shape& s, BRepTools_ReShape& reshape, bool& any) {
  TopTools_IndexedDataMapOfShapeListOfShape v2e, e2f;
  TopExp::MapShapesAndUniqueAncestors(s, TopAbs_VERTEX, TopAbs_EDGE, v2e);
  TopExp::MapShapesAndUniqueAncestors(s, TopAbs_EDGE, TopAbs_FACE, e2f);
  auto same_faces = [&](const TopoDS_Shape& a, const TopoDS_Shape& b) {
    const TopTools_ListOfShape& fa = e2f.FindFromKey(a);
    const TopTools_ListOfShape& fb = e2f.FindFromKey(b);
    if (fa.Extent() != fb.Extent()) return false;
    for (const auto& x : fa) {
      bool found = false;
      for (const auto& y : fb) found = found || x.IsSame(y);
      if (!found) return false;
    }
    return true;
  };
  // The edge a vertex joins e to, where the two may merge there.
  auto across = [&](const TopoDS_Vertex& v, const TopoDS_Edge& e) -> std::optional<TopoDS_Edge> {
    const TopTools_ListOfShape& es = v2e.FindFromKey(v);
    if (es.Extent() != 2) return std::nullopt;
    const TopoDS_Edge& a = TopoDS::Edge(es.First());
    const TopoDS_Edge& b = TopoDS::Edge(es.Last());
    const TopoDS_Edge& other = a.IsSame(e) ? b : a;
    if (other.IsSame(e) || BRep_Tool::Degenerated(a) || BRep_Tool::Degenerated(b)) return std::nullopt;
    if (BRep_Tool::IsClosed(a) || BRep_Tool::IsClosed(b)) return std::nullopt;
    if (!same_faces(a, b) || !one_curve(a, b)) return std::nullopt;
    return TopoDS::Edge(other.Oriented(TopAbs_FORWARD));
  };
  TopTools_IndexedMapOfShape done;
  for (int i = 1; i <= e2f.Extent(); ++i) {
    const TopoDS_Edge e = TopoDS::Edge(e2f.FindKey(i).Oriented(TopAbs_FORWARD));
    if (done.Contains(e) || BRep_Tool::Degenerated(e) || BRep_Tool::IsClosed(e)) continue;
    // Walk forward, then back, from e.
    Chain ch;
    ch.edges.push_back(e);
    done.Add(e);
    TopoDS_Vertex end = TopExp::LastVertex(e, Standard_True);
    while (true) {
      const auto n = across(end, TopoDS::Edge(ch.edges.back().Oriented(TopAbs_FORWARD)));
      if (!n) break;
      if (n->IsSame(ch.edges.front())) {
        ch.closed = true;
        break;
      }
      if (done.Contains(*n)) break;
      TopoDS_Edge m = *n;
      if (!TopExp::FirstVertex(m, Standard_True).IsSame(end)) m.Reverse();
      done.Add(m);
      ch.edges.push_back(m);
      end = TopExp::LastVertex(m, Standard_True);
    }
    if (!ch.closed) {
      TopoDS_Vertex begin = TopExp::FirstVertex(e, Standard_True);
      while (true) {
        const auto n = across(begin, TopoDS::Edge(ch.edges.front().Oriented(TopAbs_FORWARD)));
        if (!n || done.Contains(*n)) break;
        TopoDS_Edge m = *n;
        if (!TopExp::LastVertex(m, Standard_True).IsSame(begin)) m.Reverse();
        done.Add(m);
        ch.edges.insert(ch.edges.begin(), m);
        begin = TopExp::FirstVertex(m, Standard_True);
      }
    }
    if (ch.edges.size() < 2) continue;
    // The first edge runs along its curve.
    if (ch.edges.front().Orientation() != TopAbs_FORWARD) {
      if (ch.closed) {
        const auto it = std::find_if(ch.edges.begin(), ch.edges.end(),
                                     [](const TopoDS_Edge& x) { return x.Orientation() == TopAbs_FORWARD; });
        if (it != ch.edges.end()) {
          std::rotate(ch.edges.begin(), it, ch.edges.end());
        } else {
          std::reverse(ch.edges.begin(), ch.edges.end());
          for (auto& x : ch.edges) x.Reverse();
        }
      } else {
        std::reverse(ch.edges.begin(), ch.edges.end());
        for (auto& x : ch.edges) x.Reverse();
        // Pieces of a line whose curves run against each other at both
        // ends (a seam left of a face moved back where it was) merge onto
        // a line of their own; other curves must run along the first.
        if (ch.edges.front().Orientation() != TopAbs_FORWARD && !straight(ch.edges.front())) continue;
      }
    }
    const auto merged = merged_edge(ch, e2f.FindFromKey(e));
    if (!merged) continue;
    TopTools_ListOfShape parts;
    for (const auto& x : ch.edges) parts.Append(x);
    reshape.Merge(parts, *merged);
    any = true;
  }
}

}  // namespace

FaceMerge merge_faces(const TopoDS_Shape& s) {
  Handle(BRepTools_ReShape) faces = new BRepTools_ReShape;
  bool any = false;
  // Faces merge across an edge only two faces of the whole shape meet at, of one shell.
  TopTools_IndexedDataMapOfShapeListOfShape e2f;
  TopExp::MapShapesAndUniqueAncestors(s, TopAbs_EDGE, TopAbs_FACE, e2f);
  for (TopExp_Explorer sh(s, TopAbs_SHELL); sh.More(); sh.Next()) {
    TopTools_IndexedMapOfShape fs;
    TopExp::MapShapes(sh.Current(), TopAbs_FACE, fs);
    std::vector<int> root(static_cast<std::size_t>(fs.Extent()));
    std::iota(root.begin(), root.end(), 0);
    auto find = [&](int x) {
      while (root[static_cast<std::size_t>(x)] != x) x = root[static_cast<std::size_t>(x)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(x)])];
      return x;
    };
    for (int i = 1; i <= e2f.Extent(); ++i) {
      const TopTools_ListOfShape& ff = e2f(i);
      if (ff.Extent() != 2) continue;
      const int a = fs.FindIndex(ff.First()) - 1, b = fs.FindIndex(ff.Last()) - 1;
      if (a < 0 || b < 0 || a == b || find(a) == find(b)) continue;
      if (!mergeable(TopoDS::Face(ff.First()), TopoDS::Face(ff.Last()))) continue;
      const int ra = find(a), rb = find(b);
      root[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
    // The faces as found in the shell, each group in its first face's place.
    std::map<int, std::vector<TopoDS_Face>> groups;
    for (TopExp_Explorer f(sh.Current(), TopAbs_FACE); f.More(); f.Next()) {
      const int i = fs.FindIndex(f.Current()) - 1;
      auto& g = groups[find(i)];
      if (std::none_of(g.begin(), g.end(), [&](const TopoDS_Face& x) { return x.IsSame(f.Current()); }))
        g.push_back(TopoDS::Face(f.Current()));
    }
    for (auto& [root_face, group] : groups) {
      if (group.size() < 2) continue;
      const auto merged = merged_face(group, e2f);
      if (!merged) continue;
      // The merged face takes each one's place turned as their surfaces'
      // senses differ.
      TopTools_ListOfShape parts;
      for (std::size_t k = 0; k < group.size(); ++k)
        parts.Append(group[k].Oriented(merged->flips[k] ? TopAbs_REVERSED : TopAbs_FORWARD));
      faces->Merge(parts, merged->face);
      any = true;
    }
  }
  const TopoDS_Shape one = any ? faces->Apply(s) : s;
  Handle(BRepTools_History) history = faces->History();
  Handle(BRepTools_ReShape) edges = new BRepTools_ReShape;
  bool any_edge = false;
  merge_edges(one, *edges, any_edge);
  if (!any_edge) return {one, history};
  const TopoDS_Shape two = edges->Apply(one);
  history->Merge(edges->History());
  return {two, history};
}

}  // namespace host::geom::detail
