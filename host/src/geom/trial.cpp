// Work tried in child processes: whatever the work does to the child (a
// crash, a loop, memory without bound), the parent learns which item failed.
#include "trial.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <numeric>
#include <optional>
#include <thread>

#include "body_internal.hpp"
#include "work_time.hpp"

// Present only in sanitizer builds.
extern "C" void __sanitizer_set_death_callback(void (*)()) __attribute__((weak));
extern "C" std::size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, std::size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

namespace host::geom::detail {

namespace {

using Clock = std::chrono::steady_clock;

// Memory a child may take beyond what the process already maps, plus a
// share per byte of its largest item: a damaged count must fail fast, not
// fill the machine's memory.
constexpr std::uint64_t kTrialMemory = 512ull << 20;
constexpr std::uint64_t kTrialMemoryPerByte = 256;
// Children at most, each taking a run of items; one for a small lot.
constexpr std::size_t kTrialChildren = 4;
constexpr std::uint64_t kTrialBytesPerChild = 1 << 20;
// How often the children's reports and processor times are read.
constexpr int kPollMilliseconds = 20;

// The allocation limit of the child; under the address sanitizer, whose
// shadow memory needs far more address space than any limit, a hook on its
// allocator ends the child when it holds more than that.
std::size_t child_allocation_limit = 0;

void end_child_over_limit(const volatile void*, std::size_t) {
  if (__sanitizer_get_current_allocated_bytes() > child_allocation_limit) ::_exit(1);
}
void ignore_free(const volatile void*) {}

void limit_child_memory(std::uint64_t largest_item) {
  const std::uint64_t budget = kTrialMemory + kTrialMemoryPerByte * largest_item;
  if (kAddressSanitizer) {
    if (!&__sanitizer_get_current_allocated_bytes || !&__sanitizer_install_malloc_and_free_hooks) return;
    child_allocation_limit = __sanitizer_get_current_allocated_bytes() + budget;
    __sanitizer_install_malloc_and_free_hooks(end_child_over_limit, ignore_free);
    return;
  }
  long pages = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  if (pages <= 0) return;
  const std::uint64_t now = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const rlimit rl{now + budget, now + budget};
  ::setrlimit(RLIMIT_AS, &rl);
}

// One child trying the items [begin, end).
struct Trial {
  std::size_t begin = 0, end = 0;
  std::uint64_t bytes = 0;
  pid_t pid = -1;
  int fd = -1;                  // its reports: each index before it is tried
  std::size_t last = 0;         // the last index reported
  bool reported = false;        // any index reported
  bool ended = false, passed = false;
  int attempt = 0;              // the children started for the items
  // The child's processor time and the wall clock when it started its
  // current item, and when it started.
  std::chrono::nanoseconds item_start{}, used{};
  Clock::time_point item_wall, start_wall;
};

// Starts a child that runs decode(i) for i in [t.begin, t.end).
bool start_trial(Trial& t, std::uint64_t largest_item, const std::function<void(std::size_t)>& decode) {
  int fds[2];
  // Closed on exec: a program another thread starts meanwhile must not keep
  // the write end open, or the child's end would not be seen.
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The child's own errors are not the designer's business: quiet, and
    // ended by the default action of a fatal signal, with no crash handler
    // of the parent's (a sanitizer's or fuzzer's) reporting for it.
    ::close(fds[0]);
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 2);
    if (&__sanitizer_set_death_callback) __sanitizer_set_death_callback(nullptr);
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) ::signal(sig, SIG_DFL);
    limit_child_memory(largest_item);
    // Each index is reported before it is tried: the last one reported is
    // the one that failed, whatever ended the child.
    for (std::size_t i = t.begin; i < t.end; ++i) {
      const std::uint64_t at = i;
      if (::write(fds[1], &at, sizeof at) != sizeof at) ::_exit(1);
      try {
        decode(i);
      } catch (...) {
        ::_exit(1);
      }
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  t.pid = pid;
  t.fd = fds[0];
  return true;
}

}  // namespace

