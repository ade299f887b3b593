// Parts built by many unions and punches of small bodies, each given in its
// own coordinates and moved by a rigid motion (for the placement tests and
// the boolean benchmark).
#pragma once

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "geom_test_util.hpp"

namespace geomparts {

using namespace geomtest;

inline constexpr double kPi = 3.14159265358979323846;

// A construction given in its own coordinates and moved by m: every profile,
// direction and axis a builder uses goes through it.
struct Place {
  gp_Trsf m;
  gp_Pnt p(double x, double y, double z) const { return gp_Pnt(x, y, z).Transformed(m); }
  gp_Dir d(double x, double y, double z) const { return gp_Dir(x, y, z).Transformed(m); }
  gp_Ax1 axis(const gp_Pnt& o, const gp_Dir& dir) const { return gp_Ax1(o, dir).Transformed(m); }
  // A disk of radius r about o, normal n, its circle starting along x.
  TopoDS_Face disk(const gp_Pnt& o, const gp_Dir& n, const gp_Dir& x, double r) const {
    return geomtest::disk(gp_Ax2(o, n, x).Transformed(m), r);
  }
  TopoDS_Face poly(const std::vector<gp_Pnt>& pts) const {
    std::vector<gp_Pnt> q;
    for (const auto& pt : pts) q.push_back(pt.Transformed(m));
    return polygon(q);
  }
};

inline const gp_Dir kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// --- the constructions -----------------------------------------------------------

// A tee body as the tee command builds it: the run (the larger tube) from the
// connection point along z, length 2c; the branch from c along x at distance
// m back to the run axis; the branch bore milled to the axis, the run bore
// punched through. The branch circles start along branch_x: the first
// workplane's v, or its normal as for a tee along global x (where both
// seams meet on the outside curve).
struct TeeRow {
  double od1, t1, od2, t2, c, m;
};

inline Body tee(const Place& at, const TeeRow& row, const gp_Dir& branch_x = kY) {
  const gp_Pnt o(0, 0, 0), wpori(row.m, 0, row.c);
  Body b = extrude(Body(), {at.disk(o, kZ, kX, row.od1 / 2)}, at.d(0, 0, 1), 2 * row.c).body;
  // The second workplane: normal u of the first.
  b = extrude(b, {at.disk(wpori, kX, branch_x, row.od2 / 2)}, at.d(1, 0, 0), row.m, Sense::Minus).body;
  b = mill(b, {at.disk(wpori, kX, branch_x, row.od2 / 2 - row.t2)}, at.d(1, 0, 0), row.m, Sense::Minus).body;
  return punch(b, {at.disk(o, kZ, kX, row.od1 / 2 - row.t1)}, at.d(0, 0, 1)).body;
}

// The edges the tee command blends: every one that is no circle or arc, listed in reverse.
inline std::vector<ElemId> tee_seams(const Body& tee) {
  std::vector<ElemId> seams;
  for (ElemId id : elements(tee, host::SelType::Edge3d))
    if (!is_of_type(tee, id, host::SelType::Arc3d)) seams.insert(seams.begin(), id);
  return seams;
}

// A DN50 PN25 weld-neck flange: neck 60.3 x 2.9 of 48, plate of diameter 165
// and 20 thick, four bolt holes of 18 on the circle of 125, punched one by one.
inline constexpr double kNeckR = 30.15, kBoreR = 27.25, kPlateR = 82.5, kHoleR = 9, kBoltCircleR = 62.5;

inline Body flange(const Place& at) {
  Body b = extrude(Body(), {annulus(gp_Ax2(at.p(0, 0, 0), at.d(0, 0, 1), at.d(1, 0, 0)), kNeckR, kBoreR)},
                   at.d(0, 0, 1), 48)
               .body;
  b = extrude(b, {annulus(gp_Ax2(at.p(0, 0, 48), at.d(0, 0, 1), at.d(1, 0, 0)), kPlateR, kBoreR)}, at.d(0, 0, 1), 20)
          .body;
  for (int i = 0; i < 4; ++i) {
    const double a = kPi / 4 + i * kPi / 2;
    b = punch(b, {at.disk(gp_Pnt(kBoltCircleR * std::cos(a), kBoltCircleR * std::sin(a), 68), kZ, kX, kHoleR)},
              at.d(0, 0, 1))
            .body;
  }
  return b;
}

inline double flange_volume() {
  return kPi * ((kNeckR * kNeckR - kBoreR * kBoreR) * 48 + (kPlateR * kPlateR - kBoreR * kBoreR) * 20 -
                4 * kHoleR * kHoleR * 20);
}

// A pump's pressure nozzle: a solid cylinder of the neck's outer radius from
// 50 below the flange's weld end to 5 into the neck (its face coincides with
// the neck's), the flange united onto it.
inline Body nozzle_with_flange(const Place& at) {
  const Body nozzle = extrude(Body(), {at.disk(gp_Pnt(0, 0, -50), kZ, kX, kNeckR)}, at.d(0, 0, 1), 55).body;
  return unite(nozzle, {flange(at)}).body;
}

inline double nozzle_with_flange_volume() {
  return flange_volume() + kPi * (kNeckR * kNeckR * 50 + kBoreR * kBoreR * 5);
}

// Six spokes of radius 5 from the wheel axis (z through (cx, cy)) out to
// radius len at height h, the first along dir0, each turned 60 degrees on.
inline std::vector<Body> spokes(const Place& at, const gp_Pnt& hub, const gp_Dir& axis, const gp_Dir& dir0, const gp_Dir& x,
                         double len) {
  std::vector<Body> out{extrude(Body(), {at.disk(hub, dir0, x, 5)}, at.d(dir0.X(), dir0.Y(), dir0.Z()), len).body};
  for (int i = 1; i < 6; ++i) out.push_back(rotate(out.back(), at.axis(hub, axis), kPi / 3).body);
  return out;
}

// The rim: a ring of tube radius 5 whose tube centre runs on the circle of
// radius big about the wheel axis.
inline Body rim(const Place& at, const gp_Pnt& hub, const gp_Dir& axis, const gp_Dir& out, double big) {
  const gp_Pnt c(hub.XYZ() + gp_XYZ(out.X(), out.Y(), out.Z()) * big);
  const gp_Dir n = axis.Crossed(out);
  return revolve(Body(), {at.disk(c, n, out, 5)}, at.axis(hub, axis), 2 * kPi).body;
}

// The handwheel actuator of a welded valve (wheel of 300, at 300): a stem of
// diameter 20 up to the wheel top, six spokes of 145 ending on the rim's tube
// centre; rim and spokes united in one call, then the stem.
inline Body handwheel(const Place& at) {
  const gp_Pnt hub(0, 0, 295);
  Body wheel = rim(at, hub, kZ, kX, 145);
  wheel = unite(wheel, spokes(at, hub, kZ, kX, kY, 145)).body;
  const Body stem = extrude(Body(), {at.disk(gp_Pnt(0, 0, 45), kZ, kX, 10)}, at.d(0, 0, 1), 255).body;
  return unite(wheel, {stem}).body;
}

// The handwheel as the valves build it: rim, spokes and stem united in one
// call (the rim's major radius big, the stem from foot to the wheel top).
inline Body handwheel_in_one_union(const Place& at, double big = 145, double foot = 45) {
  const gp_Pnt hub(0, 0, 295);
  const Body wheel = rim(at, hub, kZ, kX, big);
  std::vector<Body> tools = spokes(at, hub, kZ, kX, kY, big);
  tools.push_back(extrude(Body(), {at.disk(gp_Pnt(0, 0, foot), kZ, kX, 10)}, at.d(0, 0, 1), 300 - foot).body);
  return unite(wheel, tools).body;
}

// Its volume, integrated apart to 20 digits: rim and stem and, six times,
// each spoke from the stem to the tube.
inline double handwheel_volume() { return 213424.27966894082212; }

// The gearbox actuator (block 150 x 50 x 50; stem of radius 5 and a hub disc
// of radius 10 leaving the block sideways; a rim of tube radius 5 on the
// circle of 100; six spokes of 95 ending exactly on the rim's inner equator,
// or of 100 to its tube centre as the welded valve builds them).
// spokes_first: the spokes are united first and the rim into them.
inline Body gearbox(const Place& at, bool spokes_first, double spoke_length = 95) {
  Body box = extrude(Body(), {at.poly({{0, -25, 0}, {150, -25, 0}, {150, 25, 0}, {0, 25, 0}})}, at.d(0, 0, 1), 25,
                     Sense::Both)
                 .body;
  Body stem = extrude(Body(), {at.disk(gp_Pnt(145, 0, 0), kZ, kX, 5)}, at.d(0, 0, 1), 95).body;
  stem = unite(stem, {extrude(Body(), {at.disk(gp_Pnt(145, 0, 95), kZ, kX, 10)}, at.d(0, 0, 1), 10).body}).body;
  stem = rotate(stem, at.axis(gp_Pnt(0, 0, 0), kX), kPi / 2).body;  // +w goes to -v
  const gp_Pnt hub(145, -95, 0);
  const gp_Dir axis(0, 1, 0);
  const Body ring = rim(at, hub, axis, kX, 100);
  std::vector<Body> sp = spokes(at, hub, axis, kZ, kX, spoke_length);
  Body wheel;
  if (spokes_first) {
    wheel = unite(Body(), sp).body;
    wheel = unite(wheel, {ring}).body;
  } else {
    wheel = unite(ring, sp).body;
  }
  wheel = unite(wheel, {stem}).body;
  return unite(box, {wheel}).body;
}

// The gearbox's wheel as the valves build it: rim, six spokes of 100 to its
// tube centre, the stem (a rod of radius 5 to 95 from the spokes' axes) and
// the hub (radius hub_r, 10 long, beyond them) in one call.
inline Body gearbox_wheel_in_one_union(const Place& at, double hub_r = 10) {
  Body rod = extrude(Body(), {at.disk(gp_Pnt(145, 0, 0), kZ, kX, 5)}, at.d(0, 0, 1), 95).body;
  Body disc = extrude(Body(), {at.disk(gp_Pnt(145, 0, 95), kZ, kX, hub_r)}, at.d(0, 0, 1), 10).body;
  const gp_Pnt hub(145, -95, 0);
  const gp_Dir axis(0, 1, 0);
  std::vector<Body> tools = spokes(at, hub, axis, kZ, kX, 100);
  for (Body* b : {&rod, &disc}) tools.push_back(rotate(*b, at.axis(gp_Pnt(0, 0, 0), kX), kPi / 2).body);
  return unite(rim(at, hub, axis, kX, 100), tools).body;
}

// The whole gearbox actuator as the valves build it: that wheel into the block.
inline Body gearbox_in_one_union(const Place& at) {
  const Body box = extrude(Body(), {at.poly({{0, -25, 0}, {150, -25, 0}, {150, 25, 0}, {0, 25, 0}})}, at.d(0, 0, 1), 25,
                           Sense::Both)
                       .body;
  return unite(box, {gearbox_wheel_in_one_union(at)}).body;
}

// Tee rows of a shipped tee table (key1 OD1 T1 key2 OD2 T2 R C M [STAT]
// after the line "VOID" and the title line).
inline std::vector<TeeRow> tee_rows(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && line != "VOID") {
  }
  std::getline(in, line);
  std::vector<TeeRow> rows;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::string k1, k2;
    double r;
    TeeRow t{};
    if (f >> k1 >> t.od1 >> t.t1 >> k2 >> t.od2 >> t.t2 >> r >> t.c >> t.m) rows.push_back(t);
  }
  return rows;
}

}  // namespace geomparts
