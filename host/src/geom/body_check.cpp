// What OpenCASCADE's mesher, integrators and writers take for granted of a
// body read in, checked whether or not this installation sealed it: a seal
// says who wrote a file, not that its bodies are sound, and these read what
// they are given without a check of their own (a null curve on a face
// crashed the STEP writer, a face of endless parameters the mesher, a range
// of a billion turns hung the volume).
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box2d.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_BezierCurve.hxx>
#include <Geom2d_Circle.hxx>
#include <Geom2d_Ellipse.hxx>
#include <Geom2d_Line.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom2d_OffsetCurve.hxx>
#include <Geom2d_TrimmedCurve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_BezierCurve.hxx>
#include <Geom_BezierSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Curve.hxx>
#include <Geom_ConicalSurface.hxx>
#include <Geom_ElementarySurface.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_SphericalSurface.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Geom_OffsetCurve.hxx>
#include <Geom_OffsetSurface.hxx>
#include <Geom_RectangularTrimmedSurface.hxx>
#include <Geom_Surface.hxx>
#include <Geom_SurfaceOfLinearExtrusion.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Geom_TrimmedCurve.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TopExp.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Vertex.hxx>
#include <TopoDS_Iterator.hxx>

#include <ElSLib.hxx>
#include <Precision.hxx>
#include <Geom_Plane.hxx>
#include <gp_Ax22d.hxx>
#include <gp_Pln.hxx>

#include <algorithm>
#include <cmath>
#include <optional>

#include "body_internal.hpp"
#include "ops_internal.hpp"
#include "host/vec.hpp"

