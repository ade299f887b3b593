// The host action guard.
#include "host/dialog/guard.hpp"

#include <exception>

#include "host/error.hpp"
#include "host/ui.hpp"

namespace frame2 {
namespace {

struct GuardState {
  bool allowed = true;         // *action-call-allowed*
  bool terminate_test = true;  // *enable-terminate-action-test*
  int active = 0;              // nesting of *action-call-active*
  host::Value result;          // *sd-action-result*
  std::string error;           // the host's error object (:error-mesg)
};

GuardState& gs() {
  static GuardState s;
  return s;
}

}  // namespace

bool action_call_allowed() { return gs().allowed; }
void set_enable_terminate_action_test(bool on) { gs().terminate_test = on; }
bool sd_call_action_active_p() { return gs().active > 0; }
const host::Value& sd_action_result() { return gs().result; }

ActionsDisallowed::ActionsDisallowed() : saved_(gs().allowed) { gs().allowed = false; }
ActionsDisallowed::~ActionsDisallowed() { gs().allowed = saved_; }

void display_error(const std::string& text) { host::show_error(text); }

ActionResult guard(GuardMode mode, const std::function<host::Value()>& action) {
  auto& s = gs();
  bool ok = false;
  host::Value value;
  if (!s.allowed && s.terminate_test) {
    // frame2::sd-modinfo-set-error :oli :sd-call-action-illegal-call
    s.error = illegal_call_text;
  } else {
    struct Active {
      Active() { ++gs().active; }
      ~Active() { --gs().active; }
    } active;
    try {
      if (action) value = action();
      ok = true;
    } catch (const std::exception& e) {
      s.error = e.what();
    } catch (...) {
      s.error = "Action failed";
    }
  }
  s.result = ok ? value : host::Value();
  ActionResult r;
  r.ok = ok;
  r.value = s.result;
  if (!ok) {
    r.error = s.error;
    s.error.clear();  // system::reset-lisp-error-active
    if (mode == GuardMode::Show) {
      try {
        display_error(r.error);
      } catch (...) {
      }
    }
  }
  return r;
}

}  // namespace frame2
