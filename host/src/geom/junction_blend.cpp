// The blend of the seams where two tubes of one diameter meet at right angles
// (an equal tee). OpenCASCADE's fillet cannot roll its ball through the two
// points where the cylinders touch (the fillet narrows to nothing there), so
// the blended body is built face by face: each seam's fillet is the tube of
// the blend radius around the curve of ball centres, between the two curves
// where the ball touches the cylinders. All of it is worked out in the
// junction's own frame (run along x, branch along +y), so the same body gives
// the same blend wherever it stands.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Geom2dAPI_Interpolate.hxx>
#include <Geom2d_BSplineCurve.hxx>
#include <Geom2d_Line.hxx>
#include <GeomAPI_Interpolate.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <Geom_Circle.hxx>
#include <Geom_CylindricalSurface.hxx>
#include <Geom_Ellipse.hxx>
#include <Geom_Line.hxx>
#include <Geom_Plane.hxx>
#include <TColStd_HArray1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <TColgp_HArray1OfPnt.hxx>
#include <TColgp_HArray1OfPnt2d.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <TopoDS_Solid.hxx>
#include <TopoDS_Wire.hxx>

#include "host/geom/inquiry.hpp"
#include "brep_build.hpp"
#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

using namespace brep;

// Relative: two radii are one, two axes at right angles and meeting.
constexpr double kSame = 1e-9;
// Arcs of the fillet along the seam: the surface then lies within two
// millionths of the blend radius of its distance from the ball centres.
constexpr int kAlong = 97;

enum Skin { Outside, Bore };
enum End { RunStart, RunEnd, BranchEnd };

// The junction in its own frame: run along x from x1 to x2, branch along +y
// from the run axis to ytop; radii of the outside and the bore, the blend
// radius on each (0: sharp).
struct Junction {
  double rho[2], t[2], x1, x2, ytop;
};

// What the built body's faces and edges are, for the history.
struct Built {
  TopoDS_Shape solid;
  TopoDS_Face run[2], branch[2], end[3];
  TopoDS_Edge circle[2][3], run_line[2], branch_line[2], seam[2][2];
};

// A pcurve through f(u), parametrised by u itself.
template <class F>
Handle(Geom2d_Curve) curve2d(F f, double u0, double u1) {
  constexpr int n = 129;
  Handle(TColgp_HArray1OfPnt2d) pts = new TColgp_HArray1OfPnt2d(1, n);
  Handle(TColStd_HArray1OfReal) par = new TColStd_HArray1OfReal(1, n);
  for (int i = 1; i <= n; ++i) {
    const double u = u0 + (u1 - u0) * (i - 1) / (n - 1);
    pts->SetValue(i, f(u));
    par->SetValue(i, u);
  }
  Geom2dAPI_Interpolate it(pts, par, Standard_False, 1e-12);
  it.Perform();
  return Handle(Geom2d_Curve)(it.Curve());
}

Handle(TColStd_HArray1OfReal) uniform(int n, double last) {
  Handle(TColStd_HArray1OfReal) p = new TColStd_HArray1OfReal(1, n);
  for (int i = 1; i <= n; ++i) p->SetValue(i, last * (i - 1) / (n - 1));
  return p;
}

