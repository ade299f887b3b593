// The boxes of the parts at or below an object, where the parts stand, and a
// tree of boxes over them: what lies near a point is looked for among the
// few parts whose boxes lie near it, however many parts the assembly holds.
// Each part's box is its body's kept box (worked out once per body) moved by
// its placement; the whole is made again only when the tree or a part's
// body or placement has changed.
//
//   const PartBoxes& boxes = part_boxes(scope);
//   boxes.nearest_first(p, [&](std::size_t i, double low) { ...; return more; });
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "host/model.hpp"
#include "host/vec.hpp"

namespace host::kernel {

using Box = std::pair<Point3, Point3>;

// A box holding the part where it stands: its body's kept box moved by its
// placement. nullopt for an empty part.
std::optional<Box> placed_kept_box(const Object& part);

class PartBoxes {
public:
  // The parts with a body at or below scope, in tree order.
  PartBoxes(const Model& m, const Handle& scope);

  std::size_t size() const { return parts_.size(); }
  // The i-th part in tree order.
  const Object& part(std::size_t i) const { return *parts_[i].part; }
  // The longest diagonal of the parts' bodies' boxes: no part is larger.
  double largest() const { return largest_; }

  // Visits the parts nearest first by the distance of their boxes from p (a
  // lower bound of the distance of anything on the part; parts as near in
  // tree order), visit(i, distance) answering whether to go on. A part
  // without a box is at distance 0 from every point.
  template <class Visit>
  void nearest_first(const Point3& p, Visit&& visit) const {
    std::vector<Queued> queue;
    if (!nodes_.empty()) push(queue, {box_distance(nodes_[0].box, p), false, 0});
    while (!queue.empty()) {
      const Queued q = pop(queue);
      if (q.part) {
        if (!visit(std::size_t{q.index}, q.distance)) return;
        continue;
      }
      const Node& n = nodes_[q.index];
      if (n.count > 0) {
        for (std::uint32_t k = n.first; k < n.first + n.count; ++k)
          push(queue, {box_distance(parts_[order_[k]].box, p), true, order_[k]});
      } else {
        for (std::uint32_t c : {n.first, n.first + 1}) push(queue, {box_distance(nodes_[c].box, p), false, c});
      }
    }
  }

private:
  struct Entry {
    const Object* part;
    Box box;  // all space for a part without one
  };
  // A node's box holds its parts' boxes; a leaf (count > 0) holds the parts
  // order_[first .. first + count), else its children are nodes first and first + 1.
  struct Node {
    Box box;
    std::uint32_t first = 0, count = 0;
  };
  // Nodes before the parts they hold at one distance, parts in tree order.
  struct Queued {
    double distance;
    bool part;
    std::uint32_t index;
    bool after(const Queued& o) const {
      if (distance != o.distance) return distance > o.distance;
      if (part != o.part) return part;
      return index > o.index;
    }
  };
  static void push(std::vector<Queued>& q, const Queued& e);
  static Queued pop(std::vector<Queued>& q);
  void split(std::uint32_t node, std::uint32_t first, std::uint32_t count,
             const std::vector<std::array<double, 3>>& centres);

  std::vector<Entry> parts_;
  std::vector<std::uint32_t> order_;  // parts by the leaves that hold them
  std::vector<Node> nodes_;           // the root first
  double largest_ = 0;
};

// The boxes of the parts at or below scope as the model stands: kept while
// the tree and the parts' bodies and placements stay (Model::placed_revision),
// made again after they changed.
const PartBoxes& part_boxes(const Handle& scope);

}  // namespace host::kernel
