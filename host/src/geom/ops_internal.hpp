// Helpers shared by the modelling operations (not installed).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRepTools_History.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_PointRepresentation.hxx>
#include <Geom2d_Curve.hxx>
#include <Geom_Curve.hxx>
#include <Geom_Geometry.hxx>
#include <Geom_Surface.hxx>
#include <TopLoc_Datum3D.hxx>
#include <TopAbs_State.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Ax3.hxx>
#include <gp_Dir.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

#include "body_internal.hpp"
#include "host/geom/ops.hpp"

class IntTools_Curve;
class BRepTools_History;

namespace host::geom::detail {

// The fuzzy value of booleans: points and faces closer than this are one.
// 1e-4 mm (0.1 micrometre): at the host's point tolerance the intersections
// of equal cylinders (equal tees) and of tangent faces (spokes ending on a
// rim) come out differently wherever the part stands.
inline constexpr double kFuzzy = 1e-4;
// Two faces lie near enough one surface for the merge of faces after a
// boolean to be worth running when their surfaces' axes or normals are
// parallel within kOneSurfaceAngle (the sine) and their positions within
// kOneSurfaceDistance mm.
inline constexpr double kOneSurfaceDistance = 1e-6;
inline constexpr double kOneSurfaceAngle = 1e-9;
// The merge itself takes two planes as one when their normals are parallel
// within kMergeAngle (rad) and they lie within kMergeDistance mm of each other
// (OpenCASCADE's Precision::Angular and Confusion, set on it explicitly).
inline constexpr double kMergeDistance = 1e-7;
inline constexpr double kMergeAngle = 1e-12;
// The fuzzy value of the retries of a boolean whose result failed its checks.
inline constexpr double kRetryFuzzy = 1e-5;
// A boolean whose new vertices or edges had to be widened beyond this met a
// near-singular intersection (surfaces touching tangentially): its result is
// confirmed in another frame before it is taken.
inline constexpr double kPreciseTolerance = 2 * kFuzzy;
// Two results of one boolean agree when their volumes differ by no more than
// this, relative (integrated to 1e-9), and their element counts are equal.
inline constexpr double kAgreement = 1e-8;

// The tools of a boolean between parts the designer placed, each moved
// rigidly (turned about its first such face and shifted, by at most twice
// host::typed_reach of the larger body's size across each face) so that its
// planar faces lying within that of a planar face of the blank, or of a tool
// before it, and parallel to it as directions of that size are
// (host::directions_parallel), lie exactly on that face's plane: positions
// and directions typed to 4 decimals that meet are one (a body set on a disc
// 0.0001 mm above it is united with it, not left beside it; a lug typed flush
// with a ring's end face makes one face with it, on workplanes typed through
// the parts whose normals, typed as unit vectors to 4 decimals, turn it by up
// to 1.7e-4 rad). The lever is the body's size: a profile typed on a
// workplane far from it is carried farther than the kernel can know. A tool
// whose faces ask for turns or motions that disagree, or that lies on one
// plane with every face it meets as the merge sees it (kMergeDistance,
// kMergeAngle), is kept as it is.
std::vector<Body> typed_contacts_met(const Body& blank, const std::vector<Body>& tools);

// Checks a profile and returns its faces as one shape (a face or a compound
// of faces). Empty, non-planar or invalid faces fail `op`; Fresh faces are
// neither checked for validity again nor copied.
TopoDS_Shape prepare_profile(std::string_view op, const Profile& profile,
                             ProfileFaces kind = ProfileFaces::Shared);
// The unit normal of a planar face's plane as stored (not oriented).
gp_Dir plane_normal(const TopoDS_Face& f);

// Where the foot of a point on the surface of a face lies (a plane,
// cylinder, cone, sphere or torus: the point's parameters, periodic ones
// taken into the face's range), and the face's outward normal there.
class FaceFoot {
public:
  explicit FaceFoot(const TopoDS_Face& f);
  // Whether the surface is one of those above; the answers are none otherwise.
  bool elementary() const { return elementary_; }
  const BRepAdaptor_Surface& surface() const { return surface_; }
  std::optional<TopAbs_State> state(const gp_Pnt& p, double tol) const;
  std::optional<gp_Dir> outward(const gp_Pnt& p) const;

private:
  bool parameters(const gp_Pnt& p, double& u, double& v) const;
  TopoDS_Face face_;
  BRepAdaptor_Surface surface_;
  bool elementary_ = false;
  double u0_ = 0, u1_ = 0, v0_ = 0, v1_ = 0;
};

// Whether a curve of an intersection stays off face f all along, by more
// than its own tolerance, the face's and the fuzzy value: sampled, each
// point's distance from the face covering the arcs to its neighbours.
bool curve_stays_off(const IntTools_Curve& c, const TopoDS_Face& f);

// The axes of a plane, cylinder, cone, sphere or torus; none for any other surface.
std::optional<gp_Ax3> elementary_position(const BRepAdaptor_Surface& s);
// Fails op when w lies in the plane of a profile face.
void check_transverse(std::string_view op, const TopoDS_Shape& faces, const gp_Dir& w);

// The prism of `faces` moved by `shift`, swept along `vec`, as a fresh body
// numbered start caps first, side faces in profile edge order, far caps.
Body prism_body(std::string_view op, const TopoDS_Shape& faces, const gp_Vec& shift, const gp_Vec& vec);
// A prism of `faces` along w long enough to pass through `around` (and the
// profile itself) in both directions.
Body through_prism(std::string_view op, const TopoDS_Shape& faces, const gp_Dir& w, const Body& around);

enum class Bool { Fuse, Cut, Split };
// Runs a boolean of the blank (input 0) with tool bodies and traces ids.
// `tools_are_new`: the tool elements count as new elements (sweeps made by
// the operation itself) instead of inheriting from the tools.
OpResult run_boolean(std::string_view op, Bool kind, const Body& blank, const std::vector<Body>& tools,
                     bool tools_are_new);
// Splits the body by a shape (a face or a solid), whose own elements never
// reach the result.
OpResult run_split(std::string_view op, const Body& body, const TopoDS_Shape& tool);

// The check of a cut whose curves OpenCASCADE fitted: fails op unless
// `result` removed from the blank what the tools have inside it (their
// common, a boolean of its own). Every such cut runs it; tests give it
// results of their own.
void check_cut(std::string_view op, const Body& blank, const std::vector<Body>& tools, const TopoDS_Shape& result);
// How many commons the checks of cuts have measured in this thread: by a
// boolean of their own, and in closed form (rod_common).
std::size_t cut_commons_measured();
std::size_t cut_commons_integrated();
// How many runs of OpenCASCADE's boolean the checked booleans have made in
// this thread, in every frame they tried.
std::size_t boolean_runs();
// The processor time the checked booleans of this thread may take, each its
// runs together, while it stands (tests).
class BooleanBudget {
public:
  explicit BooleanBudget(std::chrono::nanoseconds budget);
  ~BooleanBudget();
  BooleanBudget(const BooleanBudget&) = delete;
  BooleanBudget& operator=(const BooleanBudget&) = delete;

private:
  std::chrono::nanoseconds was_;
};

// The volume of the common of a body's solids and the tools of a cut, and
// the area of its boundary.
struct CutCommon {
  double volume = 0, area = 0;
};
// The common of body and tools when every tool is a rod (a solid cylinder
// between two planes square to its axis), the rods are apart, and each meets
// faces of a kind whose cross-sections across it are bounded by lines and
// circles: a body turned about an axis along the rod (whole bands of planes,
// cylinders, cones, tori and spheres about it), or cylinders whose axes cross
// the rod's square or run along it with planes square to either. Integrated
// across the rod between the breaks of its sections, each cell of a section
// classified once; none for any other configuration.
std::optional<CutCommon> rod_common(const TopTools_ListOfShape& objects, const TopTools_ListOfShape& tools);
// How many times blends have run OpenCASCADE's fillet in this thread.
std::size_t fillets_tried();

// Adds a tool made by an operation to a target (empty target: the tool
// becomes the body, its ids continuing the target's counter).
OpResult add_material(std::string_view op, const Body& target, const Body& tool);
OpResult remove_material(std::string_view op, const Body& target, const Body& tool);

// Drops tool sources from a history (the tool was made by the operation).
void forget_tools(History& h);

// Whether two faces lie on one surface: the same surface, or planes,
// cylinders, cones, spheres or tori whose places and sizes agree within
// `lin` mm and whose axes within `ang`, other surfaces of revolution about
// one axis (so within `lin` and `ang`) whose meridians, each over its face's
// stretch, lie within `lin` of the other's surface, and surfaces of any
// other kind alike (B-splines) on each of which a grid over the other face's
// parameters lies within `lin`.
bool one_surface(const TopoDS_Face& a, const TopoDS_Face& b, double lin, double ang);

// The merge of faces after a boolean: faces of one surface (within
// kMergeDistance and kMergeAngle) that meet at edges become one face, and
// edges of one curve that meet at a vertex no other edge has become one
// edge; the shape and how its elements came from s's. A group of faces that
// cannot be one face (a seam no edge between them lies on) is left as it
// is. The only change to s's own elements: pcurves added to its edges on the
// merged faces' surfaces.
struct FaceMerge {
  TopoDS_Shape shape;
  Handle(BRepTools_History) history;
};
FaceMerge merge_faces(const TopoDS_Shape& s);

// Where points lie against a solid (IN, OUT, or ON within tol mm of its
// boundary): OpenCASCADE's classifier as installed, and where the line it
// decided along only touched a face nearer than every face that line
// crosses (which it takes for the crossing), the state read again without
// the touch, or along lines of the host's own when that stays unclear.
class SolidPoints {
public:
  explicit SolidPoints(const TopoDS_Shape& solid);
  ~SolidPoints();
  TopAbs_State state(const gp_Pnt& p, double tol);

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Images through an OpenCASCADE history: the element itself when unchanged,
// its modified and same-kind generated images otherwise.
void history_images(const BRepTools_History& h, const TopoDS_Shape& s, TopTools_ListOfShape& out);

// A table keyed by address, for what one copy of a shape meets (a few dozen
// sub-shapes and geometries): open addressing in two blocks instead of a
// node per entry (a tenth of a moved copy was the maps' nodes).
template <class V>
class AddressTable {
public:
  // `first`: the slots taken at the first addition, a power of two.
  explicit AddressTable(std::size_t first = 32) : first_(first) {}
  V* find(const void* k) {
    if (keys_.empty()) return nullptr;
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t at = home(k) & mask; keys_[at]; at = (at + 1) & mask)
      if (keys_[at] == k) return &values_[at];
    return nullptr;
  }
  // What the table holds, in no particular order.
  std::vector<V*> values() {
    std::vector<V*> out;
    out.reserve(count_);
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i]) out.push_back(&values_[i]);
    return out;
  }
  // f(key, value) for what the table holds, in no particular order.
  template <class F>
  void each(F&& f) {
    for (std::size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i]) f(keys_[i], values_[i]);
  }
  // Adds k, which the table does not hold yet; what it holds for k, valid
  // until the next addition.
  V& emplace(const void* k, V v) {
    if (2 * (count_ + 1) > keys_.size()) grow();
    const std::size_t mask = keys_.size() - 1;
    std::size_t at = home(k) & mask;
    while (keys_[at]) at = (at + 1) & mask;
    keys_[at] = k;
    values_[at] = std::move(v);
    ++count_;
    return values_[at];
  }

