/*
 * Keeps a tree of named objects in a table indexed by object id, together with the rigid-motion
 * arithmetic that places parts. Additions go through one routine that claims the name under the
 * owner and the sysid, links the object to its owner and hands it to the table; deletion unlinks
 * the top object first and then clears the subtree out of the side lists. Edits to the tree and
 * attached attributes take a new revision and log the object's id, so an outside index can catch
 * up by asking what changed since the revision it last saw. A reset starts a new history, which
 * makes such an index start over. Attribute values are copy-on-write lists, and equal ones
 * attached under the same name are merged through a small process-wide cache.
 */
#include "host/model.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <mutex>

#include "host/error.hpp"
#include "host/geom/body.hpp"
#include "host/geom/sketch.hpp"
#include "host/text.hpp"

namespace host {

// ---------------------------------------------------------------- placement

bool is_rotation(const std::array<double, 9>& m) {
  // A rotation composed of thousands of motions is still one to within this.
  constexpr double kOff = 1e-12;
  // NaN has to be refused here, because it compares false with the tolerance below and would pass
  // that test.
  for (const double x : m)
    if (!std::isfinite(x)) return false;
  // Each pair of rows is dotted once, as the products are symmetric: a row with itself must give
  // 1, two different rows 0. A uniform scaling by 2 gives 4 on the diagonal and fails.
  for (std::size_t i = 0; i < 3; ++i)
    for (std::size_t j = i; j < 3; ++j) {
      const double d = m[3 * i] * m[3 * j] + m[3 * i + 1] * m[3 * j + 1] + m[3 * i + 2] * m[3 * j + 2];
      if (std::abs(d - (i == j ? 1.0 : 0.0)) > kOff) return false;
    }
  const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                     m[2] * (m[3] * m[7] - m[4] * m[6]);
  // Orthonormal rows leave a determinant near 1 or -1. A mirror such as diag(1, 1, -1) passes the
  // row test and is refused only by this sign.
  return det > 0;
}

// Meant for a matrix already close to a rotation, not as a general projection. In one dimension
// 1.01 becomes 1.01 * (3 - 1.0201) / 2 = 0.99985, so an error of 0.01 drops to about 0.00015. A
// mirror stays a mirror, since -1 maps to -1.
std::array<double, 9> nearest_rotation(const std::array<double, 9>& m) {
  // Bjorck's step r (3 - r^T r) / 2, which squares what r is off by: twice
  // from within 1e-12 of a rotation leaves the rounding alone.
  std::array<double, 9> r = m;
  for (int step = 0; step < 2; ++step) {
    std::array<double, 9> off{};
    // Columns are dotted here, not rows as in is_rotation, because the step needs r^T r.
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        off[3 * i + j] = (i == j ? 3.0 : 0.0) - (r[i] * r[j] + r[3 + i] * r[3 + j] + r[6 + i] * r[6 + j]);
    std::array<double, 9> next{};
    for (std::size_t i = 0; i < 3; ++i)
      for (std::size_t j = 0; j < 3; ++j)
        next[3 * i + j] = (r[3 * i] * off[j] + r[3 * i + 1] * off[3 + j] + r[3 * i + 2] * off[6 + j]) / 2;
    // The product goes to a separate array because each of its entries reads a whole row of the
    // old r.
    r = next;
  }
  return r;
}

bool Placement::is_identity() const { return *this == Placement{}; }

bool Placement::is_rigid() const {
  // The translation only has to be finite; the rotation part carries the rest of the test.
  return is_rotation(r) && std::isfinite(t[0]) && std::isfinite(t[1]) && std::isfinite(t[2]);
}

// Rotates first, then translates. With a quarter turn about z and t = (10, 0, 0), the point (1, 0,
// 0) turns to (0, 1, 0) and lands at (10, 1, 0).
Point3 Placement::apply(const Point3& p) const {
  Point3 q = apply_vector(p);
  return {q.x + t[0], q.y + t[1], q.z + t[2]};
}

// For directions, which must not pick up the translation. The matrix is stored row by row.
Point3 Placement::apply_vector(const Point3& v) const {
  return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
          r[6] * v.x + r[7] * v.y + r[8] * v.z};
}

Placement Placement::inverse() const {
  // Rotation part is orthonormal (rigid motions only; scaling acts on contents).
  Placement inv;
  // The transpose is the inverse only while the rows are orthonormal; a scaled matrix would give a
  // wrong result here without any error.
  inv.r = {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]};
  // Undoing q = R p + t gives p = R^T q - R^T t, so the old translation is turned back before it
  // is negated. For the quarter turn about z with t = (10, 0, 0) the inverse translation is (0,
  // 10, 0).
  Point3 ti = inv.apply_vector({t[0], t[1], t[2]});
  inv.t = {-ti.x, -ti.y, -ti.z};
  return inv;
}

// This motion acts first and n second, so a.then(b).apply(p) equals b.apply(a.apply(p)) up to
// rounding. The matrix product therefore has n on the left, and swapping the two changes the
// result.
Placement Placement::then(const Placement& n) const {
  Placement out;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      out.r[i * 3 + j] = n.r[i * 3] * r[j] + n.r[i * 3 + 1] * r[3 + j] + n.r[i * 3 + 2] * r[6 + j];
  Point3 tt = n.apply({t[0], t[1], t[2]});
  out.t = {tt.x, tt.y, tt.z};
  return out;
}

// ---------------------------------------------------------------- model

namespace {
// Object ids are unique in the whole process, across resets and loads, so that
// a handle kept from an earlier model can never name a new object.
std::uint64_t g_next_object_id = 1;
}  // namespace

