// Parts the designer placed to touch: planar faces of a boolean's operands
// that meet within tol::typed are put exactly together before it runs.
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBndLib.hxx>
#include <Bnd_Box.hxx>
#include <GeomAbs_SurfaceType.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Pln.hxx>
#include <gp_Trsf.hxx>

#include "host/vec.hpp"
#include "ops_internal.hpp"

namespace host::geom::detail {

namespace {

struct PlaneFace {
  gp_Pnt at;
  gp_Dir n;
  TopoDS_Face face;
  mutable std::optional<Bnd_Box> box;  // made when a face near it asks

  const Bnd_Box& bounds() const {
    if (!box) {
      box.emplace();
      BRepBndLib::Add(face, *box);
      box->Enlarge(host::tol::typed);
    }
    return *box;
  }
};

std::vector<PlaneFace> plane_faces(const Body& b) {
  std::vector<PlaneFace> out;
  if (b.empty() || b.is_wire()) return out;
  for (TopExp_Explorer ex(b.shape(), TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face f = TopoDS::Face(ex.Current());
    const BRepAdaptor_Surface s(f);
    if (s.GetType() != GeomAbs_Plane) continue;
    const gp_Pln p = s.Plane();
    out.push_back({p.Location(), p.Axis().Direction(), f, std::nullopt});
  }
  return out;
}

bool parallel(const gp_Dir& a, const gp_Dir& b) { return gp_Vec(a).Crossed(gp_Vec(b)).Magnitude() <= host::tol::angle_sine; }

// A move by t brings a tool's plane through `from` onto the plane through
// `onto` with normal n when t . n = gap.
struct Contact {
  gp_Dir n;
  double gap;
};

// The motion along at most three independent normals that closes every gap
// within a hundredth of the fuzzy value, no longer than twice tol::typed, or
// nullopt when the gaps disagree.
std::optional<gp_Vec> closing_motion(const std::vector<Contact>& contacts) {
  std::vector<const Contact*> basis;
  std::vector<gp_Vec> ortho;  // the span of those taken, orthonormal
  for (const Contact& c : contacts) {
    if (basis.size() == 3) break;
    // Independent of those taken: off their span by a tenth at least.
    gp_Vec rest(c.n);
    for (const gp_Vec& o : ortho) rest -= o * rest.Dot(o);
    if (rest.Magnitude() <= 0.1) continue;
    basis.push_back(&c);
    ortho.push_back(rest.Normalized());
  }
  // t = sum of c_j n_j with n_i . t = gap_i: the Gram system, by Cramer's rule.
  const std::size_t k = basis.size();
  std::array<std::array<double, 3>, 3> g{};
  std::array<double, 3> rhs{};
  for (std::size_t i = 0; i < k; ++i) {
    rhs[i] = basis[i]->gap;
    for (std::size_t j = 0; j < k; ++j) g[i][j] = basis[i]->n.Dot(basis[j]->n);
    g[i][i] = 1;
  }
  for (std::size_t i = k; i < 3; ++i) g[i][i] = 1;
  auto det = [](const std::array<std::array<double, 3>, 3>& m) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  const double d = det(g);
  if (std::abs(d) < 1e-3) return std::nullopt;
  gp_Vec t(0, 0, 0);
  for (std::size_t j = 0; j < k; ++j) {
    auto m = g;
    for (std::size_t i = 0; i < 3; ++i) m[i][j] = rhs[i];
    t += gp_Vec(basis[j]->n) * (det(m) / d);
  }
  for (const Contact& c : contacts)
    if (std::abs(t.Dot(gp_Vec(c.n)) - c.gap) > kFuzzy / 100) return std::nullopt;
  if (t.Magnitude() > 2 * host::tol::typed) return std::nullopt;
  return t;
}

}  // namespace

std::vector<Body> typed_contacts_met(const Body& blank, const std::vector<Body>& tools) {
  std::vector<PlaneFace> placed = plane_faces(blank);
  std::vector<Body> out;
  out.reserve(tools.size());
  for (const Body& tool : tools) {
    std::vector<PlaneFace> own = plane_faces(tool);
    std::vector<Contact> contacts;
    bool apart = false;  // some pair lies farther apart than the fuzzy value
    for (const PlaneFace& q : own)
      for (const PlaneFace& p : placed) {
        if (!parallel(p.n, q.n)) continue;
        const double gap = gp_Vec(q.at, p.at).Dot(gp_Vec(p.n));
        if (std::abs(gap) > host::tol::typed || p.bounds().IsOut(q.bounds())) continue;
        contacts.push_back({p.n, gap});
        if (std::abs(gap) > kFuzzy) apart = true;
      }
    const std::optional<gp_Vec> t = apart ? closing_motion(contacts) : std::nullopt;
    if (t) {
      gp_Trsf move;
      move.SetTranslation(*t);
      out.push_back(moved_copy(tool, move));
      own = plane_faces(out.back());
    } else {
      out.push_back(tool);
    }
    for (PlaneFace& f : own) placed.push_back(std::move(f));
  }
  return out;
}

}  // namespace host::geom::detail
