// Rigid copies proven face by face, edge by edge and vertex by vertex.
#include "host/geom/congruence.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <OSD_Parallel.hxx>
#include <Standard_Failure.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Lin.hxx>

#include "body_internal.hpp"
#include "ops_internal.hpp"
#include "host/geom/inquiry.hpp"
#include "host/vec.hpp"

namespace host::geom {

namespace {

// Bounds distances between points and differences of radii alike.
constexpr double kTol = host::tol::point;  // mm
constexpr double kAngular = 1e-9;   // directions (rad)
// Taken in the order met. When these all fail, the shape becomes an original itself, even if a
// later one in the list would have matched it.
constexpr std::size_t kCandidates = 16;  // originals a shape is compared with

// Each sub-shape gets a number from 1 in the order it is first met, and one shared by several
// parents gets a single number whatever its orientation. prove() pairs equal numbers of two
// shapes, so a copy whose parts come in another order is not recognised.
struct Maps {
  TopTools_IndexedMapOfShape vertices, edges, faces;
  explicit Maps(const TopoDS_Shape& s) {
    TopExp::MapShapes(s, TopAbs_VERTEX, vertices);
    TopExp::MapShapes(s, TopAbs_EDGE, edges);
    TopExp::MapShapes(s, TopAbs_FACE, faces);
  }
};

// Each type let through here needs its case in elementary_position, whose result position()
// dereferences unchecked, and in same_surface, where a torus is what remains for the default case.
bool covered(GeomAbs_SurfaceType t) {
  return t == GeomAbs_Plane || t == GeomAbs_Cylinder || t == GeomAbs_Cone || t == GeomAbs_Sphere || t == GeomAbs_Torus;
}

// Only asked of the surfaces `covered` lets through.
gp_Ax3 position(const BRepAdaptor_Surface& s) { return *detail::elementary_position(s); }

// In these helpers t moves a only; b is taken where it stands, so the two cannot be swapped.
bool same_point(const gp_Pnt& a, const gp_Trsf& t, const gp_Pnt& b) { return a.Transformed(t).Distance(b) <= kTol; }
bool same_size(double a, double b) { return std::abs(a - b) <= kTol; }
// Opposite directions pass here but not in same_dir, which is for surfaces where the sense of the
// axis matters.
bool parallel(const gp_Dir& a, const gp_Trsf& t, const gp_Dir& b) { return a.Transformed(t).IsParallel(b, kAngular); }
bool same_dir(const gp_Dir& a, const gp_Trsf& t, const gp_Dir& b) { return a.Transformed(t).IsEqual(b, kAngular); }
// The axis line of a carried onto that of b (either sense).
bool same_axis(const gp_Ax1& a, const gp_Trsf& t, const gp_Ax1& b) {
  return parallel(a.Direction(), t, b.Direction()) && gp_Lin(b).Distance(a.Location().Transformed(t)) <= kTol;
}

// The surface of face a carried onto that of face b: the same point set and
// the same sense of its normal.
bool same_surface(const BRepAdaptor_Surface& a, const gp_Trsf& t, const BRepAdaptor_Surface& b) {
  // The types are compared first because position() may only be asked of covered surfaces. Frames
  // of unlike handedness have opposite normals (du x dv) even where the points agree.
  if (a.GetType() != b.GetType() || position(a).Direct() != position(b).Direct()) return false;
  switch (a.GetType()) {
    case GeomAbs_Plane: {
      const gp_Pln pa = a.Plane(), pb = b.Plane();
      // The origin of a may land anywhere on b's plane, so only its distance from that plane
      // counts. An opposite normal is refused, as it would swap the two sides.
      return same_dir(pa.Axis().Direction(), t, pb.Axis().Direction()) && pb.Distance(pa.Location().Transformed(t)) <= kTol;
    }
    case GeomAbs_Cylinder:
      // Either sense of the axis will do: with equal handedness the normal points away from the
      // axis both ways, and a shift along the axis leaves the surface in place.
      return same_size(a.Cylinder().Radius(), b.Cylinder().Radius()) && same_axis(a.Cylinder().Axis(), t, b.Cylinder().Axis());
    case GeomAbs_Cone: {
      const gp_Cone ca = a.Cone(), cb = b.Cone();
      // The axis must keep its sense: turned round about the same apex, it would exchange the two
      // halves of the cone, and the normal is opposite on each.
      return std::abs(ca.SemiAngle() - cb.SemiAngle()) <= kAngular && same_point(ca.Apex(), t, cb.Apex()) &&
             same_dir(ca.Axis().Direction(), t, cb.Axis().Direction());
    }
    case GeomAbs_Sphere:
      return same_size(a.Sphere().Radius(), b.Sphere().Radius()) && same_point(a.Sphere().Location(), t, b.Sphere().Location());
    default: {
      const gp_Torus ta = a.Torus(), tb = b.Torus();
      return same_size(ta.MajorRadius(), tb.MajorRadius()) && same_size(ta.MinorRadius(), tb.MinorRadius()) &&
             same_point(ta.Location(), t, tb.Location()) && parallel(ta.Axis().Direction(), t, tb.Axis().Direction());
    }
  }
}

// Edge a carried onto edge b: the same curve through the same middle point
// (the ends are the vertices, checked on their own).
bool same_edge(const TopoDS_Edge& a, const gp_Trsf& t, const TopoDS_Edge& b) {
  // A degenerated edge has no curve in space to compare, so it only has to meet another such edge;
  // its vertices are compared in prove().
  if (BRep_Tool::Degenerated(a) || BRep_Tool::Degenerated(b)) return BRep_Tool::Degenerated(a) == BRep_Tool::Degenerated(b);
  const BRepAdaptor_Curve ca(a), cb(b);
  if (ca.GetType() != cb.GetType()) return false;
  if (ca.GetType() == GeomAbs_Circle) {
    const gp_Circ pa = ca.Circle(), pb = cb.Circle();
    if (!same_size(pa.Radius(), pb.Radius()) || !same_axis(pa.Axis(), t, pb.Axis()) || !same_point(pa.Location(), t, pb.Location()))
      return false;
  } else if (ca.GetType() != GeomAbs_Line) {
    // Any other curve, an ellipse for example, leaves the whole shape unproven, even if the two
    // curves are equal.
    return false;
  }
  // The middle tells apart two arcs with the same circle and ends: half circles of radius 5 from
  // (5,0) to (-5,0) have their middles at (0,5) and (0,-5), 10 mm apart. It is the same point
  // whichever way the edge runs.
  return same_point(ca.Value(0.5 * (ca.FirstParameter() + ca.LastParameter())), t,
                    cb.Value(0.5 * (cb.FirstParameter() + cb.LastParameter())));
}

// The sub-shapes of s below it in order, as indices into `map` with orientation.
std::vector<int> structure(const TopoDS_Shape& s, TopAbs_ShapeEnum kind, const TopTools_IndexedMapOfShape& map) {
  std::vector<int> out;
  // Orientation has four values, 0 to 3, so index and orientation share one number without
  // clashing: index 3 reversed gives 3 * 4 + 1 = 13. A sub-shape met twice, such as a seam edge,
  // is listed twice.
  for (TopExp_Explorer ex(s, kind); ex.More(); ex.Next())
    out.push_back(map.FindIndex(ex.Current()) * 4 + static_cast<int>(ex.Current().Orientation()));
  return out;
}

// Takes the one motion that the first faces suggest and tests it on all vertices, edges and faces,
// pair by pair. An empty answer means not proven, not that the shapes differ: equal surfaces whose
// frames sit differently suggest a motion that fails.
std::optional<gp_Trsf> prove(const TopoDS_Shape& a, const Maps& ma, const TopoDS_Shape& b, const Maps& mb) {
  if (a.ShapeType() != b.ShapeType() || ma.vertices.Extent() != mb.vertices.Extent() ||
      ma.edges.Extent() != mb.edges.Extent() || ma.faces.Extent() != mb.faces.Extent() || ma.faces.IsEmpty())
    return std::nullopt;
  // The placement: the first face's surface frame carried onto its partner's.
  const BRepAdaptor_Surface first_a(TopoDS::Face(ma.faces(1)), Standard_False), first_b(TopoDS::Face(mb.faces(1)), Standard_False);
  // Has to come before position(), which has no frame to give for other surfaces.
  if (!covered(first_a.GetType()) || first_a.GetType() != first_b.GetType()) return std::nullopt;
  const gp_Ax3 from = position(first_a), to = position(first_b);
  // Only a mirroring could carry one such frame onto the other, and that is no rigid motion.
  if (from.Direct() != to.Direct()) return std::nullopt;
  gp_Trsf t;
  t.SetDisplacement(from, to);
  // The maps drop orientation and repeats, so the faces are compared again here with both.
  if (structure(a, TopAbs_FACE, ma.faces) != structure(b, TopAbs_FACE, mb.faces)) return std::nullopt;
  // The motion comes from a single face; the vertices are the first test of it over the whole
  // shape.
  for (int i = 1; i <= ma.vertices.Extent(); ++i)
    if (!same_point(BRep_Tool::Pnt(TopoDS::Vertex(ma.vertices(i))), t, BRep_Tool::Pnt(TopoDS::Vertex(mb.vertices(i)))))
      return std::nullopt;
  for (int i = 1; i <= ma.edges.Extent(); ++i) {
    const TopoDS_Edge& ea = TopoDS::Edge(ma.edges(i));
    const TopoDS_Edge& eb = TopoDS::Edge(mb.edges(i));
    // Equal vertex numbers and orientations tie both edges to partner ends, which same_edge relies
    // on when it compares only curve and middle.
    if (structure(ea, TopAbs_VERTEX, ma.vertices) != structure(eb, TopAbs_VERTEX, mb.vertices) || !same_edge(ea, t, eb))
      return std::nullopt;
  }
  for (int i = 1; i <= ma.faces.Extent(); ++i) {
    const TopoDS_Face& fa = TopoDS::Face(ma.faces(i));
    const TopoDS_Face& fb = TopoDS::Face(mb.faces(i));
    if (fa.Orientation() != fb.Orientation() || structure(fa, TopAbs_EDGE, ma.edges) != structure(fb, TopAbs_EDGE, mb.edges))
      return std::nullopt;
    const BRepAdaptor_Surface sa(fa, Standard_False), sb(fb, Standard_False);
    // Only the first face's type was tested above, and same_surface asks for the frame of each.
    if (!covered(sa.GetType()) || !same_surface(sa, t, sb)) return std::nullopt;
  }
  return t;
}

// What rigid copies share, rounded: candidates for the proof. Empty when the
// shape holds what the proof does not cover.
std::vector<long long> signature(const Maps& m) {
  // Steps of 0.001 mm: 12.3456 becomes 12346. Keys must match exactly, so radii of 2.00049 and
  // 2.00051 give 2000 and 2001 and their shapes are never compared. A key can miss a copy but
  // proves nothing.
  auto round = [](double x) { return std::llround(x * 1e3); };
  std::vector<long long> out{m.vertices.Extent(), m.edges.Extent(), m.faces.Extent()};
  double lines = 0;
  for (int i = 1; i <= m.edges.Extent(); ++i) {
    const TopoDS_Edge& e = TopoDS::Edge(m.edges(i));
    if (BRep_Tool::Degenerated(e)) continue;
    const BRepAdaptor_Curve c(e);
    out.push_back(c.GetType());
    if (c.GetType() == GeomAbs_Circle)
      out.push_back(round(c.Circle().Radius()));
    else if (c.GetType() == GeomAbs_Line)
      lines += c.Value(c.FirstParameter()).Distance(c.Value(c.LastParameter()));
    else
      return {};
  }
  out.push_back(round(lines));
  // Distances from the first vertex: what a motion keeps, telling apart
  // shapes of equal parts in other arrangements.
  if (!m.vertices.IsEmpty()) {
    const gp_Pnt first = BRep_Tool::Pnt(TopoDS::Vertex(m.vertices(1)));
    // Depends on the vertex order, as the proof does, so it excludes nothing the proof would
    // accept on that account.
    for (int i = 2; i <= m.vertices.Extent(); ++i) out.push_back(round(first.Distance(BRep_Tool::Pnt(TopoDS::Vertex(m.vertices(i))))));
  }
  for (int i = 1; i <= m.faces.Extent(); ++i) {
    const BRepAdaptor_Surface s(TopoDS::Face(m.faces(i)), Standard_False);
    if (!covered(s.GetType())) return {};
    out.push_back(s.GetType());
    if (s.GetType() == GeomAbs_Cylinder) out.push_back(round(s.Cylinder().Radius()));
    if (s.GetType() == GeomAbs_Torus) out.insert(out.end(), {round(s.Torus().MajorRadius()), round(s.Torus().MinorRadius())});
    if (s.GetType() == GeomAbs_Sphere) out.push_back(round(s.Sphere().Radius()));
  }
  return out;
}

}  // namespace

// Null shapes and failures inside OpenCASCADE both count as not proven.
std::optional<gp_Trsf> rigid_copy(const TopoDS_Shape& a, const TopoDS_Shape& b) {
  if (a.IsNull() || b.IsNull()) return std::nullopt;
  try {
    return prove(a, Maps(a), b, Maps(b));
  } catch (const Standard_Failure&) {
    return std::nullopt;
  }
}

struct RigidCopies::State {
  std::vector<TopoDS_Shape> originals;
  // Originals are only ever appended, so these indices stay valid. One with an empty signature is
  // in the list above but not here, and is never a candidate.
  std::map<std::vector<long long>, std::vector<int>> by_look;  // originals by signature, in the order met
};

RigidCopies::RigidCopies() : s_(std::make_unique<State>()) {}
RigidCopies::~RigidCopies() = default;
// The state goes with the move; an object moved from must be assigned again before add() or
// originals() is called.
RigidCopies::RigidCopies(RigidCopies&&) noexcept = default;
RigidCopies& RigidCopies::operator=(RigidCopies&&) noexcept = default;

std::size_t RigidCopies::originals() const { return s_->originals.size(); }

std::vector<RigidCopy> RigidCopies::add(const std::vector<TopoDS_Shape>& shapes) {
  const int n = static_cast<int>(shapes.size());
  std::vector<std::optional<Maps>> maps(shapes.size());
  std::vector<std::vector<long long>> keys(shapes.size());
  // Each task writes only its own slots and keeps its exceptions to itself. Matching is done
  // afterwards in list order, so the numbering does not depend on the threads.
  OSD_Parallel::For(0, n, [&](int i) {
    const auto k = static_cast<std::size_t>(i);
    // The key stays empty, which makes a null shape an original of its own below.
    if (shapes[k].IsNull()) return;
    try {
      maps[k].emplace(shapes[k]);
      keys[k] = signature(*maps[k]);
    } catch (const Standard_Failure&) {
      keys[k].clear();
    }
  });
  // The maps of originals met in an earlier call are made again when a proof needs them.
  std::map<int, Maps> earlier;
  // Splits the originals: numbers below this come from earlier calls, the others from this one.
  const int before = static_cast<int>(s_->originals.size());
  std::vector<int> own(shapes.size(), -1);  // an original's place among the shapes given now
  std::vector<RigidCopy> out(shapes.size());
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const int mine = static_cast<int>(s_->originals.size());
    out[k].original = -1;
    if (!keys[k].empty()) {
      // Makes an empty list for a new signature. The reference holds through the loop, as the list
      // grows only after it.
      const std::vector<int>& candidates = s_->by_look[keys[k]];
      // A bounded number of proofs per shape, whatever the model holds.
      for (std::size_t c = 0; c < std::min<std::size_t>(candidates.size(), kCandidates); ++c) {
        const int j = candidates[c];
        const TopoDS_Shape& o = s_->originals[static_cast<std::size_t>(j)];
        std::optional<gp_Trsf> t;
        // A failure leaves t empty, and the next candidate is tried.
        try {
          // With 5 originals before and shapes 0 and 2 new ones, j = 6 gives own[1] = 2 and so
          // maps[2]. That entry is filled, since only shapes with a signature become candidates.
          // Maps of earlier originals are built once per call.
          const Maps* mo = j >= before ? &*maps[static_cast<std::size_t>(own[static_cast<std::size_t>(j - before)])]
                                       : &earlier.try_emplace(j, o).first->second;
          t = prove(o, *mo, shapes[k], *maps[k]);
        } catch (const Standard_Failure&) {
        }
        if (t) {
          out[k] = RigidCopy{j, *t};
          break;
        }
      }
    }
    if (out[k].original >= 0) continue;
    out[k].original = mine;
    s_->originals.push_back(shapes[k]);
    own[static_cast<std::size_t>(mine - before)] = i;
    if (!keys[k].empty()) s_->by_look[keys[k]].push_back(mine);
  }
  return out;
}