// Numbering starts at 1, which leaves 0 free to mean no object; the walks up the parents stop on
// it.
std::uint64_t Model::new_id() { return g_next_object_id++; }

namespace {
// Both counters are shared by all models in the process, so a history number stands for one reset
// of one model and is not given out twice.
std::uint64_t g_revisions = 0, g_histories = 0;
// The changes logged at most: an index further behind reads every part anew.
constexpr std::size_t kLogged = 1 << 14;
}  // namespace

// For a change too wide to name by object. Emptying the log and raising the floor makes
// changed_since refuse every earlier revision, so the asker has to read everything again.
void Model::changed() {
  revision_ = ++g_revisions;
  log_.clear();
  log_floor_ = revision_;
}
void Model::changed(std::uint64_t id) {
  revision_ = ++g_revisions;
  logged(id);
}
// Takes the same two steps as changed(id). The callers here use it for attributes and element
// names, where the tree keeps its shape.
void Model::noted(std::uint64_t id) {
  revision_ = ++g_revisions;
  logged(id);
}
// Appends under the current revision without drawing a new one, so entries stay sorted by revision
// and several may share one, as when a subtree is deleted.
void Model::logged(std::uint64_t id) {
  if (log_.size() >= kLogged) {
    const auto half = log_.begin() + static_cast<std::ptrdiff_t>(kLogged / 2);
    // The older half goes at once, so the cost of shifting the rest is spread over many entries.
    // The floor becomes the newest revision dropped: an asker already at that revision has missed
    // nothing, one below it has.
    log_floor_ = (half - 1)->revision;
    log_.erase(log_.begin(), half);
  }
  log_.push_back({revision_, id});
}

// Appends to ids without clearing it. The ids may repeat and may name objects deleted since. With
// a floor of 4 and logged revisions 5, 6, 6, 8, asking from 5 gives the last three ids, while
// asking from 3 returns false and means read everything.
bool Model::changed_since(std::uint64_t history, std::uint64_t revision, std::vector<std::uint64_t>& ids) const {
  if (history != history_ || revision < log_floor_) return false;
  auto it = std::upper_bound(log_.begin(), log_.end(), revision,
                             [](std::uint64_t r, const Logged& l) { return r < l.revision; });
  for (; it != log_.end(); ++it) ids.push_back(it->id);
  return true;
}
std::uint64_t Model::next_object_id() { return g_next_object_id; }

Model::Model() { reset(); }

// Also serves as the constructor's body, so a model has a root from the start. Sysids start over
// at 1, but object ids go on counting, so handles from before find nothing.
void Model::reset() {
  objs_.clear();
  live_ = 0;
  by_sysid_.clear();
  annotations_.clear();
  name_floor_.clear();
  next_sysid_ = 1;
  current_part_ = {};
  current_wp_ = {};
  placed_.clear();
  compact_placed_at_ = 1024;
  drawlist_.clear();
  undrawn_parts_.clear();
  auto root = std::make_unique<Object>();
  root->id = new_id();
  // The root draws the first id of this history, so any id drawn later is larger and the
  // subtraction in put cannot wrap.
  id_floor_ = root->id;
  root->kind = ObjKind::Root;
  root->name = "";
  root->sysid = "S0";
  root_id_ = root->id;
  by_sysid_[root->sysid] = root->id;
  put(std::move(root));
  // An index that remembers the old history number is turned away by changed_since whatever
  // revision it holds.
  history_ = ++g_histories;
  ++generation_;
  changed();
}

void Model::put(std::unique_ptr<Object> o) {
  // The slot is the distance from the root's id: with a floor of 40, id 43 goes to slot 3. Ids
  // spent by refused objects or other models leave empty slots between.
  const std::uint64_t at = o->id - id_floor_;
  if (at >= objs_.size()) objs_.resize(at + 1);
  objs_[at] = std::move(o);
  ++live_;
}

// For every kind of handle obj names the owning object, which must exist first; elem is then
// looked up inside that part or workplane. A kind not listed counts as dead.
bool Model::alive(const Handle& h) const {
  const Object* o = get(h.obj);
  if (!o) return false;
  switch (h.kind) {
    case HandleKind::Object: return true;
    case HandleKind::Face:
    case HandleKind::Edge:
    case HandleKind::Vertex:
      return o->kind == ObjKind::Part && o->contents->body && o->contents->body->contains(h.elem);
    case HandleKind::CoordSys:
      return o->kind == ObjKind::Part && o->contents && o->contents->coord_systems.view().count(h.elem);
    case HandleKind::Elem2D: return o->kind == ObjKind::Workplane && o->sketch && o->sketch->find(h.elem);
    default: return false;
  }
}

namespace {
// The name's own text, wherever it goes.
void check_new_text(std::string_view name) {
  // Paths are split at '/' and empty segments are skipped, so an object with such a name could not
  // be reached through pathname_to_obj.
  if (name.empty()) throw ActionError("The name must not be empty");
  if (name.find('/') != std::string_view::npos)
    throw ActionError("The name '" + without_controls(name) + "' must not contain '/'");
  if (const auto c = first_refused_control(name))
    throw ActionError("The name '" + without_controls(name) + "' must not hold " + control_character_name(*c));
}
}  // namespace

// Builds the error and leaves the throwing to the caller.
ActionError Model::name_in_use(const Object& owner, std::string_view name) const {
  return ActionError("The name '" + without_controls(name) + "' is already used in " + pathname(obj_handle(owner.id)));
}

