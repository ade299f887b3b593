// A handwheel's rim, six spokes and stem united in one call: the wheel of its
// volume, one valid solid of 16 faces; a gearbox's rim, spokes, rod and hub in
// one call: the solid the fused operands give, of 11 faces; operands that only
// come near a wheel are united as any others.
#include <gtest/gtest.h>

#include <TopExp_Explorer.hxx>

#include "geom_parts.hpp"

namespace {

using namespace geomparts;

int count(const Body& b, TopAbs_ShapeEnum kind) {
  int n = 0;
  for (TopExp_Explorer ex(b.shape(), kind); ex.More(); ex.Next()) ++n;
  return n;
}

// Rim about the axis z at 295, spokes of spoke_len, a stem of radius stem_r
// from 45 to top.
struct Operands {
  Body rim;
  std::vector<Body> tools;
};
Operands operands(double spoke_len, double stem_r, double top) {
  const Place at{geomtest::far_motion()};
  const gp_Pnt hub(0, 0, 295);
  Operands o{rim(at, hub, kZ, kX, 145), spokes(at, hub, kZ, kX, kY, spoke_len)};
  o.tools.push_back(extrude(Body(), {at.disk(gp_Pnt(0, 0, 45), kZ, kX, stem_r)}, at.d(0, 0, 1), top - 45).body);
  return o;
}

TEST(GeomWheel, RimSpokesAndStemInOneUnionAreTheWheelOfItsVolume) {
  struct Case {
    const char* what;
    double big, foot;
    double volume;  // integrated apart to 20 digits
  };
  const Case cases[] = {
      {"wheel of 300", 145, 45, 213424.27966894082212},
      {"wheel of 250, stem 273.3 below the spokes", 120, 65.0 / 3, 196634.41344994755773},
      {"rim of 4 tube radii", 20, 45, 92748.249134456891313},
      {"stem ending just below the spokes", 20, 289, 16093.388386865936294},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Body b = handwheel_in_one_union(Place{geomtest::far_motion()}, c.big, c.foot);
    EXPECT_TRUE(check(b).valid);
    EXPECT_EQ(count(b, TopAbs_SOLID), 1);
    EXPECT_EQ(count(b, TopAbs_FACE), 16);
    // Within 1e-5 mm3: the curves where the spokes meet the rim and the stem are exact.
    EXPECT_NEAR(volume(b), c.volume, 1e-5);
  }
}

TEST(GeomWheel, OperandsNearAWheelAreUnitedAsAnyOthers) {
  struct Case {
    const char* what;
    double spoke_len, stem_r, top;
  };
  const Case cases[] = {
      {"stem 1 above the spokes", 145, 10, 301},
      {"stem of radius 9", 145, 9, 300},
      {"spokes 2 short of the tube's centre", 143, 10, 300},
  };
#ifdef FV_SANITIZED_BUILD
  // A sample: these unions take seconds each under the sanitizers.
  const std::size_t n = 1;
#else
  const std::size_t n = std::size(cases);
#endif
  for (std::size_t i = 0; i < n; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    const Operands o = operands(c.spoke_len, c.stem_r, c.top);
    Body at_once;
    ASSERT_NO_THROW(at_once = unite(o.rim, o.tools).body);
    // The same operands in two calls never make a wheel.
    const std::vector<Body> spokes(o.tools.begin(), o.tools.end() - 1);
    Body in_two;
    ASSERT_NO_THROW(in_two = unite(unite(o.rim, spokes).body, {o.tools.back()}).body);
    EXPECT_TRUE(check(at_once).valid);
    EXPECT_NEAR(volume(at_once), volume(in_two), 1e-7 * volume(in_two));
  }
}

// Rim, spokes, rod and hub of the gearbox in one call: the wheel built face by
// face (torus, six spokes, rod, its top, hub, its foot) against the same
// operands fused in two calls, which never make a wheel.
TEST(GeomWheel, GearboxRimSpokesRodAndHubInOneUnionAreTheFusedSolid) {
  for (const Place& at : {Place{}, Place{geomtest::far_motion()}}) {
    const Body b = gearbox_wheel_in_one_union(at);
    EXPECT_TRUE(check(b).valid);
    EXPECT_EQ(count(b, TopAbs_SOLID), 1);
    EXPECT_EQ(count(b, TopAbs_FACE), 11);
    // Within 1e-6 mm3 at the origin and 20 km away: the sizes are rounded to 1e-9 mm.
    EXPECT_NEAR(volume(b), 101529.296656238, 1e-6);
  }
  // The same operands fused: rim and spokes, then rod and hub; a hub thinner
  // than twice the spokes is no such wheel and goes to the fused union too.
  for (const double hub_r : {10.0, 9.0}) {
    SCOPED_TRACE(hub_r);
    const Body at_once = gearbox_wheel_in_one_union(Place{}, hub_r);
    const gp_Pnt hub(145, -95, 0);
    const gp_Dir axis(0, 1, 0);
    Body rod = extrude(Body(), {Place{}.disk(gp_Pnt(145, 0, 0), kZ, kX, 5)}, Place{}.d(0, 0, 1), 95).body;
    Body disc = extrude(Body(), {Place{}.disk(gp_Pnt(145, 0, 95), kZ, kX, hub_r)}, Place{}.d(0, 0, 1), 10).body;
    std::vector<Body> stem;
    for (Body* p : {&rod, &disc}) stem.push_back(rotate(*p, Place{}.axis(gp_Pnt(0, 0, 0), kX), kPi / 2).body);
    Body fused = unite(rim(Place{}, hub, axis, kX, 100), spokes(Place{}, hub, axis, kZ, kX, 100)).body;
    fused = unite(fused, stem).body;
    EXPECT_TRUE(check(at_once).valid);
    EXPECT_NEAR(volume(at_once), volume(fused), 1e-7 * volume(fused));
    EXPECT_EQ(count(at_once, TopAbs_FACE), count(fused, TopAbs_FACE));
  }
}

}  // namespace
