/*
 * Builds a binary tree of bounding boxes over a scope's parts and keeps the trees of the scopes
 * used lately. The constructor gathers the parts with their placed boxes and centres, then split
 * permutes order_ so that each node covers one contiguous run of it. push and pop maintain the
 * heap with which nearest_first walks the tree. part_boxes hands out a kept tree, or builds one
 * when the scope is not among those kept or the model's placed revision differs.
 */
#include "part_boxes.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>

#include "host/geom/body.hpp"
#include "host/geom/inquiry.hpp"

namespace host::kernel {

namespace {

constexpr std::uint32_t kLeafParts = 4;
// The indexes of the assemblies picked lately: a session picks in a few.
constexpr std::size_t kKeptScopes = 4;

Box joined(const Box& a, const Box& b) {
  return {{std::min(a.first.x, b.first.x), std::min(a.first.y, b.first.y), std::min(a.first.z, b.first.z)},
          {std::max(a.second.x, b.second.x), std::max(a.second.y, b.second.y), std::max(a.second.z, b.second.z)}};
}

// The middle of an all-space box is (-inf + inf) / 2, which is NaN. 0 takes its place, since NaN
// would break the ordering nth_element needs in split.
std::array<double, 3> centre(const Box& b) {
  const auto mid = [](double lo, double hi) {
    const double c = (lo + hi) / 2;
    return std::isfinite(c) ? c : 0.0;
  };
  return {mid(b.first.x, b.second.x), mid(b.first.y, b.second.y), mid(b.first.z, b.second.z)};
}

}  // namespace

std::optional<Box> placed_kept_box(const Object& part) {
  if (!part.contents || !part.contents->body) return std::nullopt;
  const auto b = geom::kept_box(*part.contents->body);
  if (!b) return std::nullopt;
  const Point3 lo{b->first.X(), b->first.Y(), b->first.Z()}, hi{b->second.X(), b->second.Y(), b->second.Z()};
  if (part.placement.is_identity()) return Box{lo, hi};
  std::optional<Box> out;
  // Once rotated, any corner may be an extreme, so all eight are moved and boxed again. The bits
  // of i choose the corner: i = 5 takes hi.x, lo.y and hi.z.
  for (int i = 0; i < 8; ++i) {
    const Point3 c = part.placement.apply({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
    out = out ? joined(*out, {c, c}) : Box{c, c};
  }
  return out;
}

PartBoxes::PartBoxes(const Model& m, const Handle& scope) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  for (const Handle& h : m.tree(scope)) {
    const Object* o = m.get(h);
    if (o->kind != ObjKind::Part || !o->contents || !o->contents->body) continue;
    parts_.push_back({o, placed_kept_box(*o).value_or(Box{{-inf, -inf, -inf}, {inf, inf, inf}})});
    largest_ = std::max(largest_, geom::kept_diagonal(*o->contents->body));
  }
  if (parts_.empty()) return;
  order_.resize(parts_.size());
  std::iota(order_.begin(), order_.end(), 0U);
  std::vector<std::array<double, 3>> centres(parts_.size());
  for (std::size_t i = 0; i < parts_.size(); ++i) centres[i] = centre(parts_[i].box);
  nodes_.reserve(parts_.size() / 2 + 1);
  nodes_.emplace_back();
  split(0, 0, static_cast<std::uint32_t>(parts_.size()), centres);
}

// Halves the parts at the median of their centres along the axis they spread
// most, until a leaf holds a few.
void PartBoxes::split(std::uint32_t node, std::uint32_t first, std::uint32_t count,
                      const std::vector<std::array<double, 3>>& centres) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  Box box = parts_[order_[first]].box;
  std::array<double, 3> lo{inf, inf, inf}, hi{-inf, -inf, -inf};
  for (std::uint32_t k = first; k < first + count; ++k) {
    const Box& b = parts_[order_[k]].box;
    box = joined(box, b);
    const std::array<double, 3>& c = centres[order_[k]];
    for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
  }
  nodes_[node].box = box;
  if (count <= kLeafParts) {
    nodes_[node].first = first;
    nodes_[node].count = count;
    return;
  }
  int axis = 0;
  for (int a = 1; a < 3; ++a)
    if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
  const std::uint32_t half = count / 2;
  const auto at = [&](std::uint32_t k) { return order_.begin() + static_cast<std::ptrdiff_t>(k); };
  // Equal centres fall back on the part's index, so parts all at one spot still split by count: 9
  // become 4 and 5, and the 5 become 2 and 3.
  std::nth_element(at(first), at(first + half), at(first + count), [&](std::uint32_t a, std::uint32_t b) {
    const double ca = centres[a][axis], cb = centres[b][axis];
    return ca < cb || (ca == cb && a < b);
  });
  // The two children are made together, so they lie side by side and the parent stores just the
  // first; its count stays 0, which marks it as no leaf. Growing nodes_ may move its storage, so
  // nodes are reached by index, never through a reference held across this.
  const auto child = static_cast<std::uint32_t>(nodes_.size());
  nodes_.emplace_back();
  nodes_.emplace_back();
  nodes_[node].first = child;
  split(child, first, half, centres);
  split(child + 1, first + half, count - half, centres);
}

// A standard heap keeps its greatest element in front; comparing with after makes that the nearest
// entry. pop has to compare the same way.
void PartBoxes::push(std::vector<Queued>& q, const Queued& e) {
  q.push_back(e);
  std::push_heap(q.begin(), q.end(), [](const Queued& a, const Queued& b) { return a.after(b); });
}

PartBoxes::Queued PartBoxes::pop(std::vector<Queued>& q) {
  std::pop_heap(q.begin(), q.end(), [](const Queued& a, const Queued& b) { return a.after(b); });
  const Queued e = q.back();
  q.pop_back();
  return e;
}

// The reference holds until this scope's tree is remade or, as the one unused longest, is dropped
// for a new scope. Reordering the list moves the pointers, not the trees.
const PartBoxes& part_boxes(const Handle& scope) {
  struct Kept {
    std::uint64_t scope, revision;
    std::unique_ptr<PartBoxes> boxes;
  };
  static std::vector<Kept> kept;  // the one used last first
  const std::uint64_t revision = model().placed_revision();
  auto it = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.scope == scope.obj; });
  if (it == kept.end() || it->revision != revision) {
    if (it != kept.end()) kept.erase(it);
    if (kept.size() >= kKeptScopes) kept.pop_back();
    kept.insert(kept.begin(), {scope.obj, revision, std::make_unique<PartBoxes>(model(), scope)});
  } else if (it != kept.begin()) {
    std::rotate(kept.begin(), it, it + 1);
  }
  return *kept.front().boxes;
}

}  // namespace host::kernel