// To be called before anything is altered, so that a refused rename or move leaves the tree as it
// was.
void Model::check_new_name(const Object& owner, std::string_view name) const {
  check_new_text(name);
  if (owner.child_by_name.view().count(name)) throw name_in_use(owner, name);
}

namespace {
std::string too_deep() {
  return "Objects nest at most " + std::to_string(Model::kMaxDepth) + " levels below the root";
}
}  // namespace

// Counts the steps up to the root: the root is at 0, its direct children at 1.
int Model::depth(std::uint64_t id) const {
  int d = 0;
  for (const Object* o = get(id); o && o->parent; o = get(o->parent)) ++d;
  return d;
}

// Levels below the object, 0 for one without children. It walks with its own stack instead of
// recursion, and the order of visits does not affect the maximum.
int Model::height(std::uint64_t id) const {
  int h = 0;
  std::vector<std::pair<std::uint64_t, int>> todo{{id, 0}};
  while (!todo.empty()) {
    auto [at, d] = todo.back();
    todo.pop_back();
    h = std::max(h, d);
    for (auto c : get(at)->children) todo.emplace_back(c, d + 1);
  }
  return h;
}

// The single way into the tree. The checks that can refuse come before the object is linked to its
// owner, and the name, claimed early, is given back on refusal. An empty sysid means one is drawn
// from the counter.
Handle Model::add(const Handle& owner, ObjKind kind, std::string_view name, std::string sysid) {
  Object* own = get(owner);
  if (!own) throw ActionError("The owner does not exist");
  const bool owner_ok = (own->kind == ObjKind::Root || own->kind == ObjKind::Assembly);
  if (!owner_ok) throw ActionError("'" + pathname(owner) + "' is not an assembly");
  check_new_text(name);
  // One look-up both refuses a name in use and takes a free one, given up again if the object is refused.
  auto& names = own->child_by_name.edit();
  const auto [slot, fresh] = names.try_emplace(std::string(name), 0);
  // Thrown before the guard below exists; otherwise the guard would erase the name of the object
  // that already holds it.
  if (!fresh) throw name_in_use(*own, name);
  // Erases the claimed name on any exit by exception, until kept is set.
  struct Taken {
    TextMap<std::uint64_t>& names;
    TextMap<std::uint64_t>::iterator slot;
    bool kept = false;
    ~Taken() {
      if (!kept) names.erase(slot);
    }
  } taken{names, slot};
  if (depth(own->id) + 1 > kMaxDepth) throw ActionError(too_deep());
  auto o = std::make_unique<Object>();
  o->id = new_id();
  o->kind = kind;
  o->name = slot->first;
  o->parent = own->id;
  if (sysid.empty()) {
    // The counter never wraps to the ids it drew first.
    if (next_sysid_ == std::numeric_limits<std::uint64_t>::max()) throw ActionError("No object id is left to draw");
    // The buffer holds the 'S' and the 20 digits of the largest 64-bit number. With the counter at
    // 7 the id is "S7" and the counter moves to 8.
    char digits[24] = "S";
    sysid.assign(digits, std::to_chars(digits + 1, digits + sizeof digits, next_sysid_++).ptr);
  }
  if (const auto c = first_refused_control(sysid))
    throw ActionError("The object id '" + without_controls(sysid) + "' must not hold " + control_character_name(*c));
  // One look-up both refuses a taken id and takes a free one.
  if (!by_sysid_.try_emplace(sysid, o->id).second) throw ActionError("Duplicate object id " + sysid);
  o->sysid = std::move(sysid);
  // The object records its own place among the owner's children; it must match the index push_back
  // is about to give it.
  o->at = own->children.size();
  own->children.push_back(o->id);
  // Until now the name pointed at id 0, which is no object.
  slot->second = o->id;
  taken.kept = true;
  // Made before put takes the object away and leaves o empty.
  Handle h = obj_handle(o->id);
  if (kind == ObjKind::Annotation) annotations_.insert(o->id);
  put(std::move(o));
  // Goes up when the tree is reset or an object is added, deleted, renamed or moved, but not when
  // attributes change.
  ++generation_;
  changed(h.obj);
  return h;
}

Handle Model::create_assembly(const Handle& owner, std::string_view name) {
  return add(owner, ObjKind::Assembly, name);
}

Handle Model::create_part(const Handle& owner, std::string_view name, bool wire) {
  Handle h = add(owner, ObjKind::Part, name);
  Object* o = get(h);
  // The attribute and element-name methods read a part's contents without testing the pointer, so
  // whatever creates a part has to fill it in.
  o->contents = std::make_shared<PartContents>();
  o->wire = wire;
  return h;
}

Handle Model::create_workplane(const Handle& owner, std::string_view name) {
  return add(owner, ObjKind::Workplane, name);
}

Handle Model::create_annotation(const Handle& owner, std::string_view name) {
  return add(owner, ObjKind::Annotation, name);
}

// Accepts only the spelling the counter itself would write: "S12" gives 12 and "S0" gives 0, while
// "S", "S012", "S1x" and a number too large for 64 bits give nothing.
std::optional<std::uint64_t> sysid_number(std::string_view sysid) {
  if (sysid.size() < 2 || sysid[0] != 'S' || (sysid[1] == '0' && sysid.size() > 2)) return std::nullopt;
  std::uint64_t n = 0;
  const auto [end, err] = std::from_chars(sysid.data() + 1, sysid.data() + sysid.size(), n);
  if (err != std::errc() || end != sysid.data() + sysid.size()) return std::nullopt;
  return n;
}

