// Where a point's foot on a face lies, and whether a curve of an intersection
// stays off a face all along.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRep_Tool.hxx>
#include <ElSLib.hxx>
#include <GCPnts_AbscissaPoint.hxx>
#include <GeomAdaptor_Curve.hxx>
#include <Geom_BSplineCurve.hxx>
#include <IntTools_Curve.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pnt2d.hxx>

#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

constexpr double kTwoPi = 2 * M_PI;

// The distance of points from a face: for a face on a plane, cylinder, cone,
// sphere or torus bounded by lines, circles and ellipses, from a polygon of
// its edges whose sag is known (a path on the surface into the face crosses
// them); for any other face OpenCASCADE's distance from the face itself.
class FaceDistance {
public:
  explicit FaceDistance(const TopoDS_Face& f) : face_(f), foot_(f) {
    tol_ = BRep_Tool::Tolerance(f);
    quick_ = foot_.elementary() && boundary_polygon();
    if (!quick_) general_.LoadS2(f);
  }

  // The largest tolerance of the face and its edges.
  double tolerance() const { return tol_; }

  // A lower bound of p's distance from the face's boundary, or from the face
  // itself for a face without a polygon.
  double operator()(const gp_Pnt& p) {
    if (!quick_) {
      general_.LoadS1(BRepBuilderAPI_MakeVertex(p).Vertex());
      general_.Perform();
      return general_.IsDone() ? general_.Value() : 0;
    }
    double best = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i + 1 < points_.size(); ++i)
      if (!breaks_[i + 1]) best = std::min(best, segment_distance(p, points_[i], points_[i + 1]));
    return std::max(0.0, best - sag_);
  }

  // Whether p's foot on the surface lies outside the face (a face without a
  // polygon: always, its distances are from the face itself).
  bool foot_outside(const gp_Pnt& p) const { return !quick_ || foot_.state(p, tol_) == TopAbs_OUT; }

private:
  static double segment_distance(const gp_Pnt& p, const gp_Pnt& a, const gp_Pnt& b) {
    const gp_XYZ ab = b.XYZ() - a.XYZ(), ap = p.XYZ() - a.XYZ();
    const double len2 = ab.SquareModulus();
    const double t = len2 > 0 ? std::clamp(ap.Dot(ab) / len2, 0.0, 1.0) : 0.0;
    return (ap - ab * t).Modulus();
  }

  // Every edge as a polygon whose chords lie within sag_ of the edge: lines
  // as they are, circles and ellipses in steps whose sag is bounded by their
  // radius; false for any other curve.
  bool boundary_polygon() {
    constexpr double kSag = 1e-2;  // mm
    for (TopExp_Explorer ex(face_, TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
      tol_ = std::max(tol_, BRep_Tool::Tolerance(e));
      if (BRep_Tool::Degenerated(e)) continue;
      const BRepAdaptor_Curve c(e);
      const double t0 = c.FirstParameter(), t1 = c.LastParameter();
      int n = 1;
      switch (c.GetType()) {
        case GeomAbs_Line: break;
        case GeomAbs_Circle:
        case GeomAbs_Ellipse: {
          // A chord over a step h of x = a cos t, y = b sin t lies within h^2 a / 8 of the arc.
          const double a = c.GetType() == GeomAbs_Circle ? c.Circle().Radius() : c.Ellipse().MajorRadius();
          const double h = std::sqrt(8 * kSag / a);
          n = std::max(1, static_cast<int>(std::ceil((t1 - t0) / h)));
          break;
        }
        default: return false;
      }
      for (int i = 0; i <= n; ++i) {
        points_.push_back(c.Value(t0 + (t1 - t0) * i / n));
        breaks_.push_back(i == 0);
      }
    }
    sag_ = kSag;
    return !points_.empty();
  }

  TopoDS_Face face_;
  FaceFoot foot_;
  double tol_ = 0, sag_ = 0;
  bool quick_ = false;
  std::vector<gp_Pnt> points_;
  std::vector<bool> breaks_;  // a point that starts an edge's polygon
  BRepExtrema_DistShapeShape general_;
};

// An upper bound of the curve's speed: for a B-spline of no weights the
// largest pole of its derivative, for any other curve none.
std::optional<double> speed_bound(const Handle(Geom_Curve)& g) {
  const Handle(Geom_BSplineCurve) b = Handle(Geom_BSplineCurve)::DownCast(g);
  if (b.IsNull() || b->IsRational() || b->IsPeriodic()) return std::nullopt;
  const int p = b->Degree(), n = b->NbPoles();
  TColStd_Array1OfReal knots(1, n + p + 1);
  b->KnotSequence(knots);
  double most = 0;
  for (int i = 1; i < n; ++i) {
    const double span = knots(i + p + 1) - knots(i + 1);
    if (span <= 0) continue;
    most = std::max(most, p * b->Pole(i + 1).Distance(b->Pole(i)) / span);
  }
  return most;
}