std::vector<RigidCopy> rigid_copies(const std::vector<TopoDS_Shape>& shapes) {
  // Originals are met in list order: the n-th original is the n-th shape that is one.
  std::vector<RigidCopy> out = RigidCopies().add(shapes);
  std::vector<int> at;
  for (std::size_t i = 0; i < out.size(); ++i) {
    // A number equal to the count so far marks a new original, a smaller one a copy. For A, B, a
    // copy of A, and C, add() answers 0, 1, 0, 2; the list at becomes 0, 1, 3 and the result 0, 1,
    // 0, 3.
    if (out[i].original == static_cast<int>(at.size())) {
      at.push_back(static_cast<int>(i));
      out[i].original = static_cast<int>(i);
    } else {
      out[i].original = at[static_cast<std::size_t>(out[i].original)];
    }
  }
  return out;
}

void copy_volume(const Body& original, const Body& copy) {
  if (original.empty() || copy.empty()) return;
  const detail::BodyData& c = detail::data(copy);
  {
    std::lock_guard<std::mutex> lock(c.lazy_mutex());
    // Only an exact volume is kept; any other is replaced. The lock ends with this block, before
    // the original is measured.
    if (c.volume_cache && c.volume_exact) return;
  }
  try {
    // A rigid motion keeps volume, so the original's exact value serves the copy.
    c.set_volume(detail::data(original).volume(true), true);
  } catch (const Standard_Failure&) {
  }
}

