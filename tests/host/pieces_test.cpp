// The pieces operations leave of a part: none thinner than the tolerance for
// typed positions is kept, whatever cuts or moves it, and of two pieces
// the designer made equal the part keeps the first along its own direction,
// wherever it stands and however its direction was typed.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <BRepGProp.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>

#include "host/error.hpp"
#include "host/inquiry.hpp"
#include "host/kernel.hpp"
#include "host/geom/body.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/vec.hpp"

using namespace host;

namespace {

struct KernelPieces : ::testing::Test {
  void SetUp() override {
    model().reset();
    ppg_ui::geometry_mode(Value::kw("real"));
  }
};

Point3 add(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 scaled(const Point3& a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Point3 typed(const Point3& p) {
  return {std::round(p.x * 1e4) / 1e4, std::round(p.y * 1e4) / 1e4, std::round(p.z * 1e4) / 1e4};
}

// A place of the tests' layouts: a rigid motion, points and directions typed to 4 decimals.
struct Place {
  std::string what;
  gp_Trsf m;
  Point3 at(const Point3& p) const {
    gp_Pnt q(p.x, p.y, p.z);
    q.Transform(m);
    return typed({q.X(), q.Y(), q.Z()});
  }
  Point3 along(const Point3& d) const {  // as a run of 1000 mm
    gp_Vec v(d.x, d.y, d.z);
    v.Transform(m);
    return typed({v.X() * 1000, v.Y() * 1000, v.Z() * 1000});
  }
};

std::vector<Place> places() {
  gp_Trsf turn, shift;
  turn.SetRotation(gp_Ax1(gp::Origin(), gp_Dir(1, 2, 3)), 71 * M_PI / 180);
  shift.SetTranslation(gp_Vec(1e5, -2.3e4, 3.1e4));
  return {{"along the axes", gp_Trsf()}, {"turned and far out", shift * turn}};
}

// A DN50 tube 1000 long from the origin along x, placed.
Value tube(const Place& pl, std::string_view name = "P") {
  Value part = elan_ui::create_part("/", name);
  elan_ui::create_workplane_pt_dir(pl.at({0, 0, 0}), pl.along({1, 0, 0}), {.name = "Temp_wp"}, pl.along({0, 1, 0}));
  ppg_ui::circle({0, 0}, 30.15);
  ppg_ui::circle({0, 0}, 27.25);
  elan::extrude({.part = part, .distance = 1000, .keep_wp = false});
  return part;
}

// The least thickness of a solid of the model's parts: twice its volume over its area.
double thinnest() {
  double least = 1e30;
  for (const Handle& h : model().tree(model().root())) {
    const Object* o = model().get(h);
    if (!o || !o->contents || !o->contents->body) continue;
    for (TopExp_Explorer ex(o->contents->body->shape(), TopAbs_SOLID); ex.More(); ex.Next()) {
      GProp_GProps v, a;
      BRepGProp::VolumeProperties(ex.Current(), v);
      BRepGProp::SurfaceProperties(ex.Current(), a);
      least = std::min(least, 2 * std::abs(v.Mass()) / a.Mass());
    }
  }
  return least;
}

}  // namespace

// A tee stepped onto its straight's end, a cut, punch or subtraction typed at
// a pipe's end, a part drawn thinner: a piece 1e-5 or 5e-4 mm long is refused
// with the model as it was (or never made), one of 2e-3 mm kept, as along the
// axes so far out; a block subtracted 2e-3 mm from the end meets it, as faces
// within what typed directions allow over the tube do, and leaves none.
TEST_F(KernelPieces, NoOperationKeepsAPieceShorterThanTheTypedTolerance) {
  struct Case {
    const char* what;
    // The operation on the tube, leaving a piece `rest` long at its start.
    std::function<void(const Place&, const Value& tube, double rest)> run;
    double lever = 0;  // over which the piece's faces meet as typed
  };
  const Case cases[] = {
      {"its start face moved onto its far end",
       [](const Place& pl, const Value& p, double rest) {
         Value start;
         for (const Value& f : oli::get_selection_in_part(SelType::Plane, p))
           if (oli::sd_vec_length(oli::sd_vec_subtract(oli::sd_get_pnt_on_face(f).as_point3(), pl.at({0, 0, 0}))) < 31)
             start = f;
         k2_ui::move_faces(Value(List{start}), pl.along({1, 0, 0}), 1000 - rest);
       }},
      {"a square section at the end",
       [](const Place& pl, const Value& p, double rest) {
         elan::section_plane(p, pl.at({rest, 0, 0}), pl.along({1, 0, 0}));
       }},
      {"a punch from the end",
       [](const Place& pl, const Value& p, double rest) {
         elan_ui::create_workplane_pt_dir(pl.at({150, 0, 0}), pl.along({0, 0, 1}), {.name = "Cut_wp"},
                                          pl.along({1, 0, 0}));
         ppg_ui::rectangle({rest - 150, -100}, {150, 100});
         elan::punch({.parts = p, .keep_wp = false});
       }},
      {"a block subtracted from the end",
       [](const Place& pl, const Value& p, double rest) {
         const Value block = elan_ui::create_part("/", "Block");
         elan_ui::create_workplane_pt_dir(pl.at({rest, 0, 0}), pl.along({1, 0, 0}), {.name = "Block_wp"},
                                          pl.along({0, 1, 0}));
         ppg_ui::rectangle({-100, -100}, {100, 100});
         elan::extrude({.part = block, .distance = 300, .keep_wp = false});
         elan::subtract_3d(p, block);
       },
       1000},
      {"a disc drawn that thin",
       [](const Place& pl, const Value&, double rest) {
         const Value disc = elan_ui::create_part("/", "Disc");
         elan_ui::create_workplane_pt_dir(pl.at({0, 500, 0}), pl.along({1, 0, 0}), {.name = "Disc_wp"},
                                          pl.along({0, 1, 0}));
         ppg_ui::circle({0, 0}, 50);
         elan::extrude({.part = disc, .distance = rest, .keep_wp = false});
       }},
  };
  for (const Place& pl : places())
    for (const Case& c : cases)
      for (const double rest : {1e-5, 5e-4, 2e-3}) {
        SCOPED_TRACE(pl.what + ", " + c.what + ", " + std::to_string(rest));
        model().reset();
        const Value p = tube(pl);
        const double volume = oli::part_volume(p);
        const bool kept = host::piece_long_enough(rest, c.lever);
        try {
          c.run(pl, p, rest);
        } catch (const ActionError& e) {
          EXPECT_FALSE(kept) << e.what();
          EXPECT_EQ(oli::part_volume(p), volume);
          continue;
        }
        // Done: a piece of what was asked stands, else none thinner than the tolerance (a block's face
        // typed to meet the tube's end meets it).
        if (kept)
          EXPECT_NEAR(thinnest(), rest, 1e-4);
        else
          EXPECT_GT(thinnest(), host::tol::typed);
      }
}

// A tube along a direction typed as a unit vector to 4 decimals (as a
// designer types one), cut at the foot of a pick typed at its middle on its
// outside: the foot lies off the middle by the direction's rounding over the
// pipe's radius (up to 4e-3 mm on a DN80), and of the two pieces, equal as
// typed, the part keeps the one at its own start, as along the axes: for a
// tee's gap (a punch given the straight's direction) and a split.
TEST_F(KernelPieces, PiecesEqualAsTypedAreToldApartByThePartsOwnDirection) {
  struct Case {
    const char* what;
    std::function<void(const Value& tube, const Point3& foot, const Point3& dir)> cut;
  };
  const Case cases[] = {
      {"a tee's gap",
       [](const Value& p, const Point3& foot, const Point3& dir) {
         const Point3 across = host::cross(dir, std::abs(dir.z) < 0.9 ? Point3{0, 0, 1} : Point3{1, 0, 0});
         elan_ui::create_workplane_pt_dir(foot, across, {.name = "Gap_wp"}, dir);
         ppg_ui::rectangle({-63.5, -200}, {63.5, 200});
         elan::punch({.parts = p, .keep_wp = false, .pieces_along = dir});
       }},
      {"a split", [](const Value& p, const Point3& foot, const Point3& dir) { elan::section_plane(p, foot, dir); }},
  };
  std::mt19937_64 rng(75);
  std::uniform_real_distribution<double> u(-1, 1);
  for (const Case& c : cases)
    for (int k = 0; k < 16; ++k) {
      SCOPED_TRACE(std::string(c.what) + ", direction " + std::to_string(k));
      model().reset();
      const Point3 exact = *oli::sd_vec_normalize({u(rng), u(rng), u(rng)});
      const Point3 side = *oli::sd_vec_normalize(host::cross(exact, {u(rng), u(rng), u(rng)}));
      const Point3 origin = typed({u(rng) * 1e4, u(rng) * 1e4, u(rng) * 1e4});
      const Point3 dir = typed(exact);  // to 4 decimals, as a unit vector
      const Value p = elan_ui::create_part("/", "Straight");
      elan_ui::create_workplane_pt_dir(origin, dir, {.name = "Temp_wp"});
      ppg_ui::circle({0, 0}, 44.45);
      ppg_ui::circle({0, 0}, 41.25);
      elan::extrude({.part = p, .distance = 1200, .keep_wp = false});
      // The pick at the middle of the tube meant, its foot on the tube's own axis.
      const Point3 pick = typed(add(add(origin, scaled(exact, 600)), scaled(side, 44.45)));
      const Point3 axis = *oli::sd_vec_normalize(dir);
      const Point3 foot = host::foot_on_line(pick, origin, axis);
      c.cut(p, foot, axis);
      const auto box = oli::sd_inq_exact_box(p, Space::global());
      ASSERT_TRUE(box);
      const Point3 centre = scaled(add(box->first, box->second), 0.5);
      EXPECT_LT(host::dot(oli::sd_vec_subtract(centre, origin), axis), 600) << "the part kept the piece at its far end";
    }
}