private:
  static std::size_t home(const void* k) {
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(k) >> 4) * 0x9E3779B97F4A7C15ull >> 24);
  }
  void grow() {
    std::vector<const void*> keys(keys_.empty() ? first_ : 2 * keys_.size(), nullptr);
    std::vector<V> values(keys.size());
    keys.swap(keys_);
    values.swap(values_);
    count_ = 0;
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (keys[i]) emplace(keys[i], std::move(values[i]));
  }
  std::vector<const void*> keys_;
  std::vector<V> values_;
  std::size_t count_ = 0;
  std::size_t first_;
};

// Copies of shapes by their own shape (TShape), each shared one copied once.
using CopiedShapes = AddressTable<TopoDS_Shape>;
// s's own shape copied without its sub-shapes (same geometry), no location,
// forward.
TopoDS_Shape empty_copy(const TopoDS_Shape& s);
// The copy of s's own shape (no location, forward) with its sub-shapes:
// `empty` makes the new shape of one (geometry, no sub-shapes), `locate`
// gives where a sub-shape of the copy goes, from where it is in the original
// (one at home stays at home). Sub-shape order, orientations and flags are kept. The copy as `done`
// holds it, valid until its next addition.
template <class Empty, class Locate>
const TopoDS_Shape& copy_tree(const TopoDS_Shape& s, CopiedShapes& done, const Empty& empty, const Locate& locate) {
  if (const TopoDS_Shape* c = done.find(s.TShape().get())) return *c;
  TopoDS_Shape copy = empty(s);
  copy.Orientation(TopAbs_FORWARD);
  // The children as the shape stores them (what TopoDS_Iterator gives
  // without composing), added as TopoDS_Builder::Add adds them to a forward
  // shape at its own place, each as it is copied.
  TopoDS_ListOfShape& added = children(*copy.TShape());
  for (const TopoDS_Shape& sub : children(*s.TShape())) {
    TopoDS_Shape& c = added.Append(copy_tree(sub, done, empty, locate));
    if (!sub.Location().IsIdentity()) c.Location(locate(sub.Location()));
    c.Orientation(sub.Orientation());
    c.TShape()->Free(Standard_False);
    copy.TShape()->Modified(Standard_True);
  }
  copy.Closed(s.Closed());
  copy.Orientable(s.Orientable());
  copy.Convex(s.Convex());
  copy.Infinite(s.Infinite());
  copy.Checked(s.Checked());
  return done.emplace(s.TShape().get(), std::move(copy));
}

