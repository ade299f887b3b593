#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "host/error.hpp"
#include "host/nearest.hpp"
#include "host/number.hpp"
#include "host/vec.hpp"

using host::Point2;
using host::Point3;
using host::Value;

namespace {
void expect_near(const Point3& a, const Point3& b, double eps = 1e-12) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(Vec, Records) {
  EXPECT_EQ(frame2::make_gpnt3d(1, 2, 3), (Point3{1, 2, 3}));
  EXPECT_EQ(frame2::make_gpnt3d(), (Point3{0, 0, 0}));
  EXPECT_EQ(frame2::make_gpnt2d(4, 5), (Point2{4, 5}));
  EXPECT_EQ(oli::sd_gpnt3d_to_2d(Point3{1, 2, 3}), (Point2{1, 2}));
  EXPECT_EQ(oli::sd_gpnt3d_to_2d(Value(Point3{1, 2, 3})), Value(Point2{1, 2}));
  EXPECT_EQ(oli::sd_gpnt3d_to_2d(Value()), Value());
}

TEST(Vec, Arithmetic) {
  const Point3 a{1, 2, 3}, b{4, -5, 6};
  EXPECT_EQ(oli::sd_vec_add(a, b), (Point3{5, -3, 9}));
  EXPECT_EQ(oli::sd_vec_subtract(a, b), (Point3{-3, 7, -3}));
  EXPECT_EQ(oli::sd_vec_scale(a, -1), (Point3{-1, -2, -3}));
  EXPECT_EQ(oli::sd_vec_add(Point2{1, 2}, Point2{3, 4}), (Point2{4, 6}));
  EXPECT_EQ(oli::sd_vec_length(Point3{3, 4, 12}), 13.0);
  EXPECT_EQ(oli::sd_vec_length(Point2{3, 4}), 5.0);
  EXPECT_EQ(host::dot(a, b), 4 - 10 + 18);
  EXPECT_EQ(host::cross(Point3{1, 0, 0}, Point3{0, 1, 0}), (Point3{0, 0, 1}));
  EXPECT_EQ(host::cross(Point2{1, 0}, Point2{0, 1}), 1.0);
}

TEST(Vec, ValueFormsGiveNilForNonPoints) {
  const Value p3(Point3{1, 2, 3}), q3(Point3{1, 1, 1}), p2(Point2{1, 2}), nil;
  EXPECT_EQ(oli::sd_vec_add(p3, q3), Value(Point3{2, 3, 4}));
  EXPECT_EQ(oli::sd_vec_subtract(p2, Value(Point2{1, 1})), Value(Point2{0, 1}));
  EXPECT_EQ(oli::sd_vec_scale(p3, Value(2)), Value(Point3{2, 4, 6}));
  EXPECT_EQ(oli::sd_vec_scale(p3, Value(0.5)), Value(Point3{0.5, 1, 1.5}));
  EXPECT_EQ(oli::sd_vec_length(Value(Point3{0, 3, 4})), Value(5.0));
  const Value bad[][2] = {{p3, nil}, {nil, p3}, {p3, p2}, {Value("1,2,3"), p3}};
  for (const auto& c : bad) {
    EXPECT_EQ(oli::sd_vec_add(c[0], c[1]), nil);
    EXPECT_EQ(oli::sd_vec_subtract(c[0], c[1]), nil);
    EXPECT_EQ(oli::sd_vec_angle_between(c[0], c[1]), nil);
    EXPECT_FALSE(oli::sd_vec_equal_p(c[0], c[1]));
    EXPECT_FALSE(oli::sd_vec_colinear_p(c[0], c[1]));
  }
  EXPECT_EQ(oli::sd_vec_scale(p3, nil), nil);
  EXPECT_EQ(oli::sd_vec_scale(nil, Value(2)), nil);
  EXPECT_EQ(oli::sd_vec_length(nil), nil);
  EXPECT_EQ(oli::sd_vec_normalize(nil), nil);
}

TEST(Vec, NormalizeRefusesDegenerateVectors) {
  const auto n = oli::sd_vec_normalize(Point3{0, 0, -5});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, (Point3{0, 0, -1}));
  EXPECT_EQ(oli::sd_vec_normalize(Point2{3, 4}), (Point2{0.6, 0.8}));
  const Point3 degenerate[] = {{0, 0, 0}, {1e-7, 0, 0}, {5e-7, 5e-7, 5e-7},
                               {std::nan(""), 0, 0}};
  for (const auto& v : degenerate) EXPECT_FALSE(oli::sd_vec_normalize(v)) << v.x;
  EXPECT_TRUE(oli::sd_vec_normalize(Point3{2e-6, 0, 0}));
  EXPECT_EQ(oli::sd_vec_normalize(Value(Point3{})), Value());
}

