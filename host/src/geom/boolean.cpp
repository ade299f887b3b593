// Booleans: unite, subtract, punch, mill, section and the pieces of a body.
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <tuple>
#include <vector>

#include <BOPAlgo_PaveFiller.hxx>
#include <BOPDS_DS.hxx>
#include <BRepAdaptor_Curve.hxx>
#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_BuilderAlgo.hxx>
#include <BRepAlgoAPI_Common.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepAlgoAPI_Fuse.hxx>
#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass_FaceClassifier.hxx>
#include <BRepBuilderAPI_MakeVertex.hxx>
#include <BRepExtrema_DistShapeShape.hxx>
#include <BRepTools.hxx>
#include <BRepGProp.hxx>
#include <BRepTools_History.hxx>
#include <BRep_Builder.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_PointRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_TFace.hxx>
#include <BRep_TVertex.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <ElCLib.hxx>
#include <ElSLib.hxx>
#include <GProp_GProps.hxx>
#include <GeomAPI_ProjectPointOnSurf.hxx>
#include <GeomLProp_SLProps.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Surface.hxx>
#include <Precision.hxx>
#include <IntCurvesFace_ShapeIntersector.hxx>
#include <IntTools_Curve.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Compound.hxx>
#include <gp_Circ.hxx>
#include <gp_Lin.hxx>
#include <gp_Pln.hxx>
#include <gp_Pnt2d.hxx>

#include <optional>

#include "host/vec.hpp"
#include "ops_internal.hpp"
#include "work_time.hpp"

namespace host::geom {

using namespace detail;

namespace {

void append_solids(const Body& b, TopTools_ListOfShape& out) {
  if (b.empty()) return;
  for (TopExp_Explorer ex(b.shape(), TopAbs_SOLID); ex.More(); ex.Next()) out.Append(ex.Current());
}

// Two faces lying on one surface (so that unifying them is worthwhile).
bool same_domain(const TopoDS_Face& a, const TopoDS_Face& b) {
  constexpr double lin = kOneSurfaceDistance, ang = kOneSurfaceAngle;
  return one_surface(a, b, lin, ang);
}

// True when two faces of the shape meet at an edge and lie on one surface,
// and `also` holds for them.
template <class Pred>
bool faces_on_one_surface(const TopoDS_Shape& s, Pred also) {
  TopTools_IndexedDataMapOfShapeListOfShape m;
  TopExp::MapShapesAndUniqueAncestors(s, TopAbs_EDGE, TopAbs_FACE, m);
  for (int i = 1; i <= m.Extent(); ++i) {
    const TopTools_ListOfShape& faces = m(i);
    if (faces.Extent() != 2) continue;
    const TopoDS_Face& a = TopoDS::Face(faces.First());
    const TopoDS_Face& b = TopoDS::Face(faces.Last());
    if (a.IsSame(b)) continue;
    if (same_domain(a, b) && also(a, b)) return true;
  }
  return false;
}

bool needs_unify(const TopoDS_Shape& s) {
  return faces_on_one_surface(s, [](const TopoDS_Face&, const TopoDS_Face&) { return true; });
}

// The representation of a shape's vertices, edges and faces as made, to be
// set back: the merge of faces adds pcurves on the merged faces' surfaces to
// the edges it keeps, so a merge that is refused would leave the boolean's
// own result, and the inputs it shares elements with, other than they were
// made.
class KeptElements {
 public:
  explicit KeptElements(const TopoDS_Shape& s) {
    TopTools_IndexedMapOfShape m;
    for (const TopAbs_ShapeEnum k : {TopAbs_VERTEX, TopAbs_EDGE, TopAbs_FACE}) TopExp::MapShapes(s, k, m);
    for (int i = 1; i <= m.Extent(); ++i) {
      const TopoDS_Shape& e = m(i);
      if (const auto v = Handle(BRep_TVertex)::DownCast(e.TShape())) {
        Vertex kept{v, v->Tolerance(), v->Points(), {}};
        for (const auto& p : kept.points) kept.parameters.push_back(p->Parameter());
        vertices_.push_back(std::move(kept));
      } else if (const auto ed = Handle(BRep_TEdge)::DownCast(e.TShape())) {
        Edge kept{ed, ed->Tolerance(), ed->Curves(), {}, ed->SameParameter(), ed->SameRange(), ed->Degenerated()};
        for (const auto& c : kept.curves) {
          double first = 0, last = 0;
          if (const auto g = Handle(BRep_GCurve)::DownCast(c)) g->Range(first, last);
          kept.ranges.emplace_back(first, last);
        }
        edges_.push_back(std::move(kept));
      } else if (const auto f = Handle(BRep_TFace)::DownCast(e.TShape())) {
        faces_.push_back({f, f->Tolerance()});
      }
    }
  }
  void restore() const {
    for (const Vertex& v : vertices_) {
      v.shape->Tolerance(v.tolerance);
      v.shape->ChangePoints() = v.points;
      std::size_t k = 0;
      for (const auto& p : v.points) p->Parameter(v.parameters[k++]);
    }
    for (const Edge& e : edges_) {
      e.shape->Tolerance(e.tolerance);
      e.shape->ChangeCurves() = e.curves;
      std::size_t k = 0;
      for (const auto& c : e.curves) {
        const auto [first, last] = e.ranges[k++];
        if (const auto g = Handle(BRep_GCurve)::DownCast(c)) g->SetRange(first, last);
      }
      e.shape->SameParameter(e.same_parameter);
      e.shape->SameRange(e.same_range);
      e.shape->Degenerated(e.degenerated);
    }
    for (const auto& [f, t] : faces_) f->Tolerance(t);
  }

 private:
  struct Vertex {
    Handle(BRep_TVertex) shape;
    double tolerance;
    BRep_ListOfPointRepresentation points;
    std::vector<double> parameters;
  };
  struct Edge {
    Handle(BRep_TEdge) shape;
    double tolerance;
    BRep_ListOfCurveRepresentation curves;
    std::vector<std::pair<double, double>> ranges;
    bool same_parameter, same_range, degenerated;
  };
  std::vector<Vertex> vertices_;
  std::vector<Edge> edges_;
  std::vector<std::pair<Handle(BRep_TFace), double>> faces_;
};

// The images of s in an operation's history: what it was modified into (s
// itself when nothing) and what it generated of its own kind; none when the
// operation removed it.
template <class History>
void append_images(History& h, bool removed, const TopoDS_Shape& s, TopTools_ListOfShape& out) {
  if (removed) return;
  const TopTools_ListOfShape& mods = h.Modified(s);
  if (mods.IsEmpty())
    out.Append(s);
  else
    for (const auto& m : mods) out.Append(m);
  for (const auto& g : h.Generated(s))
    if (g.ShapeType() == s.ShapeType()) out.Append(g);
}

void bop_images(BRepAlgoAPI_BuilderAlgo& op, const TopoDS_Shape& s, TopTools_ListOfShape& out) {
  append_images(op, op.IsDeleted(s), s, out);
}

}  // namespace

namespace detail {

// The frame a boolean runs in, fixed by the operands themselves: origin at
// the mean of their vertices; axes global, or those of the first face of
// `axes_of` lying on a plane, cylinder, cone, sphere or torus. A rigid motion
// of the operands moves this frame with them, so OpenCASCADE sees nearly the
// same numbers wherever a part stands and however it is turned (its
// intersections of tangent or coincident surfaces depend on both). With
// global axes, operands whose mean lies no farther from the origin than the
// diagonal of their box are not moved: their coordinates are no
// larger than their extent, so moving them gains no digit, and located
// geometry costs OpenCASCADE a tenth more to evaluate.
gp_Trsf local_frame(const TopTools_ListOfShape& objects, const TopTools_ListOfShape& tools,
                    const TopoDS_Shape* axes_of, Slant slant) {
  gp_XYZ sum(0, 0, 0);
  int n = 0;
  for (const TopTools_ListOfShape* l : {&objects, &tools})
    for (const auto& sh : *l)
      for (TopExp_Explorer ex(sh, TopAbs_VERTEX); ex.More(); ex.Next(), ++n)
        sum += BRep_Tool::Pnt(TopoDS::Vertex(ex.Current())).XYZ();
  const gp_Pnt origin(n ? sum / n : sum);
  if (!axes_of && n) {
    Bnd_Box box;
    for (const TopTools_ListOfShape* l : {&objects, &tools})
      for (const auto& sh : *l) BRepBndLib::Add(sh, box, Standard_False);
    if (!box.IsVoid() && origin.XYZ().SquareModulus() <= box.SquareExtent()) return gp_Trsf();
  }
  gp_Dir z(0, 0, 1), x(1, 0, 0);
  if (axes_of) {
    for (TopExp_Explorer ex(*axes_of, TopAbs_FACE); ex.More(); ex.Next()) {
      const std::optional<gp_Ax3> pos = elementary_position(BRepAdaptor_Surface(TopoDS::Face(ex.Current()), false));
      if (!pos) continue;
      z = pos->Direction();
      x = pos->XDirection();
      break;
    }
  }
  if (slant != Slant::None) {
    // Axes at a slant to everything the operand's axes line up with.
    gp_Trsf turn;
    if (slant == Slant::Retry)
      turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 2, 3)), 0.5);
    else if (slant == Slant::Check)
      turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(-3, 1, 2)), 0.9);
    else if (slant == Slant::CheckAgain)
      turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(2, -3, 1)), 0.7);
    else
      turn.SetRotation(gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(1, 1, -3)), 1.3);
    const gp_Ax3 own(gp_Pnt(0, 0, 0), z, x);
    gp_Trsf to_own;
    to_own.SetTransformation(own);
    const gp_Trsf m = to_own.Inverted() * turn * to_own;
    z = z.Transformed(m);
    x = x.Transformed(m);
  }
  gp_Trsf t;
  t.SetTransformation(gp_Ax3(origin, z, x));
  return t;
}

}  // namespace detail

