// The exact volume of a shape: OpenCASCADE's adaptive integration to 1e-9,
// face by face, with the faces whose share is known in closed form taken so:
// planes bounded by lines and circles (a pipe's end rings), cylinders, tori
// and circles turned about an axis bounded by lines of their parameters (a
// straight's and an elbow's walls). The adaptive search spends nearly all its time on such faces and
// gains no digit there (the two agree to about 1e-13).
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <Precision.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <gp_Trsf.hxx>
#include <math.hxx>
#include <math_Vector.hxx>
#include <BRepGProp_Domain.hxx>
#include <BRepGProp_Face.hxx>
#include <BRepGProp_Vinert.hxx>
#include <BRep_Tool.hxx>
#include <GProp_GProps.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <gp_Circ.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Pnt2d.hxx>
#include <gp_Vec2d.hxx>
#include <gp_Pln.hxx>
#include <gp_Torus.hxx>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "body_internal.hpp"
#include "host/vec.hpp"

namespace host::geom::detail {

namespace {

// Parameters that agree to this lie on the same border of a face's rectangle.
constexpr double kParam = 1e-12;

// A face's edge in its surface's parameters, as the face runs along it.
struct Trace {
  Handle(Geom2d_Curve) curve;  // a line or circle
  double from, to;
};

// The face's edges when every one is a line or circle in the parameters.
std::optional<std::vector<Trace>> traces(const TopoDS_Face& f) {
  const TopoDS_Face forward = TopoDS::Face(f.Oriented(TopAbs_FORWARD));
  std::vector<Trace> out;
  for (TopExp_Explorer ex(forward, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    if (BRep_Tool::Degenerated(e)) return std::nullopt;
    double a = 0, b = 0;
    const Handle(Geom2d_Curve) c = untrimmed(BRep_Tool::CurveOnSurface(e, forward, a, b));
    if (c.IsNull() || !(c->IsKind(STANDARD_TYPE(Geom2d_Line)) || c->IsKind(STANDARD_TYPE(Geom2d_Circle))))
      return std::nullopt;
    if (e.Orientation() == TopAbs_REVERSED) std::swap(a, b);
    else if (e.Orientation() != TopAbs_FORWARD) return std::nullopt;
    out.push_back({c, a, b});
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// The area the edges enclose in the parameters: the sum of u dv along them.
double enclosed_area(const std::vector<Trace>& ts) {
  double area = 0;
  for (const Trace& t : ts) {
    if (const auto line = Handle(Geom2d_Line)::DownCast(t.curve)) {
      const gp_Pnt2d p = line->Value(t.from), q = line->Value(t.to);
      area += (p.X() + q.X()) / 2 * (q.Y() - p.Y());
      continue;
    }
    const gp_Circ2d c = Handle(Geom2d_Circle)::DownCast(t.curve)->Circ2d();
    const gp_XY o = c.Location().XY(), x = c.XAxis().Direction().XY(), y = c.YAxis().Direction().XY();
    const double r = c.Radius(), t0 = t.from, t1 = t.to;
    const double scs = (std::sin(t1) * std::sin(t1) - std::sin(t0) * std::sin(t0)) / 2;
    const double half = (t1 - t0) / 2, wave = (std::sin(2 * t1) - std::sin(2 * t0)) / 4;
    area += o.X() * r * (x.Y() * (std::cos(t1) - std::cos(t0)) + y.Y() * (std::sin(t1) - std::sin(t0))) +
            r * r * ((y.X() * y.Y() - x.X() * x.Y()) * scs + x.X() * y.Y() * (half + wave) - y.X() * x.Y() * (half - wave));
  }
  return area;
}

// The rectangle [u0, u1] x [v0, v1] the edges go round once when each is a
// segment of a line of constant u or v on its border.
struct Rect {
  double u0, u1, v0, v1;
};
std::optional<Rect> iso_rectangle(const TopoDS_Face& f) {
  if (f.NbChildren() != 1) return std::nullopt;
  const auto ts = traces(f);
  if (!ts) return std::nullopt;
  std::vector<std::pair<gp_Pnt2d, gp_Pnt2d>> segs;
  for (const Trace& t : *ts) {
    if (!t.curve->IsKind(STANDARD_TYPE(Geom2d_Line))) return std::nullopt;
    const gp_Pnt2d a = t.curve->Value(t.from), b = t.curve->Value(t.to);
    if (std::abs(a.X() - b.X()) > kParam && std::abs(a.Y() - b.Y()) > kParam) return std::nullopt;
    segs.emplace_back(a, b);
  }
  Rect r{HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL};
  for (const auto& [a, b] : segs) {
    r.u0 = std::min({r.u0, a.X(), b.X()});
    r.u1 = std::max({r.u1, a.X(), b.X()});
    r.v0 = std::min({r.v0, a.Y(), b.Y()});
    r.v1 = std::max({r.v1, a.Y(), b.Y()});
  }
  if (!(r.u1 - r.u0 > kParam && r.v1 - r.v0 > kParam)) return std::nullopt;
  const auto on = [](double x, double y) { return std::abs(x - y) <= kParam; };
  double length = 0;
  for (const auto& [a, b] : segs) {
    const bool along_u = on(a.Y(), b.Y());
    if (along_u ? !(on(a.Y(), r.v0) || on(a.Y(), r.v1)) : !(on(a.X(), r.u0) || on(a.X(), r.u1))) return std::nullopt;
    length += along_u ? std::abs(b.X() - a.X()) : std::abs(b.Y() - a.Y());
  }
  // Once round, and not along a side twice.
  if (std::abs(length - 2 * ((r.u1 - r.u0) + (r.v1 - r.v0))) > 4 * kParam * static_cast<double>(segs.size()))
    return std::nullopt;
  return r;
}

// Integrals of 1, cos, sin, cos^2 and cos sin over [a, b].
struct Trig {
  double one, c, s, cc, cs;
  Trig(double a, double b)
      : one(b - a),
        c(std::sin(b) - std::sin(a)),
        s(std::cos(a) - std::cos(b)),
        cc((b - a) / 2 + (std::sin(2 * b) - std::sin(2 * a)) / 4),
        cs((std::sin(b) * std::sin(b) - std::sin(a) * std::sin(a)) / 2) {}
};

// k + c cos v + s sin v, and the integrals over [v0, v1] of one such form and of
// the product of two.
struct Wave {
  double k, c, s;
};
double integral(const Wave& a, const Trig& t) { return a.k * t.one + a.c * t.c + a.s * t.s; }
double integral(const Wave& a, const Wave& b, const Trig& t) {
  return a.k * b.k * t.one + (a.k * b.c + a.c * b.k) * t.c + (a.k * b.s + a.s * b.k) * t.s + a.c * b.c * t.cc +
         a.s * b.s * (t.one - t.cc) + (a.c * b.s + a.s * b.c) * t.cs;
}

// A circle turned about an axis, P(u, v) = A + rot(u)(q(v)) with q(v) = c(v) - A:
// Pu x Pv = rot(u)(w), w = q (Z.q') - Z (q.q'), so (P - at).N = rot(-u)(A - at).w + q.w.
std::optional<double> revolution_share(const TopoDS_Face& f, const gp_Pnt& at) {
  const auto rect = iso_rectangle(f);
  if (!rect) return std::nullopt;
  TopLoc_Location l;
  const Handle(Geom_SurfaceOfRevolution) rev = revolution_surface(f, l);
  if (rev.IsNull()) return std::nullopt;
  const auto circle = Handle(Geom_Circle)::DownCast(untrimmed(rev->BasisCurve()));
  // A mirrored placement turns the other way round.
  if (circle.IsNull() || l.Transformation().IsNegative()) return std::nullopt;
  const gp_Ax1 axis = rev->Axis().Transformed(l.Transformation());
  const gp_Circ circ = circle->Circ().Transformed(l.Transformation());
  const gp_XYZ Z = axis.Direction().XYZ(), D = axis.Location().XYZ() - at.XYZ();
  const gp_XYZ Q = circ.Location().XYZ() - axis.Location().XYZ();
  const gp_XYZ X = circ.XAxis().Direction().XYZ(), Y = circ.YAxis().Direction().XYZ();
  const double r = circ.Radius();
  const Trig u(rect->u0, rect->u1), v(rect->v0, rect->v1);
  // The integral of rot(-u)(D) over u.
  const gp_XYZ along = D.Dot(Z) * Z;
  const gp_XYZ Dm = u.one * along + u.c * (D - along) - u.s * Z.Crossed(D);
  const Wave zq1{0, r * Y.Dot(Z), -r * X.Dot(Z)};                    // Z.q'
  const Wave dq{Q.Dot(Dm), r * X.Dot(Dm), r * Y.Dot(Dm)};            // Dm.q
  const Wave qq{Q.Dot(Q) + r * r, 2 * r * Q.Dot(X), 2 * r * Q.Dot(Y)};  // q.q
  const Wave qq1{0, r * Q.Dot(Y), -r * Q.Dot(X)};                    // q.q'
  const Wave zq{Q.Dot(Z), r * X.Dot(Z), r * Y.Dot(Z)};               // Z.q
  return (integral(dq, zq1, v) - Dm.Dot(Z) * integral(qq1, v) +
          u.one * (integral(qq, zq1, v) - integral(zq, qq1, v))) /
         3;
}

// The share of a face, (1/3) of the integral of (P - at).(Pu x Pv) over its
// parameters, for the forward face; none when it has no closed form.
std::optional<double> closed_share(const TopoDS_Face& f, const gp_Pnt& at) {
  TopLoc_Location l;
  (void)BRep_Tool::Surface(f, l);
  // A scaled placement scales the parameters too; the integration handles it.
  if (std::abs(l.Transformation().ScaleFactor() - 1) > 1e-15) return std::nullopt;
  const BRepAdaptor_Surface s(f, Standard_False);
  switch (s.GetType()) {
    case GeomAbs_Plane: {
      // (P - at).N is the same all over a plane: its height times the area.
      const auto ts = traces(f);
      if (!ts) return std::nullopt;
      const double area = enclosed_area(*ts);
      if (!(area > 0)) return std::nullopt;
      const gp_Ax3 ax = s.Plane().Position();
      const gp_XYZ n = ax.XDirection().XYZ().Crossed(ax.YDirection().XYZ());
      return (ax.Location().XYZ() - at.XYZ()).Dot(n) * area / 3;
    }
    case GeomAbs_Cylinder: {
      // P = C + r e(u) + v Z, e(u) = cos u X + sin u Y: (P - at).N = d r (d.e(u) + r), d = +-1 by the axes' hand.
      const auto rect = iso_rectangle(f);
      if (!rect) return std::nullopt;
      const gp_Ax3 ax = s.Cylinder().Position();
      const double hand = ax.Direct() ? 1.0 : -1.0, r = s.Cylinder().Radius();
      const gp_XYZ d = ax.Location().XYZ() - at.XYZ();
      const Trig u(rect->u0, rect->u1);
      return hand * r * (rect->v1 - rect->v0) *
             (d.Dot(ax.XDirection().XYZ()) * u.c + d.Dot(ax.YDirection().XYZ()) * u.s + r * u.one) / 3;
    }
    case GeomAbs_Torus: {
      // P = C + (R + r cos v) e(u) + r sin v Z: N = +-r (R + r cos v)(cos v e(u) + sin v Z).
      const auto rect = iso_rectangle(f);
      if (!rect) return std::nullopt;
      const gp_Torus t = s.Torus();
      const gp_Ax3 ax = t.Position();
      const double hand = ax.Direct() ? 1.0 : -1.0, R = t.MajorRadius(), r = t.MinorRadius();
      const gp_XYZ d = ax.Location().XYZ() - at.XYZ();
      const double dx = d.Dot(ax.XDirection().XYZ()), dy = d.Dot(ax.YDirection().XYZ()), dz = d.Dot(ax.Direction().XYZ());
      const Trig u(rect->u0, rect->u1), v(rect->v0, rect->v1);
      const double along = R * R * v.c + R * r * v.one + R * r * v.cc + r * r * v.c + dz * (R * v.s + r * v.cs);
      const double across = (R * v.c + r * v.cc) * (dx * u.c + dy * u.s);
      return hand * r * (u.one * along + across) / 3;
    }
    case GeomAbs_SurfaceOfRevolution:
      return revolution_share(f, at);
    default:
      return std::nullopt;
  }
}

// A face's share as OpenCASCADE's volume integration computes it.
double integrated_share(const TopoDS_Face& f, const gp_Pnt& at) {
  BRepGProp_Face bf;
  BRepGProp_Domain bd;
  BRepGProp_Vinert g;
  g.SetLocation(at);
  bf.Load(f);
  if (f.NbChildren() != 0) bd.Init(f);
  g.Perform(bf, bd, 1e-9);
  return g.Mass();
}

double integrated(const TopoDS_Shape& s) {
  GProp_GProps g;
  volume_props(s, g, true);
  return g.Mass();
}

// The mean of the shape's vertices, where OpenCASCADE's integration measures from.
gp_Pnt vertex_mean(const TopoDS_Shape& s) {
  gp_XYZ xyz(0, 0, 0);
  int n = 0;
  for (TopExp_Explorer ex(s, TopAbs_VERTEX); ex.More(); ex.Next(), ++n)
    xyz += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
  if (n > 0) xyz /= n;
  return gp_Pnt(xyz);
}

}  // namespace

Handle(Geom_SurfaceOfRevolution) revolution_surface(const TopoDS_Face& f, TopLoc_Location& l) {
  Handle(Geom_Surface) g = BRep_Tool::Surface(f, l);
  while (!g.IsNull() && g->IsKind(STANDARD_TYPE(Geom_RectangularTrimmedSurface)))
    g = Handle(Geom_RectangularTrimmedSurface)::DownCast(g)->BasisSurface();
  return Handle(Geom_SurfaceOfRevolution)::DownCast(g);
}

// The share of a cylinder face of any edges, for the forward face: on
// P = C + r e(u) + v Z the integrand (P - at).(Pu x Pv) is g(u) = d r (D.e(u) + r)
// whatever v, so by Green's theorem the integral over the parameters is that
// of G(u) dv round the edges, G' = g: exact along lines of constant u or v,
// by Gauss's rule on each span of a fitted edge elsewhere (to rounding: the
// integrand is smooth on a span). None for an edge without its curve in the
// parameters or of a kind not walked.
std::optional<double> cylinder_share(const TopoDS_Face& f, const gp_Pnt& at) {
  TopLoc_Location l;
  (void)BRep_Tool::Surface(f, l);
  if (std::abs(l.Transformation().ScaleFactor() - 1) > 1e-15) return std::nullopt;
  const BRepAdaptor_Surface s(f, Standard_False);
  if (s.GetType() != GeomAbs_Cylinder) return std::nullopt;
  const gp_Ax3 ax = s.Cylinder().Position();
  const double hand = ax.Direct() ? 1.0 : -1.0, r = s.Cylinder().Radius();
  const gp_XYZ d = ax.Location().XYZ() - at.XYZ();
  const double dx = d.Dot(ax.XDirection().XYZ()), dy = d.Dot(ax.YDirection().XYZ());
  auto G = [&](double u) { return dx * std::sin(u) - dy * std::cos(u) + r * u; };
  constexpr int kPoints = 24;
  static const auto gauss = [] {
    std::pair<math_Vector, math_Vector> xw{math_Vector(1, kPoints), math_Vector(1, kPoints)};
    math::GaussPoints(kPoints, xw.first);
    math::GaussWeights(kPoints, xw.second);
    return xw;
  }();
  const TopoDS_Face forward = TopoDS::Face(f.Oriented(TopAbs_FORWARD));
  double total = 0;
  for (TopExp_Explorer ex(forward, TopAbs_EDGE); ex.More(); ex.Next()) {
    const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
    if (BRep_Tool::Degenerated(e)) return std::nullopt;
    double a = 0, b = 0;
    Handle(Geom2d_Curve) c = BRep_Tool::CurveOnSurface(e, forward, a, b);
    if (c.IsNull()) return std::nullopt;
    if (e.Orientation() == TopAbs_REVERSED) std::swap(a, b);
    else if (e.Orientation() != TopAbs_FORWARD) return std::nullopt;
    const Handle(Geom2d_Curve) basis = untrimmed(c);
    if (const auto line = Handle(Geom2d_Line)::DownCast(basis)) {
      const gp_Pnt2d p = line->Value(a), q = line->Value(b);
      if (std::abs(q.X() - p.X()) <= kParam) {
        total += G(p.X()) * (q.Y() - p.Y());
        continue;
      }
      if (std::abs(q.Y() - p.Y()) <= kParam) continue;
    }
    // The spans between the curve's knots within [a, b] (one span for a curve without knots).
    std::vector<double> cuts{std::min(a, b), std::max(a, b)};
    if (const auto spline = Handle(Geom2d_BSplineCurve)::DownCast(basis)) {
      for (int k = 1; k <= spline->NbKnots(); ++k)
        if (spline->Knot(k) > cuts[0] && spline->Knot(k) < cuts[1]) cuts.push_back(spline->Knot(k));
    } else if (!basis->IsKind(STANDARD_TYPE(Geom2d_BezierCurve)) && !basis->IsKind(STANDARD_TYPE(Geom2d_Line)) &&
               !basis->IsKind(STANDARD_TYPE(Geom2d_Circle))) {
      return std::nullopt;
    }
    std::sort(cuts.begin(), cuts.end());
    double along = 0;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      const double mid = (cuts[k] + cuts[k + 1]) / 2, half = (cuts[k + 1] - cuts[k]) / 2;
      double span = 0;
      gp_Pnt2d p;
      gp_Vec2d v;
      for (int i = 1; i <= kPoints; ++i) {
        c->D1(mid + half * gauss.first(i), p, v);
        span += gauss.second(i) * G(p.X()) * v.Y();
      }
      along += span * half;
    }
    total += a <= b ? along : -along;
  }
  return hand * r * total / 3;
}

double exact_share(const TopoDS_Face& f, const gp_Pnt& about) {
  if (f.Orientation() != TopAbs_FORWARD && f.Orientation() != TopAbs_REVERSED) return 0;
  TopLoc_Location l;
  if (BRep_Tool::Surface(f, l).IsNull()) return 0;
  std::optional<double> share = closed_share(f, about);
  if (!share) share = cylinder_share(f, about);
  if (share) return f.Orientation() == TopAbs_REVERSED ? -*share : *share;
  return integrated_share(f, about);
}

double exact_volume(const TopoDS_Shape& s) {
  // Faces in the integration's order, measured from its point and summed as
  // it sums them, so that a shape with no face of a closed form gets the
  // integration's own value to the last bit.
  const gp_Pnt at = vertex_mean(s);
  std::vector<std::pair<TopoDS_Face, std::optional<double>>> faces;
  bool any = false;
  for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& f = TopoDS::Face(ex.Current());
    if (f.Orientation() != TopAbs_FORWARD && f.Orientation() != TopAbs_REVERSED) continue;
    TopLoc_Location l;
    // Triangulated faces without a surface: the integration's own way.
    if (BRep_Tool::Surface(f, l).IsNull()) return integrated(s);
    std::optional<double> share = closed_share(f, at);
    if (share && f.Orientation() == TopAbs_REVERSED) *share = -*share;
    any = any || share.has_value();
    faces.emplace_back(f, share);
  }
  if (!any) return integrated(s);
  double total = 0;
  for (const auto& [f, share] : faces) total = total + (share ? *share : integrated_share(f, at));
  return total;
}

std::optional<double> turned_volume(const TopoDS_Shape& solid, const gp_Ax1& ax, double angle,
                                    const TopTools_DataMapOfShapeShape& meridians) {
  constexpr int kPoints = 16;  // exact for a line's share, to rounding for an arc's of up to a full circle
  math_Vector x(1, kPoints), w(1, kPoints);
  math::GaussPoints(kPoints, x);
  math::GaussWeights(kPoints, w);
  const gp_XYZ o = ax.Location().XYZ(), d = ax.Direction().XYZ();
  gp_Trsf half;
  half.SetRotation(ax, angle / 2);
  // The flux of the distance from the axis halved through the surface turned
  // from p, moving along v, per radian, for the sweep's sense.
  auto flux = [&](const gp_XYZ& p, const gp_XYZ& v) {
    const gp_XYZ r = p - o, radial = r - d * r.Dot(d);
    return 0.5 * radial.Dot(v.Crossed(d.Crossed(r)));
  };
  double total = 0;
  for (TopExp_Explorer ex(solid, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& f = TopoDS::Face(ex.Current());
    if (f.Orientation() != TopAbs_FORWARD && f.Orientation() != TopAbs_REVERSED) return std::nullopt;
    const TopoDS_Shape* meridian = meridians.Seek(f);
    if (!meridian) {
      // The flux runs within a plane of the axis (a profile at a sweep's end)
      // and one square to it.
      const BRepAdaptor_Surface surface(f, Standard_False);
      if (surface.GetType() != GeomAbs_Plane) return std::nullopt;
      const gp_Pln pln = surface.Plane();
      const double across = std::abs(pln.Axis().Direction().XYZ().Dot(d));
      if (!(across >= 1 - host::tol::angle_sine) &&
          !(across <= host::tol::angle_sine && pln.Distance(ax.Location()) <= host::tol::point))
        return std::nullopt;
      continue;
    }
    const TopoDS_Edge& e = TopoDS::Edge(*meridian);
    double a = 0, b = 0;
    if (BRep_Tool::Curve(e, a, b).IsNull()) return std::nullopt;
    const BRepAdaptor_Curve c(e);
    if (c.GetType() != GeomAbs_Line && c.GetType() != GeomAbs_Circle) return std::nullopt;
    const double mid = (c.FirstParameter() + c.LastParameter()) / 2, len = (c.LastParameter() - c.FirstParameter()) / 2;
    double share = 0;
    gp_Pnt p;
    gp_Vec v;
    for (int k = 1; k <= kPoints; ++k) {
      c.D1(mid + len * x(k), p, v);
      share += w(k) * flux(p.XYZ(), v.XYZ());
    }
    share *= len * angle;
    // The face's outward normal against the turned surface's, half way round,
    // off the edge's middle (where an arc touching the axis meets it).
    c.D1(mid - 0.25 * len, p, v);
    const gp_Pnt at = p.Transformed(half);
    const gp_XYZ along = v.Transformed(half).XYZ().Crossed(d.Crossed(at.XYZ() - o));
    const Handle(Geom_Surface) placed = BRep_Tool::Surface(f);
    GeomAPI_ProjectPointOnSurf on(at, placed, Precision::Confusion());
    if (!on.IsDone() || on.NbPoints() == 0 || on.LowerDistance() > host::tol::point) return std::nullopt;
    double u = 0, t = 0;
    on.LowerDistanceParameters(u, t);
    gp_Pnt q;
    gp_Vec du, dt;
    placed->D1(u, t, q, du, dt);
    gp_XYZ normal = du.XYZ().Crossed(dt.XYZ());
    if (f.Orientation() == TopAbs_REVERSED) normal.Reverse();
    const double cos = normal.Dot(along), size = normal.Modulus() * along.Modulus();
    if (!(size > 0) || std::abs(cos) < 0.5 * size) return std::nullopt;
    total += cos > 0 ? share : -share;
  }
  return total;
}

}  // namespace host::geom::detail
