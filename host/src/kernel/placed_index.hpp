// Where the model's parts stand and which objects carry a record, kept up to
// date from the model's log of changed objects: what stands on a part or
// meets its ends is looked for among the few parts near it, and a record
// among the few objects carrying it, however large the plant. Everything is
// read anew only when the log cannot tell what changed (a load, a reset).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "part_boxes.hpp"

namespace host::kernel {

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

}  // namespace host::kernel
