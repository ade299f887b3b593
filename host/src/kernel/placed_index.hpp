// Where the model's parts stand and which objects carry a record, kept up to
// date from the model's log of changed objects: a tree of the parts' kept
// boxes, which a part added, moved or deleted changes by a few nodes. What a
// pick lands on, what stands on a part or meets its ends is looked for among
// the few parts near it, and a record among the few objects carrying it,
// however large the plant. Everything is read anew only when the log cannot
// tell what changed (a load, a reset).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "host/model.hpp"
#include "host/vec.hpp"

namespace host::kernel {

using Box = std::pair<Point3, Point3>;

// A box holding the part where it stands: its body's kept box moved by its
// placement. nullopt for an empty part.
std::optional<Box> placed_kept_box(const Object& part);

// The ids of the parts whose placed kept boxes meet the box, ascending; with
// boxless, the parts without a box too (they may lie anywhere).
std::vector<std::uint64_t> parts_meeting_box(const Box& box, bool boxless);
// The longest diagonal of a part's kept box since the index was last read
// whole: no part of the model is larger.
double largest_part();
// The ids of the objects carrying a record of that name on the instance or
// on a part's contents, ascending.
std::vector<std::uint64_t> objects_with_record(std::string_view name);
// The parts and objects the index has looked at so far.
std::uint64_t index_examined();
// The parts' kept boxes moved onto where the parts stand so far.
std::uint64_t kept_boxes_placed();

// Visits the parts with a body at or below scope nearest first by the
// distance of their boxes from p (a lower bound of the distance of anything
// on the part; parts as near in tree order), visit(part, distance) answering
// whether to go on. A part without a box is at distance 0 from every point.
void nearest_parts(const Handle& scope, const Point3& p, const std::function<bool(const Object&, double)>& visit);
// Whether a comes before b in the model's tree (an owner before what lies below it).
bool before_in_tree(const Object& a, const Object& b);

}  // namespace host::kernel
