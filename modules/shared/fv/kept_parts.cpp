/*
 * Replays a build from its kept parts. KeptBuild notes the current part at its start and turns the
 * state at the end into effects; copy_kept makes the copies and applies those effects to them. A
 * separate locked register holds the clear function of each store, so that one call empties them
 * all.
 */
#include "fv/kept_parts.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "host/model.hpp"
#include "host/tree.hpp"

namespace fv {

using host::Value;

KeptBuild::KeptBuild() : current_before_(oli::sd_inq_curr_part()) {}

KeptEffects KeptBuild::effects(const std::vector<Value>& parts) const {
  KeptEffects e;
  e.shown = recorder_.shown();
  const Value now = oli::sd_inq_curr_part();
  if (now.is_nil()) {
    e.current = KeptEffects::Current::None;
  } else if (now != current_before_) {
    // The part is stored as an index, since a copy is a different object. A current part that is
    // not in the list leaves the effect at AsBefore.
    for (std::size_t i = 0; i < parts.size(); ++i)
      if (parts[i] == now) {
        e.current = KeptEffects::Current::Part;
        e.current_part = i;
      }
  }
  return e;
}

std::vector<Value> copy_kept(const KeptGroup& group,
                             const std::function<Value(const elan_ui::KeptPart&, std::size_t)>& make) {
  const Value before = oli::sd_inq_curr_part();
  std::vector<Value> copies;
  for (std::size_t i = 0; i < group.parts.size(); ++i) {
    copies.push_back(make(*group.parts[i], i));
    // The nil stays as the last element, which is how copy_kept_part comes to answer nil.
    if (copies.back().is_nil()) return copies;
  }
  const KeptEffects& e = group.effects;
  host::Model& m = host::model();
  switch (e.current) {
    case KeptEffects::Current::Part: m.set_current_part(host::handle_of(copies.at(e.current_part))); break;
    case KeptEffects::Current::None: m.set_current_part({}); break;
    case KeptEffects::Current::AsBefore:
      // Making the copies may have changed the current part, so the earlier one is set again, or
      // none if it is no longer alive.
      m.set_current_part(m.alive(host::handle_of(before)) ? host::handle_of(before) : host::Handle{});
      break;
  }
  host::show_again(e.shown);
  return copies;
}

Value copy_kept_part(const KeptGroup& group, const std::function<Value(const elan_ui::KeptPart&)>& make) {
  const std::vector<Value> copies = copy_kept(group, [&](const elan_ui::KeptPart& p, std::size_t) { return make(p); });
  return copies.empty() ? Value() : copies.back();
}

namespace {
struct Forgetters {
  std::mutex mutex;
  std::size_t next = 0;
  std::vector<std::pair<std::size_t, std::function<void()>>> clears;
};
Forgetters& forgetters() {
  // Built on first use, inside the constructor of the first store that registers, so it outlives
  // static stores and their destructors can still unregister.
  static Forgetters f;
  return f;
}
}  // namespace

namespace detail {
std::size_t on_forget_kept_parts(std::function<void()> clear) {
  Forgetters& f = forgetters();
  const std::lock_guard lock(f.mutex);
  // Ids count up from 1 and are not reused, so dropping one store cannot remove another's entry.
  f.clears.emplace_back(++f.next, std::move(clear));
  return f.next;
}

void drop_forget_kept_parts(std::size_t id) {
  Forgetters& f = forgetters();
  const std::lock_guard lock(f.mutex);
  std::erase_if(f.clears, [id](const auto& c) { return c.first == id; });
}
}  // namespace detail

void forget_kept_parts() {
  Forgetters& f = forgetters();
  const std::lock_guard lock(f.mutex);
  // Runs with the mutex held: a clear must not register or drop a store, as that would lock the
  // same mutex again. The entries stay registered.
  for (const auto& [id, clear] : f.clears) clear();
}

}  // namespace fv