namespace {

// The refusal of a cut that does not take what its tools have inside the blank.
constexpr std::string_view kNotRemoved = "the cut does not remove what the tools have inside the part";

// The faces of a result with their shares of its volume about one point,
// to hand on to its body (for the face as the map holds it).
struct FaceShares {
  gp_Pnt about;
  TopTools_IndexedMapOfShape faces;
  std::vector<double> share;
};

// The point the shares of a result's faces are integrated about: the point
// of a grid nearest the box's centre, its step a sixteenth of the power of
// two above the box's diagonal. Within a tenth of the diagonal of the centre
// (a far point costs the integration digits: shares about a point a
// kilometre away summed to a handwheel 5e-7 too large), and the same point
// for the next boolean within the same box (a punch inside the body), which
// then reuses the shares of the faces it keeps. An input's point inside the
// result's box is taken instead, the input with the most kept shares first:
// a wheel's faces keep their shares when its stem makes the box taller.
gp_Pnt share_origin(const TopoDS_Shape& s, const std::vector<const Body*>& inputs) {
  Bnd_Box box;
  BRepBndLib::Add(s, box, Standard_False);
  if (box.IsVoid()) return gp_Pnt(0, 0, 0);
  int most = 0;
  gp_Pnt kept;
  for (const Body* b : inputs) {
    if (b->empty()) continue;
    gp_Pnt p;
    const int n = data(*b).kept_shares(p);
    if (n > most && !box.IsOut(p)) {
      most = n;
      kept = p;
    }
  }
  if (most > 0) return kept;
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  const double step = std::exp2(std::ceil(std::log2(std::max(1.0, std::sqrt(box.SquareExtent()))))) / 16;
  auto snap = [&](double a, double b) { return step * std::round((a + b) / 2 / step); };
  return gp_Pnt(snap(x0, x1), snap(y0, y1), snap(z0, z1));
}

// A share of the volume for a face held in the other orientation; nullopt
// when the two forms are not opposite.
std::optional<double> oriented(double share, TopAbs_Orientation held, TopAbs_Orientation wanted) {
  if (held == wanted) return share;
  if ((held == TopAbs_FORWARD && wanted == TopAbs_REVERSED) || (held == TopAbs_REVERSED && wanted == TopAbs_FORWARD))
    return -share;
  return std::nullopt;
}

// The share of f in a result: a face an input had (the same face at the same
// place) brings the share it has there, integrated once for the input.
double face_share(const TopoDS_Shape& f, const gp_Pnt& about, const std::vector<const Body*>& inputs) {
  for (const Body* b : inputs) {
    if (b->empty()) continue;
    const BodyData& d = data(*b);
    const ElementTable& faces = d.elems(kind_index(ElemKind::Face));
    const int i = faces.FindIndex(f);
    if (i == 0) continue;
    if (auto s = oriented(d.face_share(i, about), faces(i).Orientation(), f.Orientation())) return *s;
    break;
  }
  return volume_share(f, about);
}

// Quick volume and number of solids of a result, the sum of its faces'
// shares; a solid with no positive volume (inside out, or flat) makes the
// volume NaN.
std::pair<double, int> quick_volumes(const TopoDS_Shape& s, const std::vector<const Body*>& inputs,
                                     FaceShares& shares) {
  double total = 0;
  int n = 0;
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next(), ++n) {
    double v = 0;
    for (TopExp_Explorer fx(ex.Current(), TopAbs_FACE); fx.More(); fx.Next()) {
      const TopoDS_Shape& f = fx.Current();
      const int k = shares.faces.FindIndex(f);
      std::optional<double> share;
      if (k > 0)
        share = oriented(shares.share[static_cast<std::size_t>(k - 1)], shares.faces(k).Orientation(), f.Orientation());
      if (!share) {
        share = face_share(f, shares.about, inputs);
        if (k == 0) {
          shares.faces.Add(f);
          shares.share.push_back(*share);
        }
      }
      v += *share;
    }
    if (!(v > 0)) return {std::nan(""), n};
    total += v;
  }
  return {total, n};
}

// Volume and number of solids of a result integrated exactly, solid by solid.
std::pair<double, int> solid_exact_volumes(const TopoDS_Shape& s) {
  double total = 0;
  int n = 0;
  for (TopExp_Explorer ex(s, TopAbs_SOLID); ex.More(); ex.Next(), ++n) {
    const double v = exact_volume(ex.Current());
    if (!(v > 0)) return {std::nan(""), n};
    total += v;
  }
  return {total, n};
}

// Hands the faces' shares a check integrated on to the result's body.
void hand_on(const Body& body, const FaceShares& shares) {
  if (shares.faces.IsEmpty() || body.empty()) return;
  const BodyData& d = data(body);
  const ElementTable& faces = d.elems(kind_index(ElemKind::Face));
  std::vector<double> out(static_cast<std::size_t>(faces.Extent()), std::nan(""));
  for (int i = 1; i <= faces.Extent(); ++i) {
    const int k = shares.faces.FindIndex(faces(i));
    if (k == 0) continue;
    if (auto s = oriented(shares.share[static_cast<std::size_t>(k - 1)], shares.faces(k).Orientation(),
                          faces(i).Orientation()))
      out[static_cast<std::size_t>(i - 1)] = *s;
  }
  d.set_face_shares(std::move(out), shares.about);
}

int solid_count(const Body& b) {
  int n = 0;
  if (!b.empty())
    for (TopExp_Explorer ex(b.shape(), TopAbs_SOLID); ex.More(); ex.Next()) ++n;
  return n;
}

// The least volume a cut's result holds: its blank's less its tools', within
// the host's relative tolerance of the volumes involved; 0 for a union or a split.
double least_cut_volume(Bool kind, const std::vector<const Body*>& inputs, bool exact = false) {
  if (kind != Bool::Cut || inputs.empty()) return 0;
  double sum = 0;
  for (const Body* b : inputs) sum += data(*b).volume(exact);
  const double blank = data(*inputs.front()).volume(exact);
  return blank - (sum - blank) - host::tol::numeric * std::max(1.0, sum);
}

// What a boolean may give: a union lies between its largest input and the
// sum of its inputs and has no more solids than they have together; a cut
// between the blank less the tools and the blank; a split keeps the blank's
// volume. Within the host's relative tolerance of the volumes involved.
bool within_bounds(Bool kind, const std::vector<const Body*>& inputs, double v, int solids, bool exact) {
  if (!(v > 0)) return false;
  double blank = 0, sum = 0, largest = 0;
  int count = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const double vi = data(*inputs[i]).volume(exact);
    if (i == 0) blank = vi;
    sum += vi;
    largest = std::max(largest, vi);
    count += solid_count(*inputs[i]);
  }
  const double tol = host::tol::numeric * std::max(1.0, sum);
  switch (kind) {
    case Bool::Fuse: return v >= largest - tol && v <= sum + tol && solids <= count;
    case Bool::Cut: return v >= least_cut_volume(kind, inputs, exact) && v <= blank + tol;
    case Bool::Split: return std::abs(v - blank) <= tol;
  }
  return false;
}

// Checks a result's volume against its inputs': first with the quick
// integration, and only near a bound with the exact one. Answers the volume
// and the faces' quick shares integrated on the way. The exact volume is the
// whole solid's: summed from shares it came out 7e-8 apart for one body
// built in two places (each face's error is relative to its share).
// `exact`: integrate exactly at once (a result whose exact volume will be
// needed anyway).
struct CheckedVolume {
  double v = 0;
  bool exact = false;
  FaceShares quick;
};
CheckedVolume checked_volume(std::string_view op, Bool kind, const std::vector<const Body*>& inputs,
                             const TopoDS_Shape& shape, bool exact) {
  CheckedVolume c;
  int solids = 0;
  if (!exact) {
    c.quick.about = share_origin(shape, inputs);
    std::tie(c.v, solids) = quick_volumes(shape, inputs, c.quick);
    if (within_bounds(kind, inputs, c.v, solids, false)) return c;
  }
  std::tie(c.v, solids) = solid_exact_volumes(shape);
  c.exact = true;
  if (!(c.v > 0)) fail(op, "the result has no valid volume");
  if (!within_bounds(kind, inputs, c.v, solids, true)) fail(op, "the result's volume is out of its bounds");
  return c;
}