TEST(Vec, AngleBetween) {
  const struct {
    Point3 a, b;
    double angle;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, host::pi / 2},
      {{1, 0, 0}, {-1, 0, 0}, host::pi},
      {{1, 0, 0}, {2, 0, 0}, 0},
      {{1, 0, 0}, {1, 1, 0}, host::pi / 4},
      {{0, 0, 1}, {0, -1, -1}, 3 * host::pi / 4},
      {{1, 0, 0}, {1, 1e-9, 0}, 1e-9},  // precise near 0, where acos is not
  };
  for (const auto& c : cases) {
    const auto got = oli::sd_vec_angle_between(c.a, c.b);
    ASSERT_TRUE(got);
    EXPECT_NEAR(*got, c.angle, 1e-15) << c.b.x << "," << c.b.y << "," << c.b.z;
  }
  EXPECT_NEAR(*oli::sd_vec_angle_between(Point2{1, 0}, Point2{0, -1}), host::pi / 2, 1e-15);  // unsigned
  EXPECT_FALSE(oli::sd_vec_angle_between(Point3{1, 0, 0}, Point3{}));
  EXPECT_FALSE(oli::sd_vec_angle_between(Point2{}, Point2{1, 0}));
}

TEST(Vec, Colinear) {
  const struct {
    Point3 a, b;
    bool colinear;
  } cases[] = {
      {{1, 0, 0}, {5, 0, 0}, true},     {{1, 0, 0}, {-5, 0, 0}, true},  // either sense
      {{1, 1, 1}, {2, 2, 2}, true},     {{1, 0, 0}, {1, 1e-7, 0}, true},
      {{1, 0, 0}, {1, 1e-5, 0}, false}, {{1, 0, 0}, {0, 1, 0}, false},
      {{1, 0, 0}, {0, 0, 0}, false},  // degenerate: no direction
  };
  for (const auto& c : cases) EXPECT_EQ(oli::sd_vec_colinear_p(c.a, c.b), c.colinear) << c.b.x << "," << c.b.y;
  EXPECT_TRUE(oli::sd_vec_colinear_p(Point2{0, 2}, Point2{0, -1}));
  EXPECT_FALSE(oli::sd_vec_colinear_p(Point2{0, 2}, Point2{1, 1}));
}

TEST(Vec, EqualityWithinTolerances) {
  const Point3 p{1000, 0, 0};
  const struct {
    Point3 q;
    double resolution;
    bool equal;
  } cases[] = {
      {{1000, 0, 0}, host::tol::point, true},
      {{1000 + 9e-7, 0, 0}, host::tol::point, true},
      {{1000 + 2e-6, 0, 0}, host::tol::point, false},
      {{1000.005, 0, 0}, 0.01, true},
      {{1000.02, 0, 0}, 0.01, false},
      {{1000, 0.006, 0.008}, 0.01, true},  // distance, not per coordinate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oli::sd_vec_equal_p(p, c.q, c.resolution), c.equal) << c.q.x << " " << c.resolution;
    EXPECT_EQ(oli::sd_vec_equal_p(Value(p), Value(c.q), c.resolution), c.equal);
  }
  EXPECT_TRUE(oli::sd_vec_equal_p(Point3{1, 2, 3}, Point3{1, 2, 3 + 5e-7}));  // default resolution
  EXPECT_TRUE(oli::sd_vec_equal_p(Point2{1, 2}, Point2{1, 2}));
}

