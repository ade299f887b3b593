// The host's merge of faces split on one surface: it ends on a ball's faces
// split at the sphere's pole, where OpenCASCADE 7.6.3's merge never ended,
// and merges as OpenCASCADE's does where that ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCone.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <BinTools.hxx>
#include <GProp_GProps.hxx>
#include <ShapeUpgrade_UnifySameDomain.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>

#include "../../host/src/geom/ops_internal.hpp"
#include "host/geom/body.hpp"
#include "host/geom/ops.hpp"

namespace {

int count(const TopoDS_Shape& s, TopAbs_ShapeEnum kind) {
  TopTools_IndexedMapOfShape m;
  TopExp::MapShapes(s, kind, m);
  return m.Extent();
}

double volume(const TopoDS_Shape& s) {
  GProp_GProps p;
  BRepGProp::VolumeProperties(s, p);
  return p.Mass();
}

double widest_vertex(const TopoDS_Shape& s) {
  TopTools_IndexedMapOfShape vs;
  TopExp::MapShapes(s, TopAbs_VERTEX, vs);
  double t = 0;
  for (int i = 1; i <= vs.Extent(); ++i) t = std::max(t, BRep_Tool::Tolerance(TopoDS::Vertex(vs(i))));
  return t;
}

TopoDS_Shape fused(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  BRepAlgoAPI_Fuse f(a, b);
  EXPECT_TRUE(f.IsDone());
  return f.Shape();
}

// OpenCASCADE 7.6.3's walk that relocates the faces' pcurves reached the
// pole, a vertex whose U is any, where no edge left continued the contour,
// and went round there for ever. The raw union (a boolean's result in one
// frame) is kept as it was.
TEST(GeomMerge, FacesSplitAtASpherePoleMergeAndEnd) {
  TopoDS_Shape raw;
  ASSERT_TRUE(BinTools::Read(raw, (std::string(FV_TEST_FIXTURES) + "/ball_and_tube_split_at_a_sphere_pole.bin").c_str()));
  ASSERT_EQ(count(raw, TopAbs_FACE), 8);
  EXPECT_EQ(count(host::geom::detail::merge_faces(raw).shape, TopAbs_FACE), 8);
}

// What a merge gives: its faces, edges and vertices, its volume and
// validity, or that it threw.
struct Merged {
  bool threw = false;
  int faces = 0, edges = 0, vertices = 0;
  double volume = 0;
  bool valid = false;
};

Merged counted(const TopoDS_Shape& s) {
  return {false,     count(s, TopAbs_FACE), count(s, TopAbs_EDGE), count(s, TopAbs_VERTEX),
          volume(s), BRepCheck_Analyzer(s).IsValid() == Standard_True};
}

Merged merged_by_occt(const TopoDS_Shape& raw) {
  try {
    ShapeUpgrade_UnifySameDomain m(raw, Standard_True, Standard_True, Standard_False);
    m.Build();
    return counted(m.Shape());
  } catch (const Standard_Failure&) {
    return {true};
  }
}

Merged merged_by_host(const TopoDS_Shape& raw) {
  try {
    return counted(host::geom::detail::merge_faces(raw).shape);
  } catch (const Standard_Failure&) {
    return {true};
  }
}

// Where OpenCASCADE's merge ends, the host's gives the same: faces on one
// periodic surface without a seam (wedges of a cylinder, cone, sphere and
// torus turned apart, tilted hemispheres), coaxial tubes with their seams in
// line; where it throws (seams turned apart, sphere wedges), the host's
// leaves the faces whose seam no edge lies on, or that meet at a pole,
// unmerged.
TEST(GeomMerge, WhereOpenCascadeEndsTheMergeIsItsOwn) {
  struct Case {
    const char* name;
    std::function<TopoDS_Shape()> a, b;
    bool merges;
  };
  const gp_Ax2 z(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1));
  const gp_Ax2 above(gp_Pnt(0, 0, 50), gp_Dir(0, 0, 1));
  const gp_Ax2 turned(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(0.6, 0.8, 0));
  const gp_Ax2 tilted(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 1), gp_Dir(1, 0, 0));
  const gp_Ax2 turned_above(gp_Pnt(0, 0, 50), gp_Dir(0, 0, 1), gp_Dir(0.6, 0.8, 0));
  const Case cases[] = {
      {"cylinder wedges", [&] { return BRepPrimAPI_MakeCylinder(z, 30, 50, 2).Shape(); },
       [&] { return BRepPrimAPI_MakeCylinder(turned, 30, 50, 2).Shape(); }, true},
      {"cone wedges", [&] { return BRepPrimAPI_MakeCone(z, 30, 10, 50, 2).Shape(); },
       [&] { return BRepPrimAPI_MakeCone(turned, 30, 10, 50, 2).Shape(); }, true},
      {"torus wedges", [&] { return BRepPrimAPI_MakeTorus(z, 50, 10, 2).Shape(); },
       [&] { return BRepPrimAPI_MakeTorus(turned, 50, 10, 2).Shape(); }, true},
      {"tilted hemispheres", [&] { return BRepPrimAPI_MakeSphere(z, 50, 0, M_PI / 2).Shape(); },
       [&] { return BRepPrimAPI_MakeSphere(tilted, 50, 0, M_PI / 2).Shape(); }, true},
      {"coaxial tubes, seams in line", [&] { return BRepPrimAPI_MakeCylinder(z, 30, 100).Shape(); },
       [&] { return BRepPrimAPI_MakeCylinder(above, 30, 100).Shape(); }, true},
      {"coaxial tubes, seams turned apart", [&] { return BRepPrimAPI_MakeCylinder(z, 30, 100).Shape(); },
       [&] { return BRepPrimAPI_MakeCylinder(turned_above, 30, 100).Shape(); }, false},
      {"sphere wedges", [&] { return BRepPrimAPI_MakeSphere(z, 50, 2).Shape(); },
       [&] { return BRepPrimAPI_MakeSphere(turned, 50, 2).Shape(); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Merged occt = merged_by_occt(fused(c.a(), c.b()));
    const TopoDS_Shape raw = fused(c.a(), c.b());
    const Merged host = merged_by_host(raw);
    EXPECT_EQ(occt.threw, !c.merges);
    EXPECT_FALSE(host.threw);
    if (!c.merges) {
      EXPECT_EQ(host.faces, count(raw, TopAbs_FACE));
      EXPECT_NEAR(host.volume, volume(raw), 1e-9 * volume(raw));
      continue;
    }
    EXPECT_LT(host.faces, count(raw, TopAbs_FACE));
    EXPECT_EQ(host.faces, occt.faces);
    EXPECT_EQ(host.edges, occt.edges);
    EXPECT_EQ(host.vertices, occt.vertices);
    EXPECT_NEAR(host.volume, occt.volume, 1e-9 * occt.volume);
  }
}

TopoDS_Shape fixture(const char* name) {
  TopoDS_Shape s;
  EXPECT_TRUE(BinTools::Read(s, (std::string(FV_TEST_FIXTURES) + "/" + name).c_str())) << name;
  return s;
}

// Faces of one cylinder across its seam, from the suite's booleans. A pipe of
// three pieces (a sweep's middle piece with its seam a quarter turn from the
// others'): the merged face's seam runs over the end pieces' seams and a new
// edge across the middle piece, and the three seam edges become one. A ball's
// neck split a quarter turn from its seam, meeting the ball and its flange in
// two arcs each: OpenCASCADE's merge (7.6.3, installed or copied) joins the
// arcs on the ball into a circle and drops the hole they bound from the ball
// face, an invalid solid an eighth too large; the host's joins their pcurves
// end to end. A pipe split at its seam and slit beside it, the two halves united
// again: the faces on either side of the seam would come within a tenth of
// their shortest edge of a whole turn, and stay apart as OpenCASCADE leaves
// them (the end faces' halves merge).
TEST(GeomMerge, FacesOfOneCylinderAcrossItsSeamMergeIntoAValidSolid) {
  auto slit_pipe = [] {
    const gp_Ax2 z(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1), gp_Dir(1, 0, 0));
    const TopoDS_Shape tube =
        BRepAlgoAPI_Cut(BRepPrimAPI_MakeCylinder(z, 30, 36).Shape(), BRepPrimAPI_MakeCylinder(z, 25, 36).Shape()).Shape();
    const TopoDS_Shape slit = BRepPrimAPI_MakeBox(gp_Pnt(-40, -1.5, -1), gp_Pnt(0, 1.5, 40)).Shape();
    const TopoDS_Shape at_seam =
        BRepBuilderAPI_MakeFace(gp_Pln(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(1, 0, 0))), 20, 50, -50, 10).Shape();
    BRepAlgoAPI_Splitter split;
    TopTools_ListOfShape args, tools;
    args.Append(BRepAlgoAPI_Cut(tube, slit).Shape());
    tools.Append(at_seam);
    split.SetArguments(args);
    split.SetTools(tools);
    split.Build();
    std::vector<TopoDS_Shape> halves;
    for (TopExp_Explorer ex(split.Shape(), TopAbs_SOLID); ex.More(); ex.Next()) halves.push_back(ex.Current());
    EXPECT_EQ(halves.size(), 2u);
    return halves.size() == 2 ? fused(halves[0], halves[1]) : TopoDS_Shape();
  };
  struct Case {
    const char* name;
    std::function<TopoDS_Shape()> raw;
    int faces;
    bool occt_valid;  // whether OpenCASCADE's merge gives a valid solid of the boolean's volume
  };
  const Case cases[] = {
      {"pipe in three pieces", [] { return fixture("pipe_in_three_pieces_seams_apart.bin"); }, 4, true},
      {"ball and neck meeting in two arcs", [] { return fixture("ball_and_neck_meeting_in_two_arcs.bin"); }, 9, false},
      {"slit pipe", slit_pipe, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TopoDS_Shape raw = c.raw();
    ASSERT_FALSE(raw.IsNull());
    const Merged occt = merged_by_occt(c.raw());
    const TopoDS_Shape merged = host::geom::detail::merge_faces(raw).shape;
    EXPECT_EQ(count(merged, TopAbs_FACE), c.faces);
    EXPECT_EQ(occt.faces, c.faces);
    EXPECT_EQ(count(merged, TopAbs_EDGE), occt.edges);
    EXPECT_EQ(count(merged, TopAbs_VERTEX), occt.vertices);
    EXPECT_TRUE(BRepCheck_Analyzer(merged).IsValid());
    EXPECT_NEAR(volume(merged), volume(raw), 1e-9 * volume(raw));
    EXPECT_EQ(occt.valid && std::abs(occt.volume - volume(raw)) <= 1e-9 * volume(raw), c.occt_valid);
  }
}