// The fillet: at each u in [0, pi] the circular arc from p[0] to p[2] whose
// tangents meet at p[1] (a rational quadratic, middle weight w), the arcs'
// homogeneous poles interpolated along u (cubic, u uniform), so that the
// surface's parameters are u and the arc's own.
template <class Arc>
Handle(Geom_BSplineSurface) arc_surface(Arc arc) {
  const Handle(TColStd_HArray1OfReal) pu = uniform(kAlong, kPi);
  Handle(TColgp_HArray1OfPnt) rows[3], weight = new TColgp_HArray1OfPnt(1, kAlong);
  for (auto& r : rows) r = new TColgp_HArray1OfPnt(1, kAlong);
  for (int i = 1; i <= kAlong; ++i) {
    gp_Pnt p[3];
    double w = 1;
    arc(pu->Value(i), p, w);
    rows[0]->SetValue(i, p[0]);
    rows[1]->SetValue(i, gp_Pnt(p[1].XYZ() * w));
    rows[2]->SetValue(i, p[2]);
    weight->SetValue(i, gp_Pnt(w, 0, 0));
  }
  auto along = [&](const Handle(TColgp_HArray1OfPnt)& pts) {
    GeomAPI_Interpolate it(pts, pu, Standard_False, 1e-15);
    it.Perform();
    return it.Curve();
  };
  const Handle(Geom_BSplineCurve) c[3] = {along(rows[0]), along(rows[1]), along(rows[2])}, cw = along(weight);
  const int n = c[0]->NbPoles();
  TColgp_Array2OfPnt poles(1, n, 1, 3);
  TColStd_Array2OfReal weights(1, n, 1, 3);
  for (int i = 1; i <= n; ++i) {
    const double w = cw->Pole(i).X();
    poles(i, 1) = c[0]->Pole(i);
    poles(i, 2) = gp_Pnt(c[1]->Pole(i).XYZ() / w);
    poles(i, 3) = c[2]->Pole(i);
    weights(i, 1) = weights(i, 3) = 1;
    weights(i, 2) = w;
  }
  TColStd_Array1OfReal uk(1, c[0]->NbKnots()), vk(1, 2);
  TColStd_Array1OfInteger um(1, c[0]->NbKnots()), vm(1, 2);
  c[0]->Knots(uk);
  c[0]->Multiplicities(um);
  vk(1) = 0;
  vk(2) = 1;
  vm(1) = vm(2) = 3;
  return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, c[0]->Degree(), 2);
}

TopoDS_Edge degenerate(const TopoDS_Vertex& v, const TopoDS_Face& f, double u) {
  BRep_Builder bb;
  TopoDS_Edge e;
  bb.MakeEdge(e);
  bb.Degenerated(e, Standard_True);
  bb.Add(e, v.Oriented(TopAbs_FORWARD));
  bb.Add(e, v.Oriented(TopAbs_REVERSED));
  bb.UpdateEdge(e, line2d(u, 0, 0, 1), f, kEdgeTol);
  bb.Range(e, 0, 1);
  return e;
}

// The curve where a ball touches a cylinder: cos(th)·rho·z + sin(th)·(wx, wy, 0)
// for th in [0, pi], an ellipse whose own parameter is th - pi/2.
Handle(Geom_Curve) contact_curve(double rho, double wx, double wy) {
  const gp_Vec w(wx, wy, 0);
  const gp_Dir vx(w), vy(0, 0, -1);
  return new Geom_Ellipse(gp_Ax2(gp_Pnt(0, 0, 0), gp_Dir(gp_Vec(vx) ^ gp_Vec(vy)), vx), w.Magnitude(), rho);
}

