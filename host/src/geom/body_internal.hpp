// Internals of the body layer shared by its source files (not installed).
#pragma once

#include <algorithm>
#include <array>
#include <atomic>

#include <cctype>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <GProp_GProps.hxx>
#include <Geom_SurfaceOfRevolution.hxx>
#include <Standard_Failure.hxx>
#include <TopAbs_ShapeEnum.hxx>
#include <TopTools_DataMapOfShapeShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <NCollection_ListNode.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS_ListOfShape.hxx>
#include <TopoDS_TShape.hxx>
#include <TopoDS_Edge.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Vertex.hxx>
#include <gp_Ax1.hxx>
#include <Precision.hxx>
#include <gp_Circ.hxx>
#include <gp_Pnt.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>
#include <TopLoc_Location.hxx>

#include "host/error.hpp"
#include "host/geom/body.hpp"
#include "host/geom/curves.hpp"

namespace host::geom::detail {

// Built with the address sanitizer: everything runs several times slower, and
// its shadow memory takes more address space than any limit.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
#endif

inline constexpr int kKinds = 3;
inline constexpr TopAbs_ShapeEnum kShapeType[kKinds] = {TopAbs_FACE, TopAbs_EDGE, TopAbs_VERTEX};
inline int kind_index(ElemKind k) { return static_cast<int>(k); }
inline ElemKind kind_at(int i) { return static_cast<ElemKind>(i); }

// The elements of one kind in element order, found by shape as an indexed
// map of shapes finds them (the same TShape at the same place), 1-based. A
// body keeps one per kind for its whole life, so the table is sized to its
// content: OpenCASCADE's maps start at 101 buckets, twice, per map.
class ElementTable {
public:
  ElementTable() = default;
  explicit ElementTable(const TopTools_IndexedMapOfShape& map);
  int Extent() const { return static_cast<int>(items_.size()); }
  bool IsEmpty() const { return items_.empty(); }
  const TopoDS_Shape& operator()(int i) const { return items_[static_cast<std::size_t>(i - 1)]; }
  int FindIndex(const TopoDS_Shape& s) const;
  // The index of s, added at the end when it is not in the table yet.
  int Add(const TopoDS_Shape& s);
  // Adds s, which the table does not hold (the caller knows), at the end.
  void AddNew(const TopoDS_Shape& s);
  void RemoveLast();
  // Gives back what growing left over (a body keeps its tables for life).
  void ShrinkToFit() { items_.shrink_to_fit(); }
  // The same elements in an OpenCASCADE map, for the operations that extend it.
  TopTools_IndexedMapOfShape map() const;

  void Reserve(std::size_t n) { items_.reserve(n); }

private:
  // Tables up to this size are scanned instead of hashed: most bodies' are,
  // and their slots would take as much memory as the elements.
  static constexpr std::size_t kScanned = 8;
  static std::size_t hash(const TopoDS_Shape& s);
  int find(const TopoDS_Shape& s, std::size_t home) const;  // FindIndex with s's hash given
  void rehash(std::size_t slots);
  // Puts s, which the table does not hold, at the end; `home` its hash, when
  // a look-up in the hashed table worked it out.
  int append(const TopoDS_Shape& s, std::optional<std::size_t> home);
  // Open addressing: 0 free, else the index into items_ plus one; none:
  // scanned. In a block of their own, which most tables never need.
  class Slots {
  public:
    Slots() = default;
    Slots(const Slots& o) : v_(o.v_ ? std::make_unique<std::vector<std::int32_t>>(*o.v_) : nullptr) {}
    Slots(Slots&&) noexcept = default;
    Slots& operator=(const Slots& o) {
      if (this != &o) v_ = o.v_ ? std::make_unique<std::vector<std::int32_t>>(*o.v_) : nullptr;
      return *this;
    }
    Slots& operator=(Slots&&) noexcept = default;
    bool empty() const { return !v_; }
    std::size_t size() const { return v_ ? v_->size() : 0; }
    std::int32_t& operator[](std::size_t i) { return (*v_)[i]; }
    std::int32_t operator[](std::size_t i) const { return (*v_)[i]; }
    void assign(std::size_t n, std::int32_t x) {
      if (!v_) v_ = std::make_unique<std::vector<std::int32_t>>();
      v_->assign(n, x);
    }
    void clear() { v_.reset(); }

