// The check of a cut against the common of body and tools: which cuts take it
// (those along a curve OpenCASCADE fitted, wherever the part stands) and the
// refusal of a result that removes another volume than the tools have inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>

#include "../../host/src/geom/ops_internal.hpp"
#include "geom_parts.hpp"
#include "host/error.hpp"
#include "host/geom/frame.hpp"
#include "host/geom/sketch.hpp"

namespace {

using namespace geomparts;

// A pipe along z (DN100 unless told) and rods of radius r from its axis out
// along dir (through the wall at 500 from its end), as a nozzle's punch is.
Body pipe(const Place& at, double outside = 57.15, double inside = 53.15) {
  return extrude(Body(), {annulus(gp_Ax2(at.p(0, 0, 0), at.d(0, 0, 1), at.d(1, 0, 0)), outside, inside)},
                 at.d(0, 0, 1), 1000)
      .body;
}
Body rod(const Place& at, const gp_Dir& dir, double r, double from, double to) {
  const gp_Pnt o(dir.X() * from, dir.Y() * from, 500 + dir.Z() * from);
  return extrude(Body(), {at.disk(o, dir, gp_Dir(0, 0, 1).Crossed(dir), r)}, at.d(dir.X(), dir.Y(), dir.Z()), to - from)
      .body;
}

const gp_Dir kOblique(0.720218, -0.687390, 0.093705);

// A rod from a pipe's axis out, turned 5.8e-9 rad about the axis from square
// down, its seam aslant (a DN40 nozzle's in a DN150 pipe of a plant turned in
// plan): OpenCASCADE made no edge of either crossing of the walls, in any
// frame, until the rod was turned about its own axis.
Body noise_turned_rod(const Place& at, double r, double from, double to) {
  const gp_Dir dir(5.8e-9, -1, 0);
  const gp_Pnt o(dir.X() * from, dir.Y() * from, 500);
  return extrude(Body(), {at.disk(o, dir, gp_Dir(std::cos(0.9657), 0, std::sin(0.9657)), r)},
                 at.d(dir.X(), dir.Y(), dir.Z()), to - from)
      .body;
}

// A DN150 pipe and a DN40 nozzle's rod as a run's last straight and the
// punch of a nozzle on its top have them: left-handed frames (mirrored here),
// the pipe made from its far end back, the rod from its outer end in, 1.09e-8
// rad about the pipe's axis off the pipe's frame line, its seam aslant.
// OpenCASCADE's walk of the two strayed by 6e-7 mm, its closing vertex beyond
// the curve's end, and no edge was made, in every frame and for the rod
// turned about its own axis by 2 and 4 rad.
const gp_Ax2 kMirror(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0));
// Where the run stood: its last straight from (-149.7187, -2539.8309,
// -1007.0192) back along (-0.8358, -0.549, 0).
Place on_the_run(const Place& at) {
  gp_Trsf t;
  t.SetDisplacement(gp_Ax3(), gp_Ax3(gp_Pnt(-149.718671171, -2539.830912308, -1007.0192),
                                     gp_Dir(0.835807380195449, 0.54902278933649, 0),
                                     gp_Dir(0.54902278933649, -0.835807380195449, 0)));
  return Place{at.m * t};
}
Body run_end_pipe(const Place& at) {
  return mirror(extrude(Body(), {annulus(gp_Ax2(at.p(0, 0, 0), at.d(0, 0, 1), at.d(1, 0, 0)), 84.15, 79.65)},
                        at.d(0, 0, -1), 2321.4)
                    .body,
                kMirror.Transformed(at.m))
      .body;
}
Body off_frame_line_rod(const Place& at, double r, double from, double to) {
  const gp_Dir dir(-1.091454142773278e-8, 1, 0);
  const gp_Pnt o(dir.X() * to, dir.Y() * to, -640);
  return mirror(extrude(Body(), {at.disk(o, dir, gp_Dir(0.5490227893364904, 0, 0.8358073801954489), r)},
                        at.d(-dir.X(), -dir.Y(), -dir.Z()), to - from)
                    .body,
                kMirror.Transformed(at.m))
      .body;
}

