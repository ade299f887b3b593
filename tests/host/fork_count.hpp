// The process's forks so far: every fork runs the atfork handlers, so a test
// can show that an operation decides its result without a child process.
#pragma once

#include <pthread.h>

#include <atomic>

namespace testsupport {

inline std::atomic<long> forks_seen{0};

inline long forks() {
  static const bool counting = [] { return pthread_atfork(nullptr, [] { ++forks_seen; }, nullptr) == 0; }();
  return counting ? forks_seen.load() : -1;
}

}  // namespace testsupport
