// The one rule every host action that moves, reshapes or deletes placed parts asks.
#include "host/part_change.hpp"

#include "host/error.hpp"
#include "host/tree.hpp"

namespace host {

namespace {

PartChangeRule& rule() {
  static PartChangeRule r;
  return r;
}
// True while the rule runs, so an ask made from inside it gets an empty answer instead of
// recursing.
bool g_asking = false;
std::uint64_t g_asked = 0;
std::uint64_t g_step_mark = 0;  // the first id made in the step now running

void refuse(const std::vector<std::string>& refusals) {
  if (refusals.empty()) return;
  std::string text = refusals.front();
  for (std::size_t i = 1; i < refusals.size(); ++i) text += "\n" + refusals[i];
  throw ActionError(text);
}

}  // namespace

void set_part_change_rule(PartChangeRule r) { rule() = std::move(r); }

// Ids from this mark on belong to the running step and are not put to the rule: with a mark of 40,
// part 39 is asked about and part 40 is not. A mark of 0 exempts none.
void begin_step() { g_step_mark = Model::next_object_id(); }

ChangeAnswer ask_part_change(const ChangeRequest& request) {
  ++g_asked;
  if (!rule() || g_asking) return {};
  ChangeRequest placed = request;
  placed.parts.clear();
  for (const Value& p : request.parts)
    if (handle_of(p).obj < g_step_mark || g_step_mark == 0) placed.parts.push_back(p);
  if (placed.parts.empty()) return {};
  // The destructor clears the flag even when the rule throws; left set, it would make each later
  // ask come back empty.
  struct Asking {
    Asking() { g_asking = true; }
    ~Asking() { g_asking = false; }
  };
  const ChangeAnswer a = [&] {
    const Asking asking;
    return rule()(placed);
  }();
  refuse(a.refusals);
  return a;
}

void delete_as_answered(std::vector<Handle> objects, const ChangeAnswer& answer) {
  // The added objects are resolved before the first removal, while the model is still whole.
  for (const Value& v : answer.also) objects.push_back(resolve_obj(v));
  // Children of an assembly in the list may already be gone with it.
  for (const Handle& h : objects)
    if (model().alive(h)) model().remove(h);
  if (answer.then) answer.then();
}

// A refusal from the ask throws before change runs. judged looks at the changed model, and undo
// runs if it throws or refuses; then is reached only when the change stands.
void reshape_as_answered(const ChangeRequest& request, const std::function<void()>& change,
                         const std::function<void()>& undo) {
  const ChangeAnswer a = ask_part_change(request);
  change();
  if (a.judged) {
    std::vector<std::string> refusals;
    try {
      refusals = a.judged();
    } catch (...) {
      undo();
      throw;
    }
    if (!refusals.empty()) {
      undo();
      refuse(refusals);
    }
  }
  if (a.then) a.then();
}

std::uint64_t part_changes_asked() { return g_asked; }

}  // namespace host