std::vector<gp_Trsf> motions() {
  gp_Trsf turn, tilt, far_turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.61);
  tilt.SetRotation(gp_Ax1(gp_Pnt(40, -7, 3), gp_Dir(1, 1, 0.2)), 1.93);
  tilt.SetTranslationPart(gp_Vec(-2300.5, 817.25, 46.125));
  far_turn = far_motion();
  return {gp_Trsf(), turn, tilt, far_turn};
}

// A welding-neck flange's half section (x radial, y along the axis) as the
// flange tables give it, turned about z: bore, neck, hub with its fillets,
// plate and raised face with its chamfer.
struct FlangeRow {
  double dy, t1, d, dk, dt, h, h1, f, u, r;
};
constexpr FlangeRow kDN20{26.9, 2.3, 105, 40, 58, 40, 6, 18, 2, 4}, kDN25{33.7, 2.6, 115, 46, 68, 40, 6, 18, 2, 4};

Body turned_flange(const Place& at, const FlangeRow& m) {
  const double bore = (m.dy - 2 * m.t1) / 2;
  Sketch s;
  s.add_polygon({{bore, 0},
                 {m.dy / 2, 0},
                 {m.dy / 2, m.h1},
                 {m.dk / 2, m.h - m.f},
                 {m.d / 2, m.h - m.f},
                 {m.d / 2, m.h - m.u},
                 {m.dt / 2 + m.u, m.h - m.u},
                 {m.dt / 2, m.h},
                 {bore, m.h},
                 {bore, 0}});
  s.fillet({m.dy / 2, m.h1}, m.r);
  s.fillet({m.dk / 2, m.h - m.f}, m.r);
  auto pt = [&](const gp_Pnt& p) { return host::Point3{p.X(), p.Y(), p.Z()}; };
  auto dir = [&](const gp_Dir& d) { return host::Point3{d.X(), d.Y(), d.Z()}; };
  Profile faces;
  for (const auto& r : s.profiles(Frame::from_axes(pt(at.p(0, 0, 0)), dir(at.d(1, 0, 0)), dir(at.d(0, 0, 1)))))
    faces.push_back(r.face);
  return revolve(Body(), faces, at.axis(gp_Pnt(0, 0, 0), kZ), 2 * kPi).body;
}

// A rod of radius r about (x, y) along z from z0 to z1.
Body rod_along_z(const Place& at, double x, double y, double r, double z0, double z1) {
  return extrude(Body(), {at.disk(gp_Pnt(x, y, z0), kZ, kX, r)}, at.d(0, 0, 1), z1 - z0).body;
}

// A reducing tee before its last bore: run (DN50) along z, branch (DN25)
// from the run's middle along x, both solid, and one bore cut: the branch's
// to the run axis, or the run's through.
constexpr double kRunR = 30.15, kRunBore = 27.25, kBranchR = 16.85, kBranchBore = 14.25, kTeeC = 64, kTeeM = 64;
Body tee_blank(const Place& at, bool branch_bore_first) {
  Body b = rod_along_z(at, 0, 0, kRunR, 0, 2 * kTeeC);
  b = unite(b, {extrude(Body(), {at.disk(gp_Pnt(0, 0, kTeeC), kX, kY, kBranchR)}, at.d(1, 0, 0), kTeeM).body}).body;
  if (branch_bore_first)
    return mill(b, {at.disk(gp_Pnt(kTeeM, 0, kTeeC), kX, kY, kBranchBore)}, at.d(1, 0, 0), kTeeM, Sense::Minus).body;
  return punch(b, {at.disk(gp_Pnt(0, 0, 0), kZ, kX, kRunBore)}, at.d(0, 0, 1)).body;
}

// Bolt holes of 14 on the circles of 75 and 85: they meet the raised face's chamfer.
std::vector<Body> holes(const Place& at, double circle, double r, double z0, double z1, int n, double phase) {
  std::vector<Body> out;
  for (int k = 0; k < n; ++k) {
    const double a = phase + k * 2 * kPi / n;
    out.push_back(rod_along_z(at, circle / 2 * std::cos(a), circle / 2 * std::sin(a), r, z0, z1));
  }
  return out;
}

// How a cut is taken: as its run decided it (every section curve in closed
// form, or fitted ones that split nothing), checked against its common in
// closed form, or against a boolean's common.
enum class Taken { Decided, Integrated, Measured };

