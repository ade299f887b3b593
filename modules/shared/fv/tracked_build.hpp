// A construction that works only on what it made and stops at the first
// failed host action: every object it creates is tracked, and whatever is
// still tracked and alive when the build ends is deleted again, so a failed
// build leaves nothing behind. A finished result is released first.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "host/dialog/guard.hpp"
#include "host/model.hpp"
#include "host/tree.hpp"
#include "host/value.hpp"

namespace fv {

// Thrown to end a build; the failure was reported where it happened.
struct BuildStop {};

class TrackedBuild {
public:
  TrackedBuild() = default;
  TrackedBuild(const TrackedBuild&) = delete;
  TrackedBuild& operator=(const TrackedBuild&) = delete;
  ~TrackedBuild() {
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (alive(*it))
        frame2::guard_silent([&] {
          elan::delete_3d(*it);
          return host::Value();
        });
  }
  // Runs one host action; a failure (error shown by the guard) stops the build.
  host::Value step(const std::function<host::Value()>& action) {
    auto r = frame2::guard(action);
    if (!r.ok) throw BuildStop{};
    return r.value;
  }
  void act(const std::function<void()>& action) {
    step([&] {
      action();
      return host::Value(true);
    });
  }
  // Remembers a made object; nil (a creation that failed) stops the build.
  host::Value track(host::Value v) {
    if (v.is_nil()) throw BuildStop{};
    made_.push_back(v);
    return v;
  }
  // A finished result: no longer removed at the end.
  void release(const host::Value& v) { std::erase(made_, v); }
  static bool alive(const host::Value& v) {
    const host::Handle h = host::handle_of(v);
    return h.valid() && host::model().alive(h);
  }

private:
  std::vector<host::Value> made_;
};

}  // namespace fv