// Moves the counter to n or past the highest counter-style id in use, whichever is larger. With
// "S3", "S9" and "X4" present and n = 5, the next id drawn is S10. On false the counter is left as
// it was.
bool Model::set_next_sysid(std::uint64_t n) {
  constexpr std::uint64_t kEnd = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t next = std::max<std::uint64_t>(n, 1);  // "S0" is the root's
  for (const auto& [sysid, id] : by_sysid_) {
    // Only the ids the counter draws.
    const auto used = sysid_number(sysid);
    if (!used) continue;
    // Adding 1 to this number would wrap to 0.
    if (*used == kEnd) return false;
    next = std::max(next, *used + 1);
  }
  // At this value add refuses to draw, so it is not accepted as a start.
  if (next == kEnd) return false;
  next_sysid_ = next;
  return true;
}

Handle Model::create_loaded(const Handle& owner, ObjKind kind, std::string_view name,
                            std::string_view sysid) {
  // A given sysid does not advance the counter. After loading, set_next_sysid has to move it past
  // the ids given, or a later add can draw one that is taken and throw.
  Handle h = add(owner, kind, name, std::string(sysid));
  if (kind == ObjKind::Part) get(h)->contents = std::make_shared<PartContents>();
  return h;
}

// An empty list is kept as a null pointer, so records without values allocate nothing.
AttrValues::AttrValues(PList values) {
  if (!values.empty()) p_ = std::make_shared<PList>(std::move(values));
}

const PList& AttrValues::get() const {
  static const PList none;
  return p_ ? *p_ : none;
}

// Copies the list first if anyone else holds it. The cache of recent lists counts as a holder, so
// a list still in it is copied before it is written to.
PList& AttrValues::edit() {
  if (!p_) p_ = std::make_shared<PList>();
  else if (p_.use_count() > 1) p_ = std::make_shared<PList>(*p_);
  return *p_;
}

namespace {
// The pairs of a record attached lately under `name` that `same` takes, else
// those `make` gives, kept as the newest: a few recent pairs per attribute
// name (a run alternates straights and elbows), for a bounded number of names.
template <class Same, class Make>
std::shared_ptr<PList> recent_match(std::string_view name, const Same& same, const Make& make) {
  constexpr std::size_t kRecent = 8, kNames = 64;
  static std::mutex mutex;
  static std::map<std::string, std::vector<std::shared_ptr<PList>>, std::less<>> recent;
  // The lock is held while same and make run, so neither may call back into this function.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = recent.find(name);
  if (it == recent.end()) {
    // Clearing loses only the chance to share with older lists; those in use stay alive through
    // their records.
    if (recent.size() >= kNames) recent.clear();
    it = recent.emplace(std::string(name), std::vector<std::shared_ptr<PList>>{}).first;
  }
  auto& kept = it->second;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (same(kept[i])) {
      // Moves the match to the front and keeps the order of the others: a, b, c with a match at c
      // becomes c, a, b.
      std::rotate(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(i), kept.begin() + static_cast<std::ptrdiff_t>(i) + 1);
      return kept.front();
    }
  std::shared_ptr<PList> own = make();
  // Matches move to the front, so the last entry is the one unused for longest.
  if (kept.size() == kRecent) kept.pop_back();
  kept.insert(kept.begin(), own);
  return own;
}

std::shared_ptr<PList> recent_pairs(std::string_view name, const PList& pairs, std::shared_ptr<PList> own) {
  // Comparing the pointers first spares comparing a list with itself. A null own, as passed by
  // shared, matches no kept list, and the pairs are copied only when nothing matches.
  return recent_match(
      name, [&](const std::shared_ptr<PList>& k) { return k == own || *k == pairs; },
      [&] { return own ? std::move(own) : std::make_shared<PList>(pairs); });
}
}  // namespace

// Afterwards p_ may point at an equal list attached earlier under this name, and its own is then
// released. The values read the same; only the memory is shared, until edit separates them.
void AttrValues::share(std::string_view name) {
  if (!p_) return;
  // Handed over, not copied: the pairs stay owned by the list while they are compared.
  const PList& pairs = *p_;
  std::shared_ptr<PList> own = std::move(p_);
  p_ = recent_pairs(name, pairs, std::move(own));
}

AttrValues AttrValues::shared(std::string_view name, const PList& pairs) {
  AttrValues v;
  if (!pairs.empty()) v.p_ = recent_pairs(name, pairs, nullptr);
  return v;
}

// kv alternates keys and values, so k1, v1, k2, v2 stands for two pairs.
AttrValues AttrValues::shared_flat(std::string_view name, const List& kv) {
  AttrValues v;
  if (kv.empty()) return v;
  // Compared as they stand: the pairs are made only when no recent record holds them.
  const auto same = [&](const std::shared_ptr<PList>& k) {
    if (2 * k->size() != kv.size()) return false;
    for (std::size_t i = 0; i < k->size(); ++i)
      if (!((*k)[i].first == kv[2 * i]) || !((*k)[i].second == kv[2 * i + 1])) return false;
    return true;
  };
  const auto make = [&] {
    auto pairs = std::make_shared<PList>();
    pairs->reserve(kv.size() / 2);
    // The bound i + 1 keeps kv[i + 1] inside the list; a last key without a value is left out.
    for (std::size_t i = 0; i + 1 < kv.size(); i += 2) pairs->emplace_back(kv[i], kv[i + 1]);
    return pairs;
  };
  v.p_ = recent_match(name, same, make);
  return v;
}

// Keeps only the records marked on_copy.
AttrMap copied_attributes(const AttrMap& m) {
  AttrMap out;
  for (const auto& [k, rec] : m)
    if (rec.on_copy) out.emplace(k, rec);
  return out;
}