// A point inside a face, off its boundary: the centre of its parameter range
// or the first inside cell centre of a 4x4, then 8x8 grid.
std::optional<gp_Pnt> inner_point(const TopoDS_Face& f) {
  double u0, u1, v0, v1;
  BRepTools::UVBounds(f, u0, u1, v0, v1);
  BRepAdaptor_Surface s(f, false);
  BRepClass_FaceClassifier fc;
  auto inside = [&](double u, double v) {
    fc.Perform(f, gp_Pnt2d(u, v), Precision::Confusion());
    return fc.State() == TopAbs_IN;
  };
  const double uc = (u0 + u1) / 2, vc = (v0 + v1) / 2;
  if (inside(uc, vc)) return s.Value(uc, vc);
  for (int n : {4, 8})
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double u = u0 + (u1 - u0) * (i + 0.5) / n, v = v0 + (v1 - v0) * (j + 0.5) / n;
        if (inside(u, v)) return s.Value(u, v);
      }
  return std::nullopt;
}

// The distance from p to a solid's boundary (its shells: the distance to a
// solid is zero inside it) and, when it is nearest a face's inside, that face.
double distance_to_boundary(const gp_Pnt& p, const TopoDS_Shape& solid, TopoDS_Face* nearest = nullptr) {
  BRep_Builder bb;
  TopoDS_Compound shells;
  bb.MakeCompound(shells);
  for (TopExp_Explorer sh(solid, TopAbs_SHELL); sh.More(); sh.Next()) bb.Add(shells, sh.Current());
  BRepExtrema_DistShapeShape d(BRepBuilderAPI_MakeVertex(p).Vertex(), shells);
  if (!d.IsDone()) return 0;
  if (nearest && d.NbSolution() > 0 && d.SupportTypeShape2(1) == BRepExtrema_IsInFace)
    *nearest = TopoDS::Face(d.SupportOnShape2(1));
  return d.Value();
}

// A solid operand of a union, with its box (enlarged by the fuzzy value) and
// a classifier made when first needed (SolidPoints: no point where a line
// only touches a face is taken for its nearest crossing).
struct OperandSolid {
  explicit OperandSolid(const TopoDS_Shape& s) : solid(s) {
    BRepBndLib::Add(s, box);
    box.Enlarge(kFuzzy);
  }
  // Where p lies: outside when outside the box, else as classified.
  TopAbs_State classify(const gp_Pnt& p) {
    if (box.IsOut(p)) return TopAbs_OUT;
    if (!cls) cls = std::make_unique<SolidPoints>(solid);
    return cls->state(p, kFuzzy);
  }
  TopoDS_Shape solid;
  Bnd_Box box;
  std::unique_ptr<SolidPoints> cls;
};

enum class FaceCheck { Outside, Overlap, Sliver };

// Every face of a union lies on its boundary, so inside no operand. A face
// found inside one (the end of a spoke kept inside the rim it was united
// with) belongs to a solid that overlaps itself, which the shape check passes
// and the volume bounds may too. A face lying on another operand's boundary
// where that operand's face is on another surface is a sliver left by tangent
// contact (a sphere met by a cylinder along its equator): valid, but a face
// the same union has not elsewhere. Cuts are left to the volume bounds: a cut
// has never kept a tool's face, and the check would cost a punch 15 %.
// A face whose every source is a face of one input (kept, split or merged
// from its faces) lies on that input's boundary and is not classified
// against it: only against the other operands.
FaceCheck faces_outside_operands(Bool kind, const OpResult& r, const std::vector<const Body*>& inputs) {
  if (kind != Bool::Fuse) return FaceCheck::Outside;
  std::vector<std::pair<std::size_t, OperandSolid>> ops;  // with the input each came from
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    if (inputs[i]->empty()) continue;
    for (TopExp_Explorer ex(inputs[i]->shape(), TopAbs_SOLID); ex.More(); ex.Next())
      ops.emplace_back(i, OperandSolid(ex.Current()));
  }
  FaceCheck found = FaceCheck::Outside;
  const BodyData& d = data(r.body);
  const ElementTable& faces = d.elems(kind_index(ElemKind::Face));
  for (int i = 1; i <= faces.Extent(); ++i) {
    std::size_t own = inputs.size();
    if (const Origin* o = r.history.find(d.ids[kind_index(ElemKind::Face)][static_cast<std::size_t>(i - 1)]);
        o && !o->sources.empty() &&
        std::all_of(o->sources.begin(), o->sources.end(),
                    [&](const ElemRef& e) { return e.input == o->sources.front().input; }))
      own = o->sources.front().input;
    std::optional<gp_Pnt> p;
    bool looked = false;
    for (auto& [input, o] : ops) {
      if (input == own) continue;
      if (!looked) {
        p = inner_point(TopoDS::Face(faces(i)));
        looked = true;
      }
      if (!p) break;
      const TopAbs_State state = o.classify(*p);
      if (state == TopAbs_ON && found == FaceCheck::Outside) {
        TopoDS_Face on;
        if (distance_to_boundary(*p, o.solid, &on) <= kFuzzy && !on.IsNull() &&
            !same_domain(TopoDS::Face(faces(i)), on))
          found = FaceCheck::Sliver;
      }
      if (state != TopAbs_IN) continue;
      // The classifier takes some points on the solid's own faces for inside:
      // the distance to its boundary decides.
      if (distance_to_boundary(*p, o.solid) > kFuzzy) return FaceCheck::Overlap;
    }
  }
  return found;
}

// The solids of a union are apart: operands that overlap are one solid after
// it. OpenCASCADE misses some small overlaps in some frames (a cone's point
// entering a ring by 0.3 mm, left a solid of its own), which the volume
// bounds and the face check cannot see. A vertex or face point of one solid
// inside another (farther than the fuzzy value from its boundary) is such a
// miss; solids whose boxes are apart are not looked at.
bool solids_apart(Bool kind, const TopoDS_Shape& shape) {
  if (kind != Bool::Fuse) return true;
  std::vector<OperandSolid> solids;
  for (TopExp_Explorer ex(shape, TopAbs_SOLID); ex.More(); ex.Next()) solids.emplace_back(ex.Current());
  if (solids.size() < 2) return true;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    std::vector<gp_Pnt> points;
    for (std::size_t k = 0; k < solids.size(); ++k) {
      if (k == i || solids[k].box.IsOut(solids[i].box)) continue;
      if (points.empty()) {
        TopTools_IndexedMapOfShape vs, fs;
        TopExp::MapShapes(solids[i].solid, TopAbs_VERTEX, vs);
        TopExp::MapShapes(solids[i].solid, TopAbs_FACE, fs);
        for (int v = 1; v <= vs.Extent(); ++v) points.push_back(BRep_Tool::Pnt(TopoDS::Vertex(vs(v))));
        for (int f = 1; f <= fs.Extent(); ++f)
          if (const std::optional<gp_Pnt> p = inner_point(TopoDS::Face(fs(f)))) points.push_back(*p);
      }
      for (const gp_Pnt& p : points)
        if (solids[k].classify(p) == TopAbs_IN && distance_to_boundary(p, solids[k].solid) > kFuzzy) return false;
    }
  }
  return true;
}

// A union drops an operand's face only where other operands cover it: a face
// the boolean deleted whole lies inside or on another operand. A face
// dropped while a point of it lies outside every other operand means part
// of that operand was lost (a hub disc whose rim touches the intersection
// curves of the spokes it is united with, dropped whole under some motions),
// which the volume bounds cannot see when OpenCASCADE's common errs alike.
// One classified point per deleted face; cuts are left to the volume bounds.
bool deleted_faces_covered(Bool kind, BRepAlgoAPI_BuilderAlgo& algo, const TopTools_ListOfShape& lobj,
                           const TopTools_ListOfShape& ltool) {
  if (kind != Bool::Fuse) return true;
  std::vector<OperandSolid> ops;
  for (const TopTools_ListOfShape* l : {&lobj, &ltool})
    for (const auto& sh : *l) ops.emplace_back(sh);
  for (std::size_t i = 0; i < ops.size(); ++i) {
    TopTools_IndexedMapOfShape faces;
    TopExp::MapShapes(ops[i].solid, TopAbs_FACE, faces);
    for (int f = 1; f <= faces.Extent(); ++f) {
      if (!algo.IsDeleted(faces(f))) continue;
      const std::optional<gp_Pnt> p = inner_point(TopoDS::Face(faces(f)));
      if (!p) continue;
      bool covered = false;
      for (std::size_t k = 0; k < ops.size() && !covered; ++k) covered = k != i && ops[k].classify(*p) != TopAbs_OUT;
      if (covered) continue;
      // The classifier may take a point on a solid's face for outside: the
      // distance to the boundary of the operands around it decides.
      bool on = false;
      for (std::size_t k = 0; k < ops.size() && !on; ++k)
        on = k != i && !ops[k].box.IsOut(*p) && distance_to_boundary(*p, ops[k].solid) <= kPreciseTolerance;
      if (!on) return false;
    }
  }
  return true;
}

