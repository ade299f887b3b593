// Triangles of pipes and fittings without the general mesher: faces that are
// whole parameter rectangles of cylinders, cones, tori and turned circles,
// and planes bounded by whole circles, are gridded directly.
#include "grid_mesh.hpp"

#include <algorithm>
#include <cmath>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <Geom2d_Line.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Wire.hxx>
#include <gp_Cone.hxx>
#include <gp_Cylinder.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Torus.hxx>

#include "host/geom/curves.hpp"
#include "mesh.hpp"

namespace host::view {

namespace {

// Segments of an arc: within the angular deflection (as the mesher counts it,
// half the angle per segment) and the linear deflection.
// 0 when the arc is not one a part can have (beyond a turn, not finite).
int segments(double sweep, double radius, double deflection) {
  if (!(sweep > 0 && sweep <= 2 * M_PI + 1e-9) || !std::isfinite(radius) || !(deflection > 0)) return 0;
  double n = std::ceil(sweep / (kAngularDeflection / 2) - 1e-9);
  if (radius > deflection) n = std::max(n, std::ceil(sweep / (2 * std::acos(1 - deflection / radius)) - 1e-9));
  return n <= 4096 ? std::max(1, static_cast<int>(n)) : 0;
}

// The face's parameter rectangle when its one wire runs along it: every edge
// an iso line on the rectangle's border.
bool uv_rectangle(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1) {
  int wires = 0;
  for (TopoDS_Iterator it(face); it.More(); it.Next()) ++wires;
  if (wires != 1) return false;
  struct Iso {
    gp_Pnt2d a, b;
  };
  std::vector<Iso> isos;
  u0 = v0 = HUGE_VAL;
  u1 = v1 = -HUGE_VAL;
  for (TopExp_Explorer e(face, TopAbs_EDGE); e.More(); e.Next()) {
    const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
    if (BRep_Tool::Degenerated(edge)) return false;
    double first = 0, last = 0;
    const Handle(Geom2d_Curve) c = geom::untrimmed(BRep_Tool::CurveOnSurface(edge, face, first, last));
    if (c.IsNull() || !c->IsKind(STANDARD_TYPE(Geom2d_Line))) return false;
    const Iso iso{c->Value(first), c->Value(last)};
    for (const gp_Pnt2d& p : {iso.a, iso.b}) {
      u0 = std::min(u0, p.X());
      u1 = std::max(u1, p.X());
      v0 = std::min(v0, p.Y());
      v1 = std::max(v1, p.Y());
    }
    isos.push_back(iso);
  }
  const double tol = 1e-9 * std::max({1.0, std::abs(u0), std::abs(u1), std::abs(v0), std::abs(v1)});
  if (isos.empty() || !std::isfinite(u1 - u0) || !std::isfinite(v1 - v0) || u1 - u0 <= tol || v1 - v0 <= tol) return false;
  auto near = [&](double x, double y) { return std::abs(x - y) <= tol; };
  return std::all_of(isos.begin(), isos.end(), [&](const Iso& i) {
    const bool along_u = near(i.a.Y(), i.b.Y()) && (near(i.a.Y(), v0) || near(i.a.Y(), v1));
    const bool along_v = near(i.a.X(), i.b.X()) && (near(i.a.X(), u0) || near(i.a.X(), u1));
    return along_u || along_v;
  });
}

void add_node(Triangles& t, const gp_Pnt& p, const gp_Dir& n) {
  t.positions.insert(t.positions.end(), {p.X(), p.Y(), p.Z()});
  t.normals.insert(t.normals.end(), {static_cast<float>(n.X()), static_cast<float>(n.Y()), static_cast<float>(n.Z())});
}

// A cylinder, cone, torus or turned circle face over its whole rectangle: a grid of nodes
// on the surface with its normals, one row along a straight direction.
bool grid_face(const TopoDS_Face& face, const BRepAdaptor_Surface& s, double deflection, Triangles& t) {
  double u0 = 0, u1 = 0, v0 = 0, v1 = 0;
  if (!uv_rectangle(face, u0, u1, v0, v1)) return false;
  int nu = 1, nv = 1;
  switch (s.GetType()) {
    case GeomAbs_Cylinder:
      nu = segments(u1 - u0, s.Cylinder().Radius(), deflection);
      break;
    case GeomAbs_Cone: {
      const gp_Cone cone = s.Cone();
      const double r = std::max(std::abs(cone.RefRadius() + v0 * std::sin(cone.SemiAngle())),
                                std::abs(cone.RefRadius() + v1 * std::sin(cone.SemiAngle())));
      nu = segments(u1 - u0, r, deflection);
      break;
    }
    case GeomAbs_Torus: {
      const gp_Torus torus = s.Torus();
      nu = segments(u1 - u0, torus.MajorRadius() + torus.MinorRadius(), deflection);
      nv = segments(v1 - v0, torus.MinorRadius(), deflection);
      break;
    }
    case GeomAbs_SurfaceOfRevolution: {
      // An elbow's wall: a circle turned about an axis in its plane.
      if (s.BasisCurve()->GetType() != GeomAbs_Circle) return false;
      const gp_Circ circle = s.BasisCurve()->Circle();
      if (!s.AxeOfRevolution().Direction().IsNormal(circle.Axis().Direction(), 1e-9)) return false;
      nu = segments(u1 - u0, gp_Lin(s.AxeOfRevolution()).Distance(circle.Location()) + circle.Radius(), deflection);
      nv = segments(v1 - v0, circle.Radius(), deflection);
      break;
    }
    default:
      return false;
  }
  // Turns beyond a whole one (a crafted file's) go to the mesher, which refuses them.
  if (nu == 0 || nv == 0) return false;
  const bool reversed = face.Orientation() == TopAbs_REVERSED;
  const auto first = static_cast<std::uint32_t>(t.positions.size() / 3);
  for (int j = 0; j <= nv; ++j)
    for (int i = 0; i <= nu; ++i) {
      const double u = i == nu ? u1 : u0 + (u1 - u0) * i / nu, v = j == nv ? v1 : v0 + (v1 - v0) * j / nv;
      gp_Pnt p;
      gp_Vec du, dv;
      s.D1(u, v, p, du, dv);
      const gp_Vec n = du.Crossed(dv);
      if (n.Magnitude() <= 1e-12) return false;
      add_node(t, p, reversed ? gp_Dir(n.Reversed()) : gp_Dir(n));
    }
  const auto at = [&](int i, int j) { return first + static_cast<std::uint32_t>(j * (nu + 1) + i); };
  for (int j = 0; j < nv; ++j)
    for (int i = 0; i < nu; ++i) {
      const std::uint32_t a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      if (reversed)
        t.indices.insert(t.indices.end(), {a, c, b, a, d, c});
      else
        t.indices.insert(t.indices.end(), {a, b, c, a, c, d});
    }
  return true;
}

// A plane face bounded by one whole circle (a disc) or two concentric ones
// (a ring): the circles' nodes joined by triangles.
bool circle_face(const TopoDS_Face& face, const BRepAdaptor_Surface& s, double deflection, Triangles& t) {
  const gp_Ax3 frame = s.Plane().Position();
  std::vector<std::vector<gp_Pnt>> rings;
  gp_Pnt centre;
  for (TopoDS_Iterator w(face); w.More(); w.Next()) {
    TopoDS_Iterator e(w.Value());
    if (w.Value().ShapeType() != TopAbs_WIRE || !e.More()) return false;
    const TopoDS_Edge& edge = TopoDS::Edge(e.Value());
    e.Next();
    if (e.More() || rings.size() == 2) return false;
    const BRepAdaptor_Curve c(edge);
    if (c.GetType() != GeomAbs_Circle || std::abs(c.LastParameter() - c.FirstParameter() - 2 * M_PI) > 1e-9) return false;
    const gp_Circ circle = c.Circle();
    if (rings.empty()) centre = circle.Location();
    else if (circle.Location().Distance(centre) > 1e-7 * std::max(1.0, circle.Radius())) return false;
    const int n = segments(2 * M_PI, circle.Radius(), deflection);
    if (n == 0) return false;
    std::vector<gp_Pnt> ring;
    for (int k = 0; k < n; ++k) ring.push_back(c.Value(c.FirstParameter() + (c.LastParameter() - c.FirstParameter()) * k / n));
    rings.push_back(std::move(ring));
  }
  if (rings.empty()) return false;
  gp_Dir normal = frame.Direction();
  if (face.Orientation() == TopAbs_REVERSED) normal.Reverse();
  // Each ring from its node at the least angle round the centre, counter-clockwise about the normal.
  const gp_Dir x = frame.XDirection(), y = normal.Crossed(x);
  auto angle = [&](const gp_Pnt& p) {
    const gp_Vec d(centre, p);
    const double a = std::atan2(d.Dot(y), d.Dot(x));
    return a < 0 ? a + 2 * M_PI : a;
  };
  std::vector<std::vector<double>> angles;
  for (auto& ring : rings) {
    if (ring.size() > 1 && gp_Vec(centre, ring[0]).Crossed(gp_Vec(centre, ring[1])).Dot(gp_Vec(normal)) < 0) std::reverse(ring.begin(), ring.end());
    std::vector<double> a;
    for (const gp_Pnt& p : ring) a.push_back(angle(p));
    const auto start = std::min_element(a.begin(), a.end()) - a.begin();
    std::rotate(ring.begin(), ring.begin() + start, ring.end());
    std::rotate(a.begin(), a.begin() + start, a.end());
    for (std::size_t k = 1; k < a.size(); ++k)
      while (a[k] < a[k - 1]) a[k] += 2 * M_PI;
    angles.push_back(std::move(a));
  }
  const auto first = static_cast<std::uint32_t>(t.positions.size() / 3);
  for (const auto& ring : rings)
    for (const gp_Pnt& p : ring) add_node(t, p, normal);
  const auto outer_n = static_cast<std::uint32_t>(rings[0].size());
  if (rings.size() == 1) {
    for (std::uint32_t k = 1; k + 1 < outer_n; ++k) t.indices.insert(t.indices.end(), {first, first + k, first + k + 1});
    return true;
  }
  // Which ring is outside does not matter: a strip between them, advancing
  // on the ring whose next node comes first round the centre.
  const auto inner_n = static_cast<std::uint32_t>(rings[1].size());
  const std::vector<double>& ao = angles[0];
  const std::vector<double>& ai = angles[1];
  auto next_angle = [](const std::vector<double>& a, std::uint32_t k) {
    return k + 1 < a.size() ? a[k + 1] : a[0] + 2 * M_PI;
  };
  std::uint32_t i = 0, j = 0;
  const std::uint32_t inner = first + outer_n;
  while (i < outer_n || j < inner_n) {
    const bool outer_step = j == inner_n || (i < outer_n && next_angle(ao, i) <= next_angle(ai, j));
    const std::uint32_t o = first + i % outer_n, in = inner + j % inner_n;
    std::array<std::uint32_t, 3> tri = outer_step ? std::array<std::uint32_t, 3>{o, first + (i + 1) % outer_n, in}
                                                  : std::array<std::uint32_t, 3>{o, inner + (j + 1) % inner_n, in};
    (outer_step ? i : j) += 1;
    // Wound counter-clockwise about the face's normal.
    const gp_Pnt pa(t.positions[3 * tri[0]], t.positions[3 * tri[0] + 1], t.positions[3 * tri[0] + 2]);
    const gp_Pnt pb(t.positions[3 * tri[1]], t.positions[3 * tri[1] + 1], t.positions[3 * tri[1] + 2]);
    const gp_Pnt pc(t.positions[3 * tri[2]], t.positions[3 * tri[2] + 1], t.positions[3 * tri[2] + 2]);
    if (gp_Vec(pa, pb).Crossed(gp_Vec(pa, pc)).Dot(gp_Vec(normal)) < 0) std::swap(tri[1], tri[2]);
    t.indices.insert(t.indices.end(), tri.begin(), tri.end());
  }
  return true;
}

}  // namespace

bool grid_triangles(const TopoDS_Shape& shape, double deflection, Triangles& out) {
  Triangles t;
  bool any = false;
  for (TopExp_Explorer e(shape, TopAbs_FACE); e.More(); e.Next()) {
    const TopoDS_Face& face = TopoDS::Face(e.Current());
    if (face.Location().Transformation().IsNegative()) return false;
    const BRepAdaptor_Surface s(face, Standard_False);
    const bool done = s.GetType() == GeomAbs_Plane ? circle_face(face, s, deflection, t) : grid_face(face, s, deflection, t);
    if (!done) return false;
    any = true;
  }
  if (!any) return false;
  // Quantised along the first face's own axes: a straight's along its length.
  const BRepAdaptor_Surface s(TopoDS::Face(TopExp_Explorer(shape, TopAbs_FACE).Current()), Standard_False);
  gp_Ax3 frame;
  switch (s.GetType()) {
    case GeomAbs_Plane: frame = s.Plane().Position(); break;
    case GeomAbs_Cylinder: frame = s.Cylinder().Position(); break;
    case GeomAbs_Cone: frame = s.Cone().Position(); break;
    case GeomAbs_Torus: frame = s.Torus().Position(); break;
    default: frame = gp_Ax3(s.AxeOfRevolution().Location(), s.AxeOfRevolution().Direction()); break;
  }
  const gp_Dir axes[3] = {frame.XDirection(), frame.YDirection(), frame.Direction()};
  for (std::size_t k = 0; k < 3; ++k) {
    t.axes[3 * k] = axes[k].X();
    t.axes[3 * k + 1] = axes[k].Y();
    t.axes[3 * k + 2] = axes[k].Z();
  }
  out = std::move(t);
  return true;
}

}  // namespace host::view