struct CutCase {
  const char* name;
  Taken taken;
  Body (*cut)(const Place&);
};

const CutCase kCuts[] = {
    // Circles on the plate's faces, lines on none.
    {"bolt hole through a plate", Taken::Decided,
     [](const Place& at) {
       const Body plate = extrude(Body(), {annulus(gp_Ax2(at.p(0, 0, 0), at.d(0, 0, 1), at.d(1, 0, 0)), 115, 57.15)},
                                  at.d(0, 0, 1), 24)
                              .body;
       return punch(plate, {at.disk(gp_Pnt(90, 0, 24), kZ, kX, 9)}, at.d(0, 0, 1)).body;
     }},
    // Ellipses on both cylinders, lines on the ends.
    {"slot cut aslant through a pipe", Taken::Decided,
     [](const Place& at) {
       return punch(pipe(at), {at.poly({gp_Pnt(-80, -20, 400), gp_Pnt(80, -20, 400), gp_Pnt(80, 20, 400),
                                        gp_Pnt(-80, 20, 400)})},
                    at.d(0, 0.5, 1))
           .body;
     }},
    // Two cylinders of one radius whose axes cross meet in two ellipses.
    {"equal rod across a rod", Taken::Decided,
     [](const Place& at) {
       const Body blank =
           extrude(Body(), {at.disk(gp_Pnt(0, 0, 0), kZ, kX, 40)}, at.d(0, 0, 1), 1000).body;
       return subtract(blank, {rod(at, kX, 40, 0, 100)}).body;
     }},
    // A smaller cylinder into a larger meets it in a curve of the fourth degree.
    {"nozzle rod square into a pipe", Taken::Integrated,
     [](const Place& at) { return subtract(pipe(at), {rod(at, kX, 30.15, 0, 200)}).body; }},
    {"DN40 rod turned by noise into a DN150 pipe", Taken::Integrated,
     [](const Place& at) { return subtract(pipe(at, 84.15, 79.65), {noise_turned_rod(at, 24.15, 0, 450)}).body; }},
    {"DN40 rod 1.1e-8 rad off a DN150 pipe's frame line", Taken::Integrated,
     [](const Place& home) {
       const Place at = on_the_run(home);
       return subtract(run_end_pipe(at), {off_frame_line_rod(at, 24.15, 0, 430)}).body;
     }},
    {"nozzle rod aslant into a pipe", Taken::Measured,
     [](const Place& at) { return subtract(pipe(at), {rod(at, kOblique, 30.15, 0, 200)}).body; }},
    // A DN50 nozzle's rod into a DN150 pipe: the punch that took 240 cm3 for 13 on some axes.
    {"DN50 rod aslant into a DN150 pipe", Taken::Measured,
     [](const Place& at) { return subtract(pipe(at, 84.15, 79.65), {rod(at, kOblique, 30.15, 0, 250)}).body; }},
    // Each bore crosses the other tube's outside only beyond its face, under
    // the hole the branch left: the fitted curves split nothing.
    {"bores of an equal tee", Taken::Decided, [](const Place& at) { return tee(at, {60.3, 2.9, 60.3, 2.9, 64, 64}); }},
    // The run bore meets the narrower branch bore in fitted curves it is split along.
    {"bores of a reducing tee", Taken::Integrated,
     [](const Place& at) { return tee(at, {60.3, 2.9, 33.7, 2.6, 64, 64}); }},
    // A small flange's bolt holes meet its raised face's chamfer in fitted curves.
    {"bolt holes of a DN20 flange", Taken::Integrated,
     [](const Place& at) {
       std::vector<PunchTool> disks;
       for (int k = 0; k < 4; ++k) {
         const double a = kPi / 4 + k * kPi / 2;
         disks.push_back({{at.disk(gp_Pnt(37.5 * std::cos(a), 37.5 * std::sin(a), 0), kZ, kX, 7)}, at.d(0, 0, 1)});
       }
       return punch(turned_flange(at, kDN20), disks).body;
     }},
};