// The largest tolerance of a vertex or edge the inputs did not have.
double widest_new_tolerance(const TopoDS_Shape& shape, const std::vector<const Body*>& inputs) {
  double widest = 0;
  auto known = [&](const TopoDS_Shape& x) {
    return std::any_of(inputs.begin(), inputs.end(), [&](const Body* b) { return b->id_of(x) != 0; });
  };
  TopTools_IndexedMapOfShape vs, es;
  TopExp::MapShapes(shape, TopAbs_VERTEX, vs);
  TopExp::MapShapes(shape, TopAbs_EDGE, es);
  for (int i = 1; i <= vs.Extent(); ++i) {
    const double t = BRep_Tool::Tolerance(TopoDS::Vertex(vs(i)));
    if (t > widest && !known(vs(i))) widest = t;
  }
  for (int i = 1; i <= es.Extent(); ++i) {
    const double t = BRep_Tool::Tolerance(TopoDS::Edge(es(i)));
    if (t > widest && !known(es(i))) widest = t;
  }
  return widest;
}

// What the curves in which two operands' faces cross say of a run. A line,
// circle or ellipse (a plane with a plane, cylinder, cone or sphere;
// cylinders of parallel axes or of one radius whose axes cross; surfaces of
// revolution on one axis) is the true curve: the faces are split along it and
// each piece is classified, the run is as OpenCASCADE decided it. A curve
// fitted to a walking line (a cylinder into a cylinder of another radius)
// strays from the true one within its tolerance, and the pieces it bounds may
// be wrong (a hole whose cylinder ran on into the pipe's bore): such a cut is
// checked against its common. A true curve the run made no edge of, whose
// middle lies inside both faces where they cross, is a crossing the run lost
// (a rod of a pipe's radius leant along it: the ellipse through the rod's rim
// where it touches the pipe's outside dropped, the pipe left whole). A fitted curve that split neither face and
// stays off one of them all along (where the surfaces cross beyond a face: a
// tee's bore under the hole the branch left in the run) bounds no piece and is
// no crossing of the faces; one that split neither face but runs on both is a
// crossing the run lost (a rod turned by 6e-9 rad about a pipe's axis: two
// closed curves on both walls within 6e-7 mm, no vertex put on either, so no
// edge made and the pipe returned whole, its common empty): the run is wrong.
enum class Sections { Decided, Fitted, Lost };

// Whether two faces cross at the middle of a curve they share: the point lies
// on both, off their edges by more than 1e-3 mm (a loft's side meets the
// block's plane along its own edge, which OpenCASCADE takes for the curve),
// and their normals there are apart by more than a sine of 1e-3 (a touch, as
// a wheel's tangent contacts, splits nothing and loses nothing).
bool faces_cross_along(const IntTools_Curve& c, const TopoDS_Face& a, const TopoDS_Face& b) {
  constexpr double kOffEdges = 1e-3, kSine = 1e-3;
  const Handle(Geom_Curve)& g = c.Curve();
  const gp_Pnt p = g->Value((g->FirstParameter() + g->LastParameter()) / 2);
  const TopoDS_Vertex at = BRepBuilderAPI_MakeVertex(p).Vertex();
  std::optional<gp_Dir> n[2];
  const TopoDS_Face* faces[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    const TopoDS_Face& f = *faces[i];
    BRepExtrema_DistShapeShape on(at, f);
    if (!on.IsDone() || on.Value() > c.Tolerance() + BRep_Tool::Tolerance(f) + kFuzzy) return false;
    BRep_Builder bb;
    TopoDS_Compound edges;
    bb.MakeCompound(edges);
    for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) bb.Add(edges, ex.Current());
    BRepExtrema_DistShapeShape off(at, edges);
    if (!off.IsDone() || off.Value() <= kOffEdges) return false;
    const Handle(Geom_Surface) s = BRep_Tool::Surface(f);
    GeomAPI_ProjectPointOnSurf foot(p, s);
    if (foot.NbPoints() == 0) return false;
    double u, v;
    foot.LowerDistanceParameters(u, v);
    GeomLProp_SLProps props(s, u, v, 1, Precision::Confusion());
    if (!props.IsNormalDefined()) return false;
    n[i] = props.Normal();
  }
  return gp_Vec(n[0]->XYZ()).Crossed(gp_Vec(n[1]->XYZ())).Magnitude() > kSine;
}

Sections run_sections(const BRepAlgoAPI_BuilderAlgo& algo) {
  const BOPAlgo_PPaveFiller& filler = algo.DSFiller();
  if (!filler) return Sections::Fitted;
  Sections found = Sections::Decided;
  const BOPDS_VectorOfInterfFF& ffs = filler->PDS()->InterfFF();
  for (int i = 0; i < ffs.Length(); ++i) {
    const BOPDS_VectorOfCurve& curves = ffs(i).Curves();
    for (int j = 0; j < curves.Length(); ++j) {
      const IntTools_Curve& c = curves(j).Curve();
      if (c.Curve().IsNull()) {
        found = Sections::Fitted;
        continue;
      }
      switch (c.Type()) {
        case GeomAbs_Line:
        case GeomAbs_Circle:
        case GeomAbs_Ellipse: {
          if (!curves(j).PaveBlocks().IsEmpty()) continue;
          int a, b;
          ffs(i).Indices(a, b);
          if (faces_cross_along(c, TopoDS::Face(filler->PDS()->Shape(a)), TopoDS::Face(filler->PDS()->Shape(b))))
            return Sections::Lost;
          continue;
        }
        default: break;
      }
      if (!curves(j).PaveBlocks().IsEmpty()) {
        found = Sections::Fitted;
        continue;
      }
      int a, b;
      ffs(i).Indices(a, b);
      const TopoDS_Face& fa = TopoDS::Face(filler->PDS()->Shape(a));
      const TopoDS_Face& fb = TopoDS::Face(filler->PDS()->Shape(b));
      if (curve_stays_off(c, fa) || curve_stays_off(c, fb)) continue;
      if (faces_cross_along(c, fa, fb)) return Sections::Lost;
      found = Sections::Fitted;
    }
  }
  return found;
}

// Whether a result has the blank's faces alone, each where and as it was: a
// cut that removed nothing (equal crossing cylinders whose curves OpenCASCADE
// found in closed form and still built no hole from).
bool untouched(const Body& blank, const TopoDS_Shape& result) {
  TopTools_IndexedMapOfShape before;
  TopExp::MapShapes(blank.shape(), TopAbs_FACE, before);
  int faces = 0;
  for (TopExp_Explorer ex(result, TopAbs_FACE); ex.More(); ex.Next(), ++faces)
    if (!before.Contains(ex.Current())) return false;
  return faces == before.Extent();
}

// Commons measured for the checks of cuts in this thread, by booleans and in closed form.
thread_local std::size_t commons_measured = 0;
thread_local std::size_t commons_integrated = 0;
// Runs of OpenCASCADE's boolean by the checked booleans in this thread.
thread_local std::size_t runs_made = 0;

// The processor time a checked boolean's runs may take together: a last
// guard only, far above any boolean of the plant's parts (milliseconds to a
// second). Two turned solids of general surfaces of revolution about axes a
// thousandth apart took 10 s a run, in every one of twelve frames (found by
// the journal harness); sanitizer builds run several times slower.
thread_local std::chrono::nanoseconds budget = std::chrono::seconds(kAddressSanitizer ? 45 : 15);
constexpr std::string_view kTooLong = "the shapes cannot be intersected in reasonable time";

// What a cut removes is what its tools have inside the blank, their common,
// measured by a boolean of its own in frames none of the cut's runs takes:
// the cut and the common of one run add up to the blank whatever that run's
// intersections got wrong (a pipe's hole whose cylinder ran on into the bore,
// a shell crossing itself that the analysis and the volume bounds passed,
// took 240 cm3 for 13). Rods the closed form knows (rod_common) give the
// common without a boolean; a result that disagrees with it, or tools it does
// not know, have the common measured when the first result asks, and once
// more in each next frame while a result disagrees with those measured (a
// measured common the closed form contradicts, or whose own run lost a
// crossing, is not taken); a result that agrees with none is refused for the
// next frame.
class ToolsInside {
public:
  ToolsInside(const TopTools_ListOfShape& objects, const TopTools_ListOfShape& tools) : objects_(objects), tools_(tools) {}
  // The commons measured stop as the checked boolean's runs do, at `end` of
  // the thread's processor time; stopped() tells a check that failed so.
  void until(std::chrono::nanoseconds end) { end_ = end; }
  bool stopped() const { return stopped_; }

  // Fails op unless `result` removed from the blank what the tools have inside it.
  void check(std::string_view op, const Body& blank, const TopoDS_Shape& result) {
    const Removed r = removed(blank, result);
    // Faces may shift by the fuzzy value; the shares are integrated to 1e-9.
    auto agrees = [&](const Common& c) {
      return std::abs(r.volume - c.volume) <= kFuzzy * c.area + kAgreement * (r.scale + c.volume);
    };
    if (!integrated_) {
      integrated_ = rod_common(objects_, tools_);
      if (*integrated_) ++commons_integrated;
    }
    if (*integrated_ && agrees(**integrated_)) return;
    // What the tools surely have inside the blank, which neither the result
    // nor a measured common may lack (a rod of a pipe's radius leant along it
    // was cut as nothing and measured as nothing in half the frames).
    if (!least_) least_ = shared_ball(objects_, tools_);
    if (r.volume < *least_) fail(op, kNotRemoved);
    for (std::size_t k = 0; k < kFrames; ++k) {
      if (k == measured_.size()) measured_.push_back(common(k));
      if (stopped_) fail(op, kTooLong);
      const std::optional<Common>& c = measured_[k];
      // A common the closed form contradicts (none where it finds some, or
      // more) missed the intersections as the cut may have: a rod into a
      // pipe whose bore crossing both lost took 152 cm3 for 8.
      const bool missed = c && ((*integrated_ && !commons_agree(*c, **integrated_)) || c->volume < *least_);
      if (c && !missed && agrees(*c)) return;
    }
    fail(op, kNotRemoved);
  }

private:
  using Common = CutCommon;
  static bool commons_agree(const Common& a, const Common& b) {
    if ((a.volume > 0) != (b.volume > 0)) return false;
    return std::abs(a.volume - b.volume) <= kFuzzy * std::max(a.area, b.area) + kAgreement * (a.volume + b.volume);
  }
  struct Removed {
    double volume;  // the blank's less the result's
    double scale;   // the sum of the shares it came from, unsigned
  };
  static constexpr std::size_t kFrames = 6;

