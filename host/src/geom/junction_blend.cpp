// The blend of the seams where two tubes meet at right angles (a tee), the
// branch ending at the run's axis. OpenCASCADE's fillet cannot roll its ball
// through the two points where cylinders of one radius touch (the fillet
// narrows to nothing there), and walks for minutes where two nearly equal
// radii meet, so the blended body is built face by face: each seam's fillet is
// the tube of the blend radius around the curve of ball centres, between the
// two curves where the ball touches the cylinders. All of it is worked out in
// the junction's own frame (run along x, branch along +y), so the same body
// gives the same blend wherever it stands.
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
// The widest an edge of a built junction may be: its curves are fitted, and
// a fit this far off the exact seam is no blend of it.
constexpr double kWidestEdge = 1e-5;

enum Skin { Outside, Bore };
enum Tube { OfRun, OfBranch };
enum End { RunStart, RunEnd, BranchEnd };

// The junction in its own frame: run along x from x1 to x2, branch along +y
// from the run axis to ytop; radii of the outside and the bore of each tube
// (the run's never the smaller), the blend radius on each skin (0: sharp).
struct Junction {
  double rho[2][2], t[2], x1, x2, ytop;
};

// What the built body's faces and edges are, for the history.
struct Built {
  TopoDS_Shape solid;
  TopoDS_Face run[2], branch[2], end[3];
  TopoDS_Edge circle[2][3], run_line[2], branch_line[2], seam[2][2];
};

// A pcurve through f(u) at the given parameters, parametrised by u itself;
// with the derivatives at its ends when given.
template <class F>
Handle(Geom2d_Curve) curve2d_at(F f, const Handle(TColStd_HArray1OfReal)& par,
                                const std::optional<std::pair<gp_Vec2d, gp_Vec2d>>& ends = std::nullopt) {
  Handle(TColgp_HArray1OfPnt2d) pts = new TColgp_HArray1OfPnt2d(1, par->Length());
  for (int i = 1; i <= par->Length(); ++i) pts->SetValue(i, f(par->Value(i)));
  Geom2dAPI_Interpolate it(pts, par, Standard_False, 1e-12);
  if (ends) it.Load(ends->first, ends->second, Standard_False);
  it.Perform();
  return Handle(Geom2d_Curve)(it.Curve());
}

Handle(TColStd_HArray1OfReal) uniform(int n, double first, double last) {
  Handle(TColStd_HArray1OfReal) p = new TColStd_HArray1OfReal(1, n);
  for (int i = 1; i <= n; ++i) p->SetValue(i, first + (last - first) * (i - 1) / (n - 1));
  return p;
}

// A pcurve through f(u) for u in [u0, u1], parametrised by u itself.
template <class F>
Handle(Geom2d_Curve) curve2d(F f, double u0, double u1) {
  return curve2d_at(f, uniform(129, u0, u1));
}

// The values of phi in [0, pi] at which a seam of two radii that are not one
// is sampled: as densely as 97 across the half turn, and as densely again per
// factor e of the distance from a side, down to beta (the seam's turn at the
// sides, relative to the branch): nearly equal radii meet in a seam that
// turns sharply where the cylinders nearly touch.
Handle(TColStd_HArray1OfReal) seam_nodes(double beta) {
  auto u = [beta](double phi) { return phi + std::asinh(std::sin(phi) / beta); };
  const double half = u(kPi / 2);
  const int steps = static_cast<int>(std::ceil((kAlong - 1) / 2.0 * half / (kPi / 2)));
  auto phi_at = [&](double target) {  // u is increasing on [0, pi/2]
    double lo = 0, hi = kPi / 2;
    for (int i = 0; i < 80; ++i) (u((lo + hi) / 2) < target ? lo : hi) = (lo + hi) / 2;
    return (lo + hi) / 2;
  };
  Handle(TColStd_HArray1OfReal) p = new TColStd_HArray1OfReal(1, 2 * steps + 1);
  for (int i = 0; i <= steps; ++i) {
    const double phi = i == 0 ? 0 : i == steps ? kPi / 2 : phi_at(half * i / steps);
    p->SetValue(1 + i, phi);
    p->SetValue(1 + 2 * steps - i, kPi - phi);
  }
  return p;
}