// The new part points at the same contents as the source, so a change to the contents shows in
// both. Placement, color and the attributes of the object itself belong to each part separately.
Handle Model::create_share(const Handle& source, const Handle& owner, std::string_view name) {
  const Object* src = get(source);
  if (!src || src->kind != ObjKind::Part) throw ActionError("The source is not a part");
  auto contents = src->contents;
  auto placement = src->placement;
  auto attrs = copied_attributes(src->attrs);
  auto color = src->color;
  bool wire = src->wire;
  Handle h = add(owner, ObjKind::Part, name);
  Object* o = get(h);
  o->contents = contents;
  o->placement = placement;
  o->attrs = std::move(attrs);
  o->color = color;
  o->wire = wire;
  return h;
}

Handle Model::create_copy(const Handle& source, const Handle& owner, std::string_view name) {
  const Object* src = get(source);
  if (!src || src->kind != ObjKind::Part) throw ActionError("The source is not a part");
  // Unlike create_share, the new part gets a PartContents object of its own, and the on_copy
  // filter is applied at all three levels: contents, elements and the object itself.
  auto contents = std::make_shared<PartContents>(*src->contents);
  contents->attrs = copied_attributes(contents->attrs);
  // made gives the map only if there is one, so a part without element attributes does not gain an
  // empty map by being copied.
  if (auto* ea = contents->elem_attrs.made())
    for (auto& [id, m] : *ea) m = copied_attributes(m);
  auto placement = src->placement;
  auto attrs = copied_attributes(src->attrs);
  auto color = src->color;
  auto display = src->display;
  bool wire = src->wire;
  Handle h = add(owner, ObjKind::Part, name);
  Object* o = get(h);
  o->contents = std::move(contents);
  o->placement = placement;
  o->attrs = std::move(attrs);
  o->color = color;
  o->display = display;
  o->wire = wire;
  return h;
}

// Clears the object and everything below it out of the table and the side lists, children first.
// It leaves the owner's child list and name index alone, which remove has to settle beforehand.
// Stale ids in placed_ are tolerated, since its readers skip or drop them.
void Model::forget(std::uint64_t id) {
  Object* o = get(id);
  if (!o) return;
  for (auto c : std::vector<std::uint64_t>(o->children)) forget(c);
  Handle h = obj_handle(id);
  if (current_part_ == h) current_part_ = {};
  if (current_wp_ == h) current_wp_ = {};
  std::erase(drawlist_, h);
  std::erase(undrawn_parts_, h);
  by_sysid_.erase(o->sysid);
  annotations_.erase(id);
  names_freed(id);
  // The slot is emptied but not taken out, because the other objects are found by their distance
  // from the floor.
  objs_[id - id_floor_].reset();
  --live_;
  // Draws no revision of its own; the caller has to have set a new one, or an index that is up to
  // date would miss this entry.
  logged(id);
}

// The child that leaves is nearly always among the newest (a run's last
// straight, a preview), so the search starts at the end and the order stays.
void Model::take_child(Object& owner, std::uint64_t id) {
  auto& c = owner.children;
  for (auto it = c.rbegin(); it != c.rend(); ++it) {
    // Only counts the entries looked at; the result does not depend on it.
    ++child_probes_;
    if (*it == id) {
      // A reverse iterator's base points one place past its element, so stepping on once before
      // base gives the element itself. For the last of a, b, c this is c and not the end.
      const auto at = c.erase(std::next(it).base());
      // The children after it move up one place.
      for (auto k = at; k != c.end(); ++k) get(*k)->at = static_cast<std::size_t>(k - c.begin());
      return;
    }
  }
}

void Model::remove(const Handle& h) {
  Object* o = get(h);
  if (!o) throw ActionError("The object to delete does not exist");
  if (o->kind == ObjKind::Root) throw ActionError("The root cannot be deleted");
  // The owner lets go of the object while its name can still be read; after forget the object is
  // gone.
  if (Object* p = get(o->parent)) {
    take_child(*p, o->id);
    p->child_by_name.edit().erase(o->name);
    name_freed(p->id, o->name);
  }
  // The revision first: the objects below it are logged under it as they go.
  changed(o->id);
  // Destroys o and its whole subtree, so nothing below may use it.
  forget(o->id);
  while (!placed_.empty() && !get(placed_.back())) placed_.pop_back();
  ++generation_;
}

void Model::rename(const Handle& h, std::string_view name) {
  Object* o = get(h);
  if (!o || o->kind == ObjKind::Root) throw ActionError("The object to rename does not exist");
  // Has to come before the check for a free name, which would find the object's own name in use.
  if (o->name == name) return;
  Object* p = get(o->parent);
  check_new_name(*p, name);
  // The old name must leave the index and be reported as free before o->name is overwritten.
  p->child_by_name.edit().erase(o->name);
  name_freed(p->id, o->name);
  o->name = std::string(name);
  p->child_by_name.edit().emplace(o->name, o->id);
  ++generation_;
  changed(o->id);
}

