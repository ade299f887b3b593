#include "placed_index.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

#include "host/geom/body.hpp"
#include "host/geom/inquiry.hpp"

namespace host::kernel {

namespace {

Box joined(const Box& a, const Box& b) {
  return {{std::min(a.first.x, b.first.x), std::min(a.first.y, b.first.y), std::min(a.first.z, b.first.z)},
          {std::max(a.second.x, b.second.x), std::max(a.second.y, b.second.y), std::max(a.second.z, b.second.z)}};
}

// Half the box's surface: what a tree of boxes costs a search grows with it.
double area(const Box& b) {
  const double x = b.second.x - b.first.x, y = b.second.y - b.first.y, z = b.second.z - b.first.z;
  return x * y + y * z + z * x;
}

// area(joined(a, b)) without making the joined box: the insertion's descent asks it twice a level.
double joined_area(const Box& a, const Box& b) {
  const double x = std::max(a.second.x, b.second.x) - std::min(a.first.x, b.first.x);
  const double y = std::max(a.second.y, b.second.y) - std::min(a.first.y, b.first.y);
  const double z = std::max(a.second.z, b.second.z) - std::min(a.first.z, b.first.z);
  return x * y + y * z + z * x;
}

bool meet(const Box& a, const Box& b) {
  return a.first.x <= b.second.x && b.first.x <= a.second.x && a.first.y <= b.second.y && b.first.y <= a.second.y &&
         a.first.z <= b.second.z && b.first.z <= a.second.z;
}

bool finite(const Box& b) {
  for (double v : {b.first.x, b.first.y, b.first.z, b.second.x, b.second.y, b.second.z})
    if (!std::isfinite(v)) return false;
  return true;
}

bool carries(const Object& o, std::string_view name) {
  const auto has = [&](const AttrMap& m) { return m.find(name) != m.end(); };
  return has(o.attrs) || (o.kind == ObjKind::Part && o.contents && has(o.contents->attrs));
}

// The object's places among its owners' children, from the root down.
void places_of(const Model& m, const Object& o, std::vector<std::size_t>& out) {
  out.clear();
  for (const Object* at = &o; at && at->kind != ObjKind::Root; at = m.get(at->parent)) out.push_back(at->at);
  std::reverse(out.begin(), out.end());
}

// A tree of boxes, one leaf a part, each node's box holding its children's,
// kept balanced as leaves come and go (a node's two sides differ in height
// by one at most), so that a leaf inserted or removed changes only the nodes
// above it.
class BoxTree {
public:
  static constexpr std::int32_t kNone = -1;
  struct Node {
    Box box;
    std::int32_t parent = kNone, left = kNone, right = kNone;
    std::int32_t height = 0;  // 0 for a leaf
    std::uint64_t id = 0;     // a leaf's part
    bool leaf() const { return left == kNone; }
  };

  std::int32_t root() const { return root_; }
  const Node& node(std::int32_t i) const { return nodes_[static_cast<std::size_t>(i)]; }

  void clear() {
    nodes_.clear();
    free_.clear();
    root_ = kNone;
  }

  std::int32_t insert(std::uint64_t id, const Box& box) {
    const std::int32_t leaf = allocate();
    at(leaf).box = box;
    at(leaf).id = id;
    if (root_ == kNone) {
      root_ = leaf;
      return leaf;
    }
    // Down to the sibling that grows the tree's boxes least; the child taken
    // brings its joined area down with it.
    std::int32_t i = root_;
    double joined_here = joined_area(at(i).box, box);
    while (!at(i).leaf()) {
      const Node& n = at(i);
      const double here = 2 * joined_here, inherited = 2 * (joined_here - area(n.box));
      const Node &l = at(n.left), &r = at(n.right);
      const double grown_left = joined_area(l.box, box), grown_right = joined_area(r.box, box);
      const double left = inherited + (l.leaf() ? grown_left : grown_left - area(l.box));
      const double right = inherited + (r.leaf() ? grown_right : grown_right - area(r.box));
      if (here < left && here < right) break;
      if (left <= right) {
        i = n.left;
        joined_here = grown_left;
      } else {
        i = n.right;
        joined_here = grown_right;
      }
    }
    const std::int32_t sibling = i, old_parent = at(sibling).parent;
    const std::int32_t parent = allocate();
    at(parent).parent = old_parent;
    at(parent).left = sibling;
    at(parent).right = leaf;
    at(sibling).parent = parent;
    at(leaf).parent = parent;
    replace_child(old_parent, sibling, parent);
    mend_from(parent, true);
    return leaf;
  }

