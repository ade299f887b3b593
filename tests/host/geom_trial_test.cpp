// Work tried in child processes: a child is judged by the processor time it
// takes, so a loaded machine (a child that waits for the processor, or for
// its pages) does not fail sound work, while work that computes past its time,
// blocks, throws or crashes fails at its own item whatever the number of
// children.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../host/src/geom/trial.hpp"

namespace {

using namespace std::chrono_literals;
using host::geom::detail::first_failing_in_child;
using host::geom::detail::TrialLimits;

enum class Does { Pass, Wait, Compute, Block, Throw, Crash };

void act(Does d) {
  switch (d) {
    case Does::Pass:
      return;
    case Does::Wait:  // three times its processor time, off the processor
      std::this_thread::sleep_for(900ms);
      return;
    case Does::Compute: {
      volatile unsigned long k = 0;
      for (;;) k = k + 1;
    }
    case Does::Block:
      for (;;) ::pause();
    case Does::Throw:
      throw std::runtime_error("damaged");
    case Does::Crash:
      ::raise(SIGSEGV);
      return;
  }
}

TEST(Trial, AChildIsJudgedByTheProcessorTimeItTakes) {
  // 300 ms of processor time an item; blocked, 1.5 s of the wall clock.
  constexpr TrialLimits kLimits{300ms, 1e12, 5};
  struct Case {
    const char* name;
    std::vector<Does> items;
    std::size_t first_failing;
  };
  const std::vector<Case> cases = {
      {"all pass", {Does::Pass, Does::Pass, Does::Pass}, 3},
      {"one waits longer than its processor time", {Does::Pass, Does::Wait, Does::Pass}, 3},
      {"one computes past its time", {Does::Pass, Does::Pass, Does::Compute}, 2},
      {"one blocks", {Does::Pass, Does::Block, Does::Pass}, 1},
      {"one throws", {Does::Throw, Does::Pass, Does::Pass}, 0},
      {"one crashes, a later one computes", {Does::Pass, Does::Crash, Does::Compute}, 1},
  };
  for (const Case& c : cases)
    // One child for all, and (items of 2 MB) one child an item where the
    // machine has the processors.
    for (std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t{2} << 20}) {
      const std::vector<std::uint64_t> sizes(c.items.size(), bytes);
      const auto start = std::chrono::steady_clock::now();
      const std::size_t failed = first_failing_in_child(sizes, [&](std::size_t i) { act(c.items[i]); }, kLimits);
      EXPECT_EQ(failed, c.first_failing) << c.name << ", items of " << bytes << " bytes";
      EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.name;
    }
}

}  // namespace