TEST(GeomCutCheck, OnlyCutsAlongFittedCurvesMeasureTheirCommonWhereverTheyStand) {
  for (const CutCase& c : kCuts) {
    for (const gp_Trsf& m : motions()) {
      const std::size_t measured = detail::cut_commons_measured(), integrated = detail::cut_commons_integrated();
      const Body b = c.cut(Place{m});
      EXPECT_FALSE(b.empty());
      const Taken taken = detail::cut_commons_measured() > measured       ? Taken::Measured
                          : detail::cut_commons_integrated() > integrated ? Taken::Integrated
                                                                          : Taken::Decided;
      EXPECT_EQ(taken, c.taken) << c.name << " moved to " << m.TranslationPart().X();
    }
  }
}

TEST(GeomCutCheck, RefusesAResultThatRemovesAnotherVolume) {
  const std::string refusal = "Subtract failed: the cut does not remove what the tools have inside the part";
  // A pipe and a rod of radius r from from to to: aslant, the common is a
  // boolean's; square, it is integrated; turned by noise, the cut's runs lost
  // both crossings until its rod was turned about its own axis.
  struct Layout {
    const char* name;
    double outside, inside, r, length;
    bool integrated;
    Body (*rod)(const Place&, double r, double from, double to);
  };
  const Layout layouts[] = {
      {"aslant", 57.15, 53.15, 30.15, 200, false,
       [](const Place& at, double r, double from, double to) { return rod(at, kOblique, r, from, to); }},
      {"square", 57.15, 53.15, 30.15, 200, true,
       [](const Place& at, double r, double from, double to) { return rod(at, kX, r, from, to); }},
      {"turned by noise", 84.15, 79.65, 24.15, 450, true, noise_turned_rod},
  };
  for (const Layout& l : layouts) {
    for (const gp_Trsf& m : motions()) {
      SCOPED_TRACE(std::string(l.name) + " moved to " + std::to_string(m.TranslationPart().X()));
      const Place at{m};
      const Body blank = pipe(at, l.outside, l.inside);
      const std::vector<Body> tools{l.rod(at, l.r, 0, l.length)};
      // The cut the tool makes passes, integrated without a boolean of its own.
      const std::size_t measured = detail::cut_commons_measured();
      EXPECT_NO_THROW(detail::check_cut("Subtract", blank, tools, subtract(blank, tools).body.shape()));
      if (l.integrated) {
        EXPECT_EQ(detail::cut_commons_measured(), measured);
      }
      struct Wrong {
        const char* name;
        TopoDS_Shape result;
      };
      const Wrong wrong[] = {
          {"the cut of a rod 0.05 mm thicker", subtract(blank, {l.rod(at, l.r + 0.05, 0, l.length)}).body.shape()},
          {"a hole run on through the far wall", subtract(blank, {l.rod(at, l.r, -l.length, l.length)}).body.shape()},
          {"the blank uncut", blank.shape()},
      };
      for (const Wrong& w : wrong) {
        try {
          detail::check_cut("Subtract", blank, tools, w.result);
          ADD_FAILURE() << w.name << " passed";
        } catch (const host::ActionError& e) {
          EXPECT_EQ(e.what(), refusal) << w.name;
        }
      }
    }
  }
}

// OpenCASCADE's own cut of the rod off the run's frame line keeps the outer
// wall's crossing and loses the bore's: its faces take the whole rod inside
// the pipe's outside, 153 cm3 for 8, and its common in the check's second
// frame erred alike. The closed form contradicts that common: refused.
TEST(GeomCutCheck, RefusesACutWhoseCommonErredAsItDid) {
  const Place at = on_the_run(Place{});
  const Body blank = run_end_pipe(at);
  const std::vector<Body> tools{off_frame_line_rod(at, 24.15, 0, 430)};
  BRepAlgoAPI_Cut raw;
  TopTools_ListOfShape objects, tls;
  objects.Append(blank.shape());
  tls.Append(tools[0].shape());
  raw.SetArguments(objects);
  raw.SetTools(tls);
  raw.SetRunParallel(Standard_False);
  raw.SetNonDestructive(Standard_True);
  raw.SetFuzzyValue(detail::kFuzzy);
  raw.Build();
  ASSERT_TRUE(raw.IsDone());
  GProp_GProps before, after;
  BRepGProp::VolumeProperties(blank.shape(), before);
  BRepGProp::VolumeProperties(raw.Shape(), after);
  ASSERT_GT(before.Mass() - after.Mass(), 1e5) << "the bore's crossing lost";
  try {
    detail::check_cut("Subtract", blank, tools, raw.Shape());
    ADD_FAILURE() << "passed";
  } catch (const host::ActionError& e) {
    EXPECT_STREQ(e.what(), "Subtract failed: the cut does not remove what the tools have inside the part");
  }
}

}  // namespace