  // The volume the result lacks, from the faces the cut changed only: about
  // one point, the shares of the faces it kept (the same face in the same
  // place and sense) cancel.
  Removed removed(const Body& blank, const TopoDS_Shape& result) const {
    Bnd_Box box;
    for (const auto& t : tools_) BRepBndLib::Add(t, box, Standard_False);
    const gp_Pnt about = box.IsVoid() ? gp_Pnt(0, 0, 0) : gp_Pnt((box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2);
    TopTools_IndexedMapOfShape before, kept;
    std::vector<TopAbs_Orientation> sense;
    for (TopExp_Explorer ex(blank.shape(), TopAbs_FACE); ex.More(); ex.Next())
      if (before.Add(ex.Current()) > static_cast<int>(sense.size())) sense.push_back(ex.Current().Orientation());
    Removed r{0, 0};
    auto add = [&](const TopoDS_Shape& f, double sign) {
      const double share = exact_share(TopoDS::Face(f), about);
      r.volume += sign * share;
      r.scale += std::abs(share);
    };
    for (TopExp_Explorer ex(result, TopAbs_FACE); ex.More(); ex.Next()) {
      const int i = before.FindIndex(ex.Current());
      if (i > 0 && sense[static_cast<std::size_t>(i - 1)] == ex.Current().Orientation())
        kept.Add(ex.Current());
      else
        add(ex.Current(), -1);
    }
    for (int i = 1; i <= before.Extent(); ++i)
      if (!kept.Contains(before(i))) add(before(i).Oriented(sense[static_cast<std::size_t>(i - 1)]), 1);
    return r;
  }

  // The common in the k-th frame of the check: the first tool's axes, then
  // the blank's, turned at each of the check's slants in turn; none when it
  // fails or its run lost a crossing (a rod of a pipe's radius leant along
  // it lost its ellipse through the rod's rim in most frames).
  std::optional<Common> common(std::size_t k) const {
    ++commons_measured;
    constexpr Slant slants[] = {Slant::Check, Slant::CheckAgain, Slant::CheckLast};
    const TopoDS_Shape& axes = k % 2 == 0 ? tools_.First() : objects_.First();
    const gp_Trsf t = local_frame(objects_, tools_, &axes, slants[k / 2]);
    const TopLoc_Location there(t);
    TopTools_ListOfShape lobj, ltool;
    for (const auto& sh : objects_) lobj.Append(sh.Moved(there));
    for (const auto& sh : tools_) ltool.Append(sh.Moved(there));
    try {
      BRepAlgoAPI_Common a;
      a.SetArguments(lobj);
      a.SetTools(ltool);
      a.SetRunParallel(Standard_False);
      a.SetNonDestructive(Standard_True);
      a.SetFuzzyValue(k % 2 == 0 ? kFuzzy : kRetryFuzzy);
      Handle(Deadline) deadline = new Deadline(end_);
      a.Build(deadline->Start());
      if (deadline->UserBreak()) {
        stopped_ = true;
        return std::nullopt;
      }
      if (a.HasErrors() || !a.IsDone()) return std::nullopt;
      // A common whose run lost a crossing measures what that run made of it.
      if (run_sections(a) == Sections::Lost) return std::nullopt;
      Common c{0, 0};
      for (TopExp_Explorer ex(a.Shape(), TopAbs_SOLID); ex.More(); ex.Next()) {
        const double v = exact_volume(ex.Current());
        if (!(v > 0)) return std::nullopt;
        c.volume += v;
        GProp_GProps g;
        BRepGProp::SurfaceProperties(ex.Current(), g);
        c.area += g.Mass();
      }
      return c;
    } catch (const Standard_Failure&) {
      return std::nullopt;
    }
  }

  // The volume of the largest ball inside a blank's solid and a tool's about
  // a point where a line through the tool (through the middle of its box,
  // along its first analytic face's axis and the global axes) runs inside
  // both: a volume their common holds whatever a boolean makes of it; 0 for
  // none found.
  static double shared_ball(const TopTools_ListOfShape& objects, const TopTools_ListOfShape& tools) {
    double radius = 0;
    for (const auto& tool : tools)
      for (TopExp_Explorer tx(tool, TopAbs_SOLID); tx.More(); tx.Next()) {
        Bnd_Box box;
        BRepBndLib::Add(tx.Current(), box, Standard_False);
        if (box.IsVoid()) continue;
        const gp_Pnt mid((box.CornerMin().XYZ() + box.CornerMax().XYZ()) / 2);
        std::vector<gp_Dir> dirs{gp::DX(), gp::DY(), gp::DZ()};
        for (TopExp_Explorer fx(tx.Current(), TopAbs_FACE); fx.More(); fx.Next())
          if (const auto pos = elementary_position(BRepAdaptor_Surface(TopoDS::Face(fx.Current()), false))) {
            dirs.insert(dirs.begin(), pos->Direction());
            break;
          }
        SolidPoints in_tool(tx.Current());
        for (const auto& o : objects)
          for (TopExp_Explorer ox(o, TopAbs_SOLID); ox.More(); ox.Next()) {
            SolidPoints in_blank(ox.Current());
            for (const gp_Dir& d : dirs) {
              const gp_Lin line(mid, d);
              std::vector<double> at;
              for (const TopoDS_Shape* sh : {&tx.Current(), &ox.Current()}) {
                IntCurvesFace_ShapeIntersector cross;
                cross.Load(*sh, Precision::Confusion());
                cross.Perform(line, -Precision::Infinite(), Precision::Infinite());
                if (!cross.IsDone()) continue;
                for (int i = 1; i <= cross.NbPnt(); ++i) at.push_back(cross.WParameter(i));
              }
              std::sort(at.begin(), at.end());
              for (std::size_t i = 0; i + 1 < at.size(); ++i) {
                if (at[i + 1] - at[i] <= 2 * radius) continue;
                const gp_Pnt p = ElCLib::Value((at[i] + at[i + 1]) / 2, line);
                if (in_tool.state(p, Precision::Confusion()) != TopAbs_IN ||
                    in_blank.state(p, Precision::Confusion()) != TopAbs_IN)
                  continue;
                radius = std::max(radius, std::min(distance_to_boundary(p, tx.Current()),
                                                   distance_to_boundary(p, ox.Current())));
              }
            }
          }
      }
    return 4 * M_PI / 3 * radius * radius * radius;
  }

  const TopTools_ListOfShape& objects_;
  const TopTools_ListOfShape& tools_;
  std::optional<double> least_;  // the shared ball's volume, once looked for
  std::vector<std::optional<Common>> measured_;
  std::chrono::nanoseconds end_ = std::chrono::nanoseconds::max();
  mutable bool stopped_ = false;
  std::optional<std::optional<Common>> integrated_;  // the common in closed form, once looked for
};

// The line a solid is turned about, when each of its faces is a whole turn
// about one line: planes square to it and cylinders, cones, spheres, tori and
// swept turns on it, bounded by circles on it and their own seams (a rod, a
// pipe, a valve's turned body). Turned about that line the solid is itself,
// only its seams stand elsewhere.
std::optional<gp_Ax1> turned_axis(const TopoDS_Shape& solid) {
  if (solid.ShapeType() != TopAbs_SOLID) return std::nullopt;
  constexpr double kOn = 1e-7, kSquare = 1e-9;
  std::optional<gp_Ax1> axis;
  std::vector<gp_Pnt> centres;  // spheres' centres, which must lie on the line
  std::vector<gp_Dir> normals;  // planes' normals, which must run along it
  for (TopExp_Explorer fx(solid, TopAbs_FACE); fx.More(); fx.Next()) {
    const BRepAdaptor_Surface s(TopoDS::Face(fx.Current()), Standard_False);
    std::optional<gp_Ax1> own;
    switch (s.GetType()) {
      case GeomAbs_Plane: normals.push_back(s.Plane().Axis().Direction()); continue;
      case GeomAbs_Sphere: centres.push_back(s.Sphere().Location()); continue;
      case GeomAbs_Cylinder: own = s.Cylinder().Axis(); break;
      case GeomAbs_Cone: own = s.Cone().Axis(); break;
      case GeomAbs_Torus: own = s.Torus().Axis(); break;
      case GeomAbs_SurfaceOfRevolution: own = s.AxeOfRevolution(); break;
      default: return std::nullopt;
    }
    if (!axis) {
      axis = own;
    } else if (!axis->IsParallel(*own, kSquare) || gp_Lin(*axis).Distance(own->Location()) > kOn) {
      return std::nullopt;
    }
  }
  if (!axis) return std::nullopt;
  const gp_Lin line(*axis);
  for (const gp_Pnt& c : centres)
    if (line.Distance(c) > kOn) return std::nullopt;
  for (const gp_Dir& n : normals)
    if (!n.IsParallel(axis->Direction(), kSquare)) return std::nullopt;
  // Whole turns: every edge a circle on the line, a seam or a pole.
  for (TopExp_Explorer fx(solid, TopAbs_FACE); fx.More(); fx.Next()) {
    const TopoDS_Face& f = TopoDS::Face(fx.Current());
    for (TopExp_Explorer ex(f, TopAbs_EDGE); ex.More(); ex.Next()) {
      const TopoDS_Edge& e = TopoDS::Edge(ex.Current());
      if (BRep_Tool::Degenerated(e) || BRep_Tool::IsClosed(e, f)) continue;
      const BRepAdaptor_Curve c(e);
      if (c.GetType() != GeomAbs_Circle) return std::nullopt;
      const gp_Circ circle = c.Circle();
      if (line.Distance(circle.Location()) > kOn || !circle.Axis().IsParallel(*axis, kSquare)) return std::nullopt;
    }
  }
  return axis;
}

// The operands of a run, each turned onto itself by `spin` radians about its
// axis when it is a turned solid (the same solid, its seams elsewhere:
// OpenCASCADE's walking lines of a rod into a pipe lost both crossings with
// the rod's seam at some angles and not at others, wherever the two stood, and
// a union of a handwheel with a valve's turned body lost the stem's foot), and
// the elements of each turned one, to trace them.
struct SpunOperands {
  std::vector<TopLoc_Location> objects, tools;
  std::vector<TopTools_IndexedMapOfShape> elements;
  std::vector<TopLoc_Location> element_turns;
  bool any = false;