  private:
    std::unique_ptr<std::vector<std::int32_t>> v_;
  };
  std::vector<TopoDS_Shape> items_;
  Slots slots_;
};

// Where an element id lies: its kind and 1-based index in that kind's table.
struct IdPlace {
  ElemId id;
  int kind;
  int index;
  bool operator==(const IdPlace&) const = default;
};

// A list held by the bodies whose lists are the same, copied for a change
// unless the body holds it alone: a body's ids in element order and their
// sorted places are the same for its copies and for bodies made alike (every
// straight of a pipe run numbers its faces 2, 3, 1, 4), and were a third of
// a straight's own data.
template <class T>
class SharedList {
public:
  SharedList() = default;
  // The list, shared with an equal one made lately when there is one.
  static SharedList of(std::vector<T> v);
  std::size_t size() const { return p_ ? p_->size() : 0; }
  bool empty() const { return size() == 0; }
  const T& operator[](std::size_t i) const { return (*p_)[i]; }
  const T& back() const { return p_->back(); }
  const std::vector<T>& list() const {
    static const std::vector<T> none;
    return p_ ? *p_ : none;
  }
  typename std::vector<T>::const_iterator begin() const { return list().begin(); }
  typename std::vector<T>::const_iterator end() const { return list().end(); }
  std::vector<T>& edit() {
    if (!p_) p_ = std::make_shared<const std::vector<T>>();
    else if (p_.use_count() > 1) p_ = std::make_shared<const std::vector<T>>(*p_);
    return const_cast<std::vector<T>&>(*p_);
  }
  void push_back(const T& x) { edit().push_back(x); }
  void pop_back() { edit().pop_back(); }

private:
  std::shared_ptr<const std::vector<T>> p_;
};
using IdList = SharedList<ElemId>;

struct BodyData;

// A full circle edge met by the walk that boxes a body: its index in the
// body's edge table, its circle as edge_conic reads it, and whether it may
// close a face (then the body's hidden edges tell whether it is a seam).
struct MetCircle {
  int index;
  gp_Circ circle;
  bool may_hide;
};

// The u and v bounds of a face on a torus as BRepTools::UVBounds gives
// them, read from its edges' curves on it where each is a line; false for a
// face bounded otherwise.
bool torus_uv_bounds(const TopoDS_Face& face, double& u0, double& u1, double& v0, double& v1);

// The exact extent of a body's geometry as the walk that boxes it takes it:
// the least and greatest coordinates and the largest tolerance of its
// elements, which the kept box is grown by.
struct BoxExtent {
  double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
  double tol = 0;
  void add(int i, double a, double b) {
    lo[i] = std::min(lo[i], a);
    hi[i] = std::max(hi[i], b);
  }
  void add(const gp_Pnt& p) {
    for (int i = 0; i < 3; ++i) add(i, p.Coord(i + 1), p.Coord(i + 1));
  }
  bool empty() const { return lo[0] > hi[0]; }
};

// What the walk that boxes a body reads of it (BodyData::box and the
// circles' and far vertices' readers), worked out without its shape.
struct BodyReading {
  std::array<float, 6> box{};
  double box_diagonal = 0;
  std::vector<MetCircle> met;
  bool vertex_far = false;
};

// A body made again from another as a rigid copy with the location of its
// far cap replaced (a prism over another length, moved into place), kept as
// what makes it until its data is first read: a pipe run builds each leg
// full length and replaces it at the next point, asking it meanwhile only
// its ids, box, circles and reach, which are read from the body it is made
// from under the same motion, to the same bits.
struct MadeAgain {
  std::shared_ptr<const BodyData> like;  // the body made from: its ids, counter and hidden edges
  std::function<std::shared_ptr<const BodyData>()> make;
  BodyReading reading;
};

// A body worked out on first use. One just saved, in the form its file
// holds: read from the bytes written (OpenCASCADE's reader does not give back
// every last bit), so that a save reads back no body that is not used again.
// Or one made again (`again`), made when first read.
struct SavedForm {
  std::shared_ptr<const std::string> bytes;
  mutable std::shared_ptr<const BodyData> as_made;  // kept when the bytes do not read back (none should)
  std::unique_ptr<MadeAgain> again;
  mutable std::once_flag once;
  mutable std::shared_ptr<const BodyData> read;
  // The read form, read on first call.
  const std::shared_ptr<const BodyData>& get() const;
};

// A rotation that takes a body onto itself.
struct Symmetry {
  gp_Ax1 axis;
  double angle;
};

struct BodyData {
  BodyData() = default;
  BodyData(const BodyData&) = delete;
  BodyData& operator=(const BodyData&) = delete;
  ~BodyData();