// A shape moved rigidly into new shapes of its own: BRepBuilderAPI_Transform
// with copying, without the modifier's maps and checks. Every surface, curve
// and point is moved; the curves on surfaces stay as they are (a rigid motion
// keeps the parameters of curves and surfaces); every location, of the
// sub-shapes and of the geometry, is taken over conjugated by the motion, so
// that the copy is the shape moved and its locations still compare as they
// did. A shape holding what this does not know (meshes, polygons) is not
// copied (null). `relocate`, when given, puts each sub-shape where it says
// before the motion (a sweep made again moves its far cap so).
class RigidCopier {
public:
  // Where relocate puts a sub-shape: a location that outlives the copy's making.
  using Relocate = std::function<const TopLoc_Location&(const TopLoc_Location&)>;
  explicit RigidCopier(const gp_Trsf& t, Relocate relocate = {});
  TopoDS_Shape operator()(const TopoDS_Shape& s);
  // Where a location of the original lies in the copy (as loc gives it).
  const TopLoc_Location& location(const TopLoc_Location& l) { return loc(l); }
  // The copies made, by the original's own shapes.
  CopiedShapes& copies() { return shapes_; }

private:
  struct Unknown {};
  // l itself at home; valid until the next location is rebuilt.
  const TopLoc_Location& loc(const TopLoc_Location& l);
  template <class G>
  Handle(G) moved(const Handle(G)& g);
  Handle(BRep_CurveRepresentation) curve_rep(const Handle(BRep_CurveRepresentation)& cr);
  Handle(BRep_PointRepresentation) point_rep(const Handle(BRep_PointRepresentation)& pr);
  TopoDS_Shape empty(const TopoDS_Shape& s);

