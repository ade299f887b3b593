// The union of a spoked wheel: a rim (a torus), six spokes of the rim's tube
// radius from its axis to the tube's centre circle, 60 degrees apart, and on
// the axis either a handwheel's stem of twice that radius whose top is the
// spokes' top plane, or a gearbox's rod of the spokes' radius from their axes
// up beyond their top with a hub of twice it from their axes down below them.
// Every contact of these is degenerate (each spoke touches the tube at the top
// and bottom of its end, the stem's top is tangent to every spoke, the holes of
// neighbouring spokes in the stem or hub touch at a point, the hub's top is
// covered by the spokes but at those points), which OpenCASCADE's boolean
// walks through at great cost; the curves all have closed forms, so the wheel
// is built face by face in its own frame (axis z, first spoke along x) and
// moved into place.
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_PointsToBSpline.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <Geom_ToroidalSurface.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Torus.hxx>
#include <gp_Vec2d.hxx>

#include "brep_build.hpp"
#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

using namespace brep;

// Relative: two radii are one, two directions are parallel or at right angles.
constexpr double kSame = 1e-9;
// Points along each intersection curve that its fitted curves pass through.
constexpr int kAlong = 33;

// A BSpline within tol (1e-9) of f (degree up to 8) at the parameters of f
// itself: the 3D curve and the curves on both faces of an edge then agree
// point for point.
Handle(Geom_BSplineCurve) fitted(const std::function<gp_Pnt(double)>& f, double a, double b, double tol = 1e-9) {
  TColgp_Array1OfPnt pts(1, kAlong);
  TColStd_Array1OfReal par(1, kAlong);
  for (int i = 1; i <= kAlong; ++i) {
    par(i) = a + (b - a) * (i - 1) / (kAlong - 1);
    pts(i) = f(par(i));
  }
  return GeomAPI_PointsToBSpline(pts, par, 3, 8, GeomAbs_C2, tol).Curve();
}

// A curve on a surface, fitted in the plane z = 0: OpenCASCADE 7.6's 2D
// fitting ignores the parameters it is given. `scale` is how far a point of
// the surface moves per unit of its parameters: the fit is within 1e-9 mm
// on the surface, so that an edge's curves agree well within the 1e-7 mm a
// STEP reader, which gets no tolerances, gives its edges.
Handle(Geom2d_Curve) fitted2d(const std::function<gp_Pnt2d(double)>& f, double a, double b, double scale = 1) {
  const Handle(Geom_BSplineCurve) c = fitted([&](double p) {
    const gp_Pnt2d q = f(p);
    return gp_Pnt(q.X(), q.Y(), 0);
  }, a, b, 1e-9 / scale);
  TColgp_Array1OfPnt2d poles(1, c->NbPoles());
  for (int i = 1; i <= c->NbPoles(); ++i) poles(i) = gp_Pnt2d(c->Pole(i).X(), c->Pole(i).Y());
  return new Geom2d_BSplineCurve(poles, c->Knots(), c->Multiplicities(), c->Degree());
}

Handle(Geom2d_Curve) shifted(const Handle(Geom2d_Curve)& c, double du) {
  return Handle(Geom2d_Curve)::DownCast(c->Translated(gp_Vec2d(du, 0)));
}

gp_Dir at_angle(double a) { return gp_Dir(std::cos(a), std::sin(a), 0); }

// The angle of p about z, within half a turn of `near`.
double angle_near(const gp_Pnt& p, double near) {
  double a = std::atan2(p.Y(), p.X());
  while (a - near > kPi) a -= 2 * kPi;
  while (a - near < -kPi) a += 2 * kPi;
  return a;
}

// The wheel's sizes in its own frame: rim of major radius R and tube r about
// z through the origin; a handwheel's stem of 2r from z = foot to r, or
// (rod_top) a gearbox's rod of r from 0 to rod_top above a hub of 2r from foot
// to 0.
struct Wheel {
  double R, r, foot;
  std::optional<double> rod_top;
};

// The built wheel's faces, for the history.
struct Built {
  TopoDS_Shape solid;
  TopoDS_Face torus, spoke[6], top, bottom, hub;
  // Handwheel: the stem below the spokes, then the six pieces between them;
  // gearbox: the rod above the spokes.
  std::vector<TopoDS_Face> stem;
  std::vector<TopoDS_Edge> top_edges;  // the stem's six top arcs, or the rod's top circle
  TopoDS_Edge bottom_circle;
};