namespace host::geom::detail {

namespace {

[[noreturn]] void damaged(std::string_view what) { fail("Load", "the shape data is damaged (" + std::string(what) + ")"); }

bool reached(const gp_Pnt& p) {
  return std::isfinite(p.X()) && std::isfinite(p.Y()) && std::isfinite(p.Z()) && host::within_reach({p.X(), p.Y(), p.Z()});
}

// A parameter's bound, a length or a number of turns: within model space's reach.
bool bounded(double x) { return std::isfinite(x) && std::abs(x) <= host::space::reach; }

// A radius: of some size, within reach.
bool sized(double r) { return bounded(r) && r > Precision::PConfusion(); }

// OpenCASCADE's curve classes in space and on a surface, and whether a point
// of either lies within reach.
struct InSpace {
  using Curve = Geom_Curve;
  using Line = Geom_Line;
  using Circle = Geom_Circle;
  using Ellipse = Geom_Ellipse;
  using Trimmed = Geom_TrimmedCurve;
  using Offset = Geom_OffsetCurve;
  using BSpline = Geom_BSplineCurve;
  using Bezier = Geom_BezierCurve;
  static bool fine(const gp_Pnt& p) { return reached(p); }
};
struct OnSurface {
  using Curve = Geom2d_Curve;
  using Line = Geom2d_Line;
  using Circle = Geom2d_Circle;
  using Ellipse = Geom2d_Ellipse;
  using Trimmed = Geom2d_TrimmedCurve;
  using Offset = Geom2d_OffsetCurve;
  using BSpline = Geom2d_BSplineCurve;
  using Bezier = Geom2d_BezierCurve;
  static bool fine(const gp_Pnt2d& p) { return bounded(p.X()) && bounded(p.Y()); }
};

// The data a curve or surface is made of within reach, as OpenCASCADE's
// evaluators take it: control points, radii, offsets, below every trim and
// offset. Told by exact type: the reader makes only OpenCASCADE's own classes.
template <class K>
bool made_within_reach(Handle(typename K::Curve) c) {
  using Line = typename K::Line;
  using Circle = typename K::Circle;
  using Ellipse = typename K::Ellipse;
  using Trimmed = typename K::Trimmed;
  using Offset = typename K::Offset;
  using BSpline = typename K::BSpline;
  using Bezier = typename K::Bezier;
  for (int depth = 0; depth < 16 && !c.IsNull(); ++depth) {
    const Handle(Standard_Type)& type = c->DynamicType();
    if (type == STANDARD_TYPE(Line)) return true;  // its points are checked along it
    // A circle or ellipse of no size is a point: the face classifier's crossing of it looped.
    if (type == STANDARD_TYPE(Circle)) return sized(static_cast<const Circle&>(*c).Radius());
    if (type == STANDARD_TYPE(Ellipse))
      return sized(static_cast<const Ellipse&>(*c).MajorRadius()) && sized(static_cast<const Ellipse&>(*c).MinorRadius());
    if (type == STANDARD_TYPE(Trimmed)) {
      c = static_cast<const Trimmed&>(*c).BasisCurve();
    } else if (type == STANDARD_TYPE(Offset)) {
      const auto& o = static_cast<const Offset&>(*c);
      if (!bounded(o.Offset())) return false;
      c = o.BasisCurve();
    } else if (type == STANDARD_TYPE(BSpline)) {
      const auto& poles = static_cast<const BSpline&>(*c).Poles();
      return std::all_of(poles.begin(), poles.end(), K::fine);
    } else if (type == STANDARD_TYPE(Bezier)) {
      const auto& poles = static_cast<const Bezier&>(*c).Poles();
      return std::all_of(poles.begin(), poles.end(), K::fine);
    } else {
      return true;  // the other conics: their points are checked along them
    }
  }
  return false;
}
bool made_within_reach(const Handle(Geom_Curve)& c) { return made_within_reach<InSpace>(c); }
bool made_within_reach(const Handle(Geom2d_Curve)& c) { return made_within_reach<OnSurface>(c); }

bool made_within_reach(Handle(Geom_Surface) s) {
  auto all_reached = [](const TColgp_Array2OfPnt& poles) {
    for (int i = poles.LowerRow(); i <= poles.UpperRow(); ++i)
      for (int j = poles.LowerCol(); j <= poles.UpperCol(); ++j)
        if (!reached(poles(i, j))) return false;
    return true;
  };
  for (int depth = 0; depth < 16 && !s.IsNull(); ++depth) {
    if (const auto* t = exactly<Geom_RectangularTrimmedSurface>(s)) {
      s = t->BasisSurface();
    } else if (const auto* o = exactly<Geom_OffsetSurface>(s)) {
      if (!bounded(o->Offset())) return false;
      s = o->BasisSurface();
    } else if (const auto* b = exactly<Geom_BSplineSurface>(s)) {
      return all_reached(b->Poles());
    } else if (const auto* z = exactly<Geom_BezierSurface>(s)) {
      return all_reached(z->Poles());
    } else if (const auto* r = exactly<Geom_SurfaceOfRevolution>(s)) {
      return made_within_reach(r->BasisCurve());
    } else if (const auto* x = exactly<Geom_SurfaceOfLinearExtrusion>(s)) {
      return made_within_reach(x->BasisCurve());
    } else if (const auto* c = exactly<Geom_CylindricalSurface>(s)) {
      return sized(c->Radius());
    } else if (const auto* p = exactly<Geom_SphericalSurface>(s)) {
      return sized(p->Radius());
    } else if (const auto* t = exactly<Geom_ToroidalSurface>(s)) {
      return sized(t->MajorRadius()) && sized(t->MinorRadius());
    } else {
      return true;  // planes and cones: their points are checked over the face
    }
  }
  return false;
}

// Whether every point of a curve between the parameters lies within reach
// with a millimetre to spare, told from its data alone where that is quick:
// a line by its origin and the parameters, a circle or ellipse by its centre
// and largest radius (twice, for directions whose components are each
// within +-1), a spline or Bezier curve by its control points (it lies
// within their hull). False says "not known", and the caller evaluates
// points along it; true only where each of those points would pass, however
// they are rounded. The data is within reach already (made_within_reach).
constexpr double kRoom = 1.0;
bool inside(double x, double r) { return std::abs(x) + r <= host::space::reach - kRoom; }
bool inside(const gp_Pnt& p, double r) { return inside(p.X(), r) && inside(p.Y(), r) && inside(p.Z(), r); }
bool inside(const gp_Pnt2d& p, double r) { return inside(p.X(), r) && inside(p.Y(), r); }

// The bounds take each component of a frame's directions within +-1, as
// OpenCASCADE makes them; one read as a NaN fails here, where the evaluation
// would have made a NaN point.
bool unit(double x) { return std::abs(x) <= 1; }
bool unit(const gp_Dir& d) { return unit(d.X()) && unit(d.Y()) && unit(d.Z()); }
bool unit(const gp_Dir2d& d) { return unit(d.X()) && unit(d.Y()); }
bool unit(const gp_Ax1& a) { return unit(a.Direction()); }
bool unit(const gp_Ax2d& a) { return unit(a.Direction()); }
bool unit(const gp_Ax2& a) { return unit(a.XDirection()) && unit(a.YDirection()) && unit(a.Direction()); }
bool unit(const gp_Ax3& a) { return unit(a.XDirection()) && unit(a.YDirection()) && unit(a.Direction()); }
bool unit(const gp_Ax22d& a) { return unit(a.XDirection()) && unit(a.YDirection()); }

// A spline's points lie in the hull of its control points only for finite
// knots and positive, finite weights.
template <class Spline>
bool weighted(const Spline& c) {
  if (c.IsRational())
    for (int i = 1; i <= c.NbPoles(); ++i)
      if (const double w = c.Weight(i); !(w > 0) || !std::isfinite(w)) return false;
  return true;
}
template <class Spline>
bool knotted(const Spline& c) {
  for (int i = 1; i <= c.NbKnots(); ++i)
    if (!std::isfinite(c.Knot(i))) return false;
  return weighted(c);
}
template <class P>
bool all_inside(const P& poles) {
  return std::all_of(poles.begin(), poles.end(), [](const auto& p) { return inside(p, 0); });
}

template <class K>
bool surely_inside(Handle(typename K::Curve) c, double first, double last) {
  for (int depth = 0; depth < 16; ++depth) {
    if (const auto* t = exactly<typename K::Trimmed>(c)) {
      c = t->BasisCurve();  // a trimmed curve takes its basis's parameters
    } else if (const auto* l = exactly<typename K::Line>(c)) {
      return unit(l->Position()) && inside(l->Position().Location(), std::max(std::abs(first), std::abs(last)));
    } else if (const auto* r = exactly<typename K::Circle>(c)) {
      return unit(r->Position()) && inside(r->Location(), 2 * r->Radius());
    } else if (const auto* e = exactly<typename K::Ellipse>(c)) {
      return unit(e->Position()) && inside(e->Location(), 2 * e->MajorRadius());
    } else if (const auto* b = exactly<typename K::BSpline>(c)) {
      return knotted(*b) && all_inside(b->Poles());
    } else if (const auto* z = exactly<typename K::Bezier>(c)) {
      return weighted(*z) && all_inside(z->Poles());
    } else {
      return false;
    }
  }
  return false;
}

// An elementary surface's frame within +-1 and its location within r of reach.
bool framed_inside(const Geom_ElementarySurface& e, double r) { return unit(e.Position()) && inside(e.Location(), r); }

// The same of the part of a surface within the parameters given, for the
// elementary surfaces: by OpenCASCADE's own formulas of them, each point is
// their location plus at most the bound below in every coordinate, for a
// frame whose directions' components are each within +-1 and a cone's
// finite angle.
bool surely_inside(Handle(Geom_Surface) s, double u0, double u1, double v0, double v1) {
  while (const auto* t = exactly<Geom_RectangularTrimmedSurface>(s)) s = t->BasisSurface();
  const double u = std::max(std::abs(u0), std::abs(u1)), v = std::max(std::abs(v0), std::abs(v1));
  if (const auto* p = exactly<Geom_Plane>(s)) return framed_inside(*p, u + v);
  if (const auto* c = exactly<Geom_CylindricalSurface>(s)) return framed_inside(*c, 2 * c->Radius() + v);
  if (const auto* k = exactly<Geom_ConicalSurface>(s))
    return std::isfinite(k->SemiAngle()) && framed_inside(*k, 2 * std::abs(k->RefRadius()) + 3 * v);
  if (const auto* p = exactly<Geom_SphericalSurface>(s)) return framed_inside(*p, 3 * p->Radius());
  if (const auto* t = exactly<Geom_ToroidalSurface>(s)) return framed_inside(*t, 2 * t->MajorRadius() + 3 * t->MinorRadius());
  return false;
}

// A parameter range a walk along a curve can take: ascending and bounded,
// within the curve's own when it has bounds, over at most two turns of a
// periodic one (a seam's pcurves lie a turn apart).
template <class Curve>
bool walkable(const Curve& c, double first, double last) {
  // An empty range is no edge: a walk along it never ends (a wire explorer looped on one).
  if (!bounded(first) || !bounded(last) || !(last - first > Precision::PConfusion())) return false;
  if (c->IsPeriodic()) return last - first <= 2 * c->Period() + 1e-9;
  const double a = c->FirstParameter(), b = c->LastParameter();
  const double margin = 1e-7 * std::max(1.0, std::isfinite(b - a) ? b - a : 1.0);
  return (!std::isfinite(a) || first >= a - margin) && (!std::isfinite(b) || last <= b + margin);
}

// The part of a surface a face's pcurves enclose: over at most two turns
// where it is periodic, within its own bounds where it has them, and
// everywhere within reach of model space.
bool walkable(const Handle(Geom_Surface)& s, const Bnd_Box2d& uv) {
  if (uv.IsVoid()) return false;
  double u0, v0, u1, v1;
  uv.Get(u0, v0, u1, v1);
  if (!bounded(u0) || !bounded(u1) || !bounded(v0) || !bounded(v1)) return false;
  double a0, a1, b0, b1;
  s->Bounds(a0, a1, b0, b1);
  auto within = [](bool periodic, double period, double lo, double hi, double from, double to) {
    if (periodic) return to - from <= 2 * period + 1e-6;
    const double margin = 1e-6 * std::max(1.0, std::isfinite(hi - lo) ? hi - lo : 1.0);
    return (!std::isfinite(lo) || from >= lo - margin) && (!std::isfinite(hi) || to <= hi + margin);
  };
  if (!within(s->IsUPeriodic(), s->IsUPeriodic() ? s->UPeriod() : 0, a0, a1, u0, u1) ||
      !within(s->IsVPeriodic(), s->IsVPeriodic() ? s->VPeriod() : 0, b0, b1, v0, v1))
    return false;
  if (surely_inside(s, u0, u1, v0, v1)) return true;
  for (const double u : {u0, u1})
    for (const double v : {v0, v1})
      if (!reached(s->Value(u, v))) return false;
  return reached(s->Value(0.5 * (u0 + u1), 0.5 * (v0 + v1)));
}

// An edge's representations: its curve and each curve on a surface with its
// surface, none missing; no mesh or polygon of any kind (this host writes
// none, and nothing checks their indices).
void check_representations(const TopoDS_Edge& e) {
  const Handle(BRep_TEdge) te = Handle(BRep_TEdge)::DownCast(e.TShape());
  if (te.IsNull()) damaged("an edge of no kind");
  bool has_curve = false;
  for (BRep_ListIteratorOfListOfCurveRepresentation it(te->Curves()); it.More(); it.Next()) {
    const Handle(BRep_CurveRepresentation)& r = it.Value();
    if (r.IsNull()) damaged("an empty curve of an edge");
    if (r->IsPolygon3D() || r->IsPolygonOnTriangulation() || r->IsPolygonOnSurface()) damaged("a mesh of an edge");
    if (r->IsCurve3D()) {
      const Handle(Geom_Curve)& c = r->Curve3D();
      if (c.IsNull()) {
        if (!te->Degenerated()) damaged("an edge without its curve");
        continue;
      }
      double first, last;
      static_cast<const BRep_GCurve*>(r.get())->Range(first, last);
      if (!made_within_reach(c) || !walkable(c, first, last)) damaged("an edge's curve beyond its bounds");
      if (!surely_inside<InSpace>(c, first, last))
        for (const double t : {first, 0.5 * (first + last), last})
          if (!reached(c->Value(t))) damaged("an edge's curve beyond its bounds");
      has_curve = true;
    } else if (r->IsCurveOnSurface()) {
      if (r->Surface().IsNull() || r->PCurve().IsNull() || (r->IsCurveOnClosedSurface() && r->PCurve2().IsNull()))
        damaged("an edge's curve on a face missing");
      double first, last;
      static_cast<const BRep_GCurve*>(r.get())->Range(first, last);
      auto fine = [&](const Handle(Geom2d_Curve)& c) {
        if (!made_within_reach(c) || !walkable(c, first, last)) return false;
        if (surely_inside<OnSurface>(c, first, last)) return true;
        for (const double t : {first, 0.5 * (first + last), last})
          if (const gp_Pnt2d p = c->Value(t); !bounded(p.X()) || !bounded(p.Y())) return false;
        return true;
      };
      if (!fine(r->PCurve()) || (r->IsCurveOnClosedSurface() && !fine(r->PCurve2())))
        damaged("an edge's curve on a face beyond its bounds");
    } else if (r->IsRegularity()) {
      if (r->Surface().IsNull() || r->Surface2().IsNull()) damaged("an edge's continuity between no faces");
    }
  }
  if (!has_curve && !te->Degenerated()) damaged("an edge without its curve");
  // One vertex starts the edge and one ends it (the same one for a closed edge), where the mesher looks
  // for its ends: it crashed on an edge whose end was stored as a second start.
  int starts = 0, ends = 0;
  for (TopoDS_Iterator v(e, false, false); v.More(); v.Next()) {
    if (v.Value().ShapeType() != TopAbs_VERTEX) continue;
    starts += v.Value().Orientation() == TopAbs_FORWARD;
    ends += v.Value().Orientation() == TopAbs_REVERSED;
  }
  if (starts != 1 || ends != 1) damaged("an edge without one start and one end");
  // A degenerate edge is a point (a cone's apex, a sphere's pole), one vertex at both ends: the mesher
  // takes one with two for a curve it has not.
  if (te->Degenerated()) {
    TopoDS_Vertex a, b;
    TopExp::Vertices(e, a, b);
    if (!a.IsSame(b)) damaged("a degenerate edge with two ends");
  }
}

// Adds what a curve on a face covers of the face's parameters: a line's
// ends, a circle's or an ellipse's square about its centre, else its ends and
// middle (the curve's own size is bounded: made_within_reach).
void enclose(const Handle(Geom2d_Curve)& c, double first, double last, Bnd_Box2d& uv) {
  auto square = [&](const gp_Pnt2d& centre, double r) {
    uv.Update(centre.X() - r, centre.Y() - r, centre.X() + r, centre.Y() + r);
  };
  if (exactly<Geom2d_Line>(c)) {
    uv.Add(c->Value(first));
    uv.Add(c->Value(last));
  } else if (const auto* r = exactly<Geom2d_Circle>(c)) {
    square(r->Location(), r->Radius());
  } else if (const auto* e = exactly<Geom2d_Ellipse>(c)) {
    square(e->Location(), e->MajorRadius());
  } else {
    for (const double t : {first, 0.5 * (first + last), last}) uv.Add(c->Value(t));
  }
}

// The plane a face's surface is (itself, or under a trim), or null.
const Geom_Plane* plane_of(const Handle(Geom_Surface)& s) {
  if (const auto* t = exactly<Geom_RectangularTrimmedSurface>(s)) return exactly<Geom_Plane>(t->BasisSurface());
  return exactly<Geom_Plane>(s);
}

// The curve an edge keeps of its own on the surface at `at` (both of a seam),
// found as OpenCASCADE finds it, without making one; null when it keeps none.
const BRep_CurveRepresentation* kept_on(const TopoDS_Edge& e, const Handle(Geom_Surface)& s, const TopLoc_Location& at) {
  // at less the edge's own place: most edges stand where their face does, or at its place.
  const TopLoc_Location& place = e.Location();
  const TopLoc_Location own = place.IsIdentity() ? at : at.IsEqual(place) ? TopLoc_Location() : at.Predivided(place);
  const auto& te = static_cast<const BRep_TEdge&>(*e.TShape());
  for (BRep_ListIteratorOfListOfCurveRepresentation it(te.Curves()); it.More(); it.Next())
    if (it.Value()->IsCurveOnSurface(s, own)) return it.Value().get();
  return nullptr;
}

// An edge of a planar face with no curve of its own there: the mesher and
// the writers make one by projecting its curve onto the plane, which holds
// only for a curve in the plane (a line along it, a circle or ellipse square
// to its normal, a spline whose control points lie on it; OpenCASCADE's
// projection of a line across the plane crashed). Adds what it covers of the
// plane's parameters.
void enclose_on_plane(const TopoDS_Edge& e, const gp_Pln& plane, Bnd_Box2d& uv) {
  TopLoc_Location l;
  double first = 0, last = 0;
  Handle(Geom_Curve) c = BRep_Tool::Curve(e, l, first, last);
  if (c.IsNull()) damaged("an edge without its curve on a face");
  const gp_Trsf to_face = l.Transformation();
  const double tolerance = BRep_Tool::Tolerance(e) + host::tol::point;
  const gp_Dir n = plane.Axis().Direction();
  auto on = [&](const gp_Pnt& p) {
    const gp_Pnt q = p.Transformed(to_face);
    if (plane.Distance(q) > tolerance) return false;
    double u = 0, v = 0;
    ElSLib::Parameters(plane, q, u, v);
    uv.Add(gp_Pnt2d(u, v));
    return true;
  };
  auto square = [&](const gp_Ax2& axis, double r) {
    if (!axis.Direction().Transformed(to_face).IsParallel(n, host::tol::angle_sine) || !on(axis.Location())) return false;
    double u = 0, v = 0;
    ElSLib::Parameters(plane, axis.Location().Transformed(to_face), u, v);
    uv.Update(u - r, v - r, u + r, v + r);
    return true;
  };
  while (const auto* t = exactly<Geom_TrimmedCurve>(c)) c = t->BasisCurve();
  bool in_plane = false;
  if (const auto* line = exactly<Geom_Line>(c)) {
    in_plane = std::abs(line->Position().Direction().Transformed(to_face).Dot(n)) <= host::tol::angle_sine &&
               on(c->Value(first)) && on(c->Value(last));
  } else if (const auto* circle = exactly<Geom_Circle>(c)) {
    in_plane = square(circle->Position(), circle->Radius());
  } else if (const auto* ellipse = exactly<Geom_Ellipse>(c)) {
    in_plane = square(ellipse->Position(), ellipse->MajorRadius());
  } else if (const auto* spline = exactly<Geom_BSplineCurve>(c)) {
    in_plane = std::all_of(spline->Poles().begin(), spline->Poles().end(), on);
  } else if (const auto* bezier = exactly<Geom_BezierCurve>(c)) {
    in_plane = std::all_of(bezier->Poles().begin(), bezier->Poles().end(), on);
  }
  if (!in_plane) damaged("an edge of a planar face off its plane");
}

// A face's surface and its outline: every edge with a curve on the face
// (one of a plane without it in the plane), all of them enclosing a part of
// the surface the mesher and the integrators can walk.
void check_face(const TopoDS_Face& f) {
  TopLoc_Location at;
  const Handle(Geom_Surface)& s = BRep_Tool::Surface(f, at);
  if (s.IsNull()) damaged("a face without its surface");
  if (!made_within_reach(s)) damaged("a face's surface beyond its bounds");
  const Geom_Plane* plane = plane_of(s);
  std::optional<gp_Pln> placed_plane;  // the plane where the face stands, made for the first edge that needs it
  Bnd_Box2d uv;
  for (TopoDS_Iterator w(f); w.More(); w.Next()) {
    if (w.Value().ShapeType() != TopAbs_WIRE) continue;
    for (TopoDS_Iterator x(w.Value()); x.More(); x.Next()) {
      if (x.Value().ShapeType() != TopAbs_EDGE) continue;
      const TopoDS_Edge& e = TopoDS::Edge(x.Value());
      const BRep_CurveRepresentation* kept = kept_on(e, s, at);
      if (!kept && plane) {
        if (!placed_plane) placed_plane = plane->Pln().Transformed(at.Transformation());
        enclose_on_plane(e, *placed_plane, uv);
        continue;
      }
      if (!kept) damaged("an edge without its curve on a face");
      double first = 0, last = 0;
      static_cast<const BRep_GCurve*>(kept)->Range(first, last);
      enclose(kept->PCurve(), first, last, uv);
      if (kept->IsCurveOnClosedSurface()) enclose(kept->PCurve2(), first, last, uv);
    }
  }
  if (!walkable(s, uv)) damaged("a face beyond its bounds");
}

}  // namespace

void check_readable(const ElementTable (&maps)[kKinds]) {
  for (int i = 1; i <= maps[kind_index(ElemKind::Edge)].Extent(); ++i)
    check_representations(TopoDS::Edge(maps[kind_index(ElemKind::Edge)](i)));
  for (int i = 1; i <= maps[kind_index(ElemKind::Face)].Extent(); ++i)
    check_face(TopoDS::Face(maps[kind_index(ElemKind::Face)](i)));
}

}  // namespace host::geom::detail