  const gp_Trsf t_, back_;
  Relocate relocate_;
  AddressTable<Handle(TopLoc_Datum3D)> datums_{8};  // a body holds a few
  std::vector<std::pair<TopLoc_Location, TopLoc_Location>> locations_;
  AddressTable<Handle(Geom_Geometry)> geometry_{16};
  CopiedShapes shapes_;
};

// What a handle holds when it is of exactly type T, else null: a class
// derived from T may hold what the caller does not read, so OpenCASCADE's own
// classes are told by their exact type.
template <class T, class H>
T* exactly(const H& h) {
  return !h.IsNull() && h->DynamicType() == STANDARD_TYPE(T) ? static_cast<T*>(h.get()) : nullptr;
}

// A curve on a surface, as an edge holds it.
struct OnSurface {
  Handle(Geom2d_Curve) curve;
  Handle(Geom_Surface) surface;
};

// The tolerance BRepSweep_Rotation gives an edge for its curves on faces:
// the 3D curve and each surface at the curve on it compared at 24 points of
// the edge's range, 1.5 times the largest distance, at least 1e-7 (each
// point of the 3D curve worked out once for all its curves on surfaces). A
// circle on tori (a turn's arcs and circles) is sampled with each sine and
// cosine worked out once, to the same bits.
double sweep_tolerance(const Handle(Geom_Curve)& c, double first, double last, const std::vector<OnSurface>& on);
// The same for one curve on a surface over the edge's own 3D curve and range.
double sweep_tolerance(const TopoDS_Edge& e, const Handle(Geom2d_Curve)& on, const Handle(Geom_Surface)& surface);
// The least tolerance that sampling gives.
inline constexpr double kSweepLeastTolerance = 1.e-7;
// What the sampling measured: the largest square distance, or a point at infinity.
struct SweepDeviation {
  double square = 0;
  bool infinite = false;
  double tolerance() const;
};
SweepDeviation sweep_deviation(const Handle(Geom_Curve)& c, double first, double last,
                               const std::vector<OnSurface>& on);
