// Solids this session built before, by their sizes: a part (or a group of
// parts) of equal sizes and options is the same solid again, so a family
// builds it once at home and makes each repeat a copy moved onto its place.
// A copy is to the designer what the first build was: it shows what that
// build showed (messages, output-box lines, UI calls) and leaves current the
// part that build left current.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/kernel.hpp"
#include "host/ui.hpp"
#include "host/value.hpp"

namespace fv {

// What a build of kept parts did beside its parts.
struct KeptEffects {
  std::vector<host::Shown> shown;
  // The current part it left: one of its parts, none, or the one current before it.
  enum class Current : unsigned char { Part, None, AsBefore } current = Current::AsBefore;
  std::size_t current_part = 0;  // Current::Part: its index among the parts
};

// Lives through a build whose parts are then kept: records what it shows.
class KeptBuild {
public:
  KeptBuild();
  KeptEffects effects(const std::vector<host::Value>& parts) const;

private:
  host::Value current_before_;
  host::UiRecorder recorder_;
};

// One build's kept parts, in the order they were kept, and its effects.
struct KeptGroup {
  std::vector<std::shared_ptr<const elan_ui::KeptPart>> parts;
  KeptEffects effects;
};

// Copies of the group's parts, the i-th made by make (its owner and name);
// once all stand, shows what the first build showed and makes current what it
// left current. Stops at the first nil copy (shown nothing); throws what make throws.
std::vector<host::Value> copy_kept(const KeptGroup& group,
                                   const std::function<host::Value(const elan_ui::KeptPart&, std::size_t)>& make);
// The copy of a one-part group: nil when it could not be made.
host::Value copy_kept_part(const KeptGroup& group, const std::function<host::Value(const elan_ui::KeptPart&)>& make);

// Every family's kept solids forgotten: the next build of each size is built
// again (tests and benchmarks that measure a first build).
void forget_kept_parts();

namespace detail {
// Registers a family's clear with forget_kept_parts; the answer undoes it.
std::size_t on_forget_kept_parts(std::function<void()> clear);
void drop_forget_kept_parts(std::size_t id);
}  // namespace detail

// One family's kept parts by key (a tuple of its sizes and options). A key
// holds the parts of one build in the order they were kept; the oldest key
// gives way beyond a few dozen (a session's sizes are few).
template <class Key>
class KeptParts {
public:
  using Group = KeptGroup;

  KeptParts() : forget_id_(detail::on_forget_kept_parts([this] { kept_.clear(); })) {}
  ~KeptParts() { detail::drop_forget_kept_parts(forget_id_); }
  KeptParts(const KeptParts&) = delete;
  KeptParts& operator=(const KeptParts&) = delete;

  const Group* find(const Key& k) const {
    for (const auto& [key, group] : kept_)
      if (key == k) return &group;
    return nullptr;
  }
  // The parts build made (it lived through their whole build).
  void keep(const Key& k, const std::vector<host::Value>& parts, const KeptBuild& build) {
    if (find(k)) return;
    Group g;
    for (const host::Value& p : parts) g.parts.push_back(elan_ui::keep_part(p));
    g.effects = build.effects(parts);
    if (kept_.size() >= kMax) kept_.erase(kept_.begin());
    kept_.emplace_back(k, std::move(g));
  }
  void keep(const Key& k, const host::Value& part, const KeptBuild& build) {
    keep(k, std::vector<host::Value>{part}, build);
  }
  void clear() { kept_.clear(); }

private:
  static constexpr std::size_t kMax = 32;
  std::size_t forget_id_;
  std::vector<std::pair<Key, Group>> kept_;
};

}  // namespace fv