Built build(const Wheel& w) {
  BRep_Builder bb;
  Built out;
  const bool gearbox = w.rod_top.has_value();
  const double R = w.R, r = w.r, rs = 2 * r, third = kPi / 3, sixth = kPi / 6, s3 = std::sqrt(3.0);
  const gp_Pnt o(0, 0, 0);
  const gp_Dir Z(0, 0, 1);
  // The stem below the spokes (the handwheel's, the gearbox's hub), u from 30 degrees.
  const Handle(Geom_CylindricalSurface) stem = new Geom_CylindricalSurface(gp_Ax3(o, Z, at_angle(sixth)), rs);
  const Handle(Geom_ToroidalSurface) torus = new Geom_ToroidalSurface(gp_Ax3(o, Z, at_angle(sixth)), R, r);
  const double top_z = gearbox ? *w.rod_top : r;
  TopoDS_Face stem_f, top_f, bottom_f, rod_f;
  bb.MakeFace(stem_f, stem, kEdgeTol);
  TopoDS_Face torus_f = BRepBuilderAPI_MakeFace(torus, kEdgeTol).Face();
  bb.MakeFace(top_f, new Geom_Plane(gp_Ax3(gp_Pnt(0, 0, top_z), Z, at_angle(0))), kEdgeTol);
  bb.MakeFace(bottom_f, new Geom_Plane(gp_Ax3(gp_Pnt(0, 0, w.foot), -Z, at_angle(sixth))), kEdgeTol);
  if (gearbox) bb.MakeFace(rod_f, new Geom_CylindricalSurface(gp_Ax3(o, Z, at_angle(sixth)), r), kEdgeTol);
  // Spoke i along 60 i degrees: where its face begins on its top line (the
  // handwheel stem's hole, the gearbox rod's curve), the point where it touches
  // spoke i+1 on the 2r cylinder, the point where spokes i and i+1 and the rod
  // meet (gearbox), the top and bottom of its end.
  TopoDS_Vertex crown[6], touch[6], triple[6], end_top[6], end_bottom[6];
  for (int i = 0; i < 6; ++i) {
    const double a = i * third, c = gearbox ? r : rs;
    crown[i] = vertex(gp_Pnt(c * std::cos(a), c * std::sin(a), r));
    touch[i] = vertex(gp_Pnt(rs * std::cos(a + sixth), rs * std::sin(a + sixth), 0));
    triple[i] = vertex(gp_Pnt(r * std::cos(a + sixth), r * std::sin(a + sixth), r * s3 / 2));
    end_top[i] = vertex(gp_Pnt(R * std::cos(a), R * std::sin(a), r));
    end_bottom[i] = vertex(gp_Pnt(R * std::cos(a), R * std::sin(a), -r));
  }
  // The curves of spoke 0 (along x), the others' turned copies. The spoke's
  // own parameters: angle phi from the top, distance t along it.
  auto at = [&](double t, double phi) { return gp_Pnt(t, -r * std::sin(phi), r * std::cos(phi)); };
  auto t_stem = [&](double phi) {
    const double s = std::sin(phi);
    return std::sqrt(rs * rs - r * r * s * s);
  };
  // On the tube: its distance from the tube's centre circle is r where
  // t^2 = R^2 - 2 R r |sin phi|.
  auto t_rim = [&](double phi) { return std::sqrt(R * R - 2 * R * r * std::abs(std::sin(phi))); };
  // On the gearbox's rod (x = z), and on spoke 1 (the ellipse in the plane
  // between them: t = sqrt(3) r |sin phi|).
  auto t_rod = [&](double phi) { return r * std::cos(phi); };
  auto t_next = [&](double phi) { return -s3 * r * std::sin(phi); };
  // The handwheel's hole in the stem: above towards spoke 5 (prev), below,
  // above towards spoke 1 (next); the gearbox's rod towards spoke 5, its
  // hub's hole below, spoke 1, the rod towards spoke 1; the rim's curve on
  // either side of the end.
  enum { Prev, Lower, Next, RimA, RimB, RodA, Spoke1, RodB, Curves };
  const double from[Curves] = {0, kPi / 2, 3 * kPi / 2, 0, kPi, 0, 3 * kPi / 2, 11 * kPi / 6};
  const double to[Curves] = {kPi / 2, 3 * kPi / 2, 2 * kPi, kPi, 2 * kPi, kPi / 6, 11 * kPi / 6, 2 * kPi};
  const std::function<double(double)> t_of[Curves] = {t_stem, t_stem, t_stem, t_rim, t_rim, t_rod, t_next, t_rod};
  Handle(Geom_Curve) c3[Curves];
  Handle(Geom2d_Curve) on_spoke[Curves], on_stem[Curves];
  for (int k = 0; k < Curves; ++k) {
    if (gearbox ? (k == Prev || k == Next) : k >= RodA) continue;
    c3[k] = fitted([&](double p) { return at(t_of[k](p), p); }, from[k], to[k]);
    on_spoke[k] = fitted2d([&](double p) { return gp_Pnt2d(p, t_of[k](p)); }, from[k], to[k]);
  }
  // On the stem below the spokes (u from 30 degrees, spoke 0 at 330); on the
  // stem between two spokes (u from the opposite side of the middle); on the
  // gearbox's rod (u from 30 degrees).
  auto on_cylinder = [&](int k, double centre, double shift) {
    return fitted2d([&](double p) {
      const gp_Pnt q = at(t_of[k](p), p);
      return gp_Pnt2d(angle_near(q, centre) + shift, q.Z());
    }, from[k], to[k]);
  };
  on_stem[Lower] = on_cylinder(Lower, 2 * kPi, -sixth);
  if (gearbox) {
    on_stem[RodA] = on_cylinder(RodA, 2 * kPi, -sixth);
    on_stem[RodB] = on_cylinder(RodB, 2 * kPi, -sixth);
    // Spoke 1 meets the curve at its own angle 2 pi - phi.
    on_stem[Spoke1] = fitted2d([&](double p) { return gp_Pnt2d(2 * kPi - p, t_next(p)); }, from[Spoke1], to[Spoke1]);
  } else {
    on_stem[Prev] = on_cylinder(Prev, -sixth, kPi + sixth);
    on_stem[Next] = on_cylinder(Next, sixth, kPi - sixth);
  }
  // On the torus (u from 30 degrees): the tube angle is phi + pi/2 on the
  // side towards spoke 5, 5pi/2 - phi on the other.
  for (int k : {RimA, RimB})
    on_stem[k] = fitted2d([&](double p) {
      return gp_Pnt2d(angle_near(at(t_rim(p), p), 2 * kPi) - sixth, k == RimA ? p + kPi / 2 : 5 * kPi / 2 - p);
    }, from[k], to[k], R + r);
  TopoDS_Face spoke_f[6];
  for (int i = 0; i < 6; ++i)
    bb.MakeFace(spoke_f[i], new Geom_CylindricalSurface(gp_Ax3(o, at_angle(i * third), Z), r), kEdgeTol);
  TopoDS_Edge lower[6], upper_prev[6], upper_next[6], rod_a[6], rod_b[6], between[6];
  for (int i = 0; i < 6; ++i) {
    gp_Trsf turn;
    turn.SetRotation(gp_Ax1(o, Z), i * third);
    const int prev = (i + 5) % 6;
    auto curve = [&](int k, const TopoDS_Vertex& va, const TopoDS_Vertex& vb) {
      const TopoDS_Edge ed =
          edge(Handle(Geom_Curve)::DownCast(c3[k]->Transformed(turn)), va, from[k], vb, to[k]);
      bb.UpdateEdge(ed, Handle(Geom2d_Curve)::DownCast(on_spoke[k]->Copy()), spoke_f[i], kEdgeTol);
      return ed;
    };
    lower[i] = curve(Lower, touch[prev], touch[i]);
    if (gearbox) {
      rod_a[i] = curve(RodA, crown[i], triple[prev]);
      between[i] = curve(Spoke1, touch[i], triple[i]);
      rod_b[i] = curve(RodB, triple[i], crown[i]);
    } else {
      upper_prev[i] = curve(Prev, crown[i], touch[prev]);
      upper_next[i] = curve(Next, touch[i], crown[i]);
    }
  }
  for (int i = 0; i < 6; ++i) {
    const double a = i * third;
    const gp_Dir e = at_angle(a);
    // Spoke i's u on the stem and the torus, from spoke 0's.
    const double du = i == 0 ? 0 : a - 2 * kPi;
    const int prev = (i + 5) % 6;
    TopoDS_Face& f = spoke_f[i];
    auto rim_curve = [&](int k, const TopoDS_Vertex& va, const TopoDS_Vertex& vb) {
      gp_Trsf turn;
      turn.SetRotation(gp_Ax1(o, Z), a);
      const TopoDS_Edge ed = edge(Handle(Geom_Curve)::DownCast(c3[k]->Transformed(turn)), va, from[k], vb, to[k]);
      bb.UpdateEdge(ed, Handle(Geom2d_Curve)::DownCast(on_spoke[k]->Copy()), f, kEdgeTol);
      bb.UpdateEdge(ed, shifted(on_stem[k], du), torus_f, kEdgeTol);
      return ed;
    };
    bb.UpdateEdge(lower[i], shifted(on_stem[Lower], du), stem_f, kEdgeTol);
    const TopoDS_Edge rim_a = rim_curve(RimA, end_top[i], end_bottom[i]);
    const TopoDS_Edge rim_b = rim_curve(RimB, end_bottom[i], end_top[i]);
    // The spoke's seam along its top, from the stem's or rod's curve to the tube.
    const double t0 = gearbox ? r : rs;
    const TopoDS_Edge seam = edge(new Geom_Line(gp_Pnt(0, 0, r), e), crown[i], t0, end_top[i], R);
    bb.UpdateEdge(seam, line2d(2 * kPi, 0, 0, 1), line2d(0, 0, 0, 1), f, kEdgeTol);
    if (gearbox) {
      bb.UpdateEdge(rod_a[i], shifted(on_stem[RodA], du), rod_f, kEdgeTol);
      bb.UpdateEdge(rod_b[i], shifted(on_stem[RodB], du), rod_f, kEdgeTol);
      bb.UpdateEdge(between[prev], Handle(Geom2d_Curve)::DownCast(on_stem[Spoke1]->Copy()), f, kEdgeTol);
      bb.Add(f, wire({rod_a[i], reversed(between[prev]), lower[i], between[i], rod_b[i], seam, reversed(rim_b),
                      reversed(rim_a), reversed(seam)}));
    } else {
      bb.Add(f, wire({upper_prev[i], lower[i], upper_next[i], seam, reversed(rim_b), reversed(rim_a), reversed(seam)}));
      out.top_edges.push_back(edge(new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, r), Z, at_angle(0)), rs), crown[i], a,
                                   crown[(i + 1) % 6], a + third));
    }
    out.spoke[i] = f;
    bb.Add(torus_f, wire({rim_a, rim_b}));
  }
  if (gearbox) {
    // The rod from the spokes' curves up to its top, its seam at 30 degrees.
    const double zt = *w.rod_top;
    const TopoDS_Vertex t0 = vertex(gp_Pnt(r * std::cos(sixth), r * std::sin(sixth), zt));
    const TopoDS_Edge circle = edge(new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, zt), Z, at_angle(sixth)), r), t0, 0, t0, 2 * kPi);
    const TopoDS_Edge rod_seam =
        edge(new Geom_Line(gp_Pnt(r * std::cos(sixth), r * std::sin(sixth), 0), Z), triple[0], r * s3 / 2, t0, zt);
    bb.UpdateEdge(circle, line2d(0, zt, 1, 0), rod_f, kEdgeTol);
    bb.UpdateEdge(rod_seam, line2d(2 * kPi, 0, 0, 1), line2d(0, 0, 0, 1), rod_f, kEdgeTol);
    std::vector<TopoDS_Shape> edges;
    for (int k = 1; k <= 6; ++k) edges.insert(edges.end(), {reversed(rod_a[k % 6]), reversed(rod_b[k % 6])});
    edges.insert(edges.end(), {rod_seam, reversed(circle), reversed(rod_seam)});
    bb.Add(rod_f, wire(edges));
    out.stem = {rod_f};
    out.hub = stem_f;
    out.top_edges = {circle};
  } else {
    // The stem between spokes i and i+1 above their touching point, on a
    // cylinder of its own whose seam is opposite.
    out.stem.push_back(stem_f);
    for (int i = 0; i < 6; ++i) {
      const double mid = i * third + sixth;
      TopoDS_Face piece;
      bb.MakeFace(piece, new Geom_CylindricalSurface(gp_Ax3(o, Z, at_angle(mid + kPi)), rs), kEdgeTol);
      const int next = (i + 1) % 6;
      bb.UpdateEdge(upper_prev[next], Handle(Geom2d_Curve)::DownCast(on_stem[Prev]->Copy()), piece, kEdgeTol);
      bb.UpdateEdge(upper_next[i], Handle(Geom2d_Curve)::DownCast(on_stem[Next]->Copy()), piece, kEdgeTol);
      bb.UpdateEdge(out.top_edges[i], line2d(kPi - mid, r, 1, 0), piece, kEdgeTol);
      bb.Add(piece, wire({reversed(upper_prev[next]), reversed(out.top_edges[i]), reversed(upper_next[i])}));
      out.stem.push_back(piece);
    }
  }
  const TopoDS_Vertex b0 = vertex(gp_Pnt(rs * std::cos(sixth), rs * std::sin(sixth), w.foot));
  out.bottom_circle = edge(new Geom_Circle(gp_Ax2(gp_Pnt(0, 0, w.foot), Z, at_angle(sixth)), rs), b0, 0, b0, 2 * kPi);
  const TopoDS_Edge stem_seam =
      edge(new Geom_Line(gp_Pnt(rs * std::cos(sixth), rs * std::sin(sixth), 0), Z), b0, w.foot, touch[0], 0);
  bb.UpdateEdge(out.bottom_circle, line2d(0, w.foot, 1, 0), stem_f, kEdgeTol);
  bb.UpdateEdge(stem_seam, line2d(2 * kPi, 0, 0, 1), line2d(0, 0, 0, 1), stem_f, kEdgeTol);
  bb.Add(stem_f, wire({out.bottom_circle, stem_seam, reversed(lower[0]), reversed(lower[5]), reversed(lower[4]),
                       reversed(lower[3]), reversed(lower[2]), reversed(lower[1]), reversed(stem_seam)}));
  bb.Add(top_f, wire(std::vector<TopoDS_Shape>(out.top_edges.begin(), out.top_edges.end())));
  for (const TopoDS_Edge& e : out.top_edges) BRepLib::BuildPCurveForEdgeOnPlane(e, top_f);
  bb.Add(bottom_f, wire({reversed(out.bottom_circle)}));
  BRepLib::BuildPCurveForEdgeOnPlane(out.bottom_circle, bottom_f);
  out.top = top_f;
  out.bottom = bottom_f;
  out.torus = torus_f;
  std::vector<TopoDS_Face> faces(std::begin(out.spoke), std::end(out.spoke));
  faces.insert(faces.end(), out.stem.begin(), out.stem.end());
  if (gearbox) faces.push_back(stem_f);
  faces.insert(faces.end(), {top_f, bottom_f, torus_f});
  out.solid = closed_solid(faces);
  return out;
}