Built build(const Junction& j) {
  BRep_Builder bb;
  Built out;
  std::vector<TopoDS_Face> faces;
  for (int k : {Outside, Bore}) {
    const double rho = j.rho[k], t = j.t[k], q = rho + t;
    const bool blended = t > 0;
    // The two points where the cylinders touch: every curve of the skin ends there.
    const TopoDS_Vertex v0 = vertex(gp_Pnt(0, 0, rho)), vpi = vertex(gp_Pnt(0, 0, -rho));
    TopoDS_Edge on_run[2], on_branch[2];
    for (int s = 0; s < 2; ++s) {
      const double sg = s == 0 ? 1 : -1;
      on_run[s] = edge(contact_curve(rho, sg * q, rho), v0, -kPi / 2, vpi, kPi / 2);
      on_branch[s] = blended ? edge(contact_curve(rho, sg * rho, q), v0, -kPi / 2, vpi, kPi / 2) : on_run[s];
      out.seam[k][s] = on_run[s];
      if (!blended) continue;
      // The ball of radius t about c(th) = q·(±sin, sin, cos) touches the run
      // and the branch; the fillet is its arc between the two touching points.
      const Handle(Geom_BSplineSurface) surface = arc_surface([&](double th, gp_Pnt(&p)[3], double& w) {
        const double st = std::sin(th), ct = std::cos(th);
        const gp_Vec c(sg * q * st, q * st, q * ct), dr(0, -st, -ct), db(-sg * st, 0, -ct);
        const double cosine = dr.Dot(db);
        p[0] = gp_Pnt((c + dr * t).XYZ());
        p[1] = gp_Pnt((c + (dr + db) * (t / (1 + cosine))).XYZ());
        p[2] = gp_Pnt((c + db * t).XYZ());
        w = std::sqrt((1 + cosine) / 2);  // cos of half the arc
      });
      TopoDS_Face f;
      bb.MakeFace(f, surface, kEdgeTol);
      bb.UpdateEdge(on_run[s], line2d(kPi / 2, 0, 1, 0), f, kEdgeTol);
      bb.UpdateEdge(on_branch[s], line2d(kPi / 2, 1, 1, 0), f, kEdgeTol);
      bb.Add(f, wire({on_run[s], degenerate(vpi, f, kPi), reversed(on_branch[s]), reversed(degenerate(v0, f, 0))}));
      // Outward: into the ball on the outside, out of it in the bore.
      gp_Pnt p;
      gp_Vec du, dv;
      surface->D1(kPi / 2, 0.5, p, du, dv);
      const bool into_ball = (du ^ dv).Dot(gp_Vec(p, gp_Pnt(sg * q, q, 0))) > 0;
      if (into_ball != (k == Outside)) f.Reverse();
      faces.push_back(f);
    }
    // Run cylinder, its own seam underneath (-y), away from the junction.
    TopoDS_Face run;
    bb.MakeFace(run, new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, -1, 0)), rho),
                kEdgeTol);
    const TopoDS_Vertex r1 = vertex(gp_Pnt(j.x1, -rho, 0)), r2 = vertex(gp_Pnt(j.x2, -rho, 0));
    auto run_circle = [&](double x, const TopoDS_Vertex& v) {
      return edge(new Geom_Circle(gp_Ax2(gp_Pnt(x, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, -1, 0)), rho), v, 0, v, 2 * kPi);
    };
    const TopoDS_Edge c1 = run_circle(j.x1, r1), c2 = run_circle(j.x2, r2);
    const TopoDS_Edge rl = edge(new Geom_Line(gp_Pnt(0, -rho, 0), gp_Dir(1, 0, 0)), r1, j.x1, r2, j.x2);
    bb.UpdateEdge(c1, line2d(0, j.x1, 1, 0), run, kEdgeTol);
    bb.UpdateEdge(c2, line2d(0, j.x2, 1, 0), run, kEdgeTol);
    bb.UpdateEdge(rl, line2d(2 * kPi, 0, 0, 1), line2d(0, 0, 0, 1), run, kEdgeTol);
    for (int s = 0; s < 2; ++s) {
      const double sg = s == 0 ? 1 : -1;
      bb.UpdateEdge(on_run[s], curve2d([&](double u) { return gp_Pnt2d(kPi - u, sg * q * std::cos(u)); }, -kPi / 2, kPi / 2),
                    run, kEdgeTol);
    }
    bb.Add(run, wire({c1, rl, reversed(c2), reversed(rl)}));
    bb.Add(run, wire({reversed(on_run[0]), on_run[1]}));
    // Branch cylinder, its own seam through the touching point at +z.
    TopoDS_Face branch;
    bb.MakeFace(branch, new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1)), rho),
                kEdgeTol);
    const TopoDS_Vertex top = vertex(gp_Pnt(0, j.ytop, rho));
    const TopoDS_Edge ct =
        edge(new Geom_Circle(gp_Ax2(gp_Pnt(0, j.ytop, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1)), rho), top, 0, top, 2 * kPi);
    const TopoDS_Edge bl = edge(new Geom_Line(gp_Pnt(0, 0, rho), gp_Dir(0, 1, 0)), v0, 0, top, j.ytop);
    bb.UpdateEdge(ct, line2d(0, j.ytop, 1, 0), branch, kEdgeTol);
    bb.UpdateEdge(bl, line2d(2 * kPi, 0, 0, 1), line2d(0, 0, 0, 1), branch, kEdgeTol);
    bb.UpdateEdge(on_branch[0], curve2d([&](double u) { return gp_Pnt2d(u + kPi / 2, q * std::cos(u)); }, -kPi / 2, kPi / 2),
                  branch, kEdgeTol);
    bb.UpdateEdge(on_branch[1],
                  curve2d([&](double u) { return gp_Pnt2d(3 * kPi / 2 - u, q * std::cos(u)); }, -kPi / 2, kPi / 2),
                  branch, kEdgeTol);
    bb.Add(branch, wire({on_branch[0], reversed(on_branch[1]), bl, reversed(ct), reversed(bl)}));
    // The bore's faces look towards the axis.
    if (k == Bore) {
      run.Reverse();
      branch.Reverse();
    }
    faces.push_back(run);
    faces.push_back(branch);
    out.run[k] = run;
    out.branch[k] = branch;
    out.circle[k][RunStart] = c1;
    out.circle[k][RunEnd] = c2;
    out.circle[k][BranchEnd] = ct;
    out.run_line[k] = rl;
    out.branch_line[k] = bl;
  }
  // The ring faces at the tube ends, looking out along the axes.
  struct Ring {
    gp_Pnt o;
    gp_Dir n, x;
  };
  const Ring rings[3] = {{gp_Pnt(j.x1, 0, 0), gp_Dir(-1, 0, 0), gp_Dir(0, -1, 0)},
                         {gp_Pnt(j.x2, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, -1, 0)},
                         {gp_Pnt(0, j.ytop, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1)}};
  for (int e : {RunStart, RunEnd, BranchEnd}) {
    TopoDS_Face f;
    bb.MakeFace(f, new Geom_Plane(gp_Ax3(rings[e].o, rings[e].n, rings[e].x)), kEdgeTol);
    const TopoDS_Edge &outer = out.circle[Outside][e], &inner = out.circle[Bore][e];
    const bool along = e != RunStart;  // the circles run counter-clockwise about +x and +y
    bb.Add(f, wire({along ? TopoDS_Shape(outer) : reversed(outer)}));
    bb.Add(f, wire({along ? reversed(inner) : TopoDS_Shape(inner)}));
    BRepLib::BuildPCurveForEdgeOnPlane(outer, f);
    BRepLib::BuildPCurveForEdgeOnPlane(inner, f);
    faces.push_back(f);
    out.end[e] = f;
  }
  out.solid = closed_solid(faces);
  return out;
}

