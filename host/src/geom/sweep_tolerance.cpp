// The tolerance a turn's sweep gives an edge from its curves on faces,
// sampled as BRepSweep_Rotation samples it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Precision.hxx>
#include <gp_Pnt2d.hxx>

#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

// The sine and cosine of an angle, kept while the sampling meets it again
// (a circle's parameter is its lines' on a torus, a line along u keeps its
// v), told by its bits: -0 is not 0.
class Turning {
public:
  void at(double a) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(a);
    if (known_ && bits == bits_) return;
    known_ = true;
    bits_ = bits;
    ::sincos(a, &sin_, &cos_);
  }
  // Takes another's when it is at the same angle.
  void at(double a, const Turning& same) {
    if (same.known_ && std::bit_cast<std::uint64_t>(a) == same.bits_) {
      *this = same;
      return;
    }
    at(a);
  }
  double sin() const { return sin_; }
  double cos() const { return cos_; }

private:
  bool known_ = false;
  std::uint64_t bits_ = 0;
  double sin_ = 0, cos_ = 0;
};

// A circle's point as Geom_Circle gives it (ElCLib::CircleValue), to the bit.
gp_Pnt circle_point(const gp_Ax2& pos, double radius, const Turning& u) {
  const gp_XYZ &x = pos.XDirection().XYZ(), &y = pos.YDirection().XYZ(), &o = pos.Location().XYZ();
  const double a1 = radius * u.cos(), a2 = radius * u.sin();
  return gp_Pnt(a1 * x.X() + a2 * y.X() + o.X(), a1 * x.Y() + a2 * y.Y() + o.Y(), a1 * x.Z() + a2 * y.Z() + o.Z());
}

// A line's point as Geom2d_Line gives it (ElCLib::LineValue), to the bit.
gp_Pnt2d line_point(const gp_Ax2d& pos, double t) {
  const gp_XY &d = pos.Direction().XY(), &o = pos.Location().XY();
  return gp_Pnt2d(t * d.X() + o.X(), t * d.Y() + o.Y());
}

// A torus's point as Geom_ToroidalSurface gives it (ElSLib::TorusD0, its
// parts within ten epsilons of its size taken as zero), to the bit.
gp_Pnt torus_point(const gp_Ax3& pos, double major, double minor, const Turning& u, const Turning& v) {
  const gp_XYZ &x = pos.XDirection().XYZ(), &y = pos.YDirection().XYZ(), &z = pos.Direction().XYZ(),
               &o = pos.Location().XYZ();
  const double r = major + minor * v.cos();
  double a3 = minor * v.sin(), a1 = r * u.cos(), a2 = r * u.sin();
  const double eps = 10. * (minor + major) * RealEpsilon();
  if (std::abs(a1) <= eps) a1 = 0.;
  if (std::abs(a2) <= eps) a2 = 0.;
  if (std::abs(a3) <= eps) a3 = 0.;
  return gp_Pnt(a1 * x.X() + a2 * y.X() + a3 * z.X() + o.X(), a1 * x.Y() + a2 * y.Y() + a3 * z.Y() + o.Y(),
                a1 * x.Z() + a2 * y.Z() + a3 * z.Z() + o.Z());
}

bool infinite(const gp_Pnt& q) {
  return Precision::IsInfinite(q.X()) || Precision::IsInfinite(q.Y()) || Precision::IsInfinite(q.Z());
}

// What the sampling gives for a circle and lines on tori (a turned circle's
// arcs, its last cap's circles), each sine and cosine worked out once.
std::optional<SweepDeviation> circle_on_tori(const Handle(Geom_Curve)& c, double first, double last,
                                     const std::vector<OnSurface>& on) {
  const Geom_Circle* circle = exactly<Geom_Circle>(c);
  if (!circle || on.size() > 2) return std::nullopt;
  struct Line {
    const Geom2d_Line* line;
    const Geom_ToroidalSurface* torus;
    Turning u, v;
  };
  Line lines[2];
  for (std::size_t k = 0; k < on.size(); ++k) {
    lines[k] = {exactly<Geom2d_Line>(on[k].curve), exactly<Geom_ToroidalSurface>(on[k].surface), {}, {}};
    if (!lines[k].line || !lines[k].torus) return std::nullopt;
  }
  constexpr int n = 23;
  const double step = 1. / n;
  double d2 = 0;
  Turning u;
  for (int i = 0; i <= n; ++i) {
    const double t = step * i, s = first * (1. - t) + last * t;
    u.at(s);
    const gp_Pnt p = circle_point(circle->Position(), circle->Radius(), u);
    for (std::size_t k = 0; k < on.size(); ++k) {
      Line& l = lines[k];
      const gp_Pnt2d uv = line_point(l.line->Position(), s);
      l.u.at(uv.X(), u);
      l.v.at(uv.Y(), u);
      const gp_Pnt q = torus_point(l.torus->Position(), l.torus->MajorRadius(), l.torus->MinorRadius(), l.u, l.v);
      if (infinite(q)) return SweepDeviation{0, true};
      d2 = std::max(d2, p.SquareDistance(q));
    }
  }
  return SweepDeviation{d2, false};
}

}  // namespace

SweepDeviation sweep_deviation(const Handle(Geom_Curve)& c, double first, double last,
                               const std::vector<OnSurface>& on) {
  if (const std::optional<SweepDeviation> d = circle_on_tori(c, first, last, on)) return *d;
  constexpr int n = 23;
  const double step = 1. / n;
  double d2 = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = step * i, u = first * (1. - t) + last * t;
    const gp_Pnt p = c->Value(u);
    for (const OnSurface& o : on) {
      const gp_Pnt2d uv = o.curve->Value(u);
      const gp_Pnt q = o.surface->Value(uv.X(), uv.Y());
      if (infinite(q)) return SweepDeviation{0, true};
      d2 = std::max(d2, p.SquareDistance(q));
    }
  }
  return SweepDeviation{d2, false};
}

double SweepDeviation::tolerance() const {
  return infinite ? Precision::Infinite() : std::max(1.5 * std::sqrt(square), kSweepLeastTolerance);
}

double sweep_tolerance(const Handle(Geom_Curve)& c, double first, double last, const std::vector<OnSurface>& on) {
  return sweep_deviation(c, first, last, on).tolerance();
}

SweepDeviation sweep_deviation(const TopoDS_Edge& e, const Handle(Geom2d_Curve)& on,
                               const Handle(Geom_Surface)& surface) {
  double first, last;
  const Handle(Geom_Curve) c = BRep_Tool::Curve(e, first, last);
  return sweep_deviation(c, first, last, {{on, surface}});
}

double sweep_tolerance(const TopoDS_Edge& e, const Handle(Geom2d_Curve)& on, const Handle(Geom_Surface)& surface) {
  return sweep_deviation(e, on, surface).tolerance();
}

}  // namespace host::geom::detail