void Model::change_owner(const Handle& h, const Handle& new_owner) {
  Object* o = get(h);
  Object* own = get(new_owner);
  if (!o || o->kind == ObjKind::Root) throw ActionError("The object to move does not exist");
  if (!own || (own->kind != ObjKind::Root && own->kind != ObjKind::Assembly))
    throw ActionError("The new owner is not an assembly");
  // Climbs from the new owner to the root, whose parent is 0. Meeting the moved object on the way
  // means the target is that object or lies below it, and the move would cut a loop off from the
  // root.
  for (std::uint64_t a = own->id; a; a = get(a)->parent)
    if (a == o->id) throw ActionError("An assembly cannot be moved into itself");
  // Checked before the name, which the present owner naturally already holds.
  if (o->parent == own->id) return;
  check_new_name(*own, o->name);
  // depth + 1 is where the object lands and height reaches its deepest descendant: an owner at
  // depth 2 and a subtree of height 3 end at depth 6.
  if (depth(own->id) + 1 + height(o->id) > kMaxDepth) throw ActionError(too_deep());
  Object* old = get(o->parent);
  take_child(*old, o->id);
  old->child_by_name.edit().erase(o->name);
  name_freed(old->id, o->name);
  o->at = own->children.size();
  own->children.push_back(o->id);
  own->child_by_name.edit().emplace(o->name, o->id);
  o->parent = own->id;
  ++generation_;
  changed(o->id);
}

// Gives "/" for the root and an empty string for a dead handle. An element handle gives the path
// of its part or workplane, since only obj is used.
std::string Model::pathname(const Handle& h) const {
  const Object* o = get(h.obj);
  if (!o) return {};
  if (o->kind == ObjKind::Root) return "/";
  std::vector<const Object*> chain;
  for (const Object* p = o; p && p->kind != ObjKind::Root; p = get(p->parent)) chain.push_back(p);
  std::string s;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) s += "/" + (*it)->name;
  return s;
}

std::string Model::basename(const Handle& h) const {
  const Object* o = get(h.obj);
  if (!o) return {};
  return o->kind == ObjKind::Root ? "/" : o->name;
}

Handle Model::find_child(const Handle& owner, std::string_view name) const {
  const Object* o = get(owner);
  if (!o) return {};
  const auto& names = o->child_by_name.view();
  auto it = names.find(name);
  return it == names.end() ? Handle{} : obj_handle(it->second);
}

Handle Model::pathname_to_obj(std::string_view path) const {
  // Only absolute paths are looked up. "/" has no segments and gives the root.
  if (path.empty() || path.front() != '/') return {};
  Handle cur = root();
  std::size_t i = 0;
  // Empty segments ("//name", a trailing "/") are skipped: "//name" is the
  // path of a part directly under the root joined with "~a/~a".
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (!seg.empty()) {
      cur = find_child(cur, seg);
      // The first segment without a match ends the search; no partial result is returned.
      if (!cur) return {};
    }
    i = j + 1;
  }
  return cur;
}

std::vector<std::string> Model::nearest_paths(std::string_view path, std::size_t count) const {
  // Allows one edit for each three characters and at least one: a path of 12 characters accepts
  // names up to 4 edits away.
  const std::size_t limit = std::max<std::size_t>(1, path.size() / 3);
  std::vector<std::pair<std::size_t, std::string>> near;
  for (const Handle& h : tree(root())) {
    if (h.obj == root().obj) continue;
    std::string p = pathname(h);
    const std::size_t d = edits_between(path, p, limit);
    if (d <= limit) near.emplace_back(d, std::move(p));
  }
  // A stable sort keeps equally near paths in tree order, so the suggestions come out the same
  // each time.
  std::stable_sort(near.begin(), near.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < near.size() && i < count; ++i) out.push_back(std::move(near[i].second));
  return out;
}

std::string Model::nothing_at(std::string_view path) const {
  std::string text = "Nothing at '" + std::string(path) + "'";
  const std::vector<std::string> near = nearest_paths(path);
  // Only the first suggestion brings the heading, as in "Nothing at '/a/bx'; nearest: /a/b,
  // /a/by".
  for (std::size_t i = 0; i < near.size(); ++i) text += (i ? ", " : "; nearest: ") + near[i];
  return text;
}

Handle Model::parent(const Handle& h) const {
  const Object* o = get(h.obj);
  if (!o) return {};
  if (h.kind != HandleKind::Object) return obj_handle(o->id);  // element -> its part or workplane
  return o->parent ? obj_handle(o->parent) : Handle{};
}

std::vector<Handle> Model::children(const Handle& h) const {
  std::vector<Handle> out;
  if (const Object* o = get(h)) {
    out.reserve(o->children.size());
    for (auto c : o->children) out.push_back(obj_handle(c));
  }
  return out;
}

// With "p1", "p2" and "p4" taken, prefix "p" gives "p3". The name is not reserved: until an object
// is added under it, the next call gives the same one. A dead parent gets the prefix with "1",
// unchecked.
std::string Model::gen_basename(const Handle& parent, std::string_view prefix) const {
  // The smallest free number: every number below the floor is known to be
  // taken, so a long run of parts costs one look-up per name.
  const Object* o = get(parent);
  if (!o) return std::string(prefix) + "1";
  auto key = std::make_pair(o->id, std::string(prefix));
  auto it = name_floor_.try_emplace(std::move(key), 1).first;
  std::uint64_t n = it->second;
  // The name probed last is the one given: the prefix is written once, each probe only rewrites the digits.
  std::string name(it->first.second);
  const auto number = [&] {
    char digits[24];
    // Cuts off the digits of the previous probe.
    name.resize(prefix.size());
    name.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
  };
  number();
  const auto& names = o->child_by_name.view();
  while (++name_probes_, names.count(name)) {
    ++n;
    number();
  }
  // The floor stops at the name given, not one above it, because that name may end up unused.
  it->second = n;
  return name;
}

// For an owner that is going away. The empty string sorts before any prefix, so the search lands
// on this owner's first entry and the loop ends at the next owner's.
void Model::names_freed(std::uint64_t owner) {
  auto it = name_floor_.lower_bound(std::make_pair(owner, std::string()));
  while (it != name_floor_.end() && it->first.first == owner) it = name_floor_.erase(it);
}