FirstFailing first_failing_in_child(const std::vector<std::uint64_t>& sizes,
                                    const std::function<void(std::size_t)>& decode, const TrialLimits& limits) {
  const std::size_t n = sizes.size();
  FirstFailing first{n};
  if (n == 0) return first;
  // A failure by the work wins over one by being held at the same index.
  auto failed_at = [&](std::size_t i, bool held_up) {
    if (i < first.index) first = {i, held_up};
    else if (i == first.index) first.held_up = first.held_up && held_up;
  };
  std::uint64_t total = 0;
  for (std::uint64_t b : sizes) total += b;
  // Runs of about equal bytes, one per child.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t children =
      std::min<std::size_t>({kTrialChildren, cores, n, static_cast<std::size_t>(total / kTrialBytesPerChild) + 1});
  std::vector<Trial> trials(children);
  std::size_t i = 0;
  std::uint64_t taken = 0;
  for (std::size_t c = 0; c < children; ++c) {
    Trial& t = trials[c];
    t.begin = i;
    const std::uint64_t upto = total * (c + 1) / children;
    while (i < n && (taken < upto || c + 1 == children)) taken += sizes[i++];
    if (i == t.begin && i < n) taken += sizes[i++];
    t.end = i;
  }
  const std::chrono::nanoseconds item_time = limits.item_time;
  auto run_time = [&](const Trial& t) {
    return item_time + std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::duration<double>(static_cast<double>(t.bytes) / limits.bytes_per_second));
  };
  // A child for the items from t.begin, its clocks from their start.
  auto launch = [&](Trial& t) {
    const auto first_item = sizes.begin() + static_cast<std::ptrdiff_t>(t.begin);
    const auto last_item = sizes.begin() + static_cast<std::ptrdiff_t>(t.end);
    t.bytes = std::accumulate(first_item, last_item, std::uint64_t{0});
    const std::uint64_t largest = *std::max_element(first_item, last_item);
    t.reported = false;
    t.item_start = t.used = {};
    t.start_wall = t.item_wall = Clock::now();
    ++t.attempt;
    std::fflush(nullptr);
    if (!start_trial(t, largest, decode)) {
      t.ended = true;
      failed_at(t.begin, false);
    }
  };
  for (Trial& t : trials) {
    if (t.begin == t.end) {
      t.ended = t.passed = true;
      continue;
    }
    launch(t);
  }
  // Reports are read as they come: each one starts an item's time.
  auto read_reports = [](Trial& t) {
    std::uint64_t at = 0;
    for (;;) {
      const ssize_t r = ::read(t.fd, &at, sizeof at);
      if (r == static_cast<ssize_t>(sizeof at)) {
        t.last = static_cast<std::size_t>(at);
        t.reported = true;
        t.item_start = t.used;
        t.item_wall = Clock::now();
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      return r == 0;  // the child closed its end
    }
  };
  auto stop = [](Trial& t) {
    int status = 0;
    ::kill(t.pid, SIGKILL);
    while (::waitpid(t.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ::close(t.fd);
  };
  for (;;) {
    std::vector<pollfd> fds;
    for (const Trial& t : trials)
      if (!t.ended) fds.push_back({t.fd, POLLIN, 0});
    if (fds.empty()) break;
    ::poll(fds.data(), fds.size(), kPollMilliseconds);
    for (Trial& t : trials) {
      if (t.ended) continue;
      // The time is read before the reports, so an item reported meanwhile
      // is charged from no later than its start.
      if (const auto used = process_processor_time(t.pid)) t.used = *used;
      const auto now = Clock::now();
      pollfd p{t.fd, POLLIN, 0};
      const bool readable = ::poll(&p, 1, 0) > 0;
      const bool closed = readable && read_reports(t);
      // The item the child is on: the items before the last it reported passed.
      const std::size_t on = t.reported ? std::min(t.last, t.end - 1) : t.begin;
      if (closed) {
        int status = 0;
        while (::waitpid(t.pid, &status, 0) < 0 && errno == EINTR) {
        }
        ::close(t.fd);
        t.ended = true;
        t.passed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!t.passed) failed_at(on, false);
      } else if (t.used - t.item_start > item_time || t.used > run_time(t)) {
        stop(t);
        t.ended = true;
        failed_at(on, false);
      } else if (now - t.item_wall > limits.wall_factor * item_time ||
                 now - t.start_wall > limits.wall_factor * run_time(t)) {
        stop(t);
        t.begin = on;
        if (t.attempt < limits.attempts) {
          launch(t);
        } else {
          t.ended = true;
          failed_at(on, true);
        }
      }
    }
  }
  return first;
}

}  // namespace host::geom::detail