  void remove(std::int32_t leaf) {
    const std::int32_t parent = at(leaf).parent;
    release(leaf);
    if (parent == kNone) {
      root_ = kNone;
      return;
    }
    const std::int32_t sibling = at(parent).left == leaf ? at(parent).right : at(parent).left;
    const std::int32_t grand = at(parent).parent;
    at(sibling).parent = grand;
    replace_child(grand, parent, sibling);
    release(parent);
    mend_from(grand);
  }

private:
  Node& at(std::int32_t i) { return nodes_[static_cast<std::size_t>(i)]; }

  std::int32_t allocate() {
    if (!free_.empty()) {
      const std::int32_t i = free_.back();
      free_.pop_back();
      at(i) = Node{};
      return i;
    }
    nodes_.emplace_back();
    return static_cast<std::int32_t>(nodes_.size() - 1);
  }
  void release(std::int32_t i) { free_.push_back(i); }

  void replace_child(std::int32_t parent, std::int32_t from, std::int32_t to) {
    if (parent == kNone) root_ = to;
    else if (at(parent).left == from) at(parent).left = to;
    else at(parent).right = to;
  }

  void refit(std::int32_t i) {
    Node& n = at(i);
    n.box = joined(at(n.left).box, at(n.right).box);
    n.height = 1 + std::max(at(n.left).height, at(n.right).height);
  }

  // Rebalances and refits the nodes from i up, as far as a node whose box
  // and height come out as they were (fresh: i is new and has none yet).
  void mend_from(std::int32_t i, bool fresh = false) {
    while (i != kNone) {
      const Box was = at(i).box;
      const std::int32_t was_height = at(i).height;
      i = balanced(i);
      refit(i);
      if (!fresh && at(i).height == was_height && at(i).box == was) return;
      fresh = false;
      i = at(i).parent;
    }
  }

  // Lifts the higher child of a node whose sides differ by more than one in
  // its place; answers the node now in its place.
  std::int32_t balanced(std::int32_t a) {
    Node& n = at(a);
    if (n.leaf() || n.height < 2) return a;
    const std::int32_t b = n.left, c = n.right;
    const std::int32_t lean = at(c).height - at(b).height;
    if (lean > 1) return lifted(a, c, true);
    if (lean < -1) return lifted(a, b, false);
    return a;
  }

  // The child up takes a's place; a keeps its other child and the lower of
  // up's children, up keeps the higher.
  std::int32_t lifted(std::int32_t a, std::int32_t up, bool right) {
    const std::int32_t f = at(up).left, g = at(up).right;
    const std::int32_t high = at(f).height > at(g).height ? f : g, low = high == f ? g : f;
    at(up).parent = at(a).parent;
    replace_child(at(a).parent, a, up);
    at(a).parent = up;
    at(up).left = a;
    at(up).right = high;
    if (right) at(a).right = low;
    else at(a).left = low;
    at(low).parent = a;
    refit(a);
    refit(up);
    return up;
  }

  std::vector<Node> nodes_;
  std::vector<std::int32_t> free_;
  std::int32_t root_ = kNone;
};

class PlacedIndex {
public:
  std::uint64_t examined = 0;  // parts whose boxes a lookup compared, objects read anew