// Proves the copies first, so that only one body of each group is measured. The pointers must not
// be null.
void measure_volumes(const std::vector<const Body*>& bodies) {
  std::vector<TopoDS_Shape> shapes;
  shapes.reserve(bodies.size());
  for (const Body* b : bodies) shapes.push_back(b->shape());
  const std::vector<RigidCopy> copies = rigid_copies(shapes);
  std::vector<std::size_t> originals;
  for (std::size_t i = 0; i < copies.size(); ++i)
    if (copies[i].original == static_cast<int>(i)) originals.push_back(i);
  // The copies wait until this loop is done, since each takes its volume from its original.
  OSD_Parallel::For(0, static_cast<int>(originals.size()), [&](int i) {
    (void)volume(*bodies[originals[static_cast<std::size_t>(i)]]);
  });
  for (std::size_t i = 0; i < copies.size(); ++i)
    if (copies[i].original != static_cast<int>(i))
      copy_volume(*bodies[static_cast<std::size_t>(copies[i].original)], *bodies[i]);
}

namespace detail {

// An empty answer also serves as the test for a surface that is not elementary, as in FaceFoot.
std::optional<gp_Ax3> elementary_position(const BRepAdaptor_Surface& s) {
  switch (s.GetType()) {
    case GeomAbs_Plane: return s.Plane().Position();
    case GeomAbs_Cylinder: return s.Cylinder().Position();
    case GeomAbs_Cone: return s.Cone().Position();
    case GeomAbs_Sphere: return s.Sphere().Position();
    case GeomAbs_Torus: return s.Torus().Position();
    default: return std::nullopt;
  }
}

}  // namespace detail

}  // namespace host::geom
