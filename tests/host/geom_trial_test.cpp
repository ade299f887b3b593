// Work tried in child processes: a child is judged by the processor time it
// takes, so a loaded machine (a child that waits for the processor, or for
// its pages) does not fail sound work, while work that computes past its time,
// throws or crashes fails at its own item whatever the number of children. A
// child held up is tried again: one held once passes, one held every time is
// told apart from one that failed.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "../../host/src/geom/trial.hpp"

namespace {

using namespace std::chrono_literals;
using host::geom::detail::first_failing_in_child;
using host::geom::detail::TrialLimits;

enum class Does { Pass, Wait, Compute, Block, BlockOnce, Throw, Crash };

// Made by the first child that blocks on a BlockOnce item.
std::string held_once_mark;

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
    case Does::BlockOnce:
      if (const int fd = ::open(held_once_mark.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600); fd < 0) return;
      [[fallthrough]];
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
  // 300 ms of processor time an item; held, 1.5 s of the wall clock, two children.
  constexpr TrialLimits kLimits{300ms, 1e12, 5, 2};
  struct Case {
    const char* name;
    std::vector<Does> items;
    std::size_t first_failing;
    bool held_up;
  };
  const std::vector<Case> cases = {
      {"all pass", {Does::Pass, Does::Pass, Does::Pass}, 3, false},
      {"one waits longer than its processor time", {Does::Pass, Does::Wait, Does::Pass}, 3, false},
      {"one computes past its time", {Does::Pass, Does::Pass, Does::Compute}, 2, false},
      {"one is held once", {Does::Pass, Does::BlockOnce, Does::Pass}, 3, false},
      {"one is held every time, a later one throws", {Does::Pass, Does::Block, Does::Throw}, 1, true},
      {"one is held once, a later one throws", {Does::BlockOnce, Does::Pass, Does::Throw}, 2, false},
      {"one throws", {Does::Throw, Does::Pass, Does::Pass}, 0, false},
      {"one crashes, a later one computes", {Does::Pass, Does::Crash, Does::Compute}, 1, false},
  };
  held_once_mark = (std::filesystem::temp_directory_path() / ("fv_trial_held_" + std::to_string(::getpid()))).string();
  for (const Case& c : cases)
    // One child for all, and (items of 2 MB) one child an item where the
    // machine has the processors.
    for (std::uint64_t bytes : {std::uint64_t{1}, std::uint64_t{2} << 20}) {
      SCOPED_TRACE(std::string(c.name) + ", items of " + std::to_string(bytes) + " bytes");
      std::filesystem::remove(held_once_mark);
      const std::vector<std::uint64_t> sizes(c.items.size(), bytes);
      const auto start = std::chrono::steady_clock::now();
      const auto failed = first_failing_in_child(sizes, [&](std::size_t i) { act(c.items[i]); }, kLimits);
      EXPECT_EQ(failed.index, c.first_failing);
      EXPECT_EQ(failed.held_up, c.held_up);
      EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    }
  std::filesystem::remove(held_once_mark);
}

}  // namespace