// --- the common in closed form --------------------------------------------------

std::vector<TopoDS_Shape> solids(const Body& b) {
  std::vector<TopoDS_Shape> out;
  for (TopExp_Explorer ex(b.shape(), TopAbs_SOLID); ex.More(); ex.Next()) out.push_back(ex.Current());
  return out;
}

TopTools_ListOfShape list_of(const std::vector<Body>& bodies) {
  TopTools_ListOfShape l;
  for (const Body& b : bodies)
    for (const TopoDS_Shape& s : solids(b)) l.Append(s);
  return l;
}

// The common as OpenCASCADE's boolean computes it, integrated finely.
detail::CutCommon boolean_common(const Body& blank, const std::vector<Body>& tools) {
  BRepAlgoAPI_Common op;
  op.SetArguments(list_of({blank}));
  op.SetTools(list_of(tools));
  op.SetRunParallel(Standard_False);
  op.SetNonDestructive(Standard_True);
  op.Build();
  detail::CutCommon c;
  if (!op.IsDone()) return c;
  GProp_GProps v, a;
  BRepGProp::VolumeProperties(op.Shape(), v, 1e-11);
  BRepGProp::SurfaceProperties(op.Shape(), a, 1e-9);
  c.volume = v.Mass();
  c.area = a.Mass();
  return c;
}

struct CommonCase {
  const char* name;
  bool integrated;  // the configuration is one the closed form knows
  Body (*blank)(const Place&);
  std::vector<Body> (*tools)(const Place&);
};

const CommonCase kCommons[] = {
    {"DN20 flange's four bolt holes", true, [](const Place& at) { return turned_flange(at, kDN20); },
     [](const Place& at) { return holes(at, 75, 7, -1, 41, 4, kPi / 4); }},
    {"DN25 flange's four bolt holes", true, [](const Place& at) { return turned_flange(at, kDN25); },
     [](const Place& at) { return holes(at, 85, 7, -1, 41, 4, kPi / 4); }},
    // Through the hub's cone and both fillets, ending inside the plate.
    {"a blind hole through the hub", true, [](const Place& at) { return turned_flange(at, kDN20); },
     [](const Place& at) { return holes(at, 36, 6, -3, 30, 1, 0.3); }},
    // Over the axis: the bore and the neck are walls across it.
    {"a rod over the axis", true, [](const Place& at) { return turned_flange(at, kDN25); },
     [](const Place& at) { return holes(at, 10, 24, 5, 50, 1, 1.1); }},
    {"a rod past the rim", true, [](const Place& at) { return turned_flange(at, kDN20); },
     [](const Place& at) { return holes(at, 100, 9, -1, 41, 3, 0); }},
    // Rods across a pipe: to its axis, off it, through both walls, ending in
    // the wall, at the pipe's end.
    {"a nozzle's rod to the pipe's axis", true, [](const Place& at) { return pipe(at); },
     [](const Place& at) { return std::vector<Body>{rod(at, kX, 30.15, 0, 200)}; }},
    {"a rod off the pipe's axis", true, [](const Place& at) { return pipe(at); },
     [](const Place& at) {
       return std::vector<Body>{
           extrude(Body(), {at.disk(gp_Pnt(0, 21.5, 500), kX, kY, 30.15)}, at.d(1, 0, 0), 200).body};
     }},
    {"a rod through both walls", true, [](const Place& at) { return pipe(at); },
     [](const Place& at) { return std::vector<Body>{rod(at, kX, 12, -200, 200)}; }},
    {"a rod ending in the wall", true, [](const Place& at) { return pipe(at); },
     [](const Place& at) { return std::vector<Body>{rod(at, kX, 20, 30, 55.5)}; }},
    {"a rod over the pipe's end", true, [](const Place& at) { return pipe(at); },
     [](const Place& at) {
       return std::vector<Body>{
           extrude(Body(), {at.disk(gp_Pnt(0, 0, 12), kX, kY, 30.15)}, at.d(1, 0, 0), 200).body};
     }},
    // The last bore of a reducing tee, either way round.
    {"a reducing tee's run bore", true, [](const Place& at) { return tee_blank(at, true); },
     [](const Place& at) { return std::vector<Body>{rod_along_z(at, 0, 0, kRunBore, -1, 2 * kTeeC + 1)}; }},
    {"a reducing tee's branch bore", true, [](const Place& at) { return tee_blank(at, false); },
     [](const Place& at) {
       return std::vector<Body>{
           extrude(Body(), {at.disk(gp_Pnt(0, 0, kTeeC), kX, kY, kBranchBore)}, at.d(1, 0, 0), kTeeM).body};
     }},
    // Not known: a rod aslant, a rod across a turned body, rods that overlap.
    {"a rod aslant into a pipe", false, [](const Place& at) { return pipe(at); },
     [](const Place& at) { return std::vector<Body>{rod(at, kOblique, 30.15, 0, 200)}; }},
    {"a rod across a flange's hub", false, [](const Place& at) { return turned_flange(at, kDN20); },
     [](const Place& at) {
       return std::vector<Body>{
           extrude(Body(), {at.disk(gp_Pnt(-60, 0, 12), kX, kY, 4)}, at.d(1, 0, 0), 120).body};
     }},
    {"two rods that overlap", false, [](const Place& at) { return turned_flange(at, kDN20); },
     [](const Place& at) { return holes(at, 75, 7, -1, 41, 24, 0); }},
};