void Model::name_freed(std::uint64_t owner, std::string_view name) {
  // Only the floor of a prefix the freed name continues with a number goes
  // down, and only to that number: the other floors stay true.
  for (auto it = name_floor_.lower_bound(std::make_pair(owner, std::string()));
       it != name_floor_.end() && it->first.first == owner; ++it) {
    // One name can match several prefixes: freeing "p12" lowers the floor of "p" to at most 12 and
    // that of "p1" to at most 2.
    const std::string& prefix = it->first.second;
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = name.substr(prefix.size());
    // gen_basename writes no leading zeros, so "p04" does not free number 4. Up to 18 digits fit
    // in 64 bits without overflow, and the size test above ensures there is a first digit.
    if (digits.size() > 18 || digits.front() == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::uint64_t n = 0;
    for (char c : digits) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    it->second = std::min(it->second, n);
  }
}

// Returns a reference to the object's own string, or to a lasting empty one for a dead handle; the
// first is good only while the object lives.
const std::string& Model::sysid(const Handle& h) const {
  static const std::string none;
  const Object* o = get(h.obj);
  return o ? o->sysid : none;
}

Handle Model::find_by_sysid(std::string_view sysid) const {
  auto it = by_sysid_.find(sysid);
  return it == by_sysid_.end() ? Handle{} : obj_handle(it->second);
}

// The object itself counts as well as its owners, up to the root.
bool Model::within_command_assembly(const Handle& h) const {
  for (const Object* o = get(h); o; o = get(o->parent))
    if (o->made_by_command) return true;
  return false;
}

bool Model::within_own_use(const Handle& h) const {
  for (const Object* o = get(h); o; o = get(o->parent))
    if (o->own_use) return true;
  return false;
}

void Model::set_made_by_command(const Handle& assy, CommandUse use) {
  Object* o = get(assy);
  if (!o || o->kind != ObjKind::Assembly) throw ActionError("Not an assembly");
  o->made_by_command = true;
  // Set on every call, so the latest use decides.
  o->own_use = use == CommandUse::Own;
}

// Records the order in which parts were placed, leaving out those inside a command's assembly.
// Only an immediate repeat is skipped; a part placed again later appears twice.
void Model::note_placed(const Handle& part) {
  const Object* o = get(part);
  if (!o || o->kind != ObjKind::Part || within_command_assembly(part)) return;
  if (!placed_.empty() && placed_.back() == o->id) return;
  // Parts deleted while later ones stand are dropped now and then, so the list stays near the parts alive.
  if (placed_.size() >= compact_placed_at_) {
    std::erase_if(placed_, [this](std::uint64_t id) { return !get(id); });
    // Doubling the threshold keeps the sweeps rare as the list grows: 900 ids left after a sweep
    // allow 1800 before the next, 400 allow 1024.
    compact_placed_at_ = std::max<std::size_t>(1024, 2 * placed_.size());
  }
  placed_.push_back(o->id);
}

Handle Model::last_placed() const {
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it)
    // A part moved into a command's assembly since is no sign of the designer's place.
    if (get(*it) && !within_command_assembly(obj_handle(*it))) return obj_handle(*it);
  return {};
}

// New objects go beside the part placed last, or under the root when there is none.
Handle Model::default_owner() const {
  const Handle last = last_placed();
  return last ? parent(last) : root();
}

// A null handle clears the current part; any other must name a living part.
void Model::set_current_part(const Handle& h) {
  const Object* o = get(h);
  if (h && (!o || o->kind != ObjKind::Part)) throw ActionError("Not a part");
  current_part_ = h;
}

void Model::set_current_wp(const Handle& h) {
  const Object* o = get(h);
  if (h && (!o || o->kind != ObjKind::Workplane)) throw ActionError("Not a workplane");
  current_wp_ = h;
  // A workplane is not drawn until it is listed, so making it current also makes it visible.
  if (h) add_to_drawlist(h);
}

bool Model::on_drawlist(const Handle& h) const {
  // Parts are drawn unless removed; workplanes only once put on the list.
  if (const Object* o = get(h); o && o->kind == ObjKind::Part)
    return std::find(undrawn_parts_.begin(), undrawn_parts_.end(), h) == undrawn_parts_.end();
  return std::find(drawlist_.begin(), drawlist_.end(), h) != drawlist_.end();
}

void Model::add_to_drawlist(const Handle& h) {
  if (const Object* o = get(h); o && o->kind == ObjKind::Part) {
    std::erase(undrawn_parts_, h);
    return;
  }
  // Keeps out dead handles and duplicates.
  if (get(h) && !on_drawlist(h)) drawlist_.push_back(h);
}

void Model::remove_from_drawlist(const Handle& h) {
  if (const Object* o = get(h); o && o->kind == ObjKind::Part) {
    if (on_drawlist(h)) undrawn_parts_.push_back(h);
    return;
  }
  std::erase(drawlist_, h);
}

// ---------------------------------------------------------------- attributes

AttrMap* Model::attr_map(const Handle& item, bool contents, bool create) {
  Object* o = get(item.obj);
  if (!o) return nullptr;
  auto elem = [&](OnDemand<std::map<std::uint64_t, AttrMap>>& m) -> AttrMap* {
    if (create) return &m.edit()[item.elem];
    auto* made = m.made();
    if (!made) return nullptr;
    auto it = made->find(item.elem);
    return it == made->end() ? nullptr : &it->second;
  };
  switch (item.kind) {
    case HandleKind::Object:
      if (o->kind == ObjKind::Part && contents) return &o->contents->attrs;
      return &o->attrs;
    case HandleKind::Face:
    case HandleKind::Edge:
    case HandleKind::Vertex:
    case HandleKind::CoordSys:
      return o->kind == ObjKind::Part ? elem(o->contents->elem_attrs) : nullptr;
    case HandleKind::Elem2D:
      return o->kind == ObjKind::Workplane ? elem(o->elem2d_attrs) : nullptr;
    default: return nullptr;
  }
}

