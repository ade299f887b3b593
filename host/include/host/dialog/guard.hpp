// The host action guard: every modelling or selection action of a command runs
// inside it. It refuses the call while action calls are not allowed (inside
// drag callbacks), turns any exception into a failed result with the host's
// error text shown (or not, silent form) and never throws into its caller.
#pragma once

#include <functional>
#include <string>

#include "host/value.hpp"

namespace frame2 {

enum class GuardMode { Show, Silent };

struct ActionResult {
  bool ok = false;
  host::Value value;   // frame2::*sd-action-result* on success, nil on failure
  std::string error;   // the error text on failure
  explicit operator bool() const { return ok; }
};

// Runs action: on success the result carries its value; on failure (an
// exception, or a refused call) the host's error state is reset and, in the
// Show form, the error text is shown as an error (host::show_error).
ActionResult guard(GuardMode mode, const std::function<host::Value()>& action);
inline ActionResult guard(const std::function<host::Value()>& action) { return guard(GuardMode::Show, action); }
inline ActionResult guard_silent(const std::function<host::Value()>& action) {
  return guard(GuardMode::Silent, action);
}

// frame2::*action-call-allowed*: false while drag callbacks run.
bool action_call_allowed();
// frame2::*enable-terminate-action-test* (default on).
void set_enable_terminate_action_test(bool on);
// frame2::*action-call-active*: true while a guarded action runs.
bool sd_call_action_active_p();
// frame2::*sd-action-result* of the last guarded call.
const host::Value& sd_action_result();
// The text recorded for a refused action call.
inline constexpr const char* illegal_call_text = "Action call not allowed here (:sd-call-action-illegal-call)";

// Disallows action calls for its lifetime (`frame2::*action-call-allowed*` bound
// to :terminate), restoring the previous state after.
class ActionsDisallowed {
public:
  ActionsDisallowed();
  ~ActionsDisallowed();
  ActionsDisallowed(const ActionsDisallowed&) = delete;
  ActionsDisallowed& operator=(const ActionsDisallowed&) = delete;

private:
  bool saved_;
};

// Shows an error text to the designer (frame2::display-error, host::show_error);
// a journal counts it as an error. Modules show their refusals with host::show_refusal.
void display_error(const std::string& text);

}  // namespace frame2