  SpunOperands(const TopTools_ListOfShape& objs, const TopTools_ListOfShape& tls, const std::vector<const Body*>& inputs,
               double spin) {
    spin_each(objs, inputs, spin, objects);
    spin_each(tls, inputs, spin, tools);
  }
  // The input element s as the run took it.
  TopoDS_Shape taken(const TopoDS_Shape& s) const {
    for (std::size_t i = 0; i < elements.size(); ++i)
      if (elements[i].Contains(s)) return s.Moved(element_turns[i]);
    return s;
  }

 private:
  // The symmetry an input body of this one solid was made with.
  static std::optional<Symmetry> symmetry_of(const TopoDS_Shape& solid, const std::vector<const Body*>& inputs) {
    for (const Body* b : inputs) {
      if (b->empty() || !b->shape().IsSame(solid)) continue;
      const BodyData::Extras* x = data(*b).extras_if();
      if (x && x->symmetry) return x->symmetry;
    }
    return std::nullopt;
  }
  void spin_each(const TopTools_ListOfShape& shapes, const std::vector<const Body*>& inputs, double spin,
                 std::vector<TopLoc_Location>& turns) {
    for (const auto& t : shapes) {
      turns.emplace_back();
      if (spin == 0) continue;
      std::optional<gp_Ax1> axis = turned_axis(t);
      double by = spin;
      if (!axis) {
        // A body that turns onto itself by an angle of its own (a wheel's
        // spokes) is turned by that angle, once or twice.
        const std::optional<Symmetry> own = symmetry_of(t, inputs);
        if (!own) continue;
        axis = own->axis;
        by = own->angle * std::max(1.0, std::round(spin / 2));
      }
      gp_Trsf turn;
      turn.SetRotation(*axis, by);
      turns.back() = TopLoc_Location(turn);
      elements.emplace_back();
      TopExp::MapShapes(t, elements.back());
      element_turns.push_back(turns.back());
      any = true;
    }
  }
};

// One run of an OpenCASCADE boolean on the operands moved by `to_local`,
// the tools turned as `spun` says, traced back to the inputs in global
// coordinates.
OpResult attempt(std::string_view op, Bool kind, const TopTools_ListOfShape& objects,
                 const TopTools_ListOfShape& tools, const std::vector<const Body*>& inputs, const gp_Trsf& to_local,
                 double fuzzy, const SpunOperands& spun, ToolsInside* inside, double* widest, bool* clean,
                 bool* unintersected, std::chrono::nanoseconds end, bool* stopped) {
  // An identity frame leaves the shapes unlocated (a location made of the
  // identity is still evaluated through).
  const TopLoc_Location there = to_local.Form() == gp_Identity ? TopLoc_Location() : TopLoc_Location(to_local),
                        back = there.Inverted();
  TopTools_ListOfShape lobj, ltool;
  std::size_t k = 0;
  for (const auto& sh : objects) lobj.Append(sh.Moved(spun.objects[k++]).Moved(there));
  k = 0;
  for (const auto& sh : tools) ltool.Append(sh.Moved(spun.tools[k++]).Moved(there));
  std::unique_ptr<BRepAlgoAPI_BuilderAlgo> algo;
  switch (kind) {
    case Bool::Fuse: {
      auto a = std::make_unique<BRepAlgoAPI_Fuse>();
      a->SetTools(ltool);
      algo = std::move(a);
      break;
    }
    case Bool::Cut: {
      auto a = std::make_unique<BRepAlgoAPI_Cut>();
      a->SetTools(ltool);
      algo = std::move(a);
      break;
    }
    case Bool::Split: {
      auto a = std::make_unique<BRepAlgoAPI_Splitter>();
      a->SetTools(ltool);
      algo = std::move(a);
      break;
    }
  }
  algo->SetArguments(lobj);
  // One thread: OpenCASCADE's parallel mode cost a handwheel's rim and spokes
  // 1.5x to 1.7x the CPU for a wall time at best 0.6x, and less on a busy machine.
  algo->SetRunParallel(Standard_False);
  algo->SetNonDestructive(Standard_True);
  algo->SetFuzzyValue(fuzzy);
  ++runs_made;
  Handle(Deadline) deadline = new Deadline(end);
  algo->Build(deadline->Start());
  if (deadline->UserBreak()) {
    *stopped = true;
    fail(op, kTooLong);
  }
  if (algo->HasErrors() || !algo->IsDone()) {
    *unintersected = true;
    fail(op, "the shapes could not be intersected");
  }
  const TopoDS_Shape raw = algo->Shape();
  if (!deleted_faces_covered(kind, *algo, lobj, ltool)) fail(op, "the result lost part of an operand");
  const Sections sections = inside ? run_sections(*algo) : Sections::Decided;
  if (sections == Sections::Lost) fail(op, kNotRemoved);
  // The result traced through the boolean's history and, when faces were
  // merged after it, through the merge's.
  auto finish = [&](const TopoDS_Shape& res, const Handle(BRepTools_History)& unify) {
    const TopoDS_Shape shape = normalise_solids(res, nullptr).Moved(back);
    check_result(op, shape, &inputs);
    // A union is no thinner than its operands; a cut or split may leave a sliver.
    if (kind != Bool::Fuse) check_thickness(op, shape, least_cut_volume(kind, inputs));
    // A cut along closed-form curves only is as OpenCASCADE decided it, unless
    // it left the blank as it was: then its tools must have nothing inside.
    if (inside && (sections != Sections::Decided || untouched(*inputs.front(), shape)))
      inside->check(op, *inputs.front(), shape);
    // An imprecise result is compared by its exact volume with another run's.
    *widest = widest_new_tolerance(shape, inputs);
    const CheckedVolume vol = checked_volume(op, kind, inputs, shape, *widest > kPreciseTolerance);
    TopTools_ListOfShape first, local;
    ImageFn images = [&](const TopoDS_Shape& s, TopTools_ListOfShape& out) {
      local.Clear();
      const TopoDS_Shape taken = spun.taken(s).Moved(there);
      if (unify.IsNull()) {
        bop_images(*algo, taken, local);
      } else {
        first.Clear();
        bop_images(*algo, taken, first);
        for (const auto& f : first) history_images(*unify, f, local);
      }
      for (const auto& l : local) out.Append(l.Moved(back));
    };
    OpResult r = trace(inputs, shape, images);
    const FaceCheck faces = faces_outside_operands(kind, r, inputs);
    if (faces == FaceCheck::Overlap) fail(op, "the result overlaps itself");
    if (!solids_apart(kind, shape)) fail(op, "the result keeps overlapping solids apart");
    if (faces == FaceCheck::Sliver) *clean = false;
    data(r.body).set_volume(vol.v, vol.exact);
    hand_on(r.body, vol.quick);
    return r;
  };
  *clean = true;
  if (needs_unify(raw)) {
    // The merge of faces split on one surface (the host's own, whose wires
    // are spliced from its faces' and so always end): where its result fails
    // the checks the boolean's own result stands, unless another frame merges.
    const KeptElements made(raw);
    try {
      const FaceMerge merged = merge_faces(raw);
      return finish(merged.shape, merged.history);
    } catch (const host::ActionError&) {
    } catch (const Standard_Failure&) {
    }
    made.restore();
    *clean = false;
  }
  return finish(raw, nullptr);
}

// A checked boolean analysed the faces it made and every shell of its
// result: the faces it kept from an input are as proven as they were there,
// and with every face proven the result has passed a whole check.
void carry_proof(const Body& result, const std::vector<const Body*>& inputs) {
  if (result.empty()) return;
  const BodyData& d = data(result);
  const ElementTable& faces = d.elems(kind_index(ElemKind::Face));
  std::vector<bool> proven(static_cast<std::size_t>(faces.Extent()), true);
  bool all = true;
  for (int i = 1; i <= faces.Extent(); ++i) {
    for (const Body* b : inputs) {
      if (b->empty()) continue;
      const BodyData& from = data(*b);
      const int k = from.elems(kind_index(ElemKind::Face)).FindIndex(faces(i));
      if (k == 0) continue;
      proven[static_cast<std::size_t>(i - 1)] = from.face_proven(k);
      break;
    }
    all = all && proven[static_cast<std::size_t>(i - 1)];
  }
  if (all)
    d.checked = true;
  else
    d.set_faces_proven(std::move(proven));
}

// Runs a boolean near the origin (global axes, moved to the operands) and
// takes the first result that passes its checks and is precise: no element
// it made had to be widened beyond kPreciseTolerance. OpenCASCADE's
// intersections of tangent surfaces turn on the last digits of the
// coordinates, which each frame (the operands' own axes: the blank's, then
// each tool's) and fuzzy value sees differently: a result that fails is
// computed again in the next, and so is one that is not clean: its faces split
// on one surface could not be merged, or it kept a sliver of tangent contact.
// A cut or union that fails in every frame is run last with its operands
// that turn onto themselves so turned (rods, pipes and turned bodies about
// their axes, a wheel by its spokes' angle): what fails there is where the
// seams stand, not the frame. So is a run OpenCASCADE could not intersect in
// two frames: where there are turned tries, the other frames are left for
// them (most of a ring's turn into the whole ring failed in all eight, some
// 4 s each).
// Such and imprecise results are kept: two clean ones that agree (volume and
// element counts) are taken, else a clean one before the others, the most
// precise first; a boolean whose every run fails its checks is refused with
// the last run's error. The runs together, with the commons their checks
// measure, have a budget of processor time (work_time.hpp): a run is stopped
// when it is spent, and no frame is tried after it, the boolean refused with
// the last error a run came to.
OpResult run_checked(std::string_view op, Bool kind, const TopTools_ListOfShape& objects,
                     const TopTools_ListOfShape& tools, const std::vector<const Body*>& inputs) {
  struct Try {
    int axes;  // -1 global, 0 the blank's, k the k-th tool's
    double fuzzy;
    Slant slant = Slant::None;  // the axes turned at a slant to the operand's
    double spin = 0;            // turned operands turned about their own axes (rad)
  };
  constexpr Try tries[] = {{-1, kFuzzy},      {0, kRetryFuzzy},      {1, kFuzzy},         {0, kFuzzy},
                           {2, kRetryFuzzy},  {-1, kRetryFuzzy},     {3, kFuzzy},         {0, kFuzzy, Slant::Retry},
                           {0, kRetryFuzzy, Slant::Retry}, {1, kFuzzy, Slant::Retry},
                           {-1, kFuzzy, Slant::None, 2.0}, {0, kRetryFuzzy, Slant::None, 4.0}};
  std::vector<TopoDS_Shape> tool_list(tools.begin(), tools.end());
  struct Candidate {
    OpResult r;
    double widest;
    bool clean;  // its faces on one surface merged, no sliver of tangent contact
  };
  std::vector<Candidate> imprecise;
  std::exception_ptr failure;
  ToolsInside inside(objects, tools);
  auto agree = [](const Body& a, const Body& b) {
    for (ElemKind k : {ElemKind::Face, ElemKind::Edge, ElemKind::Vertex})
      if (a.count(k) != b.count(k)) return false;
    const double va = data(a).volume(true), vb = data(b).volume(true);
    return std::abs(va - vb) <= kAgreement * std::max(va, vb);
  };
  int unintersected_runs = 0;
  std::optional<bool> can_turn;  // whether a turned try is left, looked at when needed
  const std::chrono::nanoseconds end = thread_processor_time() + budget;
  inside.until(end);
  for (const Try& t : tries) {
    if ((failure || !imprecise.empty()) && thread_processor_time() > end) break;
    // Operands OpenCASCADE could not intersect in two frames fail where
    // their seams stand: the turned tries, if any, are next.
    if (t.spin == 0 && unintersected_runs >= 2 && imprecise.empty()) {
      if (!can_turn) can_turn = kind != Bool::Split && SpunOperands(objects, tools, inputs, 2.0).any;
      if (*can_turn) continue;
    }
    const TopoDS_Shape* axes = nullptr;
    if (t.axes == 0) axes = objects.IsEmpty() ? &tool_list.front() : &objects.First();
    if (t.axes > 0) {
      if (static_cast<std::size_t>(t.axes) > tool_list.size()) continue;
      axes = &tool_list[static_cast<std::size_t>(t.axes) - 1];
    }
    const SpunOperands spun(objects, tools, inputs, kind == Bool::Split ? 0 : t.spin);
    // Without a turned solid to turn, the try is one already made.
    if (t.spin != 0 && !spun.any) continue;
    bool unintersected = false, stopped = false;
    try {
      double widest = 0;
      bool clean = true;
      OpResult r = attempt(op, kind, objects, tools, inputs, local_frame(objects, tools, axes, t.slant), t.fuzzy,
                           spun, kind == Bool::Cut ? &inside : nullptr, &widest, &clean, &unintersected, end, &stopped);
      if (clean && widest <= kPreciseTolerance) return r;
      if (clean)
        for (const Candidate& c : imprecise)
          if (c.clean && agree(c.r.body, r.body)) return c.r;
      imprecise.push_back({std::move(r), widest, clean});
    } catch (const host::ActionError&) {
      // A run stopped by the budget, in its boolean or its check's common, says less than one that came to an end.
      stopped = stopped || inside.stopped();
      if (!stopped || !failure) failure = std::current_exception();
      if (stopped) break;
    } catch (const Standard_Failure&) {
      failure = std::current_exception();
    }
    if (unintersected) ++unintersected_runs;
  }
  if (imprecise.empty()) std::rethrow_exception(failure);
  // Clean results first, then the most precise.
  return std::min_element(imprecise.begin(), imprecise.end(),
                          [](const Candidate& a, const Candidate& b) {
                            return a.clean != b.clean ? a.clean : a.widest < b.widest;
                          })
      ->r;
}

}  // namespace