// The common in closed form, where the configuration is known, against the boolean's.
void expect_common(const Body& blank, const std::vector<Body>& tools, bool integrated, const std::string& where) {
  const std::optional<detail::CutCommon> closed = detail::rod_common(list_of({blank}), list_of(tools));
  ASSERT_EQ(closed.has_value(), integrated) << where;
  if (!closed) return;
  const detail::CutCommon b = boolean_common(blank, tools);
  ASSERT_GT(b.volume, 0) << where;
  // A hundredth of what the check allows (the fuzzy value, 1e-4 mm, over the
  // area): the boolean's fitted curves stray by up to 2e-7 of it on a rod
  // past a pipe's side, where the integral holds to 1e-11 mm3.
  EXPECT_NEAR(closed->volume, b.volume, 1e-6 * b.area) << where;
  EXPECT_NEAR(closed->area, b.area, 1e-4 * b.area) << where;
}

TEST(GeomCutCheck, TheCommonInClosedFormIsTheBooleansWhereverThePartsStand) {
  for (const CommonCase& c : kCommons)
    for (const gp_Trsf& m : motions()) {
      const Place at{m};
      expect_common(c.blank(at), c.tools(at), c.integrated,
                    std::string(c.name) + " moved to " + std::to_string(m.TranslationPart().X()));
    }
}