struct Arc {
  const GeomAdaptor_Curve& curve;
  std::optional<double> speed;
  FaceDistance& distance;
  double margin;

  double length(double t0, double t1) const {
    return speed ? *speed * (t1 - t0) : GCPnts_AbscissaPoint::Length(curve, t0, t1, margin);
  }

  // The arc over [t0, t1] stays off by more than margin when its ends'
  // distances (d0, d1) cover it: a point of it lies within its arc length
  // of either end. Else each half is looked at.
  bool stays_off(double t0, double t1, double d0, double d1, int depth) const {
    if (d0 <= margin || d1 <= margin) return false;
    if (length(t0, t1) + 2 * margin < d0 + d1) return true;
    if (depth == 0) return false;
    const double tm = (t0 + t1) / 2, dm = distance(curve.Value(tm));
    return stays_off(t0, tm, d0, dm, depth - 1) && stays_off(tm, t1, dm, d1, depth - 1);
  }
};

}  // namespace

FaceFoot::FaceFoot(const TopoDS_Face& f) : face_(f), surface_(f) {
  elementary_ = elementary_position(surface_).has_value();
  BRepTools::UVBounds(f, u0_, u1_, v0_, v1_);
}

bool FaceFoot::parameters(const gp_Pnt& p, double& u, double& v) const {
  switch (surface_.GetType()) {
    case GeomAbs_Plane: ElSLib::Parameters(surface_.Plane(), p, u, v); break;
    case GeomAbs_Cylinder: ElSLib::Parameters(surface_.Cylinder(), p, u, v); break;
    case GeomAbs_Cone: ElSLib::Parameters(surface_.Cone(), p, u, v); break;
    case GeomAbs_Sphere: ElSLib::Parameters(surface_.Sphere(), p, u, v); break;
    case GeomAbs_Torus: ElSLib::Parameters(surface_.Torus(), p, u, v); break;
    default: return false;
  }
  auto into_range = [](double x, double lo, double hi) {
    while (x < lo - 1e-9) x += kTwoPi;
    while (x > hi + 1e-9) x -= kTwoPi;
    return x;
  };
  if (surface_.IsUPeriodic()) u = into_range(u, u0_, u1_);
  if (surface_.IsVPeriodic()) v = into_range(v, v0_, v1_);
  return true;
}

std::optional<TopAbs_State> FaceFoot::state(const gp_Pnt& p, double tol) const {
  double u, v;
  if (!parameters(p, u, v)) return std::nullopt;
  BRepClass_FaceClassifier fc;
  fc.Perform(face_, gp_Pnt2d(u, v), tol);
  return fc.State();
}

std::optional<gp_Dir> FaceFoot::outward(const gp_Pnt& p) const {
  double u, v;
  if (!parameters(p, u, v)) return std::nullopt;
  gp_Pnt at;
  gp_Vec du, dv;
  surface_.D1(u, v, at, du, dv);
  const gp_Vec n = du.Crossed(dv);
  if (n.Magnitude() <= 1e-12) return std::nullopt;
  const gp_Dir d(n);
  return face_.Orientation() == TopAbs_REVERSED ? d.Reversed() : d;
}

// Kept off the face's boundary all along, the curve's foot stays on the side
// of the face its first point's foot lies on.
bool curve_stays_off(const IntTools_Curve& ic, const TopoDS_Face& f) {
  const Handle(Geom_Curve)& g = ic.Curve();
  if (g.IsNull()) return false;
  const double t0 = g->FirstParameter(), t1 = g->LastParameter();
  if (!std::isfinite(t0) || !std::isfinite(t1) || !(t1 > t0)) return false;
  FaceDistance distance(f);
  const GeomAdaptor_Curve c(g, t0, t1);
  if (!distance.foot_outside(c.Value(t0))) return false;
  const Arc arc{c, speed_bound(g), distance, ic.Tolerance() + distance.tolerance() + kFuzzy};
  constexpr int kPieces = 8, kDepth = 10;
  double before = distance(c.Value(t0));
  for (int i = 1; i <= kPieces; ++i) {
    const double a = t0 + (t1 - t0) * (i - 1) / kPieces, b = t0 + (t1 - t0) * i / kPieces;
    const double d = distance(c.Value(b));
    if (!arc.stays_off(a, b, before, d, kDepth)) return false;
    before = d;
  }
  return true;
}

}  // namespace host::geom::detail
