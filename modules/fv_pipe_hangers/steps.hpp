// One construction of a support command: every host action runs in the action
// guard and a failure (the host's error shown) ends the construction; the
// objects it made and did not release are deleted when it ends.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "hangers.hpp"
#include "host/dialog/guard.hpp"
#include "host/kernel.hpp"
#include "host/tree.hpp"

namespace fv_pipe_hangers {

// Ends a construction early: the error to show (empty when the guard showed
// the host's error already).
struct Stop {
  std::string message;
};

// Real 2D geometry from now on (the start and the end of every construction).
inline void real_geometry() {
  frame2::guard([] {
    ppg_ui::geometry_mode(host::Value::kw("real"));
    return host::Value(true);
  });
}

// Makes a workplane current again when it still exists; silent.
inline void make_current(const host::Value& wp) {
  if (alive(wp)) frame2::guard_silent([&] {
      elan::current_wp(wp);
      return host::Value(true);
    });
}

// Sets a flag for as long as it lives (a rebuild of what was built last).
class Raised {
public:
  explicit Raised(bool& flag) : flag_(flag) { flag_ = true; }
  Raised(const Raised&) = delete;
  Raised& operator=(const Raised&) = delete;
  ~Raised() { flag_ = false; }

private:
  bool& flag_;
};

class Steps {
public:
  Steps() = default;
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;
  ~Steps() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) delete_silently(*it);
  }
  host::Value step(const std::function<host::Value()>& action) {
    auto r = frame2::guard(action);
    if (!r.ok) throw Stop{};
    return r.value;
  }
  void act(const std::function<void()>& action) {
    step([&] {
      action();
      return host::Value(true);
    });
  }
  // Keeps a new object for deletion unless released; a dead one ends the construction.
  host::Value track(host::Value v) {
    if (!alive(v)) throw Stop{};
    made_.push_back(v);
    return v;
  }
  void release(const host::Value& v) { std::erase(made_, v); }

  static void delete_silently(const host::Value& obj) {
    if (alive(obj)) frame2::guard_silent([&] {
        elan::delete_3d(obj);
        return host::Value();
      });
  }

private:
  std::vector<host::Value> made_;
};

}  // namespace fv_pipe_hangers