// Over the sizes of the tables: welding-neck flanges of PN25 and PN100 with
// their bolt holes, rods of nozzles DN15 to DN80 across pipes DN80 to DN400
// at offsets up to past the pipe's side, the reducing tees' last bores; and
// rods at the edge of square. Each case stands where the next motion puts it.
TEST(GeomCutCheck, TheCommonInClosedFormHoldsOverTheTablesSizes) {
  const std::vector<gp_Trsf> ms = motions();
  std::size_t n = 0;
  auto next = [&] { return Place{ms[n++ % ms.size()]}; };
  struct Flange {
    const char* name;
    FlangeRow row;
    int nh;
    double ds, dh;
  };
  const Flange flanges[] = {
      {"PN25 DN10", {17.2, 1.8, 90, 28, 40, 35, 6, 16, 2, 4}, 4, 14, 60},
      {"PN25 DN15", {21.3, 2.0, 95, 32, 45, 38, 6, 16, 2, 4}, 4, 14, 65},
      {"PN25 DN32", {42.4, 2.6, 140, 56, 78, 42, 6, 18, 2, 6}, 4, 18, 100},
      {"PN25 DN40", {48.3, 2.6, 150, 64, 88, 45, 7, 18, 2, 6}, 4, 18, 110},
      {"PN25 DN65", {76.1, 2.9, 185, 90, 122, 52, 10, 22, 2, 6}, 8, 18, 145},
      {"PN25 DN100", {114.3, 3.6, 235, 134, 162, 65, 12, 24, 2, 8}, 8, 22, 190},
      {"PN25 DN150", {168.3, 4.5, 300, 192, 218, 75, 12, 28, 2, 10}, 8, 26, 250},
      {"PN100 DN10", {17.2, 2.0, 100, 32, 40, 45, 6, 20, 2, 4}, 4, 14, 70},
      {"PN100 DN40", {48.3, 3.6, 170, 70, 88, 62, 10, 26, 2, 6}, 4, 22, 125},
      {"PN100 DN80", {88.9, 5.6, 230, 120, 138, 78, 12, 32, 2, 8}, 8, 26, 180},
      {"PN100 DN150", {168.3, 8.0, 355, 210, 218, 115, 12, 44, 2, 10}, 12, 33, 290},
  };
  for (const Flange& f : flanges) {
    const Place at = next();
    expect_common(turned_flange(at, f.row), holes(at, f.dh, f.ds / 2, -1, f.row.h + 1, f.nh, kPi / f.nh), true,
                  std::string("flange ") + f.name);
  }
  const double pipes[][2] = {{88.9, 3.2}, {114.3, 3.6}, {168.3, 4.5}, {406.4, 8.8}};
  const double nozzles[] = {10.65, 16.85, 30.15, 44.45};
  for (const auto& [od, t] : pipes) {
    const double ro = od / 2, ri = ro - t;
    for (const double a : nozzles) {
      if (a >= ri) continue;
      for (const double e : {0.0, (ri - a) / 2, ri - a + 1, ro - a + 2}) {
        const Place at = next();
        const Body rod_off =
            extrude(Body(), {at.disk(gp_Pnt(0, e, 500), kX, kY, a)}, at.d(1, 0, 0), 2 * ro).body;
        expect_common(pipe(at, ro, ri), {rod_off}, true,
                      "rod " + std::to_string(a) + " across pipe " + std::to_string(od) + " off by " +
                          std::to_string(e));
      }
    }
  }
  for (const TeeRow& row : {TeeRow{33.7, 2.6, 21.3, 2.0, 38, 38}, TeeRow{60.3, 2.9, 26.9, 2.3, 64, 44},
                            TeeRow{76.1, 2.9, 60.3, 2.9, 76, 70}, TeeRow{168.3, 4.5, 88.9, 3.2, 143, 130}}) {
    for (const bool branch_first : {true, false}) {
      const Place at = next();
      const double R = row.od1 / 2, r = R - row.t1, a = row.od2 / 2, b = a - row.t2;
      Body blank = rod_along_z(at, 0, 0, R, 0, 2 * row.c);
      blank = unite(blank, {extrude(Body(), {at.disk(gp_Pnt(0, 0, row.c), kX, kY, a)}, at.d(1, 0, 0), row.m).body})
                  .body;
      const Body branch_bore =
          extrude(Body(), {at.disk(gp_Pnt(0, 0, row.c), kX, kY, b)}, at.d(1, 0, 0), row.m).body;
      const Body run_bore = rod_along_z(at, 0, 0, r, -1, 2 * row.c + 1);
      blank = subtract(blank, {branch_first ? branch_bore : run_bore}).body;
      expect_common(blank, {branch_first ? run_bore : branch_bore}, true,
                    "tee " + std::to_string(row.od1) + " x " + std::to_string(row.od2) +
                        (branch_first ? ", run bore last" : ", branch bore last"));
    }
  }
  // A rod 1e-11 off square is taken as square, 1e-7 off is not known.
  for (const auto& [tilt, integrated] : {std::pair{1e-11, true}, std::pair{1e-7, false}}) {
    const Place at = next();
    expect_common(pipe(at), {rod(at, gp_Dir(1, 0, tilt), 30.15, 0, 200)}, integrated,
                  "rod tilted by " + std::to_string(tilt));
  }
}
