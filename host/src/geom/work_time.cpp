// Processor time of the kernel's work, for its limits.
#include "work_time.hpp"

#include <time.h>

namespace host::geom::detail {

namespace {

// Both readings end in one clock_gettime call, empty on failure: the thread's reading then falls
// back to zero, while a process's stays empty so its caller can tell.
std::optional<std::chrono::nanoseconds> read_clock(clockid_t id) {
  timespec ts{};
  if (::clock_gettime(id, &ts) != 0) return std::nullopt;
  return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

}  // namespace

std::chrono::nanoseconds thread_processor_time() {
  return read_clock(CLOCK_THREAD_CPUTIME_ID).value_or(std::chrono::nanoseconds::zero());
}

std::optional<std::chrono::nanoseconds> process_processor_time(pid_t pid) {
  clockid_t id{};
  // The error number is returned directly, not through errno.
  if (::clock_getcpuclockid(pid, &id) != 0) return std::nullopt;
  return read_clock(id);
}

}  // namespace host::geom::detail