namespace detail {

void history_images(const BRepTools_History& h, const TopoDS_Shape& s, TopTools_ListOfShape& out) {
  append_images(h, h.IsRemoved(s), s, out);
}

void check_result(std::string_view op, const TopoDS_Shape& s, const std::vector<const Body*>* inputs) {
  if (s.IsNull()) fail(op, "no material would be left");
  bool only = false;
  normalise_solids(s, &only);
  if (!only) fail(op, "the result is not a solid");
  if (!(inputs ? valid_changes(s, *inputs) : valid_shape(s))) fail(op, "the result is not a valid solid");
}

void forget_tools(History& h) {
  for (auto& o : h.elements)
    o.sources.erase(std::remove_if(o.sources.begin(), o.sources.end(), [](const ElemRef& r) { return r.input != 0; }),
                    o.sources.end());
  h.deleted.erase(std::remove_if(h.deleted.begin(), h.deleted.end(), [](const ElemRef& r) { return r.input != 0; }),
                  h.deleted.end());
}

OpResult run_boolean(std::string_view op, Bool kind, const Body& blank, const std::vector<Body>& tools,
                     bool tools_are_new) {
  return guarded(op, [&]() -> OpResult {
    if (blank.is_wire()) fail(op, "a wire part has no material");
    std::vector<const Body*> inputs{&blank};
    TopTools_ListOfShape objects, tls;
    append_solids(blank, objects);
    for (const auto& t : tools) {
      if (t.is_wire()) fail(op, "a wire part has no material");
      inputs.push_back(&t);
      append_solids(t, tls);
    }
    OpResult r;
    if (tls.IsEmpty()) {
      if (kind == Bool::Fuse && objects.IsEmpty()) return {blank, History{}};
      // Nothing to combine with: the blank stays as it is.
      return {blank, identity_history(blank)};
    }
    if (objects.IsEmpty()) {
      if (kind != Bool::Fuse) fail(op, "there is no material to cut");
      objects.Append(tls.First());
      tls.RemoveFirst();
      if (tls.IsEmpty()) {
        // One solid into an empty body: it becomes the body. Bodies are
        // valid (checked when made, or valid by construction: sweeps of
        // checked profiles), so there is nothing to check again.
        const TopoDS_Shape only = objects.First();
        r = trace(inputs, only, [](const TopoDS_Shape& s, TopTools_ListOfShape& out) { out.Append(s); });
        if (tools_are_new) forget_tools(r.history);
        return r;
      }
    }
    r = run_checked(op, kind, objects, tls, inputs);
    carry_proof(r.body, inputs);
    if (tools_are_new) forget_tools(r.history);
    return r;
  });
}

OpResult run_split(std::string_view op, const Body& body, const TopoDS_Shape& tool) {
  return guarded(op, [&]() -> OpResult {
    if (body.empty() || body.is_wire()) fail(op, "there is no material to split");
    TopTools_ListOfShape objects, tls;
    append_solids(body, objects);
    tls.Append(tool);
    OpResult r = run_checked(op, Bool::Split, objects, tls, {&body});
    carry_proof(r.body, {&body});
    return r;
  });
}

OpResult add_material(std::string_view op, const Body& target, const Body& tool) {
  if (target.empty() && !tool.empty() && tool.shape().ShapeType() == TopAbs_SOLID) {
    // The first solid of a part: the tool is the body, all of it new, its
    // ids moved up to continue the target's counter.
    const BodyData& t = data(tool);
    const ElemId shift = target.next_id() - 1;
    Body body = tool;
    if (shift != 0) {
      TopTools_IndexedMapOfShape maps[kKinds];
      std::vector<ElemId> ids[kKinds];
      for (int k = 0; k < kKinds; ++k) {
        maps[k] = t.elems(k).map();
        for (ElemId id : t.ids[k]) ids[k].push_back(id + shift);
      }
      body = assemble(tool.shape(), maps, ids, t.next + shift);
    }
    History h = new_history(data(body));
    return {std::move(body), std::move(h)};
  }
  return run_boolean(op, Bool::Fuse, target, {tool}, true);
}

void check_cut(std::string_view op, const Body& blank, const std::vector<Body>& tools, const TopoDS_Shape& result) {
  TopTools_ListOfShape objects, tls;
  append_solids(blank, objects);
  for (const Body& t : tools) append_solids(t, tls);
  ToolsInside(objects, tls).check(op, blank, result);
}

std::size_t cut_commons_measured() { return commons_measured; }
std::size_t cut_commons_integrated() { return commons_integrated; }
std::size_t boolean_runs() { return runs_made; }

BooleanBudget::BooleanBudget(std::chrono::nanoseconds b) : was_(budget) { budget = b; }
BooleanBudget::~BooleanBudget() { budget = was_; }

OpResult remove_material(std::string_view op, const Body& target, const Body& tool) {
  if (target.empty()) fail(op, "the part has no material");
  return run_boolean(op, Bool::Cut, target, {tool}, true);
}

}  // namespace detail

