// The check of a cut against the common of body and tools: which cuts take it
// (those along a curve OpenCASCADE fitted, wherever the part stands) and the
// refusal of a result that removes another volume than the tools have inside.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../host/src/geom/ops_internal.hpp"
#include "geom_parts.hpp"
#include "host/error.hpp"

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

std::vector<gp_Trsf> motions() {
  gp_Trsf turn, tilt, far_turn;
  turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), 0.61);
  tilt.SetRotation(gp_Ax1(gp_Pnt(40, -7, 3), gp_Dir(1, 1, 0.2)), 1.93);
  tilt.SetTranslationPart(gp_Vec(-2300.5, 817.25, 46.125));
  far_turn = far_motion();
  return {gp_Trsf(), turn, tilt, far_turn};
}

struct CutCase {
  const char* name;
  bool checked;  // a section curve is fitted
  Body (*cut)(const Place&);
};

const CutCase kCuts[] = {
    // Circles on the plate's faces, lines on none.
    {"bolt hole through a plate", false,
     [](const Place& at) {
       const Body plate = extrude(Body(), {annulus(gp_Ax2(at.p(0, 0, 0), at.d(0, 0, 1), at.d(1, 0, 0)), 115, 57.15)},
                                  at.d(0, 0, 1), 24)
                              .body;
       return punch(plate, {at.disk(gp_Pnt(90, 0, 24), kZ, kX, 9)}, at.d(0, 0, 1)).body;
     }},
    // Ellipses on both cylinders, lines on the ends.
    {"slot cut aslant through a pipe", false,
     [](const Place& at) {
       return punch(pipe(at), {at.poly({gp_Pnt(-80, -20, 400), gp_Pnt(80, -20, 400), gp_Pnt(80, 20, 400),
                                        gp_Pnt(-80, 20, 400)})},
                    at.d(0, 0.5, 1))
           .body;
     }},
    // Two cylinders of one radius whose axes cross meet in two ellipses.
    {"equal rod across a rod", false,
     [](const Place& at) {
       const Body blank =
           extrude(Body(), {at.disk(gp_Pnt(0, 0, 0), kZ, kX, 40)}, at.d(0, 0, 1), 1000).body;
       return subtract(blank, {rod(at, kX, 40, 0, 100)}).body;
     }},
    // A smaller cylinder into a larger meets it in a curve of the fourth degree.
    {"nozzle rod square into a pipe", true,
     [](const Place& at) { return subtract(pipe(at), {rod(at, kX, 30.15, 0, 200)}).body; }},
    {"nozzle rod aslant into a pipe", true,
     [](const Place& at) { return subtract(pipe(at), {rod(at, kOblique, 30.15, 0, 200)}).body; }},
    // A DN50 nozzle's rod into a DN150 pipe: the punch that took 240 cm3 for 13 on some axes.
    {"DN50 rod aslant into a DN150 pipe", true,
     [](const Place& at) { return subtract(pipe(at, 84.15, 79.65), {rod(at, kOblique, 30.15, 0, 250)}).body; }},
    // Each bore crosses the other tube's outside only beyond its face, under
    // the hole the branch left: the fitted curves split nothing.
    {"bores of an equal tee", false, [](const Place& at) { return tee(at, {60.3, 2.9, 60.3, 2.9, 64, 64}); }},
    // The run bore meets the narrower branch bore in fitted curves it is split along.
    {"bores of a reducing tee", true, [](const Place& at) { return tee(at, {60.3, 2.9, 33.7, 2.6, 64, 64}); }},
};

TEST(GeomCutCheck, OnlyCutsAlongFittedCurvesMeasureTheirCommonWhereverTheyStand) {
  for (const CutCase& c : kCuts) {
    for (const gp_Trsf& m : motions()) {
      const std::size_t before = detail::cut_commons_measured();
      const Body b = c.cut(Place{m});
      EXPECT_FALSE(b.empty());
      EXPECT_EQ(detail::cut_commons_measured() > before, c.checked) << c.name << " moved to "
                                                                    << m.TranslationPart().X();
    }
  }
}

TEST(GeomCutCheck, RefusesAResultThatRemovesAnotherVolume) {
  const std::string refusal = "Subtract failed: the cut does not remove what the tools have inside the part";
  for (const gp_Trsf& m : motions()) {
    const Place at{m};
    const Body blank = pipe(at);
    const std::vector<Body> tools{rod(at, kOblique, 30.15, 0, 200)};
    // The cut the tool makes passes.
    EXPECT_NO_THROW(detail::check_cut("Subtract", blank, tools, subtract(blank, tools).body.shape()));
    struct Wrong {
      const char* name;
      TopoDS_Shape result;
    };
    const Wrong wrong[] = {
        {"the cut of a rod 0.05 mm thicker", subtract(blank, {rod(at, kOblique, 30.2, 0, 200)}).body.shape()},
        {"a hole run on through the far wall", subtract(blank, {rod(at, kOblique, 30.15, -200, 200)}).body.shape()},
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

}  // namespace