// A plant holds many tees of a size: a junction built before (to 1e-9 mm,
// which also makes it the same wherever it stands) is its first build, checked
// then, moved into place.
std::mutex kept_mutex;
std::deque<std::pair<Junction, Built>> kept_junctions;

Built built_for(std::string_view op, const Junction& j) {
  auto& mutex = kept_mutex;
  auto& kept = kept_junctions;
  constexpr std::size_t kKept = 16;
  auto round = [](double v) { return std::round(v * 1e9) / 1e9; };
  Junction key{};
  for (int k : {Outside, Bore}) key.rho[k] = round(j.rho[k]), key.t[k] = round(j.t[k]);
  key.x1 = round(j.x1);
  key.x2 = round(j.x2);
  key.ytop = round(j.ytop);
  auto same_key = [&](const Junction& o) {
    return std::memcmp(o.rho, key.rho, sizeof key.rho) == 0 && std::memcmp(o.t, key.t, sizeof key.t) == 0 &&
           o.x1 == key.x1 && o.x2 == key.x2 && o.ytop == key.ytop;
  };
  {
    const std::lock_guard<std::mutex> lock(mutex);
    for (const auto& [k, b] : kept)
      if (same_key(k)) return b;
  }
  Built b = build(key);
  check_result(op, b.solid);
  const std::lock_guard<std::mutex> lock(mutex);
  if (kept.size() == kKept) kept.pop_front();
  kept.emplace_back(key, b);
  return b;
}

