// Work tried in child processes first (not installed).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace host::geom::detail {

// What a child may take. Its processor time decides (work_time.hpp): a
// child that computes past it is stopped and its work failed, however
// quickly the machine runs. A child that takes no processor time and does not
// end (blocked) is stopped after wall_factor times its processor time.
struct TrialLimits {
  std::chrono::milliseconds item_time;  // one item, from its start
  double bytes_per_second;              // the lot: one item's time plus its share per byte
  int wall_factor;
};

// Bodies of unknown origin: a sound body decodes in milliseconds.
inline constexpr TrialLimits kBodyTrial{std::chrono::seconds(5), 256 * 1024, 12};

// Runs decode(i) for every index in child processes, each item within its
// time and each child's run of items within their share (sizes are the
// items' bytes), their memory bounded. Returns the first index that failed
// there (by an exception, a signal, the memory limit or a time limit), or the
// number of items when all passed.
std::size_t first_failing_in_child(const std::vector<std::uint64_t>& sizes,
                                   const std::function<void(std::size_t)>& decode,
                                   const TrialLimits& limits = kBodyTrial);

}  // namespace host::geom::detail