// The fillet: at each u of pu the circular arc from p[0] to p[2] whose
// tangents meet at p[1] (a rational quadratic, middle weight w), the arcs'
// homogeneous poles interpolated along u (cubic), so that the surface's
// parameters are u and the arc's own.
template <class Arc>
Handle(Geom_BSplineSurface) arc_surface(Arc arc, const Handle(TColStd_HArray1OfReal)& pu) {
  const int n_along = pu->Length();
  Handle(TColgp_HArray1OfPnt) rows[3], weight = new TColgp_HArray1OfPnt(1, n_along);
  for (auto& r : rows) r = new TColgp_HArray1OfPnt(1, n_along);
  for (int i = 1; i <= n_along; ++i) {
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

// The arc of the ball about c from c + t dr to c + t db (unit directions), as
// arc_surface takes it.
void ball_arc(const gp_Vec& c, const gp_Vec& dr, const gp_Vec& db, double t, gp_Pnt (&p)[3], double& w) {
  const double cosine = dr.Dot(db);
  p[0] = gp_Pnt((c + dr * t).XYZ());
  p[1] = gp_Pnt((c + (dr + db) * (t / (1 + cosine))).XYZ());
  p[2] = gp_Pnt((c + db * t).XYZ());
  w = std::sqrt((1 + cosine) / 2);  // cos of half the arc
}

// The fillet face on surface s bounded by the wire, looking out of the body:
// into the ball on the outside, out of it in the bore (the ball's centre at
// the middle of the face is given).
TopoDS_Face fillet_face(const Handle(Geom_BSplineSurface)& s, const TopoDS_Wire& w, const gp_Pnt& ball, int skin) {
  BRep_Builder bb;
  TopoDS_Face f;
  bb.MakeFace(f, s, kEdgeTol);
  bb.Add(f, w);
  double u1, u2, v1, v2;
  s->Bounds(u1, u2, v1, v2);
  gp_Pnt p;
  gp_Vec du, dv;
  s->D1((u1 + u2) / 2, 0.5, p, du, dv);
  const bool into_ball = (du ^ dv).Dot(gp_Vec(p, ball)) > 0;
  if (into_ball != (skin == Outside)) f.Reverse();
  return f;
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

// Where one skin's run and branch meet, per side (x >= 0 first): the curves
// where the ball touches each (the seam itself when sharp), from the side at
// +z to the side at -z, with their pcurves on both cylinders and on the
// fillet faces; the vertex where the two sides meet on the branch at +z, and
// its height.
struct Meeting {
  TopoDS_Edge on_run[2], on_branch[2];
  TopoDS_Vertex low;
  double low_y = 0;
  std::vector<TopoDS_Face> fillets;
};

// Cylinders of one radius rho: the ball's centres lie on the two half
// ellipses q·(±sin th, sin th, cos th), q = rho + t, which cross where the
// cylinders touch; there every curve of the skin ends and a fillet narrows
// to a point.
Meeting touching(double rho, double t, int skin, const TopoDS_Face& run, const TopoDS_Face& branch) {
  BRep_Builder bb;
  Meeting m;
  const double q = rho + t;
  const bool blended = t > 0;
  const TopoDS_Vertex v0 = vertex(gp_Pnt(0, 0, rho)), vpi = vertex(gp_Pnt(0, 0, -rho));
  m.low = v0;
  for (int s = 0; s < 2; ++s) {
    const double sg = s == 0 ? 1 : -1;
    m.on_run[s] = edge(contact_curve(rho, sg * q, rho), v0, -kPi / 2, vpi, kPi / 2);
    m.on_branch[s] = blended ? edge(contact_curve(rho, sg * rho, q), v0, -kPi / 2, vpi, kPi / 2) : m.on_run[s];
    bb.UpdateEdge(m.on_run[s], curve2d([&](double u) { return gp_Pnt2d(kPi - u, sg * q * std::cos(u)); }, -kPi / 2, kPi / 2),
                  run, kEdgeTol);
    if (!blended) continue;
    // The ball of radius t about c(th) = q·(±sin, sin, cos) touches the run
    // and the branch; the fillet is its arc between the two touching points.
    const Handle(Geom_BSplineSurface) surface = arc_surface(
        [&](double th, gp_Pnt(&p)[3], double& w) {
          const double st = std::sin(th), ct = std::cos(th);
          ball_arc(gp_Vec(sg * q * st, q * st, q * ct), gp_Vec(0, -st, -ct), gp_Vec(-sg * st, 0, -ct), t, p, w);
        },
        uniform(kAlong, 0, kPi));
    TopoDS_Face f;
    bb.MakeFace(f, surface, kEdgeTol);
    bb.UpdateEdge(m.on_run[s], line2d(kPi / 2, 0, 1, 0), f, kEdgeTol);
    bb.UpdateEdge(m.on_branch[s], line2d(kPi / 2, 1, 1, 0), f, kEdgeTol);
    m.fillets.push_back(fillet_face(
        surface, wire({m.on_run[s], degenerate(vpi, f, kPi), reversed(m.on_branch[s]), reversed(degenerate(v0, f, 0))}),
        gp_Pnt(sg * q, q, 0), skin));
  }
  bb.UpdateEdge(m.on_branch[0], curve2d([&](double u) { return gp_Pnt2d(u + kPi / 2, q * std::cos(u)); }, -kPi / 2, kPi / 2),
                branch, kEdgeTol);
  bb.UpdateEdge(m.on_branch[1],
                curve2d([&](double u) { return gp_Pnt2d(3 * kPi / 2 - u, q * std::cos(u)); }, -kPi / 2, kPi / 2),
                branch, kEdgeTol);
  return m;
}

// A run of radius a and a narrower branch of radius b: the ball's centres lie
// on the saddle where the cylinders of radius A = a + t and B = b + t cross,
// (±B sin phi, Y, B cos phi) with Y = sqrt(d^2 + B^2 sin^2 phi), d^2 = A^2 - B^2,
// phi in [0, pi]; the two sides meet at phi = 0 and pi, where the fillets of
// both sides share the ball's arc.
Meeting crossing(double a, double b, double t, int skin, const TopoDS_Face& run, const TopoDS_Face& branch) {
  BRep_Builder bb;
  Meeting m;
  const double A = a + t, B = b + t, d = std::sqrt((A - B) * (A + B));
  const Handle(TColStd_HArray1OfReal) nodes = seam_nodes(d / B);
  auto Y = [&](double phi) { return std::hypot(d, B * std::sin(phi)); };
  auto centre = [&](double phi, double sg) { return gp_Vec(sg * B * std::sin(phi), Y(phi), B * std::cos(phi)); };
  // Where the ball (the seam itself when sharp) touches the branch, and the
  // pcurves on the cylinders of where it touches each.
  auto on_branch = [&](double phi, double sg) { return gp_Pnt(sg * b * std::sin(phi), Y(phi), b * std::cos(phi)); };
  auto run_uv = [&](double phi, double sg) {
    return gp_Pnt2d(kPi + std::atan2(B * std::cos(phi), Y(phi)), sg * B * std::sin(phi));
  };
  auto branch_uv = [&](double phi, double sg) { return gp_Pnt2d(sg > 0 ? phi : 2 * kPi - phi, Y(phi)); };
  m.low_y = d;
  if (t > 0) {
    Handle(Geom_BSplineSurface) surfaces[2];
    for (int s = 0; s < 2; ++s) {
      const double sg = s == 0 ? 1 : -1;
      surfaces[s] = arc_surface(
          [&](double phi, gp_Pnt(&p)[3], double& w) {
            const gp_Vec c = centre(phi, sg);
            ball_arc(c, gp_Vec(0, -c.Y(), -c.Z()) / A, gp_Vec(-sg * std::sin(phi), 0, -std::cos(phi)), t, p, w);
          },
          nodes);
    }
    // The ball's arcs at the sides, one edge for both sides' fillets.
    const Handle(Geom_BSplineSurface)& s0 = surfaces[0];
    const TopoDS_Vertex r0 = vertex(s0->Value(0, 0)), b0 = vertex(s0->Value(0, 1)), rpi = vertex(s0->Value(kPi, 0)),
                        bpi = vertex(s0->Value(kPi, 1));
    const TopoDS_Edge side0 = edge(s0->UIso(0), r0, 0, b0, 1), sidepi = edge(s0->UIso(kPi), rpi, 0, bpi, 1);
    m.low = b0;
    for (int s = 0; s < 2; ++s) {
      const double sg = s == 0 ? 1 : -1;
      m.on_run[s] = edge(surfaces[s]->VIso(0), r0, 0, rpi, kPi);
      m.on_branch[s] = edge(surfaces[s]->VIso(1), b0, 0, bpi, kPi);
      TopoDS_Face f;
      bb.MakeFace(f, surfaces[s], kEdgeTol);
      bb.UpdateEdge(m.on_run[s], line2d(0, 0, 1, 0), f, kEdgeTol);
      bb.UpdateEdge(m.on_branch[s], line2d(0, 1, 1, 0), f, kEdgeTol);
      bb.UpdateEdge(side0, line2d(0, 0, 0, 1), f, kEdgeTol);
      bb.UpdateEdge(sidepi, line2d(kPi, 0, 0, 1), f, kEdgeTol);
      const TopoDS_Wire w = wire({m.on_run[s], sidepi, reversed(m.on_branch[s]), reversed(side0)});
      m.fillets.push_back(fillet_face(surfaces[s], w, gp_Pnt(centre(kPi / 2, sg).XYZ()), skin));
    }
  } else {
    const TopoDS_Vertex v0 = vertex(on_branch(0, 1)), vpi = vertex(on_branch(kPi, 1));
    m.low = v0;
    for (int s = 0; s < 2; ++s) {
      const double sg = s == 0 ? 1 : -1;
      Handle(TColgp_HArray1OfPnt) pts = new TColgp_HArray1OfPnt(1, nodes->Length());
      for (int i = 1; i <= nodes->Length(); ++i) pts->SetValue(i, on_branch(nodes->Value(i), sg));
      GeomAPI_Interpolate it(pts, nodes, Standard_False, 1e-15);
      it.Perform();
      m.on_run[s] = m.on_branch[s] = edge(it.Curve(), v0, 0, vpi, kPi);
    }
  }
  for (int s = 0; s < 2; ++s) {
    const double sg = s == 0 ? 1 : -1;
    // Where the sides meet the curve runs square to the run's axis: given so,
    // its u runs one way to the ends, as the wires' check asks (wire_check.cpp).
    const std::pair ends{gp_Vec2d(0, sg * B), gp_Vec2d(0, -sg * B)};
    bb.UpdateEdge(m.on_run[s], curve2d_at([&](double phi) { return run_uv(phi, sg); }, nodes, ends), run, kEdgeTol);
    bb.UpdateEdge(m.on_branch[s], curve2d_at([&](double phi) { return branch_uv(phi, sg); }, nodes), branch, kEdgeTol);
  }
  return m;
}

Built build(const Junction& j) {
  BRep_Builder bb;
  Built out;
  std::vector<TopoDS_Face> faces;
  for (int k : {Outside, Bore}) {
    const double a = j.rho[k][OfRun], b = j.rho[k][OfBranch];
    // Run cylinder, its own seam underneath (-y), away from the junction.
    TopoDS_Face run;
    bb.MakeFace(run, new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, -1, 0)), a),
                kEdgeTol);
    // Branch cylinder, its own seam through the sides' meeting at +z.
    TopoDS_Face branch;
    bb.MakeFace(branch, new Geom_CylindricalSurface(gp_Ax3(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1)), b),
                kEdgeTol);
    const Meeting m = a == b ? touching(a, j.t[k], k, run, branch) : crossing(a, b, j.t[k], k, run, branch);
    faces.insert(faces.end(), m.fillets.begin(), m.fillets.end());
    for (int s = 0; s < 2; ++s) out.seam[k][s] = m.on_run[s];
    const TopoDS_Vertex r1 = vertex(gp_Pnt(j.x1, -a, 0)), r2 = vertex(gp_Pnt(j.x2, -a, 0));
    auto run_circle = [&](double x, const TopoDS_Vertex& v) {
      return edge(new Geom_Circle(gp_Ax2(gp_Pnt(x, 0, 0), gp_Dir(1, 0, 0), gp_Dir(0, -1, 0)), a), v, 0, v, 2 * kPi);
    };
    const TopoDS_Edge c1 = run_circle(j.x1, r1), c2 = run_circle(j.x2, r2);
    const TopoDS_Edge rl = edge(new Geom_Line(gp_Pnt(0, -a, 0), gp_Dir(1, 0, 0)), r1, j.x1, r2, j.x2);
    bb.UpdateEdge(c1, line2d(0, j.x1, 1, 0), run, kEdgeTol);
    bb.UpdateEdge(c2, line2d(0, j.x2, 1, 0), run, kEdgeTol);
    bb.UpdateEdge(rl, line2d(2 * kPi, 0, 0, 1), line2d(0, 0, 0, 1), run, kEdgeTol);
    bb.Add(run, wire({c1, rl, reversed(c2), reversed(rl)}));
    bb.Add(run, wire({reversed(m.on_run[0]), m.on_run[1]}));
    const TopoDS_Vertex top = vertex(gp_Pnt(0, j.ytop, b));
    const TopoDS_Edge ct =
        edge(new Geom_Circle(gp_Ax2(gp_Pnt(0, j.ytop, 0), gp_Dir(0, 1, 0), gp_Dir(0, 0, 1)), b), top, 0, top, 2 * kPi);
    const TopoDS_Edge bl = edge(new Geom_Line(gp_Pnt(0, 0, b), gp_Dir(0, 1, 0)), m.low, m.low_y, top, j.ytop);
    bb.UpdateEdge(ct, line2d(0, j.ytop, 1, 0), branch, kEdgeTol);
    bb.UpdateEdge(bl, line2d(2 * kPi, 0, 0, 1), line2d(0, 0, 0, 1), branch, kEdgeTol);
    bb.Add(branch, wire({m.on_branch[0], reversed(m.on_branch[1]), bl, reversed(ct), reversed(bl)}));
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
  for (int k : {Outside, Bore}) {
    for (int tube : {OfRun, OfBranch}) key.rho[k][tube] = round(j.rho[k][tube]);
    key.t[k] = round(j.t[k]);
  }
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
  for (TopExp_Explorer ex(b.solid, TopAbs_EDGE); ex.More(); ex.Next())
    if (BRep_Tool::Tolerance(TopoDS::Edge(ex.Current())) > kWidestEdge) fail(op, "the fillet does not fit");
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

// Where an element of the body sits in the junction: skin and part; a ledge
// is what a branch bore wider than the run's leaves of its end at the axis.
enum class Role { None, Run, Branch, Ring, Circle, RunLine, BranchLine, Seam, Ledge };
struct Place {
  Role role = Role::None;
  int skin = 0, index = 0;  // index: the ring of a circle or ring face, the side of a seam
  bool operator==(const Place&) const = default;
};

}  // namespace