  TopoDS_Shape shape;
  // The elements of kind k in element order (TopExp::MapShapes order), as
  // the body keeps them once they are made (see tables_).
  const ElementTable& elems(int k) const;
  // The same to change in place, for a body held alone (BodyAccess::sole).
  ElementTable& edit_elems(int k);
  // Whether the tables are made (else elems() makes them from the shape).
  bool has_tables() const { return tables_.load(std::memory_order_acquire) != nullptr; }
  // Keeps tables made for the shape by map_elements.
  void keep_tables(ElementTable (&tables)[kKinds]);
  // Whether a vertex lies beyond the reach of a part's geometry
  // (host::space::reach), for a body made without keeping its tables: told
  // by them before they went, so that every result's check reads no tables.
  bool vertex_far = false;
  // Their ids per kind, in element order.
  IdList ids[kKinds];
  // Every id in ascending order with its place, kept only when some kind's
  // ids are not ascending; otherwise (a wire grown at its end) each kind's
  // ids are searched directly.
  SharedList<IdPlace> where;
  ElemId next = 1;
  std::optional<IdPlace> place(ElemId id) const;
  // Keeps `where` current as an element with the highest id is added or the
  // element with `id` is taken off (a wire edited at its end).
  void placed_last(ElemId id, int kind, int index);
  void unplaced(ElemId id);

