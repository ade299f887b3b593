// The model tree: root "/", assemblies, parts (instances of shared contents),
// workplanes, coordinate systems and annotations, with names, paths, sysids,
// attributes, element names and the current part and workplane.
//
// Objects are addressed by host::Handle {HandleKind::Object, id}. Faces, edges
// and vertices of a part are {Face|Edge|Vertex, part id, element id}; 2D
// elements of a workplane {Elem2D, workplane id, element id}. A handle whose
// object is gone is dead: inquiries on it answer nil, actions refuse it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/enumeration.hpp"
#include "host/text_map.hpp"
#include "host/value.hpp"

namespace host {

namespace geom {
class Body;
class Frame;
class Sketch;
}  // namespace geom

enum class ObjKind : std::uint8_t { Root, Assembly, Part, Workplane, Annotation };

// The kinds as model files and inspections name them.
inline constexpr Enumeration kObjKinds{
    "object kind", std::array{Enumerated<ObjKind>{ObjKind::Root, "root"}, Enumerated<ObjKind>{ObjKind::Assembly, "assembly"},
                              Enumerated<ObjKind>{ObjKind::Part, "part"}, Enumerated<ObjKind>{ObjKind::Workplane, "workplane"},
                              Enumerated<ObjKind>{ObjKind::Annotation, "annotation"}}};

inline std::string_view obj_kind_name(ObjKind k) { return kObjKinds.name(k); }

// What a command makes an assembly of its own for: its helpers and results
// (dimension helpers, centre-line models, insulation, markers), or the parts
// of components it places for the designer (supports, anchors and guides).
enum class CommandUse : std::uint8_t { Own, Components };

// An attribute record's key/value pairs, shared by the records that hold the
// same ones (every straight of a run carries the same FV_INFO) and copied on
// a record's first change of its own.
class AttrValues {
public:
  AttrValues() = default;
  AttrValues(PList values);  // NOLINT: a record's pairs are given as a PList
  operator const PList&() const { return get(); }  // NOLINT
  const PList& get() const;
  // This record's own pairs to change.
  PList& edit();
  PList::const_iterator begin() const { return get().begin(); }
  PList::const_iterator end() const { return get().end(); }
  std::size_t size() const { return get().size(); }
  bool empty() const { return get().empty(); }
  const std::pair<Value, Value>& front() const { return get().front(); }
  const std::pair<Value, Value>& operator[](std::size_t i) const { return get()[i]; }
  void push_back(std::pair<Value, Value> kv) { edit().push_back(std::move(kv)); }
  template <class... A>
  void emplace_back(A&&... a) {
    edit().emplace_back(std::forward<A>(a)...);
  }
  bool operator==(const AttrValues& o) const { return p_ == o.p_ || get() == o.get(); }
  // The same pairs as a record attached lately under `name`, shared with it.
  void share(std::string_view name);
  // A record of these pairs: shared with a record attached lately under
  // `name` that holds the same, else its own copy (no copy made to be dropped).
  static AttrValues shared(std::string_view name, const PList& pairs);
  // The same from keys and values in turn (an even count).
  static AttrValues shared_flat(std::string_view name, const List& kv);

private:
  std::shared_ptr<PList> p_;  // null: no pairs
};

// One attribute record: ordered key/value pairs plus the attach options.
struct AttrRecord {
  AttrValues values;       // keys as written ("Typ", "Dia1"), values keep their kind
  bool on_copy = true;     // :on-copy :copy
  bool filing = true;      // :filing (:sd-file)
  bool operator==(const AttrRecord&) const = default;
};
// Attributes of one item by name, ordered by name for deterministic output.
using AttrMap = std::map<std::string, AttrRecord, std::less<>>;

// The records of m that go with a copy (:on-copy :copy).
AttrMap copied_attributes(const AttrMap& m);

// An element merged from several elements carries the names of all of them,
// stored as one text in `elem_names`, the first name (the blank's) first,
// each name once, separated by this character.
inline constexpr char kElementNameSeparator = '\x1f';
// The names in a stored element-name text, in order.
std::vector<std::string> split_element_names(std::string_view stored);
// The stored text of several names: each once, in the order given.
std::string join_element_names(const std::vector<std::string>& names);

// Whether nine numbers, three rows, are a rotation: the rows of unit length
// and square to each other, turning right-handed (no mirror), each to what
// their seventeen digits keep over the products of motions a model makes.
bool is_rotation(const std::array<double, 9>& rows);
// The rotation nearest a turn is_rotation takes, to the last bits.
std::array<double, 9> nearest_rotation(const std::array<double, 9>& rows);

// The number of a sysid the counter draws ("S" and a number without leading
// zeros: "S12" is 12), in the order the objects were made; nullopt for any
// other text.
std::optional<std::uint64_t> sysid_number(std::string_view sysid);

// Rigid placement of a part instance or workplane: rotation rows and translation.
struct Placement {
  std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::array<double, 3> t{0, 0, 0};
  bool is_identity() const;
  // The rotation a rotation and the translation finite.
  bool is_rigid() const;
  Point3 apply(const Point3& p) const;
  Point3 apply_vector(const Point3& v) const;
  Placement inverse() const;
  Placement then(const Placement& next) const;  // this followed by next
  bool operator==(const Placement&) const = default;
};

// An object's placement, kept beside it only when it moves the object: most
// parts stand where their contents are, and the nine and three numbers were
// a quarter of a part's object. Reads as the Placement it holds.
class ObjectPlacement {
public:
  ObjectPlacement() = default;
  ObjectPlacement(const ObjectPlacement& o) : p_(o.p_ ? std::make_unique<Placement>(*o.p_) : nullptr) {}
  ObjectPlacement(ObjectPlacement&&) noexcept = default;
  ObjectPlacement& operator=(const ObjectPlacement& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<Placement>(*o.p_) : nullptr;
    return *this;
  }
  ObjectPlacement& operator=(ObjectPlacement&&) noexcept = default;
  ObjectPlacement& operator=(const Placement& p) {
    p_ = p.is_identity() ? nullptr : std::make_unique<Placement>(p);
    return *this;
  }
  const Placement& get() const {
    static const Placement identity;
    return p_ ? *p_ : identity;
  }
  operator const Placement&() const { return get(); }
  bool is_identity() const { return !p_; }
  Point3 apply(const Point3& p) const { return get().apply(p); }
  Point3 apply_vector(const Point3& v) const { return get().apply_vector(v); }
  Placement inverse() const { return get().inverse(); }
  Placement then(const Placement& next) const { return get().then(next); }
  bool operator==(const ObjectPlacement& o) const { return get() == o.get(); }
  bool operator==(const Placement& o) const { return get() == o; }

private:
  std::unique_ptr<Placement> p_;
};

// A coordinate system inside a part's contents.
struct CoordSys {
  Point3 origin;
  Point3 u{1, 0, 0}, v{0, 1, 0}, w{0, 0, 1};
};

// What share copies of a part have in common: the geometry with its element
// identity, contents attributes, element attributes and names.
// A member most objects leave empty (an assembly's names of its children, a
// workplane's attributes of 2D elements, a part's element attributes, names
// and coordinate systems), made when first changed: objects of the other
// kinds, a model's many parts, carry one pointer for it. An empty value
// assigned is kept as none.
template <class T>
class OnDemand {
public:
  OnDemand() = default;
  OnDemand(const OnDemand& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  OnDemand(OnDemand&&) noexcept = default;
  OnDemand& operator=(const OnDemand& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  OnDemand& operator=(OnDemand&&) noexcept = default;
  OnDemand& operator=(T v) {
    p_ = v.empty() ? nullptr : std::make_unique<T>(std::move(v));
    return *this;
  }
  const T& view() const {
    static const T none;
    return p_ ? *p_ : none;
  }
  T& edit() {
    if (!p_) p_ = std::make_unique<T>();
    return *p_;
  }
  // The value to change when there is one, else null (nothing is made).
  T* made() { return p_.get(); }
  // None equals an empty value.
  bool operator==(const OnDemand& o) const { return view() == o.view(); }

private:
  std::unique_ptr<T> p_;
};

struct PartContents {
  std::shared_ptr<geom::Body> body;                    // null: empty part
  AttrMap attrs;                                       // :attachment :contents
  OnDemand<std::map<std::uint64_t, AttrMap>> elem_attrs;      // by element id (faces, edges)
  OnDemand<std::map<std::uint64_t, std::string>> elem_names;  // element names ("edge1")
  OnDemand<std::map<std::uint64_t, CoordSys>> coord_systems;  // by coordinate-system id
  std::uint64_t next_cs_id = 1;
  bool read_only = false;
};

// Whether a part of these contents placed by p lies in model space: its
// body's box and its coordinate systems' origins where p puts them, its
// origin when it has neither (a turn about an axis far out moves a part
// little, however far it moves the origin of its contents).
bool lies_in_model_space(const PartContents* contents, const Placement& p);

struct DisplayProps {
  bool color_off = false;   // instance colour switched off
  bool semi_trans = false;  // drawn semi-transparent
  bool operator==(const DisplayProps&) const = default;
};

struct Object {
  std::uint64_t id = 0;
  ObjKind kind = ObjKind::Part;
  std::string name;
  std::uint64_t parent = 0;                 // 0 only for the root
  std::vector<std::uint64_t> children;      // creation order
  std::size_t at = 0;                       // its place among its owner's children, kept by the Model
  OnDemand<TextMap<std::uint64_t>> child_by_name;  // kept by the Model
  std::string sysid;
  AttrMap attrs;                            // instance attributes
  std::optional<Color> color;               // instance colour
  DisplayProps display;
  bool instance_read_only = false;
  bool wire = false;                        // wire part (centre lines)
  // Assemblies a command made for its helpers, results or one component's
  // parts: never a new part's default owner (Model::default_owner).
  bool made_by_command = false;
  // Of those, the ones made for the command's own use (helpers and results,
  // not components): what is in them is never another command's piping.
  bool own_use = false;
  // Parts
  std::shared_ptr<PartContents> contents;
  ObjectPlacement placement;                // instance placement of the contents
  // Workplanes
  std::shared_ptr<geom::Frame> frame;
  std::shared_ptr<geom::Sketch> sketch;
  OnDemand<std::map<std::uint64_t, AttrMap>> elem2d_attrs;  // attributes of 2D elements
  // Annotations: free data kept by the annotation code
  PList annotation;
};

// The colour a part shows, on the model page and in STEP files: its instance
// colour unless switched off, else the host's default part colour (contents
// carry no colour of their own).
Color shown_color(const Object& part);

class Model {
public:
  Model();

  // Forgets everything: a new, empty model with only the root.
  void reset();

  Handle root() const { return obj_handle(root_id_); }
  static Handle obj_handle(std::uint64_t id) { return Handle{HandleKind::Object, id, 0}; }
  // The id the next object will get (ids only grow, across resets and loads).
  static std::uint64_t next_object_id();

  // Object access; nullptr for a dead or foreign handle.
  Object* get(const Handle& h) { return h.kind == HandleKind::Object ? get(h.obj) : nullptr; }
  const Object* get(const Handle& h) const { return h.kind == HandleKind::Object ? get(h.obj) : nullptr; }
  Object* get(std::uint64_t id) { return const_cast<Object*>(static_cast<const Model&>(*this).get(id)); }
  const Object* get(std::uint64_t id) const {
    // Below the root's id (another history) the difference wraps past every slot.
    const std::uint64_t at = id - id_floor_;
    return at < objs_.size() ? objs_[at].get() : nullptr;
  }
  bool alive(const Handle& h) const;

  // Objects lie at most this many levels below the root, so that walks over
  // the tree and the model-file reader stay within the stack.
  static constexpr int kMaxDepth = 200;

  // Creation. Throw ActionError when the owner is no assembly, the name is
  // empty or taken among the owner's children, or contains "/", or the new
  // object would lie deeper than kMaxDepth.
  Handle create_assembly(const Handle& owner, std::string_view name);
  Handle create_part(const Handle& owner, std::string_view name, bool wire = false);
  Handle create_workplane(const Handle& owner, std::string_view name);
  Handle create_annotation(const Handle& owner, std::string_view name);
  // A share copy: a new part instance using the same contents.
  Handle create_share(const Handle& source, const Handle& owner, std::string_view name);
  // An independent copy (contents copied; attributes copied when their
  // records say :on-copy :copy).
  Handle create_copy(const Handle& source, const Handle& owner, std::string_view name);

  // Deletes an object with everything below it. Dead handle: ActionError.
  void remove(const Handle& h);
  void rename(const Handle& h, std::string_view name);
  void change_owner(const Handle& h, const Handle& new_owner);

  // Names and paths.
  std::string pathname(const Handle& h) const;                 // "/" for the root
  std::string basename(const Handle& h) const;
  Handle pathname_to_obj(std::string_view path) const;        // invalid handle when none
  // The paths of the model nearest a path that names nothing (fewest edits,
  // then tree order), at most `count`, none further than a third of its length.
  std::vector<std::string> nearest_paths(std::string_view path, std::size_t count = 3) const;
  // "Nothing at 'PATH'", and the nearest paths when there are any.
  std::string nothing_at(std::string_view path) const;
  Handle find_child(const Handle& owner, std::string_view name) const;
  Handle parent(const Handle& h) const;                        // root has none
  std::vector<Handle> children(const Handle& h) const;
  // Prefix followed by the smallest integer >= 1 that no child of parent bears.
  std::string gen_basename(const Handle& parent, std::string_view prefix) const;
  // Names gen_basename has looked up so far: its work, which tests hold flat.
  std::uint64_t name_probes() const { return name_probes_; }
  // Children compared while taking objects out of their owners: tests hold it flat.
  std::uint64_t child_probes() const { return child_probes_; }
  const std::string& sysid(const Handle& h) const;
  Handle find_by_sysid(std::string_view sysid) const;

  // Current part and workplane (see docs: only creation and make-current
  // change them; deleting the current one leaves none).
  Handle current_part() const { return current_part_; }
  Handle current_wp() const { return current_wp_; }
  void set_current_part(const Handle& h);
  void set_current_wp(const Handle& h);

  // The owner a new part gets when the designer names none: the owner of the
  // part placed last that still stands outside every assembly a command made
  // for itself (last_placed), else the root. Parts are placed by creation,
  // copies and package loads (note_placed); a model file keeps the last one.
  Handle default_owner() const;
  Handle last_placed() const;
  void note_placed(const Handle& part);
  void set_made_by_command(const Handle& assy, CommandUse use);
  // True when h is, or lies inside, an assembly a command made for itself.
  bool within_command_assembly(const Handle& h) const;
  // True when h is, or lies inside, one a command made for its own use.
  bool within_own_use(const Handle& h) const;

  // Viewport draw list (one viewport).
  bool on_drawlist(const Handle& h) const;
  void add_to_drawlist(const Handle& h);
  void remove_from_drawlist(const Handle& h);

  // Attributes on any item: part (instance or contents), face, edge, 2D element.
  // Attaching replaces the whole record of that name.
  void attach_attribute(const Handle& item, std::string_view name, AttrRecord rec, bool contents = true);
  const AttrRecord* attribute(const Handle& item, std::string_view name, bool contents = true) const;
  Value attribute_value(const Handle& item, std::string_view name, std::string_view key,
                        bool contents = true) const;
  bool detach_attribute(const Handle& item, std::string_view name, bool contents = true);
  const AttrMap* attributes(const Handle& item, bool contents = true) const;

  // Element names on a part's edges and faces.
  void set_element_name(const Handle& elem, std::string_view name);
  void remove_element_name(const Handle& elem);
  // The element's name (the first, when it was merged from named elements).
  std::string element_name(const Handle& elem) const;
  // Every name of the element, first name first.
  std::vector<std::string> element_names(const Handle& elem) const;
  // The element carrying the name (among its names), lowest id first.
  Handle element_by_name(const Handle& part, std::string_view name, HandleKind kind) const;

  // All objects in depth-first pre-order from h (h first).
  std::vector<Handle> tree(const Handle& h) const;
  // The ids of the model's annotations, ascending: what follows a part's
  // motion is found without a walk of the whole tree.
  const std::set<std::uint64_t>& annotations() const { return annotations_; }
  std::size_t object_count() const { return live_; }

  // Sysid counter, kept across save and load.
  std::uint64_t next_sysid() const { return next_sysid_; }
  // The counter a loaded file gives, raised above every "S<n>" the model
  // holds: one at or below an id in use would draw it again. False when no
  // id is left to draw (the counter, or an id in use, at 2^64 - 1).
  bool set_next_sysid(std::uint64_t n);
  // For loading: create an object with a given sysid (ActionError on a clash).
  Handle create_loaded(const Handle& owner, ObjKind kind, std::string_view name, std::string_view sysid);

  // Bumps with every structural change; caches may compare it.
  std::uint64_t generation() const { return generation_; }
  // Bumps with every change of the model: its tree, a part's body or
  // placement, an attribute, an element name. What reads the model once and
  // acts on it later (a dialog resumed) compares it.
  // Revisions are drawn from one count of the process, so a model loaded in
  // place of another never repeats a revision the other had.
  std::uint64_t revision() const { return revision_; }
  // A part's body or placement changed (the kernel's actions): everything
  // kept of where the parts stand is read anew.
  void changed();
  // The object's body, placement or place in the tree changed.
  void changed(std::uint64_t id);
  // The objects whose place in the tree, body, placement or attributes
  // changed since `revision` of the model's history (a part's contents by
  // the part they were changed through), so that what is kept of the parts
  // catches up with the few instead of reading every part again. False when
  // the log does not reach back so far or another history stands in the
  // model (a load, a reset): everything is to be read anew.
  bool changed_since(std::uint64_t history, std::uint64_t revision, std::vector<std::uint64_t>& ids) const;
  // Drawn anew by every reset, so a model loaded in place of another is another history.
  std::uint64_t history() const { return history_; }

private:
  int depth(std::uint64_t id) const;   // levels below the root
  int height(std::uint64_t id) const;  // levels of the deepest object below id
  Handle add(const Handle& owner, ObjKind kind, std::string_view name, std::string sysid = {});
  void check_new_name(const Object& owner, std::string_view name) const;
  // The refusal of a name the owner has a child of already.
  ActionError name_in_use(const Object& owner, std::string_view name) const;
  void forget(std::uint64_t id);
  // An attribute or element name changed on the object: a new revision, every part where it stood.
  void noted(std::uint64_t id);
  void logged(std::uint64_t id);
  AttrMap* attr_map(const Handle& item, bool contents, bool create);
  static std::uint64_t new_id();

  void put(std::unique_ptr<Object> o);
  // By id from the root's: ids are drawn in order, so an object is found
  // without a search; a slot per id drawn since the last reset.
  std::vector<std::unique_ptr<Object>> objs_;
  std::uint64_t id_floor_ = 0;
  std::size_t live_ = 0;
  // gen_basename: per owner and prefix, a number below which every name is
  // taken; dropped for an owner when one of its children leaves or is renamed.
  mutable std::map<std::pair<std::uint64_t, std::string>, std::uint64_t, std::less<>> name_floor_;
  mutable std::uint64_t name_probes_ = 0;
  std::uint64_t child_probes_ = 0;
  void take_child(Object& owner, std::uint64_t id);
  void names_freed(std::uint64_t owner);
  void name_freed(std::uint64_t owner, std::string_view name);
  TextMap<std::uint64_t> by_sysid_;
  std::uint64_t root_id_ = 0;
  std::uint64_t next_sysid_ = 1;
  std::uint64_t generation_ = 0;
  std::uint64_t revision_ = 0;
  struct Logged {
    std::uint64_t revision, id;
  };
  std::vector<Logged> log_;  // by revision
  std::uint64_t log_floor_ = 0, history_ = 0;
  Handle current_part_, current_wp_;
  std::vector<std::uint64_t> placed_;  // parts in the order placed; dead ones leave from the end
  std::size_t compact_placed_at_ = 1024;
  std::vector<Handle> drawlist_;
  std::vector<Handle> undrawn_parts_;
  std::set<std::uint64_t> annotations_;
};

// The one model of this host process.
Model& model();

}  // namespace host