std::optional<OpResult> blend_junction(std::string_view op, const Body& body, const std::vector<ElemId>& edges,
                                       double radius) {
  // Four cylinders on two axes (outside and bore of each tube) and three
  // ring faces at the tube ends (and the ledges of a branch bore wider than
  // the run's); anything else is no junction.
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
  if (cylinders.size() != 4 || planes.size() < 3) return std::nullopt;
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
  const gp_Dir d0 = cyl(0, 0).axis.Direction(), d1 = cyl(1, 0).axis.Direction();
  if (std::abs(d0.Dot(d1)) > kSame) return std::nullopt;
  // Where the axes meet.
  const gp_Pnt p0 = cyl(0, 0).axis.Location(), p1 = cyl(1, 0).axis.Location();
  const gp_Vec w(p1, p0);
  const double s0 = -w.Dot(d0), s1 = w.Dot(d1);  // perpendicular axes: the closest points directly
  const gp_Pnt o0 = p0.Translated(gp_Vec(d0) * s0), o1 = p1.Translated(gp_Vec(d1) * s1);
  if (o0.Distance(o1) > kSame * scale) return std::nullopt;
  const gp_Pnt O((o0.XYZ() + o1.XYZ()) / 2);
  // The run has a ring at either end, the branch one at its end; a plane
  // through the meeting point is a ledge.
  std::vector<double> along[2];
  int ledges[2] = {0, 0};
  for (const gp_Pln& pl : planes) {
    const gp_Dir n = pl.Axis().Direction();
    const int t = n.IsParallel(d0, kSame) ? 0 : n.IsParallel(d1, kSame) ? 1 : -1;
    if (t < 0) return std::nullopt;
    const double at = gp_Vec(O, pl.Location()).Dot(gp_Vec(t == 0 ? d0 : d1));
    if (std::abs(at) <= kSame * scale) ++ledges[t];
    else along[t].push_back(at);
  }
  const int run = along[0].size() == 2 ? 0 : 1, branch = 1 - run;
  if (along[run].size() != 2 || along[branch].size() != 1 || ledges[run] > 0) return std::nullopt;
  std::sort(along[run].begin(), along[run].end());
  Junction j{};
  for (int k : {Outside, Bore}) {
    j.rho[k][OfRun] = cyl(run, k).radius;
    j.rho[k][OfBranch] = same(cyl(branch, k).radius, j.rho[k][OfRun], scale) ? j.rho[k][OfRun] : cyl(branch, k).radius;
  }
  // The run is never the narrower tube; only a branch bore wider than the
  // run's leaves ledges at the axis (none when narrower than the booleans'
  // fuzzy value).
  if (j.rho[Outside][OfBranch] > j.rho[Outside][OfRun]) return std::nullopt;
  const bool ledged = j.rho[Bore][OfBranch] > j.rho[Bore][OfRun];
  if (ledges[branch] > 0 && !ledged) return std::nullopt;
  j.x1 = along[run][0];
  j.x2 = along[run][1];
  j.ytop = std::abs(along[branch][0]);
  if (!(j.x1 < 0 && j.x2 > 0)) return std::nullopt;
  const gp_Dir runX = cyl(run, 0).axis.Direction();
  const gp_Dir branchY = along[branch][0] > 0 ? cyl(branch, 0).axis.Direction() : cyl(branch, 0).axis.Direction().Reversed();
  // The body must be the sharp junction itself (to the noise of the booleans
  // that made it): the tubes less the half of each crossing inside the run.
  auto tubes = [&](int k) {
    const double a = j.rho[k][OfRun], b = j.rho[k][OfBranch];
    return kPi * (a * a * (j.x2 - j.x1) + b * b * j.ytop) - crossing_volume(a, b);
  };
  const double sharp = tubes(Outside) - tubes(Bore);
  if (std::abs(volume(body) - sharp) > 1e-6 * sharp) return std::nullopt;

  // Each element's place in the junction, from its faces.
  auto face_place = [&](const TopoDS_Shape& f) {
    for (const auto& [face, c] : face_cylinder) {
      if (!face.IsSame(f)) continue;
      Place p;
      if (c < 0) {
        const gp_Pln pl = BRepAdaptor_Surface(face, Standard_False).Plane();
        const gp_Vec to(O, pl.Location());
        if (pl.Axis().Direction().IsParallel(runX, kSame)) {
          p.role = Role::Ring;
          p.index = to.Dot(gp_Vec(runX)) < 0 ? RunStart : RunEnd;
        } else {
          p.role = std::abs(to.Dot(gp_Vec(branchY))) <= kSame * scale ? Role::Ledge : Role::Ring;
          p.index = BranchEnd;
        }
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
    bool on_run = false, on_branch = false, on_ring = false, on_ledge = false;
    int ring = 0, skin = -1;
    for (const Place& a : around) {
      on_run = on_run || a.role == Role::Run;
      on_branch = on_branch || a.role == Role::Branch;
      on_ledge = on_ledge || a.role == Role::Ledge;
      if (a.role == Role::Ring) on_ring = true, ring = a.index;
      else if (a.role == Role::Ledge) skin = Bore;
      else if (a.role != Role::None) skin = a.skin;
    }
    if (skin < 0) return p;
    p.skin = skin;
    if (on_ledge) {
      p.role = Role::Ledge;
    } else if (on_ring) {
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
  // The skins whose seams (or ledges) are given, and whether every given edge
  // is a seam and every seam of such a skin is given.
  bool chosen[2] = {false, false}, whole = true;
  for (ElemId id : edges) {
    const Place p = edge_place(body.element(id));
    if (p.role == Role::Seam || p.role == Role::Ledge) chosen[p.skin] = true;
    whole = whole && p.role == Role::Seam;
  }
  for (int i = 1; i <= edge_faces.Extent(); ++i) {
    const Place p = edge_place(edge_faces.FindKey(i));
    if (p.role == Role::Seam && chosen[p.skin] &&
        std::find(edges.begin(), edges.end(), body.id_of(edge_faces.FindKey(i))) == edges.end())
      whole = false;
  }
  // A blend that is not built here: OpenCASCADE's fillet tries it, unless it
  // would roll through where cylinders of one radius touch (it cannot) or
  // along a ledge, which narrows to nothing at its ends.
  auto elsewhere = [&]() -> std::optional<OpResult> {
    for (int k : {Outside, Bore})
      if (chosen[k] && (j.rho[k][OfRun] == j.rho[k][OfBranch] || (k == Bore && ledged)))
        fail(op, "the fillet does not fit");
    return std::nullopt;
  };
  if (!whole || ledged) return elsewhere();
  // The blend stays within the thicker wall (what a fillet in the bore takes
  // lies within the blend radius of either bore) and short of the tubes' ends.
  const double wall =
      std::max(j.rho[Outside][OfRun] - j.rho[Bore][OfRun], j.rho[Outside][OfBranch] - j.rho[Bore][OfBranch]);
  if (radius > wall * (1 + kSame)) return elsewhere();
  for (int k : {Outside, Bore}) {
    j.t[k] = chosen[k] ? radius : 0;
    if (j.rho[k][OfRun] + j.t[k] >= j.ytop || j.rho[k][OfBranch] + j.t[k] >= std::min(-j.x1, j.x2)) return elsewhere();
  }

  gp_Trsf place;
  place.SetTransformation(gp_Ax3(O, gp_Dir(gp_Vec(runX) ^ gp_Vec(branchY)), runX));
  place.Invert();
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

double crossing_volume(double r1, double r2) {
  // 2 m^2 times the integral of cos^2 sqrt(M^2 - m^2 sin^2) over a half turn:
  // smooth and periodic, so the trapezoid rule is exact to rounding.
  const double m = std::min(r1, r2), M = std::max(r1, r2);
  constexpr int n = 1024;
  double sum = 0;
  for (int i = 0; i < n; ++i) {
    const double c = std::cos(detail::brep::kPi * i / n), s = std::sin(detail::brep::kPi * i / n);
    sum += c * c * std::sqrt(std::max(0.0, M * M - m * m * s * s));
  }
  return 2 * m * m * sum * detail::brep::kPi / n;
}

void forget_kept_junctions() {
  const std::lock_guard<std::mutex> lock(detail::kept_mutex);
  detail::kept_junctions.clear();
}

}  // namespace host::geom
