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
// end (blocked) is stopped after wall_factor times its processor time and
// its items from the one it was on are tried again in a new child, up to
// `attempts` children in all: work that only computes never blocks, so what
// held it was the process or the machine (a lock another thread of the
// parent held when it forked, pages the machine was short of), not the work.
struct TrialLimits {
  std::chrono::milliseconds item_time;  // one item, from its start
  double bytes_per_second;              // the lot: one item's time plus its share per byte
  int wall_factor;
  int attempts;
};

// Bodies of unknown origin: a sound body decodes in milliseconds.
inline constexpr TrialLimits kBodyTrial{std::chrono::seconds(5), 256 * 1024, 12, 3};

// The first index that failed, or the number of items when all passed;
// held_up when it failed only by being held in every attempt, its work
// neither passed nor failed.
struct FirstFailing {
  std::size_t index;
  bool held_up = false;
};

// Runs decode(i) for every index in child processes, each item within its
// time and each child's run of items within their share (sizes are the
// items' bytes), their memory bounded. Answers the first index that failed
// there (by an exception, a signal, the memory limit, a limit of processor
// time or blocked in every attempt).
FirstFailing first_failing_in_child(const std::vector<std::uint64_t>& sizes,
                                    const std::function<void(std::size_t)>& decode,
                                    const TrialLimits& limits = kBodyTrial);

}  // namespace host::geom::detail
