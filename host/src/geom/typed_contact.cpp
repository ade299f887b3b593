// Parts the designer placed to touch: planar faces of a boolean's operands
// that meet within what typed positions and directions allow are put exactly
// together before it runs.
#include <algorithm>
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
#include <gp_Ax1.hxx>
#include <gp_Ax3.hxx>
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
  // How far the face may lie from where its body's profile was typed: the
  // body's size, over which the typed directions of its workplane carry it.
  double lever = 0;
  mutable std::optional<Bnd_Box> box;  // made when a face near it asks

  const Bnd_Box& bounds() const {
    if (!box) {
      box.emplace();
      BRepBndLib::Add(face, *box);
      box->Enlarge(host::tol::typed);
    }
    return *box;
  }
  // The middle of the face's box, on its plane.
  gp_Pnt middle() const {
    double x0, y0, z0, x1, y1, z1;
    bounds().Get(x0, y0, z0, x1, y1, z1);
    const gp_Pnt c((x0 + x1) / 2, (y0 + y1) / 2, (z0 + z1) / 2);
    return c.Translated(-gp_Vec(n) * gp_Vec(at, c).Dot(gp_Vec(n)));
  }
  double size() const { return std::sqrt(bounds().SquareExtent()); }
};

std::vector<PlaneFace> plane_faces(const Body& b) {
  std::vector<PlaneFace> out;
  if (b.empty() || b.is_wire()) return out;
  Bnd_Box whole;
  BRepBndLib::Add(b.shape(), whole);
  const double lever = whole.IsVoid() ? 0.0 : std::sqrt(whole.SquareExtent());
  for (TopExp_Explorer ex(b.shape(), TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face f = TopoDS::Face(ex.Current());
    const BRepAdaptor_Surface s(f);
    if (s.GetType() != GeomAbs_Plane) continue;
    const gp_Pln p = s.Plane();
    out.push_back({p.Location(), p.Axis().Direction(), f, lever, std::nullopt});
  }
  return out;
}

double sine(const gp_Dir& a, const gp_Dir& b) { return gp_Vec(a).Crossed(gp_Vec(b)).Magnitude(); }

// A tool's planar face q meeting a placed one p: their normals (q's in p's
// sense), where q lies, q's height above p's plane along p's normal, and the
// lever of the two.
struct Meeting {
  gp_Dir p_n, q_n;
  gp_Pnt q_at;
  double gap, lever;
};

// The tool's faces that meet placed faces: parallel as directions of the
// tool face's size are, within what typed directions allow over the larger
// body of the plane at the face.
std::vector<Meeting> meetings(const std::vector<PlaneFace>& own, const std::vector<PlaneFace>& placed) {
  std::vector<Meeting> out;
  for (const PlaneFace& q : own)
    for (const PlaneFace& p : placed) {
      const gp_Vec pn(p.n), qn(q.n);
      if (!host::directions_parallel({pn.X(), pn.Y(), pn.Z()}, {qn.X(), qn.Y(), qn.Z()}, q.size())) continue;
      const gp_Pnt at = q.middle();
      const double gap = gp_Vec(at, p.at).Dot(pn), lever = std::max(p.lever, q.lever);
      if (std::abs(gap) > host::typed_reach(lever) || p.bounds().IsOut(q.bounds())) continue;
      out.push_back({p.n, pn.Dot(qn) < 0 ? q.n.Reversed() : q.n, at, gap, lever});
    }
  return out;
}

// Parallel as the merge of faces sees planes: a face tilted beyond it stays apart.
bool merge_parallel(const Meeting& m) { return m.p_n.IsParallel(m.q_n, kMergeAngle); }

// The turn about the first meeting face that lays every meeting tool face
// parallel to the face it meets (the first two independent pairs decide it),
// or nullopt when none is needed or they disagree.
std::optional<gp_Trsf> aligning_turn(const std::vector<Meeting>& ms) {
  if (ms.empty() || std::all_of(ms.begin(), ms.end(), merge_parallel)) return std::nullopt;
  const Meeting& first = ms.front();
  const Meeting* second = nullptr;
  for (const Meeting& m : ms)
    if (sine(m.q_n, first.q_n) > 0.1) {
      second = &m;
      break;
    }
  gp_Trsf turn;
  if (second) {
    // The frame of both tool normals onto the frame of both placed normals.
    const gp_Dir qx = gp_Vec(second->q_n).Crossed(gp_Vec(first.q_n)).Crossed(gp_Vec(first.q_n)).Reversed();
    const gp_Dir px = gp_Vec(second->p_n).Crossed(gp_Vec(first.p_n)).Crossed(gp_Vec(first.p_n)).Reversed();
    turn.SetDisplacement(gp_Ax3(first.q_at, first.q_n, qx), gp_Ax3(first.q_at, first.p_n, px));
  } else {
    const gp_Vec axis = gp_Vec(first.q_n).Crossed(gp_Vec(first.p_n));
    if (axis.Magnitude() <= 0) return std::nullopt;
    turn.SetRotation(gp_Ax1(first.q_at, gp_Dir(axis)), std::asin(std::min(1.0, axis.Magnitude())));
  }
  for (const Meeting& m : ms)
    if (sine(m.q_n.Transformed(turn), m.p_n) > kOneSurfaceAngle) return std::nullopt;
  return turn;
}

// A move by t brings a tool's plane through `from` onto the plane through
// `onto` with normal n when t . n = gap.
struct Contact {
  gp_Dir n;
  double gap, lever;
};

// The motion along at most three independent normals that closes every gap
// within a hundredth of the fuzzy value, no longer than twice what typed
// directions allow over the contacts' lever, or nullopt when the gaps
// disagree.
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
  double lever = 0;
  for (const Contact& c : contacts) lever = std::max(lever, c.lever);
  if (t.Magnitude() > 2 * host::typed_reach(lever)) return std::nullopt;
  return t;
}

}  // namespace

std::vector<Body> typed_contacts_met(const Body& blank, const std::vector<Body>& tools) {
  std::vector<PlaneFace> placed = plane_faces(blank);
  std::vector<Body> out;
  out.reserve(tools.size());
  for (const Body& tool : tools) {
    std::vector<PlaneFace> own = plane_faces(tool);
    std::vector<Meeting> ms = meetings(own, placed);
    gp_Trsf move;
    bool moved = false;
    if (const auto turn = aligning_turn(ms)) {
      move = *turn;
      moved = true;
      for (PlaneFace& f : own) {
        f.at.Transform(move);
        f.n.Transform(move);
      }
      ms = meetings(own, placed);
    }
    // Gaps the merge of faces after the boolean would not close (it takes
    // planes closer than kMergeDistance for one).
    std::vector<Contact> contacts;
    bool apart = false;
    for (const Meeting& m : ms) {
      contacts.push_back({m.p_n, m.gap, m.lever});
      apart = apart || std::abs(m.gap) >= kMergeDistance;
    }
    if (const std::optional<gp_Vec> t = apart ? closing_motion(contacts) : std::nullopt) {
      gp_Trsf shift;
      shift.SetTranslation(*t);
      move = shift * move;
      moved = true;
    }
    if (moved) {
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