// --- public operations --------------------------------------------------------

OpResult unite(const Body& blank, const std::vector<Body>& tools) {
  // A handwheel's contacts are all tangent: OpenCASCADE walks them at great cost.
  if (auto wheel = unite_spoked_wheel("Unite", blank, tools)) return *std::move(wheel);
  return run_boolean("Unite", Bool::Fuse, blank, typed_contacts_met(blank, tools), false);
}

OpResult subtract(const Body& blank, const std::vector<Body>& tools) {
  if (blank.empty()) fail("Subtract", "the blank has no material");
  return run_boolean("Subtract", Bool::Cut, blank, typed_contacts_met(blank, tools), false);
}

OpResult punch(const Body& target, const Profile& profile, const gp_Dir& w) {
  constexpr std::string_view op = "Punch";
  if (target.empty() || target.is_wire()) fail(op, "the part has no material");
  return punch(target, std::vector<PunchTool>{{profile, w}});
}

OpResult punch(const Body& target, const std::vector<PunchTool>& tools) {
  constexpr std::string_view op = "Punch";
  if (target.empty() || target.is_wire()) fail(op, "the part has no material");
  if (tools.empty()) fail(op, "there is no profile");
  return guarded(op, [&] {
    std::vector<Body> prisms;
    for (const auto& t : tools) {
      const TopoDS_Shape faces = prepare_profile(op, t.profile);
      check_transverse(op, faces, t.w);
      prisms.push_back(through_prism(op, faces, t.w, target));
    }
    return run_boolean(op, Bool::Cut, target, prisms, true);
  });
}

OpResult mill(const Body& target, const Profile& profile, const gp_Dir& w, double depth, Sense sense) {
  constexpr std::string_view op = "Mill";
  if (target.empty() || target.is_wire()) fail(op, "the part has no material");
  if (!std::isfinite(depth) || std::abs(depth) <= host::tol::point) fail(op, "the depth is zero");
  if (sense == Sense::Both) fail(op, "a pocket goes to one side only");
  return guarded(op, [&] {
    const TopoDS_Shape faces = prepare_profile(op, profile);
    check_transverse(op, faces, w);
    const gp_Vec vec = gp_Vec(w) * (sense == Sense::Minus ? -depth : depth);
    return remove_material(op, target, prism_body(op, faces, gp_Vec(0, 0, 0), vec));
  });
}

OpResult section(const Body& body, const gp_Pnt& p, const gp_Dir& n) {
  constexpr std::string_view op = "Section";
  return guarded(op, [&] {
    if (body.empty() || body.is_wire()) fail(op, "there is no material to split");
    Bnd_Box box;
    BRepBndLib::Add(body.shape(), box);
    const gp_Pln pln(p, n);
    double xmin, ymin, zmin, xmax, ymax, zmax;
    box.Get(xmin, ymin, zmin, xmax, ymax, zmax);
    const gp_Pnt centre((xmin + xmax) / 2, (ymin + ymax) / 2, (zmin + zmax) / 2);
    const double half = std::sqrt(box.SquareExtent()) + 1.0;
    double u, v;
    ElSLib::Parameters(pln, centre, u, v);
    const TopoDS_Face face = BRepBuilderAPI_MakeFace(pln, u - half, u + half, v - half, v + half);
    return run_split(op, body, face);
  });
}

OpResult section(const Body& body, const Profile& profile, const gp_Dir& w) {
  constexpr std::string_view op = "Section";
  return guarded(op, [&] {
    if (body.empty() || body.is_wire()) fail(op, "there is no material to split");
    const TopoDS_Shape faces = prepare_profile(op, profile);
    check_transverse(op, faces, w);
    return run_split(op, body, through_prism(op, faces, w, body).shape());
  });
}

std::vector<Body> pieces(const Body& body, const std::optional<gp_Dir>& along) {
  std::vector<TopoDS_Shape> solids;
  if (!body.empty())
    for (TopExp_Explorer ex(body.shape(), TopAbs_SOLID); ex.More(); ex.Next()) solids.push_back(ex.Current());
  if (solids.size() <= 1) return {body};
  struct Piece {
    Body body;
    double volume;
    gp_Pnt centroid;
    ElemId first_face;  // the piece's oldest face: the body's own order, wherever it stands
    double length = 0, width = 0;  // along the direction given, and the most across it
  };
  std::vector<Piece> out;
  const BodyData& d = data(body);
  for (const auto& so : solids) {
    TopTools_IndexedMapOfShape maps[kKinds];
    std::vector<ElemId> ids[kKinds];
    map_elements(so, maps);
    for (int k = 0; k < kKinds; ++k)
      for (int i = 1; i <= maps[k].Extent(); ++i) ids[k].push_back(d.ids[k][d.elems(k).FindIndex(maps[k](i)) - 1]);
    GProp_GProps g;
    volume_props(so, g);
    const std::vector<ElemId>& face_ids = ids[kind_index(ElemKind::Face)];
    const ElemId first = face_ids.empty() ? 0 : *std::min_element(face_ids.begin(), face_ids.end());
    out.push_back({assemble(so, maps, ids, d.next), g.Mass(), g.CentreOfMass(), first});
    double lo[3], hi[3];
    if (along && frame_box(so, gp_Ax3(gp::Origin(), *along), lo, hi))
      out.back().length = hi[2] - lo[2], out.back().width = std::max(hi[0] - lo[0], hi[1] - lo[1]);
  }
  const double tv = 1e-6, tp = host::tol::point;
  // Pieces of a cut across a direction are equal when their lengths along it
  // differ by no more than where the cut stands is known: the typed
  // tolerance and what a direction typed to 4 decimals moves a pick on the
  // pieces' surface (the foot of a pick on a pipe's outside, off the middle
  // by the pipe's radius times the direction's rounding).
  auto equal = [&](const Piece& a, const Piece& b) {
    double slack = tv * std::max(a.volume, b.volume);
    if (along) {
      const double cut = host::typed_reach(std::max(a.width, b.width));
      const double section_a = a.length > 0 ? a.volume / a.length : 0, section_b = b.length > 0 ? b.volume / b.length : 0;
      slack += cut * std::max(section_a, section_b);
    }
    return std::abs(a.volume - b.volume) <= slack;
  };
  std::stable_sort(out.begin(), out.end(), [&](const Piece& a, const Piece& b) {
    if (!equal(a, b)) return a.volume > b.volume;
    if (along) {
      const double sa = gp_Vec(along->XYZ()).Dot(gp_Vec(a.centroid.XYZ()));
      const double sb = gp_Vec(along->XYZ()).Dot(gp_Vec(b.centroid.XYZ()));
      if (std::abs(sa - sb) > tp) return sa < sb;
    }
    return a.first_face < b.first_face;
  });
  std::vector<Body> res;
  for (auto& p : out) res.push_back(std::move(p.body));
  return res;
}

}  // namespace host::geom