// A ring whose tube runs through a tube's wall beside its seam (a gearbox rim
// through a flanged valve's pipe), the tube united with a coaxial one of its
// radius (a flange's neck): the hole the ring leaves starts off the seam yet
// near it, where 7.6.3 took it for the seam's end and threw. The host's seam
// runs on the seam edges themselves and merges the tubes into one valid face.
TEST(GeomMerge, ARingThroughATubeBesideItsSeamLeavesTheTubesMerged) {
  const gp_Ax2 along_x(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  const gp_Ax2 neck_at(gp_Pnt(-50, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
  const TopoDS_Shape tube = BRepPrimAPI_MakeCylinder(along_x, 69.85, 1050).Shape();
  const TopoDS_Shape ring = BRepPrimAPI_MakeTorus(gp_Ax2(gp_Pnt(525, -225, -6), gp_Dir(0, 0, 1)), 295, 5).Shape();
  const TopoDS_Shape neck = BRepPrimAPI_MakeCylinder(neck_at, 69.85, 118).Shape();
  const TopoDS_Shape raw = fused(fused(tube, ring), neck);
  ASSERT_EQ(count(raw, TopAbs_FACE), 9);
  EXPECT_TRUE(merged_by_occt(raw).threw);
  const TopoDS_Shape merged = host::geom::detail::merge_faces(raw).shape;
  EXPECT_EQ(count(merged, TopAbs_FACE), 7);
  EXPECT_TRUE(BRepCheck_Analyzer(merged).IsValid());
  auto precise = [](const TopoDS_Shape& s) {
    GProp_GProps p;
    BRepGProp::VolumeProperties(s, p, 1e-10);
    return p.Mass();
  };
  EXPECT_NEAR(precise(merged), precise(raw), 1e-9 * precise(raw));
}

// A box whose top cuts a ball's cap across the ball's seam (a gearbox sitting
// on a valve's ball): the cap's two arcs on the top merge into one circle.
// 7.6.3 began that circle's pcurve on the ball at the other arc's start and
// then reversed it, leaving an invalid face, and widened the vertex in the
// boolean's own result to the circle's diameter. The host's begins it where
// the circle begins, so nothing reverses it: a valid solid of the union's
// volume, the boolean's result kept as it was.
TEST(GeomMerge, ABoxCuttingABallsCapAcrossItsSeamMergesIntoAValidSolid) {
  auto raw = [] {
    const gp_Ax2 seam_up(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0));
    return fused(BRepPrimAPI_MakeSphere(seam_up, 177.45).Shape(),
                 BRepPrimAPI_MakeBox(gp_Pnt(-88.73, 0, -88.73), gp_Pnt(88.73, 166, 88.73)).Shape());
  };
  {
    const TopoDS_Shape theirs = raw();
    ShapeUpgrade_UnifySameDomain usd(theirs, Standard_True, Standard_True, Standard_False);
    usd.Build();
    EXPECT_FALSE(BRepCheck_Analyzer(usd.Shape()).IsValid()) << "OpenCASCADE's merge no longer shows the fault";
    EXPECT_GT(widest_vertex(theirs), 100);
  }
  const TopoDS_Shape made = raw();
  const TopoDS_Shape merged = host::geom::detail::merge_faces(made).shape;
  EXPECT_EQ(count(merged, TopAbs_FACE), count(made, TopAbs_FACE) - 1);
  EXPECT_TRUE(BRepCheck_Analyzer(merged).IsValid());
  EXPECT_LT(widest_vertex(made), 1e-5);
  EXPECT_NEAR(volume(merged), volume(made), 1e-7 * volume(made));
}

// A ball valve's pipe piece (its seam at +y) with a flange at each end whose
// neck is a coaxial tube of the pipe's radius with its seam at +z, the ball
// meeting the pipe on the neck (a DN250 PN10 flanged valve 353.04 long). The
// union splits the neck at both seams; merging its two pieces, the copy of
// 7.6.3's merge drops the ball face's wires and widens the vertex where the
// ball's circle meets the pipe's seam to 270 mm, in the boolean's own result.
// The host refuses that merge and keeps the union as the boolean made it:
// precise, so the second flange unites too.
TEST(GeomMerge, AMergeThatIsRefusedLeavesTheUnionAsTheBooleanMadeIt) {
  constexpr double kLength = 353.04, kPipe = 136.5, kFlange = 68, kNeck = 13.876;
  auto valve = [&] {
    return fused(BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 1, 0)), kPipe, kLength).Shape(),
                 BRepPrimAPI_MakeSphere(gp_Ax2(gp_Pnt(kLength / 2, 0, 0), gp_Dir(0, -1, 0), gp_Dir(0, 0, 1)), 177.45).Shape());
  };
  auto flange = [&](double weld, double dir) {
    const double neck_end = weld + dir * kNeck, face = weld + dir * kFlange;
    const gp_Ax2 neck(gp_Pnt(std::min(weld, face), 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
    const gp_Ax2 disc(gp_Pnt(std::min(neck_end, face), 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, 0, 1));
    return fused(BRepPrimAPI_MakeCylinder(neck, kPipe, kFlange).Shape(),
                 BRepPrimAPI_MakeCylinder(disc, 197.5, kFlange - kNeck).Shape());
  };
  {
    const TopoDS_Shape body = valve(), raw = fused(body, flange(kLength - kFlange, 1));
    ASSERT_LT(widest_vertex(raw), 1e-5);
    ShapeUpgrade_UnifySameDomain usd(raw, Standard_True, Standard_True, Standard_False);
    usd.Build();
    EXPECT_FALSE(BRepCheck_Analyzer(usd.Shape()).IsValid()) << "OpenCASCADE's merge no longer shows the fault";
    EXPECT_GT(widest_vertex(body), 100);
    EXPECT_FALSE(BRepCheck_Analyzer(body).IsValid());
  }
  using namespace host::geom;
  const Body body = Body::from_shape(valve());
  const OpResult one = unite(body, {Body::from_shape(flange(kLength - kFlange, 1))});
  EXPECT_LT(widest_vertex(body.shape()), 1e-5) << "the operand as it was made";
  EXPECT_TRUE(BRepCheck_Analyzer(body.shape()).IsValid());
  EXPECT_LT(widest_vertex(one.body.shape()), 1e-5);
  EXPECT_TRUE(BRepCheck_Analyzer(one.body.shape()).IsValid());
  const OpResult both = unite(one.body, {Body::from_shape(flange(kFlange, -1))});
  EXPECT_LT(widest_vertex(both.body.shape()), 1e-5);
  EXPECT_TRUE(BRepCheck_Analyzer(both.body.shape()).IsValid());
  const double v = volume(fused(fused(valve(), flange(kLength - kFlange, 1)), flange(kFlange, -1)));
  EXPECT_NEAR(volume(both.body.shape()), v, 1e-7 * v);
}

}  // namespace