// Positions typed to 4 decimals meet, stand level and run parallel or square;
// a hundredth of a millimetre astray they do not.
TEST(Vec, DesignerPositionsMeetWhenTypedTo4Decimals) {
  // A run of 500 along (1,2,3) from the origin and its end typed to 4 decimals.
  const Point3 d{1 / std::sqrt(14.0), 2 / std::sqrt(14.0), 3 / std::sqrt(14.0)};
  const Point3 end = oli::sd_vec_scale(d, 500);
  const Point3 typed{133.6306, 267.2612, 400.8919};
  const Point3 beyond = oli::sd_vec_scale(d, 1300), beyond_typed{347.4396, 694.8792, 1042.3188};
  ASSERT_FALSE(oli::sd_vec_equal_p(end, typed)) << "the kernel's point tolerance tells them apart";
  const struct {
    const char* what;
    bool got, want;
  } cases[] = {
      {"typed end meets", host::positions_meet(end, typed), true},
      {"0.0009 apart meet", host::positions_meet({0, 0, 0}, {0.0009, 0, 0}), true},
      {"0.1 apart do not", host::positions_meet({0, 0, 0}, {0, 0.1, 0}), false},
      {"typed point beyond on the line", host::position_on_line(beyond_typed, {0, 0, 0}, end), true},
      {"typed point between on the line", host::position_on_line(typed, {0, 0, 0}, beyond), true},
      {"0.2 off the line over 500", host::position_on_line({500, 0.2, 0}, {0, 0, 0}, {1000, 0, 0}), false},
      {"no line through one point", host::position_on_line({0, 0, 0}, {5, 5, 5}, {5, 5, 5.0005}), false},
      {"typed runs parallel", host::runs_parallel(end, oli::sd_vec_subtract(beyond_typed, typed)), true},
      {"opposite runs parallel", host::runs_parallel({0, 0, 1000}, {0, 0.0002, -300}), true},
      {"0.3 astray over 1000 not", host::runs_parallel({1000, 0, 0}, {1000, 0.3, 0}), false},
      {"a run without length not", host::runs_parallel({1000, 0, 0}, {0.0005, 0, 0}), false},
      {"typed end level with its start square to the run", host::positions_level(typed, {0, 0, 0}, {2, -1, 0}), true},
      {"0.0009 off level", host::positions_level({0, 0, 0.0009}, {500, 30, 0}, {0, 0, -7}), true},
      {"0.2 off over 500 not level", host::positions_level({0, 0, 0.2}, {500, 30, 0}, {0, 0, 1}), false},
      {"no height along no direction", host::positions_level({0, 0, 0}, {0, 0, 0}, {0, 0, 1e-7}), false},
      {"typed run parallel over its length", host::directions_parallel(typed, d, 500), true},
      {"1e-6 astray over 500 parallel", host::directions_parallel({1, 1e-6, 0}, {-1, 0, 0}, 500), true},
      {"1.5e-4 astray over 5000 parallel, as directions typed to 4 decimals turn",
       host::directions_parallel({1, 1.5e-4, 0}, {1, 0, 0}, 5000), true},
      {"3e-4 astray over 5000 not", host::directions_parallel({1, 3e-4, 0}, {1, 0, 0}, 5000), false},
      {"a short part counts as 1 mm", host::directions_parallel({1, 5e-4, 0}, {1, 0, 0}, 0.01), true},
      {"square within its length", host::directions_square(typed, {2, -1, 0}, 500), true},
      {"1e-3 off square over 500 not", host::directions_square({1, 1e-3, 0}, {0, 1, 0}, 500), false},
      {"no direction neither", host::directions_parallel({0, 0, 0}, {1, 0, 0}, 10), false},
      {"the typed run crosses a plane where typed",
       host::positions_meet(*host::line_crosses_plane({0, 0, 0}, beyond_typed, typed, d), typed), true},
      {"a line along a plane crosses it nowhere",
       host::line_crosses_plane({0, 0, 0}, {1000, 0, 0}, {0, 0, 5}, {0, 0, 1}).has_value(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// Ends and axes found through directions typed as unit vectors to 4 decimals
// are compared within what those allow over their lever: a direction 8.7e-5
// rad off the one meant carries an end of a 6 m straight up to 0.52 mm
// astray, which the typed tolerance alone tells apart; 2 mm astray they
// differ, and so do two ends 2 mm apart over 1 m.
TEST(Vec, EndsFoundThroughTypedDirectionsMeetWithinWhatTheDirectionsAllow) {
  const double a = 71 * std::numbers::pi / 180;
  const Point3 meant{std::cos(a), std::sin(a), 0}, across{-std::sin(a), std::cos(a), 0};
  // Typed to 4 decimals, each component 5e-5 off, the one and the other way.
  const Point3 typed = *oli::sd_vec_normalize(oli::sd_vec_add(meant, {5e-5, -5e-5, 0}));
  const Point3 other = *oli::sd_vec_normalize(oli::sd_vec_add(meant, {-5e-5, 5e-5, 0}));
  const Point3 o{1234.5678, -9876.5432, 0};
  const Point3 end = oli::sd_vec_add(o, oli::sd_vec_scale(typed, 6000));   // a 6000 straight's far end
  const Point3 next = oli::sd_vec_add(o, oli::sd_vec_scale(meant, 6000));  // where the next one was typed
  const Point3 far = oli::sd_vec_add(next, oli::sd_vec_scale(other, 1500));
  ASSERT_FALSE(host::positions_meet(end, next)) << "the typed tolerance alone tells them apart";
  const Point3 up{0, 0, 2};
  const struct {
    const char* what;
    bool got, want;
  } cases[] = {
      {"the ends of two straights meet over their lengths", host::positions_meet(end, next, 7500), true},
      {"2 mm apart they do not", host::positions_meet(oli::sd_vec_add(end, up), next, 7500), false},
      {"2 mm apart over 1 m neither", host::positions_meet(oli::sd_vec_add(o, up), o, 1000), false},
      {"their runs are parallel", host::runs_parallel(oli::sd_vec_subtract(end, o), oli::sd_vec_subtract(far, next)), true},
      {"the far end lies on the first one's line", host::position_on_line(far, o, end), true},
      {"2 mm beside it does not", host::position_on_line(oli::sd_vec_add(far, up), o, end), false},
      {"their directions are parallel over 6 m", host::directions_parallel(typed, other, 6000), true},
      {"a straight across is square to them", host::directions_square(typed, across, 6000), true},
      {"a 3 m straight across stands level along them",
       host::positions_level(o, oli::sd_vec_add(o, oli::sd_vec_scale(*oli::sd_vec_normalize(oli::sd_vec_add(across, {5e-5, 5e-5, 0})), 3000)), typed),
       true},
      {"5e-4 rad astray over 6 m not parallel",
       host::directions_parallel(typed, oli::sd_vec_add(typed, oli::sd_vec_scale(across, 5e-4)), 6000), false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
  const struct {
    double lever, reach;
  } reaches[] = {{0, 1e-3}, {1000, 0.201}, {6000, 1.201}, {-5, 1e-3}, {std::nan(""), 1e-3}};
  for (const auto& r : reaches) EXPECT_NEAR(host::typed_reach(r.lever), r.reach, 1e-12) << r.lever;
  EXPECT_NEAR(host::farthest_apart({o, end, next, far}), 7500, 1e-3);
  EXPECT_EQ(host::farthest_apart({o}), 0);
  // No piece is one no longer than where its end is known over its lever.
  EXPECT_TRUE(host::piece_long_enough(0.002));
  EXPECT_FALSE(host::piece_long_enough(0.002, 1000));
  EXPECT_TRUE(host::piece_long_enough(0.25, 1000));
}

// Of candidates met in their own order, distances within the typed tolerance
// of the extreme one (or what typed directions allow over their levers) are
// equal and the first of them is taken.
TEST(Vec, TheNearestOfEqualCandidatesIsTheFirstInTheirOwnOrder) {
  // order: the candidates sorted nearest first, equal ones in their own order.
  const struct {
    const char* what;
    std::vector<double> distances;
    std::optional<std::size_t> nearest, farthest;
    std::vector<std::size_t> order;
  } cases[] = {
      {"none", {}, std::nullopt, std::nullopt, {}},
      {"one", {5}, 0, 0, {0}},
      {"float noise between equal ones", {10.00000004, 10, 9.99999997}, 0, 0, {0, 1, 2}},
      {"within the typed tolerance", {20.0009, 20, 300}, 0, 2, {0, 1, 2}},
      {"the later one nearer by more", {10.0011, 10}, 1, 0, {1, 0}},
      {"a run of near ones is measured from the extreme", {10.0016, 10.0008, 10}, 1, 0, {1, 2, 0}},
      {"apart by more than the tolerance", {3, 1, 2}, 1, 0, {1, 2, 0}},
  };
  for (const auto& c : cases) {
    host::Nearest<int> nearest;
    host::Farthest<int> farthest;
    for (std::size_t i = 0; i < c.distances.size(); ++i) {
      nearest.offer(c.distances[i], static_cast<int>(i));
      farthest.offer(c.distances[i], static_cast<int>(i));
    }
    EXPECT_EQ(nearest.index(), c.nearest) << c.what;
    EXPECT_EQ(farthest.index(), c.farthest) << c.what;
    if (c.nearest) {
      EXPECT_EQ(nearest.best(), static_cast<int>(*c.nearest)) << c.what;
      EXPECT_EQ(nearest.distance(), c.distances[*c.nearest]) << c.what;
    } else {
      EXPECT_TRUE(nearest.empty() && !nearest.best() && !nearest.distance()) << c.what;
    }
    std::vector<std::size_t> sorted(c.distances.size());
    for (std::size_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    host::sort_nearest_first(sorted, [&](std::size_t i) { return c.distances[i]; });
    EXPECT_EQ(sorted, c.order) << c.what;
  }
  // Candidates found through a typed direction over a lever (distance, lever)
  // are equal within typed_reach of the longer of two levers.
  const struct {
    const char* what;
    std::vector<std::pair<double, double>> offered;
    std::size_t nearest;
  } levers[] = {
      {"the first end of a 1 m straight, a pick half-way 0.0016 nearer the other", {{500.0016, 1000}, {500, 1000}}, 0},
      {"the rim of a 700 mm straight 0.06 mm off the one typed at it", {{0.06, 700}, {0, 500}}, 0},
      {"0.3 mm nearer over 1 m", {{500.3, 1000}, {500, 1000}}, 1},
      {"the longer lever of the two", {{0.1, 0}, {0, 1000}}, 0},
      {"no lever, the typed tolerance", {{0.1, 0}, {0, 0}}, 1},
  };
  for (const auto& c : levers) {
    host::Nearest<std::size_t> nearest;
    for (std::size_t i = 0; i < c.offered.size(); ++i) nearest.offer(c.offered[i].first, i, c.offered[i].second);
    EXPECT_EQ(nearest.best(), c.nearest) << c.what;
  }
}

TEST(Vec, NumberEquality) {
  const struct {
    Value a, b;
    double resolution;
    bool equal;
  } cases[] = {
      {2.6, 2.61, host::tol::numeric, false},  // walls differing in the second decimal
      {2.905, 29050.0 / 10000, host::tol::numeric, true},
      {0.1 + 0.2, 0.3, host::tol::numeric, true},  // same table text, other arithmetic
      {10, 10.0, host::tol::numeric, true},         // kinds differ, numbers do not
      {20.05, 20.0, 0.1, true},
      {20.05, 20.0, 0.01, false},
      {1.0, 1.0 + 2e-7, 1e-7, false},
      {Value(), 0, host::tol::numeric, false},
      {"2.6", 2.6, host::tol::numeric, false},  // a text is no number
      {std::nan(""), std::nan(""), host::tol::numeric, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(oli::sd_num_equal_p(c.a, c.b, c.resolution), c.equal)
        << host::to_display(c.a) << " " << host::to_display(c.b) << " " << c.resolution;
  }
  EXPECT_TRUE(oli::sd_num_equal_p(2.6, 2.6000005));  // default tolerance
  EXPECT_FALSE(oli::sd_num_equal_p(2.6, 2.600002));
}

TEST(Vec, RotateRightHanded) {
  const struct {
    Point3 p;
    double angle;
    Point3 origin, dir, expected;
  } cases[] = {
      {{1, 0, 0}, host::pi / 2, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},    // x turns into y about +z
      {{1, 0, 0}, host::pi / 2, {0, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // the other sense about -z
      {{0, 1, 0}, host::pi / 2, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, host::pi / 2, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
      {{2, 0, 5}, host::pi, {1, 0, 0}, {0, 0, 3}, {0, 0, 5}},  // axis through (1,0,0), unnormalised direction
      {{1, 1, 1}, 2 * host::pi / 3, {0, 0, 0}, {1, 1, 1}, {1, 1, 1}},  // a point on the axis stays
      {{1, 0, 0}, 2 * host::pi / 3, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}},
  };
  for (const auto& c : cases) {
    const auto got = oli::sd_vec_rotate(c.p, c.angle, c.origin, c.dir);
    ASSERT_TRUE(got);
    expect_near(*got, c.expected);
  }
  EXPECT_FALSE(oli::sd_vec_rotate(Point3{1, 0, 0}, 1.0, Point3{}, Point3{}));
  EXPECT_EQ(oli::sd_vec_rotate(Value(Point3{1, 0, 0}), Value(1.0), Value(Point3{}), Value(Point3{})), Value());
  const Value r = oli::sd_vec_rotate(Value(Point3{1, 0, 0}), Value(host::pi), Value(Point3{}), Value(Point3{0, 0, 1}));
  ASSERT_TRUE(r.is_point3());
  expect_near(r.as_point3(), Point3{-1, 0, 0});
}

TEST(Vec, Resolutions) {
  host::reset_default_resolutions();
  EXPECT_EQ(oli::sd_inq_default_geo_resolution(), 1e-6);
  EXPECT_EQ(oli::sd_inq_default_wp_resolution(), 1e-6);
  elan::set_wp_default_resolution(0.01);
  EXPECT_EQ(oli::sd_inq_default_wp_resolution(), 0.01);
  EXPECT_EQ(oli::sd_inq_default_geo_resolution(), 1e-6);
  elan::set_wp_default_resolution(oli::sd_inq_default_geo_resolution());  // what the pipe run does
  EXPECT_TRUE(oli::sd_num_equal_p(oli::sd_inq_default_wp_resolution(), oli::sd_inq_default_geo_resolution(), 1e-7));
  for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_THROW(elan::set_wp_default_resolution(bad), host::HostError) << bad;
    EXPECT_THROW(host::set_default_geo_resolution(bad), host::HostError) << bad;
  }
  host::set_default_geo_resolution(1e-3);
  EXPECT_EQ(oli::sd_inq_default_geo_resolution(), 1e-3);
  host::reset_default_resolutions();
  EXPECT_EQ(oli::sd_inq_default_geo_resolution(), host::tol::resolution);
  EXPECT_EQ(oli::sd_inq_default_wp_resolution(), host::tol::resolution);
}

// A measured number snapped to the 1e-6 grid prints its short form and rounds
// the same however much noise the placement added.
TEST(Vec, MeasuredNumbersSnapToTheTolerance) {
  struct Case {
    double measured;
    const char* printed;
  };
  const Case cases[] = {
      {1235.4999999999995, "1235.5"}, {1235.5000000000005, "1235.5"},   {152.4000000000001, "152.4"},
      {152.39999999999964, "152.4"},  {75.99999999999999, "76.0"},      {-1000.4999999999999, "-1000.5"},
      {-1e-9, "0.0"},                 {9999999.999999999, "10000000.0"},     {0.0000004, "0.0"},
      {0.0000006, "1.0e-06"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    EXPECT_EQ(host::to_display(Value(host::snap_measured(c.measured))), c.printed);
  }
  EXPECT_EQ(host::round_half_even(host::snap_measured(1234.5000000000005)), 1234.0);
  EXPECT_EQ(host::round_half_even(host::snap_measured(1235.4999999999995)), 1236.0);
  EXPECT_TRUE(std::isnan(host::snap_measured(std::nan(""))));
  EXPECT_EQ(host::snap_measured(Point3{1000.0000000001, -0.0000000001, 3.4999999999999996}), (Point3{1000, 0, 3.5}));
  EXPECT_EQ(host::measured_degrees(1.5707963267948961), 90.0);
  EXPECT_EQ(host::measured_degrees(-std::acos(-1.0) / 4), -45.0);
}

// A length between typed positions rounds to whole millimetres with a half
// taken within the typed tolerance, ties to even.
TEST(Vec, TypedLengthsRoundWithTheirHalfWithinTheTypedTolerance) {
  struct Case {
    double measured, whole;
  };
  const Case cases[] = {{1659.5, 1660},     {1659.49983, 1660}, {1659.50017, 1660}, {1658.5009, 1658},
                        {1659.4989, 1659},  {1658.5011, 1659},  {1234.4, 1234},     {1234.6, 1235},
                        {-1000.49995, -1000}, {0.4995, 0},        {2.0, 2}};
  for (const Case& c : cases) EXPECT_EQ(host::whole_typed_length(c.measured), c.whole) << c.measured;
}