bool same(double a, double b, double scale) { return std::abs(a - b) <= kSame * scale; }

// A body of one solid whose faces are one cylinder and two planes across
// its axis (a rod): the cylinder and its ends with their distances along the
// axis from `from`, the nearer first.
struct Rod {
  TopoDS_Face side, ends[2];
  gp_Cylinder cylinder;
  double along[2];
};

std::optional<Rod> rod_of(const Body& b, const gp_Pnt& from) {
  Rod rod;
  int cylinders = 0, planes = 0, solids = 0;
  for (TopExp_Explorer ex(b.shape(), TopAbs_SOLID); ex.More(); ex.Next()) ++solids;
  if (solids != 1) return std::nullopt;
  gp_Pln pl[2];
  for (TopExp_Explorer ex(b.shape(), TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face f = TopoDS::Face(ex.Current());
    const BRepAdaptor_Surface s(f, Standard_False);
    if (s.GetType() == GeomAbs_Cylinder && cylinders++ == 0) {
      rod.side = f;
      rod.cylinder = s.Cylinder();
    } else if (s.GetType() == GeomAbs_Plane && planes < 2) {
      rod.ends[planes] = f;
      pl[planes++] = s.Plane();
    } else {
      return std::nullopt;
    }
  }
  if (cylinders != 1 || planes != 2) return std::nullopt;
  const gp_Ax1 axis = rod.cylinder.Axis();
  for (int k = 0; k < 2; ++k) {
    if (!pl[k].Axis().IsParallel(axis, kSame)) return std::nullopt;
    rod.along[k] = gp_Vec(from, pl[k].Location()).Dot(gp_Vec(axis.Direction()));
  }
  // The nearer end first.
  if (std::abs(rod.along[1]) < std::abs(rod.along[0])) {
    std::swap(rod.along[0], rod.along[1]);
    std::swap(rod.ends[0], rod.ends[1]);
  }
  return rod;
}

}  // namespace