  std::vector<std::uint64_t> meeting(const Box& b, bool boxless) {
    catch_up();
    std::vector<std::uint64_t> out;
    if (boxless) out.assign(everywhere_.begin(), everywhere_.end());
    std::vector<std::int32_t> stack;
    if (tree_.root() != BoxTree::kNone) stack.push_back(tree_.root());
    while (!stack.empty()) {
      const BoxTree::Node& n = tree_.node(stack.back());
      stack.pop_back();
      if (n.leaf()) ++examined;
      if (!meet(n.box, b)) continue;
      if (n.leaf()) out.push_back(n.id);
      else stack.insert(stack.end(), {n.right, n.left});
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  double largest() {
    catch_up();
    return largest_;
  }

  std::vector<std::uint64_t> with_record(std::string_view name) {
    catch_up();
    auto it = records_.find(name);
    if (it == records_.end()) {
      // A name asked for the first time: the objects carrying it now.
      it = records_.emplace(std::string(name), std::set<std::uint64_t>{}).first;
      const Model& m = model();
      for (const Handle& h : m.tree(m.root())) {
        ++examined;
        if (carries(*m.get(h), name)) it->second.insert(h.obj);
      }
    }
    examined += it->second.size();
    return {it->second.begin(), it->second.end()};
  }

  void nearest(const Handle& scope, const Point3& p, const std::function<bool(const Object&, double)>& visit) {
    catch_up();
    const Model& m = model();
    const Object* within = m.get(scope);
    if (!within) return;
    // Parts lie only below an assembly; a part alone needs no search.
    if (within->kind == ObjKind::Workplane || within->kind == ObjKind::Annotation) return;
    if (within->kind == ObjKind::Part) {
      if (const auto it = placed_.find(within->id); it != placed_.end() && it->second.body)
        visit(*within, box_distance(it->second.box, p));
      return;
    }
    const auto inside = [&](const Object* o) {
      if (within->kind == ObjKind::Root) return true;
      for (; o && o->kind != ObjKind::Root; o = m.get(o->parent))
        if (o == within) return true;
      return false;
    };
    // Nodes before the parts at one distance, so that every part as near is
    // queued when the first of them comes up.
    struct Queued {
      double distance;
      const Object* part;  // else the node
      std::int32_t node;
    };
    const auto after = [](const Queued& a, const Queued& b) {
      if (a.distance != b.distance) return a.distance > b.distance;
      return a.part && !b.part;
    };
    std::vector<Queued> queue;
    const auto pop = [&] {
      std::pop_heap(queue.begin(), queue.end(), after);
      const Queued q = queue.back();
      queue.pop_back();
      return q;
    };
    const auto push_part = [&](const Object* o, const Box& box) {
      if (!inside(o)) return;
      queue.push_back({box_distance(box, p), o, BoxTree::kNone});
      std::push_heap(queue.begin(), queue.end(), after);
    };
    const auto push_node = [&](std::int32_t i) {
      const BoxTree::Node& n = tree_.node(i);
      if (n.leaf()) {
        ++examined;
        push_part(placed_.at(n.id).object, n.box);
        return;
      }
      queue.push_back({box_distance(n.box, p), nullptr, i});
      std::push_heap(queue.begin(), queue.end(), after);
    };
    for (std::uint64_t id : everywhere_) push_part(placed_.at(id).object, placed_.at(id).box);
    if (tree_.root() != BoxTree::kNone) push_node(tree_.root());
    std::vector<const Object*> tied;
    while (!queue.empty()) {
      const Queued q = pop();
      if (!q.part) {
        const BoxTree::Node& n = tree_.node(q.node);
        push_node(n.left);
        push_node(n.right);
        continue;
      }
      tied.assign(1, q.part);
      while (!queue.empty() && queue.front().part && queue.front().distance == q.distance) tied.push_back(pop().part);
      if (tied.size() > 1)
        std::sort(tied.begin(), tied.end(), [](const Object* a, const Object* b) { return before_in_tree(*a, *b); });
      for (const Object* o : tied)
        if (!visit(*o, q.distance)) return;
    }
  }

private:
  struct Placed {
    Box box;
    std::int32_t leaf = BoxTree::kNone;  // in the tree when its box is finite
    bool body = false;
    const Object* object = nullptr;
    const PartContents* contents = nullptr;
    std::weak_ptr<const geom::Body> made_of;  // the body the box was taken from
    Placement moved_by;                       // and the placement it was moved by
  };

  void catch_up() {
    const Model& m = model();
    if (m.history() == history_ && m.revision() == revision_) return;
    std::vector<std::uint64_t>& ids = logged_;
    ids.clear();
    if (!m.changed_since(history_, revision_, ids)) {
      read_whole();
    } else {
      // A part's contents changed through it are the contents of its shares too.
      const std::size_t logged = ids.size();
      for (std::size_t i = 0; i < logged; ++i) {
        const std::uint64_t id = ids[i];
        if (const auto p = placed_.find(id); p != placed_.end()) add_sharing(id, p->second.contents, ids);
        if (const Object* o = m.get(id); o && o->kind == ObjKind::Part) add_sharing(id, o->contents.get(), ids);
      }
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      for (std::uint64_t id : ids) read(id);
    }
    history_ = m.history();
    revision_ = m.revision();
  }

  void add_sharing(std::uint64_t id, const PartContents* c, std::vector<std::uint64_t>& todo) const {
    const auto s = c ? sharing_.find(c) : sharing_.end();
    if (s == sharing_.end() || (s->second.size() == 1 && *s->second.begin() == id)) return;
    todo.insert(todo.end(), s->second.begin(), s->second.end());
  }

  void read_whole() {
    placed_.clear();
    tree_.clear();
    everywhere_.clear();
    sharing_.clear();
    largest_ = 0;
    const Model& m = model();
    std::vector<std::string> names;
    for (auto& [name, ids] : records_) {
      names.push_back(name);
      ids.clear();
    }
    for (const Handle& h : m.tree(m.root())) {
      ++examined;
      const Object& o = *m.get(h);
      place(h.obj, o);
      for (const std::string& n : names)
        if (carries(o, n)) records_[n].insert(h.obj);
    }
  }

  // The object as it stands now, or its leaving.
  void read(std::uint64_t id) {
    ++examined;
    const Object* o = model().get(id);
    for (auto& [name, ids] : records_)
      if (o && carries(*o, name)) ids.insert(id);
      else ids.erase(id);
    if (o && stands_as_placed(id, *o)) return;
    unplace(id);
    if (o) place(id, *o);
  }

  // Whether the part's contents, body and placement are those it was placed
  // with (a name given, an attribute set): its box and leaf stay. Not a
  // wire's, whose body grows and shrinks in place.
  bool stands_as_placed(std::uint64_t id, const Object& o) const {
    const auto it = placed_.find(id);
    if (it == placed_.end() || o.kind != ObjKind::Part || !o.contents) return false;
    if (o.contents->body && o.contents->body->is_wire()) return false;
    const Placed& p = it->second;
    if (p.object != &o || p.contents != o.contents.get() || !(p.moved_by == o.placement)) return false;
    // The body's own block, which the weak reference keeps from being reused by another body.
    const auto& body = o.contents->body;
    return !p.made_of.owner_before(body) && !body.owner_before(p.made_of);
  }

  void place(std::uint64_t id, const Object& o) {
    if (o.kind != ObjKind::Part || !o.contents) return;
    Placed p;
    p.object = &o;
    p.contents = o.contents.get();
    p.made_of = o.contents->body;
    p.moved_by = o.placement;
    sharing_[p.contents].insert(id);
    if (!o.contents->body) {
      placed_.emplace(id, p);
      return;
    }
    p.body = true;
    const auto box = placed_kept_box(o);
    constexpr double inf = std::numeric_limits<double>::infinity();
    p.box = box.value_or(Box{{-inf, -inf, -inf}, {inf, inf, inf}});
    if (!box || !finite(*box)) {
      everywhere_.insert(id);
      placed_.emplace(id, p);
      return;
    }
    largest_ = std::max(largest_, geom::kept_diagonal(*o.contents->body));
    p.leaf = tree_.insert(id, p.box);
    placed_.emplace(id, p);
  }

  void unplace(std::uint64_t id) {
    const auto it = placed_.find(id);
    if (it == placed_.end()) return;
    const Placed& p = it->second;
    if (p.leaf != BoxTree::kNone) tree_.remove(p.leaf);
    everywhere_.erase(id);
    if (const auto s = sharing_.find(p.contents); s != sharing_.end()) {
      s->second.erase(id);
      if (s->second.empty()) sharing_.erase(s);
    }
    placed_.erase(it);
  }

  std::uint64_t history_ = 0, revision_ = 0;
  std::vector<std::uint64_t> logged_;  // the ids a catch-up reads, kept for the next
  std::unordered_map<std::uint64_t, Placed> placed_;
  BoxTree tree_;
  std::set<std::uint64_t> everywhere_;
  std::unordered_map<const PartContents*, std::set<std::uint64_t>> sharing_;
  std::map<std::string, std::set<std::uint64_t>, std::less<>> records_;
  double largest_ = 0;
};

PlacedIndex& index() {
  static PlacedIndex i;
  return i;
}

std::uint64_t g_kept_boxes_placed = 0;

}  // namespace

std::optional<Box> placed_kept_box(const Object& part) {
  if (!part.contents || !part.contents->body) return std::nullopt;
  ++g_kept_boxes_placed;
  const auto b = geom::kept_box(*part.contents->body);
  if (!b) return std::nullopt;
  const Point3 lo{b->first.X(), b->first.Y(), b->first.Z()}, hi{b->second.X(), b->second.Y(), b->second.Z()};
  if (part.placement.is_identity()) return Box{lo, hi};
  std::optional<Box> out;
  for (int i = 0; i < 8; ++i) {
    const Point3 c = part.placement.apply({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    out = out ? joined(*out, {c, c}) : Box{c, c};
  }
  return out;
}

std::vector<std::uint64_t> parts_meeting_box(const Box& box, bool boxless) { return index().meeting(box, boxless); }
double largest_part() { return index().largest(); }
std::vector<std::uint64_t> objects_with_record(std::string_view name) { return index().with_record(name); }
std::uint64_t index_examined() { return index().examined; }
std::uint64_t kept_boxes_placed() { return g_kept_boxes_placed; }

void nearest_parts(const Handle& scope, const Point3& p, const std::function<bool(const Object&, double)>& visit) {
  index().nearest(scope, p, visit);
}

bool before_in_tree(const Object& a, const Object& b) {
  thread_local std::vector<std::size_t> pa, pb;
  places_of(model(), a, pa);
  places_of(model(), b, pb);
  return std::lexicographical_compare(pa.begin(), pa.end(), pb.begin(), pb.end());
}

}  // namespace host::kernel
