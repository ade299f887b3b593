// Solids this session built before, by their sizes: a part (or a group of
// parts) of equal sizes and options is the same solid again, so a family
// builds it once at home and makes each repeat a copy moved onto its place.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/kernel.hpp"
#include "host/value.hpp"

namespace fv {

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
  using Group = std::vector<std::shared_ptr<const elan_ui::KeptPart>>;

  KeptParts() : forget_id_(detail::on_forget_kept_parts([this] { kept_.clear(); })) {}
  ~KeptParts() { detail::drop_forget_kept_parts(forget_id_); }
  KeptParts(const KeptParts&) = delete;
  KeptParts& operator=(const KeptParts&) = delete;

  const Group* find(const Key& k) const {
    for (const auto& [key, group] : kept_)
      if (key == k) return &group;
    return nullptr;
  }
  // The first part of the key's group, or nullptr.
  const elan_ui::KeptPart* find_one(const Key& k) const {
    const Group* g = find(k);
    return g && !g->empty() ? g->front().get() : nullptr;
  }
  void keep(const Key& k, const std::vector<host::Value>& parts) {
    if (find(k)) return;
    Group g;
    for (const host::Value& p : parts) g.push_back(elan_ui::keep_part(p));
    if (kept_.size() >= kMax) kept_.erase(kept_.begin());
    kept_.emplace_back(k, std::move(g));
  }
  void keep(const Key& k, const host::Value& part) { keep(k, std::vector<host::Value>{part}); }
  void clear() { kept_.clear(); }

private:
  static constexpr std::size_t kMax = 32;
  std::size_t forget_id_;
  std::vector<std::pair<Key, Group>> kept_;
};

}  // namespace fv