std::optional<OpResult> unite_spoked_wheel(std::string_view op, const Body& blank, const std::vector<Body>& tools) {
  if (tools.size() != 7 && tools.size() != 8) return std::nullopt;
  const bool gearbox = tools.size() == 8;
  // The rim: one solid of one full torus face.
  TopoDS_Face rim_face;
  int faces = 0, solids = 0;
  for (TopExp_Explorer ex(blank.shape(), TopAbs_SOLID); ex.More(); ex.Next()) ++solids;
  for (TopExp_Explorer ex(blank.shape(), TopAbs_FACE); ex.More(); ex.Next()) rim_face = TopoDS::Face(ex.Current()), ++faces;
  if (solids != 1 || faces != 1) return std::nullopt;
  const BRepAdaptor_Surface rim_surface(rim_face, Standard_False);
  if (rim_surface.GetType() != GeomAbs_Torus) return std::nullopt;
  const gp_Torus torus = rim_surface.Torus();
  const double R = torus.MajorRadius(), r = torus.MinorRadius();
  const gp_Pnt C = torus.Location();
  gp_Dir Z = torus.Axis().Direction();
  // Each spoke's face runs from the stem to the tube (R^2 - 2Rr > 4r^2) with
  // room to spare.
  if (!(R > 3.5 * r)) return std::nullopt;
  std::vector<Rod> spokes;
  // Along the rim's axis: the handwheel's stem, or the gearbox's rod and hub.
  std::optional<Rod> stem, rod, hub;
  for (std::size_t i = 0; i < tools.size(); ++i) {
    std::optional<Rod> found = rod_of(tools[i], C);
    if (!found) return std::nullopt;
    const gp_Ax1 axis = found->cylinder.Axis();
    if (axis.IsParallel(torus.Axis(), kSame)) {
      if (gp_Lin(torus.Axis()).Distance(axis.Location()) > kSame * R) return std::nullopt;
      const double radius = found->cylinder.Radius();
      if (!gearbox) {
        // Along the rim's axis: the top at the spokes' top, the foot below them.
        if (stem || !same(radius, 2 * r, r) || !same(std::abs(found->along[0]), r, R)) return std::nullopt;
        if (found->along[0] * axis.Direction().Dot(Z) < 0) Z.Reverse();
        stem = found;
        continue;
      }
      // From the spokes' axes: the rod up, the hub down.
      if (!same(found->along[0], 0, R)) return std::nullopt;
      std::optional<Rod>& slot = same(radius, r, r) ? rod : same(radius, 2 * r, r) ? hub : stem;
      if (slot || &slot == &stem) return std::nullopt;
      slot = found;
      continue;
    }
    // A spoke: radius r across the axis through the rim's centre, from the
    // centre to the tube's centre circle.
    if (!same(found->cylinder.Radius(), r, r) || !axis.IsNormal(torus.Axis(), kSame) ||
        gp_Lin(axis).Distance(C) > kSame * R)
      return std::nullopt;
    if (!same(found->along[0], 0, R) || !same(std::abs(found->along[1]), R, R)) return std::nullopt;
    spokes.push_back(*found);
  }
  if (spokes.size() != 6) return std::nullopt;
  // The far ends measured along the rim's axis, up being the stem's or rod's top side.
  auto along_z = [&](const Rod& s, int end) {
    return s.along[end] * (s.cylinder.Axis().Direction().Dot(Z) > 0 ? 1 : -1);
  };
  double foot = 0;
  std::optional<double> rod_top;
  if (gearbox) {
    if (!rod || !hub) return std::nullopt;
    if (along_z(*rod, 1) < 0) Z.Reverse();
    rod_top = along_z(*rod, 1);
    foot = along_z(*hub, 1);
    // The rod's top above the spokes and the hub's foot below them.
    if (!(*rod_top > r * (1 + 1e-6)) || !(foot < -r * (1 + 1e-6))) return std::nullopt;
  } else {
    if (!stem) return std::nullopt;
    const double top = along_z(*stem, 0);
    foot = along_z(*stem, 1);
    if (!same(top, r, R) || !(foot < -r * (1 + 1e-6))) return std::nullopt;
  }
  // Spokes 60 degrees apart, the first tool's spoke first.
  auto outward = [&](const Rod& s) {
    const gp_Dir d = s.cylinder.Axis().Direction();
    return s.along[1] > 0 ? d : d.Reversed();
  };
  const gp_Dir X = outward(spokes[0]);
  const gp_Dir Y(gp_Vec(Z) ^ gp_Vec(X));
  int slot_of[6];
  bool taken[6] = {false, false, false, false, false, false};
  for (std::size_t i = 0; i < 6; ++i) {
    const gp_Dir d = outward(spokes[i]);
    double a = std::atan2(gp_Vec(d).Dot(gp_Vec(Y)), gp_Vec(d).Dot(gp_Vec(X)));
    if (a < -kSame) a += 2 * kPi;
    const double k = a / (kPi / 3);
    const long slot = std::lround(k);
    if (std::abs(k - static_cast<double>(slot)) > 1e-7 || slot < 0 || slot > 6) return std::nullopt;
    const int s = static_cast<int>(slot % 6);
    if (taken[s]) return std::nullopt;
    taken[s] = true;
    slot_of[i] = s;
  }
  auto round = [](double v) { return std::round(v * 1e9) / 1e9; };
  Built built;
  try {
    built = build(Wheel{round(R), round(r), round(foot), rod_top ? std::optional<double>(round(*rod_top)) : std::nullopt});
    check_result(op, built.solid);
  } catch (const Standard_Failure&) {
    return std::nullopt;  // the general boolean then tries
  } catch (const host::ActionError&) {
    return std::nullopt;
  }
  gp_Trsf place;
  place.SetTransformation(gp_Ax3(C, Z, X));
  place.Invert();
  const TopoDS_Shape shape = rigid_copy(op, built.solid, place);
  TopTools_IndexedMapOfShape canon, placed;
  TopExp::MapShapes(built.solid, canon);
  TopExp::MapShapes(shape, placed);
  auto put = [&](const TopoDS_Shape& s, TopTools_ListOfShape& out) { out.Append(placed(canon.FindIndex(s))); };
  // The far end of the stem or rod (the top) and of the stem or hub (the foot).
  const Rod& upper = gearbox ? *rod : *stem;
  const Rod& lower = gearbox ? *hub : *stem;
  const int top_end = gearbox ? 1 : 0;
  TopTools_IndexedMapOfShape top_circles, foot_circles;
  TopExp::MapShapes(upper.ends[top_end], TopAbs_EDGE, top_circles);
  TopExp::MapShapes(lower.ends[1], TopAbs_EDGE, foot_circles);
  std::vector<const Body*> inputs{&blank};
  for (const Body& t : tools) inputs.push_back(&t);
  OpResult united = trace(inputs, shape, [&](const TopoDS_Shape& s, TopTools_ListOfShape& out) {
    if (s.IsSame(rim_face)) return put(built.torus, out);
    for (std::size_t i = 0; i < 6; ++i)
      if (s.IsSame(spokes[i].side)) return put(built.spoke[slot_of[i]], out);
    if (s.IsSame(upper.side)) {
      // The handwheel's stem is all the pieces from its foot to its top.
      for (const TopoDS_Face& f : built.stem) put(f, out);
    } else if (gearbox && s.IsSame(hub->side)) {
      put(built.hub, out);
    } else if (s.IsSame(upper.ends[top_end])) {
      put(built.top, out);
    } else if (s.IsSame(lower.ends[1])) {
      put(built.bottom, out);
    } else if (s.ShapeType() == TopAbs_EDGE && top_circles.Contains(s)) {
      // The handwheel stem's top circle is cut where the spokes' holes touch it.
      for (const TopoDS_Edge& e : built.top_edges) put(e, out);
    } else if (s.ShapeType() == TopAbs_EDGE && foot_circles.Contains(s)) {
      put(built.bottom_circle, out);
    }
  });
  // Analysed whole as built, and moved rigidly.
  data(united.body).checked = true;
  // Six equal spokes: a sixth of a turn about the wheel's axis takes it onto itself.
  data(united.body).extras().symmetry = Symmetry{gp_Ax1(C, Z), kPi / 3};
  return united;
}

}  // namespace host::geom::detail