  // A wire body edited in place (a flat compound of edges, children in
  // element order), per edge: the node of the compound's child list that
  // holds it, so that the last edge comes off without walking the list from
  // its head, and the highest vertex index used by the edges up to it, so
  // that taking edges off the end knows which vertices go with them without
  // looking at the others. Built on the first such edit.
  struct TailEdge {
    NCollection_ListNode* node;
    int vertex_mark;
  };
  // What only some bodies ever need, allocated on first need: the tail of a
  // wire edited in place, the hidden edges of a body drawn, the face shares
  // of a boolean's operand, the box of a body a point pick asked.
  struct Extras {
    bool tail_ready = false;
    std::vector<TailEdge> tail;
    // By tail edge: the extent of the wire up to it with its vertices, so
    // that the kept box of a wire edited at its end follows it without a
    // walk. Kept only while it is as long as the tail; `tail_unboxed` when the
    // wire holds an edge the walk does not read.
    std::vector<BoxExtent> tail_extent;
    bool tail_unboxed = false;
    bool hidden_ready = false;
    std::vector<bool> edge_hidden;  // by 0-based edge index
    gp_Pnt share_origin;
    std::vector<double> face_shares;  // NaN: not integrated yet
    bool box_ready = false;
    std::array<float, 6> box{};  // low x y z, high x y z
    double box_diagonal = 0;     // of the box without its gap, taken with it
    std::vector<bool> face_proven;  // by 0-based face index; empty: none
    TopoDS_Shape prism_cap;         // the start cap of a prism as swept, its own face (extrude_again)
    // Where the far cap of such a prism stands, once it was made again moved
    // (then it is so again, its reading worked out without the copy).
    TopLoc_Location far_cap_at;
    // A partial turn of a profile of circles as BRepSweep_Revol swept it
    // (revolve_again): the axis (turned by the right-hand rule) and angle,
    // the start cap (the profile face itself), and the tolerance each of the
    // cap's edges had before the sweep raised it, in the cap's edge order.
    struct Turn {
      Turn(const gp_Ax1& axis, double angle, const TopoDS_Shape& cap, std::vector<double> edge_tolerance);
      gp_Ax1 axis;
      double angle = 0;
      TopoDS_Shape cap;
      std::vector<double> edge_tolerance;
      // The cap's edges by their own shapes, in the cap's edge order.
      std::vector<const TopoDS_TShape*> cap_edges;
      // The tolerance a last cap edge of the body's shape (by its own shape)
      // takes from its curve on the torus at the first cap, which no angle
      // changes, and whether the circle lies on the torus there within
      // rounding (then the same turned lies so at the last cap, at any
      // angle): worked out by the first turn again that needs it.
      struct Near {
        double tolerance = 0;
        bool close = false;
      };
      mutable std::mutex near_mutex;
      mutable std::unordered_map<const void*, Near> near_tolerance;
      // Whether an arc a profile vertex turned along (by its own shape)
      // lies on its tori within rounding at any angle.
      mutable std::unordered_map<const void*, bool> arc_close;
      // How far the cap reaches from the axis (the measure of a turn too
      // thin), which no angle changes: worked out by the first turn again.
      mutable std::once_flag reach_once;
      mutable double reach = 0;
    };
    std::shared_ptr<const Turn> turn;
    // Turned by its angle about its axis the body is itself (a wheel of
    // spokes), so a boolean that fails where its seams stand may turn it.
    std::optional<Symmetry> symmetry;
    // The placements (a rigid motion's twelve numbers) at which the check of
    // kept bodies read this body back from a STEP file valid.
    std::vector<std::array<double, 12>> read_back_at;
    // The tight reach of the body along a direction from its own origin
    // (the high z of its tight box in a frame along it), per direction
    // asked: an end of a part asks the same again as a run goes on from it.
    std::vector<std::pair<gp_Dir, double>> reaches;
  };
  // The extras, made when missing: under lazy_mutex(), or with the body's data
  // held alone (BodyAccess::sole).
  Extras& extras() const;
  Extras* extras_if() const { return extras_.get(); }

  // The stored form this body was read from (a model file's bytes): saved
  // again as it came, so that a save, load and save give the same file
  // (OpenCASCADE's reader recomputes some directions, turning 0 into -0).
  std::shared_ptr<const std::string> stored;

  // Guards what is worked out on first use (the hidden edges, the volume):
  // one of a few mutexes the bodies share by their address, so that a body's
  // data fits a smaller block of the allocator. Nothing holds two at once.
  std::mutex& lazy_mutex() const;
  // Seam and degenerate edges, computed on first use.
  const std::vector<bool>& hidden() const;

  // Volume of the solids, computed on first use: every boolean checks its
  // result against the volumes of its inputs. The plain integration is
  // quick; `exact` integrates to 1e-9 (see volume_props).
  mutable std::optional<double> volume_cache;
  mutable bool volume_exact = false;
  // The shape is the prism of prism_profile along prism_vec exactly as the
  // sweep made it (from the profile's place, at the body's own place), so
  // that the same prism over another length is this one with its far cap
  // moved (extrude_again).
  mutable bool prism_as_swept = false;
  // The body passed a whole check (check(), or a boolean whose inputs had
  // and which analysed the faces it made and every shell): asked again, it
  // is valid at once. Rigid motions and copies keep it.
  mutable std::atomic<bool> checked{false};
  // Whether the face of that index is known valid without its shell: analysed
  // by the boolean that made it, or proven in the input it came from.
  bool face_proven(int index) const;
  void set_faces_proven(std::vector<bool> proven) const;
  double volume(bool exact = false) const;
  void set_volume(double v, bool exact) const;
  // Whether p lies farther than tol outside the box of the body's geometry
  // (the extras' box, in floats rounded outward, worked out on first use): a
  // point inquiry passes over a body that cannot hold the point without
  // boxing each of its faces (a model of many parts is scanned whole).
  bool box_out(const gp_Pnt& p, double tol) const;
  // That box (low x y z, high x y z), worked out once per body; low above
  // high for an empty body. Worked out now by the walk of the body's own
  // edges, it gives their full circles in `met` too, so that the circles'
  // reader need not walk them again.
  std::array<float, 6> box(std::optional<std::vector<MetCircle>>* met = nullptr) const;
  // The diagonal of that box without the tolerances it is grown by, taken once with box().
  double box_diagonal() const;
  // Each face's share of the plain volume, integrated about the extras'
  // share_origin (the faces of a closed shell add up to its volume), by face
  // index, for the face as the table holds it; computed on first use. A
  // boolean's volume check integrates only the faces its inputs did not have.
  double face_share(int index, const gp_Pnt& about) const;
  void set_face_shares(std::vector<double> shares, const gp_Pnt& about) const;
  // How many faces have their shares kept, and the point they are about.
  int kept_shares(gp_Pnt& about) const;
  // A prism's plain volume is its profile's area times its height: worked
  // out when first asked, since most prisms (a pipe run's straights) are
  // never asked and the area costs a third of the sweep. The profile is the
  // first prism's of a line of prisms made over other lengths, and so of
  // their moved copies: each held its own prism's cap alive before, a face
  // and its edges per straight of a pipe run.
  mutable TopoDS_Shape prism_profile;
  mutable gp_Vec prism_vec;

