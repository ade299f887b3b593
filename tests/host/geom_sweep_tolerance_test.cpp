// The tolerance a turn made again gives its arcs and circles: the sampling
// of a circle against lines on tori, each sine and cosine worked out once,
// gives what sampling the curves and surfaces themselves gives, to the bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <Geom2d_Line.hxx>
#include <Geom_Circle.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <Precision.hxx>

#include "../../host/src/geom/ops_internal.hpp"

namespace {

using namespace host::geom::detail;

// What the sweep computes: each curve and surface asked for its points.
double sampled(const Handle(Geom_Curve)& c, double first, double last, const std::vector<OnSurface>& on) {
  constexpr int n = 23;
  double d2 = 0;
  for (int i = 0; i <= n; ++i) {
    const double t = (1. / n) * i, u = first * (1. - t) + last * t;
    const gp_Pnt p = c->Value(u);
    for (const OnSurface& o : on) {
      const gp_Pnt2d uv = o.curve->Value(u);
      const gp_Pnt q = o.surface->Value(uv.X(), uv.Y());
      if (Precision::IsInfinite(q.X()) || Precision::IsInfinite(q.Y()) || Precision::IsInfinite(q.Z()))
        return Precision::Infinite();
      d2 = std::max(d2, p.SquareDistance(q));
    }
  }
  return std::max(1.5 * std::sqrt(d2), 1.e-7);
}

class Numbers {
public:
  double next(double lo, double hi) {
    seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
    return lo + (hi - lo) * static_cast<double>(seed_ >> 11) / 9007199254740992.0;
  }

private:
  std::uint64_t seed_ = 20261230u;
};

gp_Dir some_dir(Numbers& r) {
  for (;;) {
    const gp_XYZ v(r.next(-1, 1), r.next(-1, 1), r.next(-1, 1));
    if (v.Modulus() > 0.1) return gp_Dir(v);
  }
}

TEST(GeomSweepTolerance, CirclesOnToriSampleToTheBitAsTheirCurvesAndSurfaces) {
  Numbers r;
  const gp_Ax2 axes(gp::Origin(), gp::DZ(), gp::DX());
  struct Case {
    const char* what;
    gp_Ax2 circle, torus;
    double radius, major, minor;
    std::vector<gp_Ax2d> lines;  // one line, or two: a seam
    double first, last;
  };
  std::vector<Case> cases = {
      // An arc a profile vertex turns along: on the seam of its torus (two
      // lines along u), its axes those of the torus, from the axes' zeros.
      {"arc on the seam", axes, axes, 106.35, 76.2, 30.15,
       {gp_Ax2d(gp_Pnt2d(0, 0), gp_Dir2d(1, 0)), gp_Ax2d(gp_Pnt2d(0, 2 * M_PI), gp_Dir2d(1, 0))}, 0, M_PI / 2},
      // A last cap's circle: a line along v at u = the angle.
      {"circle at the last cap", gp_Ax2(gp_Pnt(0, 76.2, 0), gp::DX(), gp::DY()), axes, 30.15, 76.2, 30.15,
       {gp_Ax2d(gp_Pnt2d(M_PI / 2, 0), gp_Dir2d(0, 1))}, 0, 2 * M_PI},
      // Off the torus by millimetres, so that every bit of the farthest point shows.
      {"circle off its torus", gp_Ax2(gp_Pnt(1, 2, 3), gp::DZ(), gp::DX()), axes, 110, 76.2, 30.15,
       {gp_Ax2d(gp_Pnt2d(0, 0.5), gp_Dir2d(1, 0))}, 0, 3},
  };
  for (int i = 0; i < 200; ++i) {
    const gp_Pnt at(r.next(-2e4, 2e4), r.next(-2e4, 2e4), r.next(-2e4, 2e4));
    const gp_Dir n = some_dir(r), x = n.Crossed(some_dir(r));
    const gp_Ax2 torus(at, n, x);
    const gp_Ax2 circle(at.Translated(gp_Vec(r.next(-5, 5), r.next(-5, 5), r.next(-5, 5))), some_dir(r));
    const double major = r.next(20, 2000), minor = r.next(1, 0.9 * major);
    std::vector<gp_Ax2d> lines{gp_Ax2d(gp_Pnt2d(r.next(-1, 1), r.next(-4, 4)), gp_Dir2d(r.next(-1, 1), r.next(-1, 1)))};
    // Every other one a seam pair along u from 0, as a turn's arcs have them.
    if (i % 2 == 0) {
      const double v = r.next(-M_PI, M_PI);
      lines = {gp_Ax2d(gp_Pnt2d(0, v), gp_Dir2d(1, 0)), gp_Ax2d(gp_Pnt2d(0, v + 2 * M_PI), gp_Dir2d(1, 0))};
    }
    const double first = r.next(-1, 1);
    cases.push_back({"placed anywhere", circle, torus, r.next(10, 2500), major, minor, lines, first,
                     first + r.next(0.01, 2 * M_PI)});
  }
  int off = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Handle(Geom_Curve) circle = new Geom_Circle(c.circle, c.radius);
    const Handle(Geom_Surface) torus = new Geom_ToroidalSurface(gp_Ax3(c.torus), c.major, c.minor);
    std::vector<OnSurface> on;
    for (const gp_Ax2d& l : c.lines) on.push_back({new Geom2d_Line(l), torus});
    const double expected = sampled(circle, c.first, c.last, on);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(sweep_tolerance(circle, c.first, c.last, on)),
              std::bit_cast<std::uint64_t>(expected));
    off += expected > 1e-3;
  }
  // The sampled distances, not the least tolerance, decide nearly every case.
  EXPECT_GT(off, 190);
}

}  // namespace