bool same(double a, double b, double scale) { return std::abs(a - b) <= kSame * scale; }

struct Cylinder {
  gp_Ax1 axis;
  double radius;
};

// Where an element of the body sits in the junction: skin and part.
enum class Role { None, Run, Branch, Ring, Circle, RunLine, BranchLine, Seam };
struct Place {
  Role role = Role::None;
  int skin = 0, index = 0;  // index: the ring of a circle or ring face, the side of a seam
  bool operator==(const Place&) const = default;
};

}  // namespace

std::optional<OpResult> blend_equal_junction(std::string_view op, const Body& body, const std::vector<ElemId>& edges,
                                             double radius) {
  // Four cylinders on two axes (outside and bore of each tube) and three
  // ring faces at the tube ends; anything else is no equal junction.
  std::vector<Cylinder> cylinders;
  std::vector<gp_Pln> planes;
  std::vector<std::pair<TopoDS_Face, int>> face_cylinder;  // -1: a plane
  double scale = 0;
  for (TopExp_Explorer ex(body.shape(), TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face f = TopoDS::Face(ex.Current());
    const BRepAdaptor_Surface s(f, Standard_False);
    if (s.GetType() == GeomAbs_Plane) {
      planes.push_back(s.Plane());
      face_cylinder.emplace_back(f, -1);
      continue;
    }
    if (s.GetType() != GeomAbs_Cylinder) return std::nullopt;
    const gp_Cylinder c = s.Cylinder();
    scale = std::max(scale, c.Radius());
    int found = -1;
    for (std::size_t i = 0; i < cylinders.size(); ++i)
      if (same(cylinders[i].radius, c.Radius(), c.Radius()) && cylinders[i].axis.IsParallel(c.Axis(), kSame) &&
          gp_Lin(cylinders[i].axis).Distance(c.Location()) <= kSame * c.Radius())
        found = static_cast<int>(i);
    if (found < 0) {
      found = static_cast<int>(cylinders.size());
      cylinders.push_back({c.Axis(), c.Radius()});
    }
    face_cylinder.emplace_back(f, found);
  }
  if (cylinders.size() != 4 || planes.size() != 3) return std::nullopt;
  // Pair the cylinders by axis: [tube][outside, bore].
  int tube[2][2] = {{0, -1}, {-1, -1}};
  for (int i = 1; i < 4; ++i) {
    const bool coaxial = cylinders[static_cast<std::size_t>(i)].axis.IsParallel(cylinders[0].axis, kSame) &&
                         gp_Lin(cylinders[0].axis).Distance(cylinders[static_cast<std::size_t>(i)].axis.Location()) <=
                             kSame * scale;
    int* slot = coaxial ? tube[0] : tube[1];
    if (slot[0] < 0) slot[0] = i;
    else if (slot[1] < 0) slot[1] = i;
    else return std::nullopt;
  }
  if (tube[0][1] < 0 || tube[1][1] < 0) return std::nullopt;
  for (auto& t : tube)
    if (cylinders[static_cast<std::size_t>(t[0])].radius < cylinders[static_cast<std::size_t>(t[1])].radius)
      std::swap(t[0], t[1]);
  auto cyl = [&](int t, int k) -> const Cylinder& { return cylinders[static_cast<std::size_t>(tube[t][k])]; };
  if (!same(cyl(0, 0).radius, cyl(1, 0).radius, scale) || !same(cyl(0, 1).radius, cyl(1, 1).radius, scale))
    return std::nullopt;
  const gp_Dir d0 = cyl(0, 0).axis.Direction(), d1 = cyl(1, 0).axis.Direction();
  if (std::abs(d0.Dot(d1)) > kSame) return std::nullopt;
  // Where the axes meet.
  const gp_Pnt p0 = cyl(0, 0).axis.Location(), p1 = cyl(1, 0).axis.Location();
  const gp_Vec w(p1, p0);
  const double s0 = -w.Dot(d0), s1 = w.Dot(d1);  // perpendicular axes: the closest points directly
  const gp_Pnt o0 = p0.Translated(gp_Vec(d0) * s0), o1 = p1.Translated(gp_Vec(d1) * s1);
  if (o0.Distance(o1) > kSame * scale) return std::nullopt;
  const gp_Pnt O((o0.XYZ() + o1.XYZ()) / 2);
  // The run has a ring at either end, the branch one at its end.
  std::vector<double> along[2];
  for (const gp_Pln& pl : planes) {
    const gp_Dir n = pl.Axis().Direction();
    const int t = n.IsParallel(d0, kSame) ? 0 : n.IsParallel(d1, kSame) ? 1 : -1;
    if (t < 0) return std::nullopt;
    along[t].push_back(gp_Vec(O, pl.Location()).Dot(gp_Vec(t == 0 ? d0 : d1)));
  }
  const int run = along[0].size() == 2 ? 0 : 1, branch = 1 - run;
  if (along[run].size() != 2 || along[branch].size() != 1) return std::nullopt;
  std::sort(along[run].begin(), along[run].end());
  Junction j{};
  j.rho[Outside] = cyl(run, 0).radius;
  j.rho[Bore] = cyl(run, 1).radius;
  j.x1 = along[run][0];
  j.x2 = along[run][1];
  j.ytop = std::abs(along[branch][0]);
  if (!(j.x1 < 0 && j.x2 > 0)) return std::nullopt;
  const gp_Dir runX = cyl(run, 0).axis.Direction();
  const gp_Dir branchY = along[branch][0] > 0 ? cyl(branch, 0).axis.Direction() : cyl(branch, 0).axis.Direction().Reversed();

  // Each element's place in the junction, from its faces.
  auto face_place = [&](const TopoDS_Shape& f) {
    for (const auto& [face, c] : face_cylinder) {
      if (!face.IsSame(f)) continue;
      Place p;
      if (c < 0) {
        const gp_Pln pl = BRepAdaptor_Surface(face, Standard_False).Plane();
        const gp_Vec to(O, pl.Location());
        p.role = Role::Ring;
        p.index = pl.Axis().Direction().IsParallel(runX, kSame) ? (to.Dot(gp_Vec(runX)) < 0 ? RunStart : RunEnd)
                                                                : BranchEnd;
        return p;
      }
      for (int t = 0; t < 2; ++t)
        for (int k = 0; k < 2; ++k)
          if (tube[t][k] == c) {
            p.role = t == run ? Role::Run : Role::Branch;
            p.skin = k;
          }
      return p;
    }
    return Place{};
  };
  TopTools_IndexedDataMapOfShapeListOfShape edge_faces;
  TopExp::MapShapesAndAncestors(body.shape(), TopAbs_EDGE, TopAbs_FACE, edge_faces);
  auto edge_place = [&](const TopoDS_Shape& e) {
    Place p;
    const int at = edge_faces.FindIndex(e);
    if (at == 0) return p;
    std::vector<Place> around;
    for (const auto& f : edge_faces(at)) around.push_back(face_place(f));
    bool on_run = false, on_branch = false, on_ring = false;
    int ring = 0, skin = -1;
    for (const Place& a : around) {
      on_run = on_run || a.role == Role::Run;
      on_branch = on_branch || a.role == Role::Branch;
      if (a.role == Role::Ring) on_ring = true, ring = a.index;
      else if (a.role != Role::None) skin = a.skin;
    }
    if (skin < 0) return p;
    p.skin = skin;
    if (on_ring) {
      p.role = Role::Circle;
      p.index = ring;
    } else if (on_run && on_branch) {
      p.role = Role::Seam;
      const BRepAdaptor_Curve c(TopoDS::Edge(e));
      const gp_Pnt mid = c.Value((c.FirstParameter() + c.LastParameter()) / 2);
      p.index = gp_Vec(O, mid).Dot(gp_Vec(runX)) >= 0 ? 0 : 1;
    } else if (on_run) p.role = Role::RunLine;
    else if (on_branch) p.role = Role::BranchLine;
    return p;
  };
  // The blend covers whole skins: every seam of a skin or none of it.
  bool chosen[2] = {false, false};
  for (ElemId id : edges) {
    const Place p = edge_place(body.element(id));
    if (p.role != Role::Seam) return std::nullopt;
    chosen[p.skin] = true;
  }
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const Place p = edge_place(edge_faces.FindKey(i));
    if (p.role == Role::Seam && chosen[p.skin] &&
        std::find(edges.begin(), edges.end(), body.id_of(edge_faces.FindKey(i))) == edges.end())
      return std::nullopt;
  }
  // The blend stays within the wall and the tubes.
  const double wall = j.rho[Outside] - j.rho[Bore];
  if (radius > wall * (1 + kSame)) return std::nullopt;
  for (int k : {Outside, Bore}) {
    j.t[k] = chosen[k] ? radius : 0;
    const double reach = j.rho[k] + j.t[k];
    if (reach >= std::min({-j.x1, j.x2, j.ytop})) return std::nullopt;
  }

  gp_Trsf place;
  place.SetTransformation(gp_Ax3(O, gp_Dir(gp_Vec(runX) ^ gp_Vec(branchY)), runX));
  place.Invert();
  // The body must be the sharp junction itself (to the noise of the booleans
  // that made it): the tubes less the half of each crossing inside the run.
  const double R = j.rho[Outside], a = j.rho[Bore];
  const double sharp = kPi * (R * R - a * a) * (j.x2 - j.x1 + j.ytop) - 8 * (R * R * R - a * a * a) / 3;
  if (std::abs(volume(body) - sharp) > 1e-6 * sharp) return std::nullopt;

  const Built built = built_for(op, j);
  const TopoDS_Shape shape = rigid_copy(op, built.solid, place);
  // The history: each element to the element of the same place.
  TopTools_IndexedMapOfShape canon_faces, canon_edges, placed_faces, placed_edges;
  TopExp::MapShapes(built.solid, TopAbs_FACE, canon_faces);
  TopExp::MapShapes(built.solid, TopAbs_EDGE, canon_edges);
  TopExp::MapShapes(shape, TopAbs_FACE, placed_faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, placed_edges);
  auto placed = [&](const TopoDS_Shape& s) -> TopoDS_Shape {
    if (s.ShapeType() == TopAbs_FACE) return placed_faces(canon_faces.FindIndex(s));
    return placed_edges(canon_edges.FindIndex(s));
  };
  return trace({&body}, shape, [&](const TopoDS_Shape& s, TopTools_ListOfShape& out) {
    if (s.ShapeType() == TopAbs_FACE) {
      const Place p = face_place(s);
      if (p.role == Role::Run) out.Append(placed(built.run[p.skin]));
      else if (p.role == Role::Branch) out.Append(placed(built.branch[p.skin]));
      else if (p.role == Role::Ring) out.Append(placed(built.end[p.index]));
    } else if (s.ShapeType() == TopAbs_EDGE) {
      const Place p = edge_place(s);
      if (p.role == Role::Circle) out.Append(placed(built.circle[p.skin][p.index]));
      else if (p.role == Role::RunLine) out.Append(placed(built.run_line[p.skin]));
      else if (p.role == Role::BranchLine) out.Append(placed(built.branch_line[p.skin]));
      else if (p.role == Role::Seam && !chosen[p.skin]) out.Append(placed(built.seam[p.skin][p.index]));
    }
  });
}

}  // namespace host::geom::detail

namespace host::geom {

void forget_kept_junctions() {
  const std::lock_guard<std::mutex> lock(detail::kept_mutex);
  detail::kept_junctions.clear();
}

}  // namespace host::geom