SweepDeviation sweep_deviation(const TopoDS_Edge& e, const Handle(Geom2d_Curve)& on,
                               const Handle(Geom_Surface)& surface);

// The motion is a rigid one (moved_copy's refusal otherwise).
void check_rigid(std::string_view op, const gp_Trsf& t);

// The shape moved rigidly by t into shapes of its own (what moved_copy
// does to a body's shape).
TopoDS_Shape rigid_copy(std::string_view op, const TopoDS_Shape& s, const gp_Trsf& t);
// A located shape as the same shape unlocated, its geometry moved into place
// (itself when it has no location).
TopoDS_Shape unlocated(std::string_view op, const TopoDS_Shape& s);
// Fixed slants of a boolean's frame to the axes it is taken from: none, the
// one the retries turn to, and those the check of a cut measures in.
enum class Slant { None, Retry, Check, CheckAgain, CheckLast };
// The frame a boolean or blend runs in, fixed by its operands (origin at the
// mean of their vertices, axes of the first analytic face of `axes_of`, else
// global; turned at a slant to those): the same numbers for OpenCASCADE
// wherever a part stands.
gp_Trsf local_frame(const TopTools_ListOfShape& objects, const TopTools_ListOfShape& tools,
                    const TopoDS_Shape* axes_of, Slant slant = Slant::None);

// The blend of every seam of the outside or the bore (or both) of two tubes
// meeting at right angles, the branch ending at the run's axis (a tee), built
// face by face; none when the body is no such junction or the blend does not
// fit it, and refused when OpenCASCADE's fillet cannot make it either.
std::optional<OpResult> blend_junction(std::string_view op, const Body& body, const std::vector<ElemId>& edges,
                                       double radius);

// The union of a wheel's rim (a torus) with six spokes of its tube radius
// from its axis to the tube's centre, 60 degrees apart, and a handwheel's stem
// of twice that radius whose top is the spokes' top or a gearbox's rod and hub
// (the spokes' radius above them, twice it below), built face by face; none
// when the operands are no such wheel.
std::optional<OpResult> unite_spoked_wheel(std::string_view op, const Body& blank, const std::vector<Body>& tools);

// The tight box of a shape in a frame's coordinates; false for an empty box.
bool frame_box(const TopoDS_Shape& s, const gp_Ax3& frame, double (&lo)[3], double (&hi)[3]);

// Faults of a result: invalid, not solids, or nothing left. With the
// inputs it came from, only what changed is analysed (valid_changes).
void check_result(std::string_view op, const TopoDS_Shape& s, const std::vector<const Body*>* inputs = nullptr);
// The check of every body an operation makes before it is kept: the faults
// of check_result, and a solid inside out, without volume or thinner than
// tol::typed (the booleans check their volumes against their inputs'
// instead, and their cuts' thickness).
void check_solid_result(std::string_view op, const TopoDS_Shape& s);

// Whether s reads back from a STEP file, as the export writes one, as the
// same number of solids, each valid to BRepCheck_Analyzer: the check of a
// body whose faces the reader fits curves of its own on (surfaces of
// revolution of a profile out of its axis's planes), which a body valid
// here may fail there.
bool reads_back_valid(const TopoDS_Shape& s);

}  // namespace host::geom::detail