  void set_prism_volume(const TopoDS_Shape& profile, const gp_Vec& vec) const;

private:
  mutable std::unique_ptr<Extras> extras_;
  // The element tables, made when first asked under lazy_mutex(): most parts
  // of a plant (the moved copies a pipe run's legs are, the bodies a model
  // file holds) are never asked for an element, and their tables were a
  // fifth of a part's memory. Owned; none until made.
  struct Tables {
    ElementTable of[kKinds];
  };
  mutable std::atomic<Tables*> tables_{nullptr};
  const Tables& tables() const;
};

struct BodyAccess {
  static const BodyData& data(const Body& b) { return b.saved_ ? *b.saved_->get() : *b.d_; }
  static std::shared_ptr<const BodyData> share(const Body& b) { return b.saved_ ? b.saved_->get() : b.d_; }
  static const SavedForm* saved(const Body& b) { return b.saved_.get(); }
  // The recipe of a body made again, whether made by now or not; else null.
  static const MadeAgain* again(const Body& b) { return b.saved_ ? b.saved_->again.get() : nullptr; }
  // What its ids are read from: a body made again has those it is made from.
  static const BodyData& structure(const Body& b) {
    if (const MadeAgain* a = again(b)) return *a->like;
    return data(b);
  }
  // What a body's kept readings are keyed by: its data, or a recipe's own block.
  static std::shared_ptr<const void> identity(const Body& b) {
    if (again(b)) return b.saved_;
    return share(b);
  }
  static Body make(std::shared_ptr<const BodyData> d) { return Body(std::move(d)); }
  static Body make_saved(std::shared_ptr<const SavedForm> s) {
    Body b(nullptr);
    b.saved_ = std::move(s);
    return b;
  }
  // The body's data for a change in place, when nothing else refers to it
  // nor to its shape; otherwise null (the body is then copied as usual).
  static BodyData* sole(Body& b) {
    if (b.saved_ || b.d_.use_count() != 1 || b.d_->shape.IsNull()) return nullptr;
    const auto& ts = b.d_->shape.TShape();
    if (ts->GetRefCount() != 1 || !ts->Free() || ts->Locked()) return nullptr;
    return const_cast<BodyData*>(b.d_.get());
  }
};

inline const BodyData& data(const Body& b) { return BodyAccess::data(b); }

// The bytes a body is written with again while unchanged (read from a file
// or just saved), without reading a saved body back; null for none.
inline const std::shared_ptr<const std::string>& stored_bytes(const Body& b) {
  const SavedForm* s = BodyAccess::saved(b);
  return s ? s->bytes : BodyAccess::data(b).stored;
}

// The volume of the prism swept from planar faces along vec: their area
// times the height.
double prism_volume(const TopoDS_Shape& faces, const gp_Vec& vec);

// The faces, edges and vertices of a shape in element order: the order in
// which TopExp::MapShapes(shape, type) lists each kind (one depth-first walk
// instead of three). Bodies always store their elements in this order, with
// the orientation they have in the shape; storage and rigid moves rely on it.
void map_elements(const TopoDS_Shape& shape, TopTools_IndexedMapOfShape (&maps)[kKinds]);
// The same into element tables (what a body keeps), without a map between.
void map_elements(const TopoDS_Shape& shape, ElementTable (&tables)[kKinds]);

// The same for a shape read from outside: every child as its owner's TShape
// stores it (its own orientation and location, none composed) passes
// `check`, which throws for one it refuses, before the walk composes it with
// its owner's: an unknown orientation indexes past OpenCASCADE's table of
// compositions.
void map_elements(const TopoDS_Shape& shape, ElementTable (&tables)[kKinds],
                  const std::function<void(const TopoDS_Shape& owner, const TopoDS_Shape& child)>& check);

// A shape's children as its TShape stores them, in a list only
// TopoDS_Builder edits otherwise (OpenCASCADE's private member: an explicit
// instantiation may name it, access is not checked there; body.cpp is the
// one place that does).
TopoDS_ListOfShape& children(TopoDS_TShape& t);

// Builds a body from a shape whose elements are mapped by map_elements, with
// ids per kind in map order. Ids must be unique and below `next`.
Body assemble(const TopoDS_Shape& shape, TopTools_IndexedMapOfShape (&maps)[kKinds],
              std::vector<ElemId> (&ids)[kKinds], ElemId next);
// keep_tables false: the tables are made again when first asked.
Body assemble(const TopoDS_Shape& shape, ElementTable (&tables)[kKinds], std::vector<ElemId> (&ids)[kKinds],
              ElemId next, bool keep_tables = true);

// A fresh body: ids 1.. in element order, `leading` shapes first.
Body fresh_body(const TopoDS_Shape& shape, const std::vector<TopoDS_Shape>& leading = {});

// The same shape structure with every element in the same place (a copy, a
// move, a transformed copy): ids taken over index by index.
// `same_volume` false: the shape encloses another volume (worked out anew).
// `tables`: the shape's element tables, when the caller made them (a copy
// knows its elements from its original's), kept with the body instead of a
// walk of the shape.
Body same_structure(const Body& source, const TopoDS_Shape& shape, bool same_volume = true,
                    const gp_Trsf* motion = nullptr, ElementTable (*tables)[kKinds] = nullptr);

// The images in the final result of an input element (including the element
// itself when it survives unchanged); shapes not in the result are ignored by
// the caller.
using ImageFn = std::function<void(const TopoDS_Shape& s, TopTools_ListOfShape& out)>;

// The identity engine: the result body of an operation over `inputs`
// (inputs[0] = the blank, may be empty) whose result shape is `result`.
// Ids continue the blank's counter.
OpResult trace(const std::vector<const Body*>& inputs, const TopoDS_Shape& result, const ImageFn& images);

// Pairs vanished input elements with new result elements that look exactly
// the same (same kind, curve or surface type, end points, mid point, area and
// centroid within 1e-6): algorithms that rebuild untouched elements without
// reporting it (fillets, offsets) would otherwise lose their ids. Vanished
// elements are taken blank first, ascending id; each takes the first match
// in element order.
void rematch_lost(const std::vector<const Body*>& inputs, const TopTools_IndexedMapOfShape (&rmap)[kKinds],
                  std::vector<std::vector<ElemRef>> (&sources)[kKinds], std::vector<ElemRef>& deleted);

// An edge's curve as BRepAdaptor_Curve reads it, to the last bit, without
// setting an adaptor up for each edge (a new body's box and circles read
// every edge): its kind, range, circle and ends, on the edge's place.
struct EdgeConic {
  enum class Kind { Line, Circle, Other };
  Kind kind = Kind::Other;
  double first = 0, last = 0;
  gp_Circ circle;        // of a circle
  gp_Pnt start, end;     // of a line, at first and last
  // A circle edge round the whole circle (within the parameters' confusion).
  bool full_circle() const { return kind == Kind::Circle && !(last - first < 2 * M_PI - Precision::PConfusion()); }
};
// Raises as the adaptor does on an edge it refuses.
EdgeConic edge_conic(const TopoDS_Edge& e);

// An edge, of that index in its body, and a vertex as the box's walk adds
// them (false for an edge whose curve it does not read: such a body is
// boxed by BRepBndLib); the box kept of an extent, made ready.
bool add_edge_extent(BoxExtent& x, const TopoDS_Edge& edge, int index, std::vector<MetCircle>* met);
void add_vertex_extent(BoxExtent& x, const TopoDS_Vertex& v);
void keep_box(BodyData::Extras& extras, const BoxExtent& x);

// What the box's walk reads of the rigid copy by `t` of `like` in which every
// sub-shape at the location `from` (a prism's far cap) stands at `far` (a
// location of the copy) and the edges ending there run from 0 to `length`;
// nothing for a body whose walk reads anything else (a face of another
// surface, an edge of another curve or at another place).
std::optional<BodyReading> moved_reading(const BodyData& like, const gp_Trsf& t, const TopLoc_Location& from,
                                         const TopLoc_Location& far, double length);

// A history in which every element of `b` keeps its id.
History identity_history(const Body& b);
// A history in which every element of a body of that data is new (none has a source).
History new_history(const BodyData& d);

// Normalises a boolean or sweep result: a compound holding one solid becomes
// that solid; nested compounds are flattened to a compound of solids. Shells
// or faces left over are an error (reported by the caller).
TopoDS_Shape normalise_solids(const TopoDS_Shape& s, bool* only_solids);

// What OpenCASCADE's mesher, integrators and writers take for granted of a
// body read in, sealed here or not (body_check.cpp): fails "Load" naming the
// damage.
void check_readable(const ElementTable (&maps)[kKinds]);

// The shape bytes of a body sealed here, walked as OpenCASCADE's binary
// reader (format version 4) will read them (brep_scan.cpp): fails "Load"
// unless every count it allocates for fits the bytes left, every index names
// an entry read before it, geometry and shapes nest within bounds, and the
// body has no mesh.
void check_brep_bytes(std::string_view bytes);

// Errors: "<Op> failed: <reason>".
[[noreturn]] void fail(std::string_view op, std::string_view reason);
// A kernel message as a designer may see it: raw addresses ("0x55d0c1a2b3c0")
// mean nothing to them and differ from run to run, so they are left out.
inline std::string without_addresses(std::string_view msg) {
  std::string out;
  for (std::size_t i = 0; i < msg.size();) {
    if (msg[i] == '0' && i + 1 < msg.size() && (msg[i + 1] == 'x' || msg[i + 1] == 'X')) {
      std::size_t j = i + 2;
      while (j < msg.size() && std::isxdigit(static_cast<unsigned char>(msg[j]))) ++j;
      if (j - i > 2) {
        i = j;
        continue;
      }
    }
    out += msg[i++];
  }
  return out;
}

// Runs f, turning OpenCASCADE exceptions into ActionErrors naming op.
template <class F>
auto guarded(std::string_view op, F&& f) -> decltype(f()) {
  try {
    return f();
  } catch (const host::ActionError&) {
    throw;
  } catch (const Standard_Failure& e) {
    const char* msg = e.GetMessageString();
    fail(op, std::string("kernel error") + (msg && *msg ? " (" + without_addresses(msg) + ")" : std::string()));
  }
}

// Volume properties integrated to a relative error of 1e-9: the plain
// integration is off by up to a few per cent on faces bounded by
// intersection curves (a ring cut by spokes), and by a different amount
// wherever the part stands.
void volume_props(const TopoDS_Shape& s, GProp_GProps& g, bool exact = true);
// The volume integrated to 1e-9 (volume_props' mass), each torus face bounded
// by lines of its parameters in closed form (volume.cpp).
double exact_volume(const TopoDS_Shape& s);
// A face's share of that volume about `about`: the faces a boolean changed
// give what it removed or added (the shares of the faces it kept cancel).
double exact_share(const TopoDS_Face& f, const gp_Pnt& about);
// The share of a cylinder face about `at`, whatever its edges, for the
// forward face: along its edges (Green's theorem), none when an edge has no
// curve in the parameters or one of a kind not walked.
std::optional<double> cylinder_share(const TopoDS_Face& f, const gp_Pnt& at);
// The volume of a solid turned by `angle` about ax, each face's share the
// flux through it of the distance from the axis halved, integrated along
// the profile edge it was turned from (`meridians`: face to edge) and signed
// by the face's normal at one point: the faces lying on planes of the axis
// add nothing. None when a face is neither, or its edge no line or circle.
std::optional<double> turned_volume(const TopoDS_Shape& solid, const gp_Ax1& ax, double angle,
                                    const TopTools_DataMapOfShapeShape& meridians);
// A face's share of the plain volume of its solid, integrated about `about`.
double volume_share(const TopoDS_Shape& face, const gp_Pnt& about);
// The same for areas and face centroids.
void surface_props(const TopoDS_Shape& s, GProp_GProps& g);
// The surface of revolution a face lies on, through any rectangular trims,
// and the face's location; null for any other surface.
Handle(Geom_SurfaceOfRevolution) revolution_surface(const TopoDS_Face& f, TopLoc_Location& l);

// The location that moves a shape into a frame local to it, as a boolean's
// operands are moved (`local_frame`), and the shape so moved: the analyser
// measures edges against their faces in the coordinates it is given, whose
// last digits far out exceed the tolerances OpenCASCADE fitted near the origin.
TopLoc_Location own_frame(const TopoDS_Shape& s);
TopoDS_Shape in_own_frame(const TopoDS_Shape& s);
// BRepCheck_Analyzer's verdict on s as given; a wire's crossing of itself is
// shown from its pcurves' poles where they show it cannot (wire_check.cpp).
bool analysed_valid(const TopoDS_Shape& s);
// Whether the poles show that no wire of s crosses itself.
bool wires_shown_simple(const TopoDS_Shape& s);
// Validity check of a result (BRepCheck_Analyzer, in the shape's own frame); false when invalid.
bool valid_shape(const TopoDS_Shape& s);
// The same for a result made from the inputs: only faces the inputs did not
// have are analysed, plus closure and orientation of every shell.
bool valid_changes(const TopoDS_Shape& s, const std::vector<const Body*>& inputs);
// The same with the faces known valid told by their index in the shape's
// element order.
bool valid_changes(const TopoDS_Shape& s, const std::function<bool(int index, const TopoDS_Shape& face)>& known);
// The same for a shape of which only the given faces can be invalid.
bool valid_faces(const TopoDS_Shape& s, const std::vector<TopoDS_Shape>& faces);
// Closure and orientation of every shell; a solid with cavities analysed whole.
bool shells_valid(const TopoDS_Shape& s);
// Fails op unless every solid of s has a positive volume (integrated about
// its box's centre): a valid shell can still be inside out, or flat; nor
// thinner than tol::typed (check_thickness).
void check_volume(std::string_view op, const TopoDS_Shape& s);
// The same for a solid turned by `angle` about ax (turned_volume's faces):
// a solid whose turned volume is clear of the limits passes without the
// faces' integration, which decides the others.
void check_turned_volume(std::string_view op, const TopoDS_Shape& s, const gp_Ax1& ax, double angle,
                         const TopTools_DataMapOfShapeShape& meridians);
// The refusal of a solid thinner than tol::typed.
inline constexpr const char* kThinPiece = "a piece of the result would be thinner than 0.001 mm";
// Fails op when a solid of s is thinner than tol::typed: a piece that a cut,
// a split or a moved face left of a part whose end it met within the
// tolerance for typed positions is never kept, as none is where they meet.
// `least`: a volume the shape holds at the least (a cut's blank less its
// tools), which clears one solid without the integration.
void check_thickness(std::string_view op, const TopoDS_Shape& s, double least = 0);

}  // namespace host::geom::detail