void Model::attach_attribute(const Handle& item, std::string_view name, AttrRecord rec, bool contents) {
  // The item is tested first because asking with create set would make a map even for an element
  // that does not exist.
  AttrMap* m = alive(item) ? attr_map(item, contents, true) : nullptr;
  if (!m) throw ActionError("Cannot attach attribute '" + std::string(name) + "': the item does not exist");
  rec.values.share(name);
  noted(item.obj);
  auto it = m->find(name);
  // A record already under this name is replaced whole, not merged.
  if (it != m->end()) it->second = std::move(rec);
  else m->emplace(std::string(name), std::move(rec));
}

const AttrMap* Model::attributes(const Handle& item, bool contents) const {
  // Looking up without creating leaves the model as it is.
  return const_cast<Model*>(this)->attr_map(item, contents, false);
}

const AttrRecord* Model::attribute(const Handle& item, std::string_view name, bool contents) const {
  const AttrMap* m = attributes(item, contents);
  if (!m) return nullptr;
  auto it = m->find(name);
  return it == m->end() ? nullptr : &it->second;
}

// The first pair whose key is this text wins and other kinds of key are passed over. A missing
// attribute and a missing key both give an empty value.
Value Model::attribute_value(const Handle& item, std::string_view name, std::string_view key,
                             bool contents) const {
  const AttrRecord* rec = attribute(item, name, contents);
  if (!rec) return {};
  for (const auto& [k, v] : rec->values)
    if (k.is_text() && k.as_text() == key) return v;
  return {};
}

// Needs only the owning object to exist, so the record of an element that has left the body can
// still be removed.
bool Model::detach_attribute(const Handle& item, std::string_view name, bool contents) {
  AttrMap* m = attr_map(item, contents, false);
  if (!m) return false;
  auto it = m->find(name);
  if (it == m->end()) return false;
  m->erase(it);
  noted(item.obj);
  return true;
}

void Model::set_element_name(const Handle& elem, std::string_view name) {
  Object* o = get(elem.obj);
  if (!o || o->kind != ObjKind::Part || (elem.kind != HandleKind::Edge && elem.kind != HandleKind::Face))
    throw ActionError("Element names go on edges and faces of parts");
  if (const auto c = first_refused_control(name))
    throw ActionError("The element name '" + without_controls(name) + "' must not hold " + control_character_name(*c));
  // Replaces the whole stored text, which can hold several names joined by the separator. Parts
  // that share these contents see the change too.
  o->contents->elem_names.edit()[elem.elem] = std::string(name);
  noted(elem.obj);
}

void Model::remove_element_name(const Handle& elem) {
  Object* o = get(elem.obj);
  if (o && o->kind == ObjKind::Part)
    if (auto* names = o->contents->elem_names.made()) names->erase(elem.elem);
}

// An empty text means no names, yet a separator at the end yields a last, empty name: the count is
// one more than the number of separators.
std::vector<std::string> split_element_names(std::string_view stored) {
  std::vector<std::string> out;
  if (stored.empty()) return out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = stored.find(kElementNameSeparator, start);
    out.emplace_back(stored.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return out;
    start = end + 1;
  }
}

// Repeats are dropped and the first occurrence keeps its place: a, b, a becomes a, b. The views in
// seen point into names, which outlives them.
std::string join_element_names(const std::vector<std::string>& names) {
  std::string out;
  std::vector<std::string_view> seen;
  for (const auto& n : names) {
    if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
    seen.push_back(n);
    if (!out.empty()) out += kElementNameSeparator;
    out += n;
  }
  return out;
}

std::string Model::element_name(const Handle& elem) const {
  const std::vector<std::string> all = element_names(elem);
  return all.empty() ? std::string() : all.front();
}

std::vector<std::string> Model::element_names(const Handle& elem) const {
  const Object* o = get(elem.obj);
  if (!o || o->kind != ObjKind::Part) return {};
  const auto& names = o->contents->elem_names.view();
  auto it = names.find(elem.elem);
  return it == names.end() ? std::vector<std::string>{} : split_element_names(it->second);
}

// Names are stored by element id alone, so the caller supplies the kind for the handle. If several
// elements carry the name, the first in map order is returned.
Handle Model::element_by_name(const Handle& part, std::string_view name, HandleKind kind) const {
  const Object* o = get(part);
  if (!o || o->kind != ObjKind::Part) return {};
  for (const auto& [id, n] : o->contents->elem_names.view())
    for (const auto& one : split_element_names(n))
      if (one == name) return Handle{kind, o->id, id};
  return {};
}

// Lists the object before what lies below it and keeps the order of the children. A dead handle
// gives an empty list.
std::vector<Handle> Model::tree(const Handle& h) const {
  std::vector<Handle> out;
  std::function<void(std::uint64_t)> walk = [&](std::uint64_t id) {
    out.push_back(obj_handle(id));
    for (auto c : get(id)->children) walk(c);
  };
  if (get(h)) walk(h.obj);
  return out;
}

// Built on the first call and the same instance from then on.
Model& model() {
  static Model m;
  return m;
}

}  // namespace host
